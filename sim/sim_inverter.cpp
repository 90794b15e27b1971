#include "sim/sim_inverter.h"

#include <algorithm>
#include <cmath>

#include "core/firmware_constants.h"
#include "sim/sim_random.h"

namespace {

// Request codes the application answers itself.
enum : uint16_t {
    kInfo = 0x0108,
    kSiteKey = 0x0228,
    kLock = 0x0233,
    kReadTime = 0x0300,
    kSetTime = 0x0301,
    kPing = 0x0500,
    kDataLogInfo = 0x2001,
    kDataLogRecord = 0x2300,
    kDayRecord = 0x2700,
    kDataCounts = 0x2800,
    kEvent = 0x3300,
    kEvents = 0x3400,
    kEnable = 0x4200,
    kStall = 0x4415,
    kSetValue3 = 0x4416,
    kSetValue1 = 0x4417,
    kSetValue2 = 0x4418,
    kIcs = 0x5004,
    kSecurity = 0x7002,
    kRipple = 0x8011,
    kBootQuery = 0x8108,
};

// A request that carries both this address and this service passes the address test in handle(),
// whatever the inverter's own address is.
constexpr uint32_t kBootloaderAddress = 0xFFFFBB;
constexpr uint8_t kBootloaderService = 0xBB;
constexpr uint32_t kMaxEventsPerList = 5;
constexpr uint32_t kIcsWords = 64;
constexpr uint32_t kMaxIcsPerReply = 32;
constexpr int32_t kMaxSecurityLevel = 7;

// Codes in these two ranges go to the bootloader and skip the running-application and security
// checks in handle(). The boot query 0x8108 lies in the first range; 0x8200 lies in neither.
bool isBootCode(uint16_t code) {
    return (code >= 0x8100 && code <= 0x810C) || (code >= 0x8201 && code <= 0x8206);
}

// Rounds to the nearest whole unit and carries negatives as two's complement: -12.34 with factor
// 10 becomes -123, sent as 0xFF85. The scaled value has to fit a signed 16-bit word, so with
// factor 10 the largest usable input is 3276.7.
uint16_t scaled(double value, double factor) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * factor)));
}

// A 16-bit value with its low byte's complement in the high byte.
uint16_t securityP(uint32_t x) {
    // For 0x05 the complement is 0xFA, so the result is 0xFA05. Bits of x above its low byte have
    // no effect.
    return static_cast<uint16_t>(((~x & 0xFF) << 8) | (x & 0xFF));
}

}  // namespace

SimInverter::SimInverter(const SimOptions& options, int turbine, const SimInstant& start)
    : setpoints(options),
      bootloader(options),
      model(static_cast<uint64_t>(options.integer("seed", 1)) * 131 +
            static_cast<uint64_t>(turbine)),
      events(
          static_cast<uint64_t>(options.integer("seed", 1)) * 131 + static_cast<uint64_t>(turbine),
          start.hostSeconds, static_cast<uint64_t>(options.integer("silent-events", 0))),
      dataLog(
          static_cast<uint64_t>(options.integer("seed", 1)) * 131 + static_cast<uint64_t>(turbine),
          start.hostSeconds, model.energyWh(0, controls)),
      clockOffset(options.integer("clock-offset", 0)),
      keyLocked(turbine == 1 && options.integer("keylocked", 0) != 0),
      silent(options.integer("silent", 0) != 0 ||
             ((options.integer("silent-turbines", 0) >> turbine) & 1) != 0),
      echoSequence(options.integer("seq-echo", 1) != 0),
      random(static_cast<uint64_t>(options.integer("seed", 1)),
             0x5EC0 + static_cast<uint64_t>(turbine)),
      seed(static_cast<uint64_t>(options.integer("seed", 1)) * 131 +
           static_cast<uint64_t>(turbine)),
      constants(options.constants) {
    setpoints.serialNumber = static_cast<uint32_t>(100 + turbine);
}

