/*
 * Answers AT commands for one radio module and builds the two byte records that describe it to
 * others. at() sorts a command into the identifier, the link key or a row of kRegisters, whose
 * access, width and range decide between a write, an action and a read. Only read-write rows have
 * an entry in the registers map, which restoreDefaults() fills from the constructor so that later
 * reads find them. Identity values come from the public fields, which the two record builders also
 * use.
 */
#include "sim/sim_radio_module.h"

#include <cctype>

#include "sim/sim_api_frame.h"

namespace {

enum class Access { ReadOnly, ReadWrite, Action };

// The AT registers a module answers.  Width in bytes of the answer (and the
// longest parameter accepted); read-only registers refuse a parameter with
// status 3, out-of-range values too.  Registers whose value is the module's
// identity (SH, SL, MY, ...) are filled in by at() and have no stored value.
struct AtRegister {
    const char* name;
    int width;
    Access access;
    uint64_t fallback;
    uint64_t min;
    uint64_t max;
};

constexpr AtRegister kRegisters[] = {
    {"ID", 8, Access::ReadWrite, 0x2011, 0, UINT64_MAX},
    {"OP", 8, Access::ReadOnly, 0, 0, 0},
    {"OI", 2, Access::ReadOnly, 0x7A31, 0, 0},
    {"CH", 1, Access::ReadOnly, 0x0F, 0, 0},
    {"SH", 4, Access::ReadOnly, 0, 0, 0},
    {"SL", 4, Access::ReadOnly, 0, 0, 0},
    {"MY", 2, Access::ReadOnly, 0, 0, 0},
    {"MP", 2, Access::ReadOnly, 0, 0, 0},
    {"DH", 4, Access::ReadWrite, 0, 0, 0xFFFFFFFF},
    {"DL", 4, Access::ReadWrite, 0, 0, 0xFFFFFFFF},
    {"NT", 1, Access::ReadWrite, 0x3C, 0x20, 0xFF},
    {"NO", 1, Access::ReadWrite, 0, 0, 7},
    {"SC", 2, Access::ReadWrite, 0x7FFF, 1, 0xFFFF},
    {"SD", 1, Access::ReadWrite, 3, 0, 7},
    {"ZS", 1, Access::ReadWrite, 0, 0, 2},
    {"NJ", 1, Access::ReadWrite, 0xFF, 0, 0xFF},
    {"NH", 1, Access::ReadWrite, 0x1E, 0, 0xFF},
    {"BH", 1, Access::ReadWrite, 0, 0, 0x1E},
    {"AR", 1, Access::ReadWrite, 0xFF, 0, 0xFF},
    {"PL", 1, Access::ReadWrite, 4, 0, 4},
    {"PM", 1, Access::ReadWrite, 1, 0, 1},
    {"EE", 1, Access::ReadWrite, 0, 0, 1},
    {"EO", 1, Access::ReadWrite, 0, 0, 0xFF},
    {"AP", 1, Access::ReadWrite, 1, 1, 2},
    {"BD", 1, Access::ReadWrite, 7, 0, 7},
    {"NB", 1, Access::ReadWrite, 0, 0, 3},
    {"SO", 1, Access::ReadWrite, 0, 0, 0xFF},
    {"NP", 2, Access::ReadOnly, 0x0048, 0, 0},
    {"VR", 2, Access::ReadOnly, 0, 0, 0},
    {"HV", 2, Access::ReadOnly, 0x1E46, 0, 0},
    {"AI", 1, Access::ReadOnly, 0x00, 0, 0},
    {"DD", 4, Access::ReadOnly, 0, 0, 0},
    {"DB", 1, Access::ReadOnly, 0x28, 0, 0},
    {"%V", 2, Access::ReadOnly, 0x0CE4, 0, 0},
    {"TP", 2, Access::ReadOnly, 0x0019, 0, 0},
    {"NC", 1, Access::ReadOnly, 0x0C, 0, 0},
    {"CB", 1, Access::Action, 0, 1, 4},
    {"WR", 0, Access::Action, 0, 0, 0},
    {"AC", 0, Access::Action, 0, 0, 0},
    {"FR", 0, Access::Action, 0, 0, 0},
    {"NR", 0, Access::Action, 0, 0, 1},
    {"RE", 0, Access::Action, 0, 0, 0},
};

// The match is exact, so the name must already be in upper case, as at() makes it; null means the
// module has no such register.
const AtRegister* findRegister(const std::string& name) {
    for (const AtRegister& r : kRegisters)
        if (name == r.name) return &r;
    return nullptr;
}

// Firmware versions as the modules report them: coordinator, router and
// end-device builds of the same release.
uint16_t firmwareVersion(SimDeviceRole role) {
    switch (role) {
        case SimDeviceRole::Coordinator:
            return 0x21A7;
        case SimDeviceRole::Router:
            return 0x23A7;
        case SimDeviceRole::EndDevice:
            return 0x29A7;
    }
    return 0x23A7;
}

constexpr size_t kMaxIdentifier = 20;
constexpr size_t kMaxLinkKey = 16;

}  // namespace

SimRadioModule::SimRadioModule(uint64_t serialNumber, uint16_t networkAddress,
                               const std::string& name, SimDeviceRole deviceRole,
                               uint16_t parentAddress, uint32_t typeId)
    : serial(serialNumber),
      network(networkAddress),
      identifier(name),
      role(deviceRole),
      parent(parentAddress),
      deviceTypeId(typeId) {
    restoreDefaults();
}

