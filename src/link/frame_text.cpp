#include "link/frame_text.h"

#include "core/text_format.h"
#include "link/tx_frame.h"

namespace {

struct RecordFormat {
    const char* command;
    const char* format;
};

// Answer layouts by AT command (codes: see appendRecordText).
constexpr RecordFormat kRecordFormats[] = {
    {"ND", "28z2n11224"},  // network, 64-bit address, name, parent; device type, status,
                           // profile, manufacturer, device type identifier
    {"NI", "z"},
};

// Node identification (0x95): source 64, source 16, options, remote 16,
// remote 64, then the same fields as an ND answer from the parent on.
constexpr const char* kNodeIdentificationFormat = "82128222224";

std::string atStatusText(uint8_t status) {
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
            return formatText("huh? %02x", status);
    }
}

void appendBytes(std::string& out, const ByteView& bytes) {
    for (uint32_t i = 0; i < bytes.length; ++i) appendText(out, "%02x", bytes.data[i]);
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
// by the end of the data gives only the bytes that are there.
void appendRecordText(std::string& out, ByteReader& data, const char* format) {
    if (!format) return;
    for (const char* code = format; *code && !data.atEnd(); ++code) {
        switch (*code) {
            case '1':
                appendText(out, " %d", data.readByte());
                break;
            case '2': {
                ByteView field = data.take(2);
                data.skip(field.length);
                appendText(out, " %d [", static_cast<int>(readBigEndian(field, 2)));
                appendBytes(out, field);
                out += "]";
                break;
            }
            case '4':
            case '8': {
                ByteView field = data.take(static_cast<uint32_t>(*code - '0'));
                data.skip(field.length);
                out += " [";
                appendBytes(out, field);
                out += "]";
                break;
            }
            case 'z':
                out += " \"";
                while (!data.atEnd()) {
                    uint8_t c = data.readByte();
                    if (c == 0) break;
                    out += static_cast<char>(c);
                }
                out += "\"";
                break;
            case 'n':
                out += "\n\t";
                break;
            default:
                break;
        }
    }
}

std::string atAnswerText(const AtAnswer& answer) {
    std::string out =
        std::string(answer.parameter) + "/" + atStatusText(answer.status.value_or(0)) + "=";
    if (!answer.data.empty()) {
        ByteReader reader(answer.dataView());
        appendRecordText(out, reader, recordFormat(answer.parameter));
        out += " ";
        appendBytes(out, reader.rest());
    }
    return out + "\n";
}

std::string lastFrameText(const ApiFrameDispatcher& dispatcher) {
    ByteView frame = dispatcher.lastFrame();
    switch (dispatcher.lastApiId) {
        case 0x88:
        case 0x97:
            return atAnswerText(decodeAtAnswer(frame));
        case 0x95: {
            ByteReader reader(frame);
            std::string out = ":discover ";
            appendRecordText(out, reader, kNodeIdentificationFormat);
            return out + "\n";
        }
        default: {
            std::string out = formatText(";other %d\n", static_cast<int>(dispatcher.lastApiId));
            appendBytes(out, frame);
            return out + "\n\n";
        }
    }
}