std::vector<std::vector<uint8_t>> SimInverter::receive(const uint8_t* data, size_t count,
                                                       const SimInstant& now) {
    std::vector<std::vector<uint8_t>> packets, replies;
    // The deframer keeps a half-received frame between calls, so one call may complete no packet
    // or several.
    deframer.feed(data, count, packets);
    for (const auto& packet : packets) {
        SimRequest request;
        // A packet that fails the length, CRC or kind check gets no reply and is not counted in
        // requestsIgnored.
        if (!simParseRequest(packet, request)) continue;
        SimReply reply = handle(request, now);
        // The silent test comes after handle(), so a silent inverter still carries out requests
        // and only withholds its replies.
        if (!reply.send || silent) continue;
        SimRequest answered = request;
        // Only the copy used for the reply loses its number; handle() has already checked the
        // security code against the real one.
        if (!echoSequence) answered.sequence = 0;
        replies.push_back(simFramePacket(simReplyPacket(address(), answered, reply)));
    }
    return replies;
}

void SimInverter::endSession() {
    dropSecurity();
    deframer.reset();
}

// At level 0 handle() asks for no code, so this puts the inverter back to open access. It serves
// both the lapse after a quiet minute and the end of a session.
void SimInverter::dropSecurity() {
    securityLevel = 0;
    challengeA = challengeB = 0;
}

uint16_t SimInverter::expectedSecurityCode(uint8_t sequenceByte) const {
    uint16_t base = static_cast<uint16_t>(securityP(sequenceByte) +
                                          (challengeA ^ constants.securityMask) - challengeB);
    return static_cast<uint16_t>(base * securityP(static_cast<uint32_t>(securityLevel)));
}

SimReply SimInverter::handle(const SimRequest& request, const SimInstant& now) {
    SimReply reply;
    bool bootForm = request.address == kBootloaderAddress && request.service == kBootloaderService;
    // Address 0 is heard by any inverter. A request for another address gets no reply and does not
    // count as ignored.
    if (request.address != 0 && request.address != address() && !bootForm) return reply;

    // A turbine whose site key is locked listens only to the key reset sent
    // to its own address and to the boot query (which tells its address).
    if (keyLocked && !(request.code == kSiteKey && request.address == address()) &&
        request.code != kBootQuery) {
        ++requestsIgnored;
        return reply;
    }
    bool boot = isBootCode(request.code);
    // While the application is not running only boot codes get further; the rest go unanswered
    // without being counted.
    if (!boot && !bootloader.applicationRunning()) return reply;

    // The security code is the application's check; the bootloader does not
    // know the application's level, and a new level may always be asked for.
    if (securityLevel != 0 && now.elapsedMs - lastSecuredMs > kSecurityLapseMs) dropSecurity();
    if (securityLevel != 0 && !boot && request.code != kSecurity) {
        if (request.security != expectedSecurityCode(request.sequence)) {
            ++requestsIgnored;
            return reply;
        }
        // Each accepted code restarts the lapse time, even if answer() then refuses the request.
        // Boot codes do not pass here and so do not prolong a level.
        lastSecuredMs = now.elapsedMs;
    }
    // The return value of answer() overrides whatever its helpers left in reply.send. On refusal
    // the payload is cleared, because a case may have written words before it failed.
    reply.send = answer(request, now, reply);
    if (!reply.send) {
        ++requestsIgnored;
        reply.payload.clear();
    }
    return reply;
}