// Runs at construction and on RE. Only the map is rebuilt: identifier, link key and identity
// fields keep their values.
void SimRadioModule::restoreDefaults() {
    registers.clear();
    for (const AtRegister& r : kRegisters)
        if (r.access == Access::ReadWrite) registers[r.name] = r.fallback;
}

// The status starts at 0, so a branch that returns without setting it reports success. A refused
// parameter leaves the stored value as it was.
SimAtAnswer SimRadioModule::at(const std::string& command, const std::vector<uint8_t>& parameter) {
    SimAtAnswer answer;
    std::string name;
    for (char c : command) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    if (name == "NI") {
        if (parameter.empty()) {
            answer.data.assign(identifier.begin(), identifier.end());
            return answer;
        }
        // The tool sends a quoted text with its 0 byte; the 0 ends the text.
        std::string text;
        for (uint8_t b : parameter) {
            if (b == 0) break;
            // The text is collected apart from identifier, so one bad byte refuses the whole name
            // and the old one stays. A parameter that starts with 0 sets an empty name.
            if (b < 0x20 || b > 0x7E) {
                answer.status = 3;
                return answer;
            }
            text += static_cast<char>(b);
        }
        if (text.size() > kMaxIdentifier)
            answer.status = 3;
        else
            identifier = text;
        return answer;
    }
    // An empty parameter gets status 0 without data, which tells nothing about the key; one over
    // 16 bytes is refused and the old key stays.
    if (name == "KY") {
        // The link key can be written but never read back.
        if (parameter.size() > kMaxLinkKey)
            answer.status = 3;
        else if (!parameter.empty())
            linkKey = parameter;
        return answer;
    }

    const AtRegister* r = findRegister(name);
    if (!r) {
        answer.status = 2;
        return answer;
    }
    if (!parameter.empty()) {
        // Length is checked before value: NT, one byte wide, refuses the two bytes 00 3C although
        // 3C is within its range.
        if (r->access == Access::ReadOnly || r->width == 0 ||
            parameter.size() > static_cast<size_t>(r->width)) {
            answer.status = 3;
            return answer;
        }
        // Parameters may be shorter than the register. For SC, 01 2C gives 300 and the single byte
        // 05 gives 5.
        uint64_t value = simReadBig(parameter, 0, static_cast<int>(parameter.size()));
        if (value < r->min || value > r->max) {
            answer.status = 3;
            return answer;
        }
        // CB passes the same checks but has nothing to store: 1 to 4 presses just get status 0
        // here.
        if (r->access == Access::ReadWrite) registers[r->name] = value;
        return answer;
    }
    if (r->access == Access::Action) {
        if (name == "RE") restoreDefaults();
        // CB needs the number of button presses.
        if (name == "CB") answer.status = 3;
        return answer;
    }

    // The table value stands unless a branch below replaces it. OP reports the stored ID, so a
    // write to ID shows in both. For serial 0x1122334455667788, SH gives 11223344 and SL 55667788.
    uint64_t value = r->fallback;
    if (name == "SH")
        value = serial >> 32;
    else if (name == "SL")
        value = serial & 0xFFFFFFFF;
    else if (name == "MY")
        value = network;
    else if (name == "MP")
        value = parent;
    else if (name == "OP")
        value = registers["ID"];
    else if (name == "VR")
        value = firmwareVersion(role);
    else if (name == "DD")
        value = deviceTypeId;
    else if (r->access == Access::ReadWrite)
        value = registers[r->name];
    // The answer has the full register width, whatever length was written: SC set with the single
    // byte 05 reads back as 00 05.
    simAppendBig(answer.data, value, r->width);
    return answer;
}

std::vector<uint8_t> SimRadioModule::discoveryRecord() const {
    std::vector<uint8_t> record;
    simAppendBig(record, network, 2);
    simAppendBig(record, serial, 8);
    record.insert(record.end(), identifier.begin(), identifier.end());
    // The name varies in length, so this 0 lets a reader find the parent address after it. With a
    // four-letter name the record is 27 bytes.
    record.push_back(0);
    simAppendBig(record, parent, 2);
    record.push_back(static_cast<uint8_t>(role));
    record.push_back(0);
    simAppendBig(record, kSimProfileId, 2);
    simAppendBig(record, kSimManufacturerId, 2);
    simAppendBig(record, deviceTypeId, 4);
    return record;
}

std::vector<uint8_t> SimRadioModule::identificationFrame() const {
    std::vector<uint8_t> frame{0x95};
    simAppendBig(frame, serial, 8);
    simAppendBig(frame, network, 2);
    frame.push_back(0x02);
    // Address and serial number come a second time because the frame names both its sender and the
    // module being identified, here the same one. The order differs too: serial first above,
    // network first here.
    simAppendBig(frame, network, 2);
    simAppendBig(frame, serial, 8);
    frame.insert(frame.end(), identifier.begin(), identifier.end());
    frame.push_back(0);
    simAppendBig(frame, parent, 2);
    frame.push_back(static_cast<uint8_t>(role));
    frame.push_back(0x01);
    simAppendBig(frame, kSimProfileId, 2);
    simAppendBig(frame, kSimManufacturerId, 2);
    simAppendBig(frame, deviceTypeId, 4);
    return frame;
}
