#include <cctype>
#include <cstdio>

#include "link/radio_configuration.h"
#include "link/tx_frame.h"

namespace {

struct RecordFormat {
    const char* command;
    const char* format;
};

// Answer layouts by AT command (codes: see printRecord).
constexpr RecordFormat kRecordFormats[] = {
    {"ND", "28z2n11224"},  // network, 64-bit address, name, parent; device type, status,
                           // profile, manufacturer, device type identifier
    {"NI", "z"},
};

// Node identification (0x95): source 64, source 16, options, remote 16,
// remote 64, then the same fields as an ND answer from the parent on.
constexpr const char* kNodeIdentificationFormat = "82128222224";

const char* statusText(uint8_t status, char (&other)[16]) {
    switch (status) {
        case 0:
            return "+OK";
        case 1:
            return "ERR";
        case 2:
            return "InvCmd";
        case 3:
            return "InvArg";
        default:
            std::snprintf(other, sizeof other, "huh? %02x", status);
            return other;
    }
}

void printBytes(const ByteView& bytes) {
    for (uint32_t i = 0; i < bytes.length; ++i) std::printf("%02x", bytes.data[i]);
}

}  // namespace

const char* recordFormat(const char* command) {
    if (!command || !command[0] || !command[1]) return nullptr;
    for (const RecordFormat& entry : kRecordFormats) {
        if (entry.command[0] == command[0] && entry.command[1] == command[1]) return entry.format;
    }
    return nullptr;
}

// Field codes: 1, 2, 4, 8 bytes (1 and 2 as numbers, 2/4/8 also as hex in
// brackets), z a 0-terminated text, n a continuation line.  A field cut short
// by the end of the data prints only the bytes that are there.
void printRecord(ByteReader& data, const char* format) {
    if (!format) return;
    for (const char* code = format; *code && !data.atEnd(); ++code) {
        switch (*code) {
            case '1':
                std::printf(" %d", data.readByte());
                break;
            case '2': {
                ByteView field = data.take(2);
                data.skip(field.length);
                std::printf(" %d [", static_cast<int>(readBigEndian(field, 2)));
                printBytes(field);
                std::printf("]");
                break;
            }
            case '4':
            case '8': {
                ByteView field = data.take(static_cast<uint32_t>(*code - '0'));
                data.skip(field.length);
                std::printf(" [");
                printBytes(field);
                std::printf("]");
                break;
            }
            case 'z':
                std::printf(" \"");
                while (!data.atEnd()) {
                    uint8_t c = data.readByte();
                    if (c == 0) break;
                    std::printf("%c", c);
                }
                std::printf("\"");
                break;
            case 'n':
                std::printf("\n\t");
                break;
            default:
                break;
        }
    }
}

// One AT response: command letters, status, data; e.g. "NI/+OK= \"WORKSTATION\" ".
void printAtResponse(const ByteView& response) {
    ByteReader reader(response);
    char name[3] = {0, 0, 0};
    for (int i = 0; i < 2 && !reader.atEnd(); ++i) {
        name[i] = static_cast<char>(std::toupper(reader.readByte()));
    }
    char other[16];
    const char* status = statusText(reader.readByte(), other);
    std::printf("%s/%s=", name, status);
    if (!reader.atEnd()) {
        printRecord(reader, recordFormat(name));
        std::printf(" ");
        printBytes(reader.rest());
    }
    std::printf("\n");
}

void printLastFrame(const ApiFrameDispatcher& dispatcher) {
    ByteView frame = dispatcher.lastFrame();
    switch (dispatcher.lastApiId) {
        case 0x88:
        case 0x97:
            printAtResponse(frame);
            break;
        case 0x95: {
            ByteReader reader(frame);
            std::printf(":discover ");
            printRecord(reader, kNodeIdentificationFormat);
            std::printf("\n");
            break;
        }
        default:
            std::printf(";other %d\n", static_cast<int>(dispatcher.lastApiId));
            printBytes(frame);
            std::printf("\n\n");
            break;
    }
}