bool SimInverter::answer(const SimRequest& request, const SimInstant& now, SimReply& reply) {
    if (isBootCode(request.code)) return bootloader.handle(request, reply) && reply.send;
    if (setpoints.handle(request, reply)) return reply.send;

    const int64_t clock = clockSeconds(now);
    const uint32_t clock32 = static_cast<uint32_t>(clock);
    switch (request.code) {
        case kPing:
            reply = statusRecord(now);
            return true;
        case kInfo: {
            // Information record: app version major, minor, patch | device_key |
            // app_type | app_loadtime (4) | bootloader version | flash_type |
            // table count | one CRC per table   (2 bytes each unless marked, LE)
            reply.word(4);
            reply.word(12);
            reply.word(3);
            reply.word(0x5A17);
            reply.word(2);
            reply.word32(1714000000);
            reply.word(407);
            reply.word(2);
            reply.word(static_cast<uint16_t>(setpoints.tableCount()));
            for (int t = 0; t < setpoints.tableCount(); ++t) reply.word(setpoints.tableCrc(t));
            return true;
        }
        case kSiteKey: {
            uint16_t expected = static_cast<uint16_t>(request.sequence * constants.siteKeyFactor);
            if (request.word(0) != expected || request.word(1) != constants.siteKeyGuard)
                return false;
            keyLocked = false;
            events.log(clock32, kSimEventSiteKey);
            return true;
        }
        case kLock:
            controls.lock = static_cast<int16_t>(request.word(0));
            events.log(clock32, kSimEventLock, request.word(0));
            reply.word(static_cast<uint16_t>(controls.lock));
            return true;
        case kReadTime:
            reply.word32(clock32);
            return true;
        case kSetTime: {
            int32_t t = static_cast<int32_t>(request.word(0) |
                                             (static_cast<uint32_t>(request.word(1)) << 16));
            clockOffset = t - now.hostSeconds;
            events.log(static_cast<uint32_t>(t), kSimEventClockSet);
            return true;
        }
        case kDataLogInfo:
            dataLog.descriptor(clock, now.hostSeconds, reply);
            return true;
        case kDataLogRecord:
            dataLog.dataLogRecord(request.word(0), now.hostSeconds, reply);
            return true;
        case kDayRecord: {
            int32_t n = static_cast<int32_t>(request.word(0) |
                                             (static_cast<uint32_t>(request.word(1)) << 16));
            dataLog.dayRecord(std::max(n, 0), now.hostSeconds, reply);
            return true;
        }
        case kDataCounts:
            dataLog.counts(now.hostSeconds, reply);
            return true;
        case kEvent: {
            // Index (2) then the entry; an index with no event gives an empty entry.
            uint16_t index = request.word(0);
            if (!events.answers(index)) return false;
            reply.word(index);
            const SimEvent* e = events.number(index);
            SimEventLog::encode(e ? *e : SimEvent{}, reply);
            return true;
        }
        case kEvents: {
            // Header: entries returned | events held | clock (4) | fraction |
            // offset, then the entries, newest first.
            uint32_t count = std::min<uint32_t>(request.word(0), kMaxEventsPerList);
            uint16_t offset = request.word(1);
            auto list = events.recent(count, offset);
            reply.word(static_cast<uint16_t>(list.size()));
            reply.word(static_cast<uint16_t>(events.count()));
            reply.word32(clock32);
            reply.word(0);
            reply.word(offset);
            for (const SimEvent& e : list) SimEventLog::encode(e, reply);
            return true;
        }
        case kEnable:
            // Switching the turbine on or off needs level 2.
            if (securityLevel < 2) return false;
            controls.enabled = request.word(0) != 0;
            events.log(clock32, controls.enabled ? kSimEventEnabled : kSimEventDisabled);
            return true;
        case kStall:
            if (request.word(0) != constants.stallGuard) return false;
            controls.stalled = request.word(1) != 0;
            events.log(clock32, kSimEventStall, request.word(1));
            return true;
        case kSetValue1:
            controls.powerLimit = request.word(0);
            return true;
        case kSetValue2:
            controls.rpmLimit = request.word(0);
            return true;
        case kSetValue3:
            controls.thirdValue = request.word(0);
            return true;
        case kIcs: {
            // first | count | the words (the controller's internal state words)
            uint32_t first = request.word(0);
            uint32_t count = std::min<uint32_t>(request.word(1), kMaxIcsPerReply);
            if (first >= kIcsWords) count = 0;
            count = std::min(count, kIcsWords - std::min(first, kIcsWords));
            reply.word(static_cast<uint16_t>(first));
            reply.word(static_cast<uint16_t>(count));
            for (uint32_t i = 0; i < count; ++i)
                reply.word(
                    static_cast<uint16_t>((simNoise(seed, 100 + first + i, 0) + 1.0) * 16384));
            return true;
        }
        case kSecurity: {
            int32_t level = request.word(0);
            if (level == 0 || level > kMaxSecurityLevel) {
                // Security off (or a level that does not exist): only the level word.
                securityLevel = 0;
                reply.word(0);
                return true;
            }
            securityLevel = level;
            challengeA = static_cast<uint16_t>(random.next());
            challengeB = static_cast<uint16_t>(random.next());
            lastSecuredMs = now.elapsedMs;
            reply.word(static_cast<uint16_t>(level));
            reply.word(challengeA);
            reply.word(challengeB);
            return true;
        }
        case kRipple:
            // VinMinSave | VinMaxSave | VinRipplePercent | RippleTripCount
            reply.word(static_cast<uint16_t>(1850 + 40 * simNoise(seed, 60, 0)));
            reply.word(static_cast<uint16_t>(2230 + 40 * simNoise(seed, 61, 0)));
            reply.word(4);
            reply.word(2);
            return true;
        default:
            return false;
    }
}

