#include "monitor/record_fields.h"

#include <cstdio>
#include <cstring>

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

void printField(const char* conversion, const RecordField& field) {
    if (!field.present) {
        std::fputs(kAbsentField, stdout);
        return;
    }
    const size_t n = std::strlen(conversion);
    if (n > 0 && conversion[n - 1] == 'd') {
        std::printf(conversion, static_cast<int>(static_cast<int32_t>(field.value)));
    } else {
        std::printf(conversion, static_cast<unsigned>(field.value));
    }
}

void printForm(const FormPiece* pieces, size_t count, const RecordField* fields, const char* tail) {
    for (size_t i = 0; i < count; ++i) {
        std::fputs(pieces[i].text, stdout);
        printField(pieces[i].conversion, fields[pieces[i].field]);
    }
    std::fputs(tail, stdout);
}
