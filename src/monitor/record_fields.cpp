#include "monitor/record_fields.h"

#include <cstring>

#include "core/text_format.h"

RecordField readField(ByteReader& reader, uint32_t width) {
    RecordField field;
    if (reader.remaining() < width) {
        reader.skip(reader.remaining());
        return field;
    }
    field.value = width == 4 ? reader.readWord32() : reader.readWord16();
    field.present = true;
    return field;
}

void readFields(ByteReader& reader, const uint8_t* widths, size_t count, RecordField* out) {
    for (size_t i = 0; i < count; ++i) out[i] = readField(reader, widths[i]);
}

void appendField(std::string& out, const char* conversion, const RecordField& field) {
    if (!field.present) {
        out += kAbsentField;
        return;
    }
    const size_t n = std::strlen(conversion);
    if (n > 0 && conversion[n - 1] == 'd') {
        appendText(out, conversion, static_cast<int>(static_cast<int32_t>(field.value)));
    } else {
        appendText(out, conversion, static_cast<unsigned>(field.value));
    }
}