// Status record, op version 310 (event bits at 66), 78 bytes, little-endian:
//   0 version | 2 op version | 4 time (4) | 8 whr (4) | 12 v_in | 14 v_dc |
//   16 v_l1 | 18 v_l2 | 20 v_rise | 22 v_rpm | 24 i_out | 26 P_out | 28 Preq |
//   30 Pmax | 32 f_line | 34 f_inv | 36 R_line | 38 rpm | 40 wind | 42 tsr |
//   44 ramp | 46 boost_pwm | 48 boost_max | 50 i_peak | 52 t_cpu1 | 54 t_cpu2 |
//   56 t_amb | 58 ev_ct | 60 ev_last | 62 evb_status | 64 ev_value |
//   66 evb_turbine | 68 evb_grid | 70 evb_system | 72 evb_slave | 74 access |
//   76 timer
// Voltages in 0.1 V, currents and frequencies in 0.01, temperatures in 0.1 C,
// wind in 0.1 m/s.
SimReply SimInverter::statusRecord(const SimInstant& now) {
    const int64_t second = now.elapsedSeconds();
    // The model is driven by elapsed seconds, so setting the inverter's clock moves the time field
    // below but not the weather or the energy count.
    SimTurbineSample s = model.sample(second, controls);
    uint32_t whr = model.energyWh(second, controls);
    // The current flows across both line voltages in series: 2400 W over 120 V + 120 V is 10 A,
    // sent as 1000.
    double amps = s.power / (s.lineVolts[0] + s.lineVolts[1]);

    // The bits add up: a turbine that is switched off and locked shows at least 0x0003.
    uint16_t turbineBits = (controls.enabled ? 0 : 0x0001) | (controls.lock ? 0x0002 : 0) |
                           (controls.stalled ? 0x0004 : 0) | (s.waitingForWind ? 0x0008 : 0);
    // Exactly one of the three bits is set, and being switched off takes precedence over
    // producing.
    uint16_t systemBits = !controls.enabled ? 0x0200 : s.producing ? 0x0100 : 0x0400;

    SimReply r;
    r.send = true;
    // The order of these calls is the record's layout; an added or dropped word shifts the offset
    // of all fields after it.
    r.word(kVersion);
    r.word(kOpVersion);
    r.word32(static_cast<uint32_t>(clockSeconds(now)));
    r.word32(whr);
    r.word(scaled(s.inputVolts, 10));
    r.word(scaled(s.dcVolts, 10));
    r.word(scaled(s.lineVolts[0], 10));
    r.word(scaled(s.lineVolts[1], 10));
    r.word(scaled(s.producing ? 1.2 : 0.0, 10));
    r.word(scaled(s.rpm * 0.85, 10));
    r.word(scaled(amps, 100));
    r.word(scaled(s.power, 1));
    r.word(scaled(s.requested, 1));
    r.word(static_cast<uint16_t>(SimTurbineModel::kRatedPower));
    r.word(scaled(s.lineHz, 100));
    r.word(scaled(s.producing ? s.lineHz : 0.0, 100));
    r.word(120);
    r.word(scaled(s.rpm, 1));
    r.word(scaled(s.wind, 10));
    r.word(scaled(s.tsr, 100));
    r.word(150);
    r.word(scaled(s.producing ? 40 + s.power / 40 : 0.0, 1));
    r.word(95);
    // Peak of a sine wave (1.414 times the effective value) plus ten percent: 10 A gives 15.554 A,
    // sent as 1555.
    r.word(scaled(amps * 1.414 * 1.1, 100));
    r.word(scaled(s.cpuC[0], 10));
    r.word(scaled(s.cpuC[1], 10));
    r.word(scaled(s.ambientC, 10));
    r.word(static_cast<uint16_t>(events.count()));
    // The count is tested first because an empty log has no last event; the field is then 0.
    r.word(events.count() ? events.last().code : 0);
    r.word(s.producing ? 0x0011 : 0x0001);
    r.word(events.count() ? events.last().data[0] : 0);
    r.word(turbineBits);
    r.word(0);  // grid bits: the simulated grid is always good
    r.word(systemBits);
    r.word(0);
    r.word(static_cast<uint16_t>(securityLevel));
    // Only the low 16 bits are sent, so the timer returns to 0 after 65536 seconds, a little over
    // 18 hours.
    r.word(static_cast<uint16_t>(second & 0xFFFF));
    return r;
}
