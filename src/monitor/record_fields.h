#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/byte_reader.h"

// One field of a received record: its value and whether the payload held all
// of its bytes.
struct RecordField {
    uint32_t value = 0;
    bool present = false;
};

// Reads a little-endian field of `width` bytes (2 or 4).  A field that the
// payload does not hold entirely is absent and the reader moves to the end, so
// every later field of the record is absent too.  No byte past the payload is
// read and no value is made up for a missing one.
RecordField readField(ByteReader& reader, uint32_t width);

// Reads `count` fields of the given widths one after another.
void readFields(ByteReader& reader, const uint8_t* widths, size_t count, RecordField* out);

// What an absent field prints in place of its value.
constexpr const char* kAbsentField = "-";

// Appends one field with a single integer conversion ("%d" gives it as a
// signed 32-bit number, "%u", "%02u", "%04x" ... unsigned), or kAbsentField.
void appendField(std::string& out, const char* conversion, const RecordField& field);

// A text form as a table: each piece is literal text followed by one field
// of the decoded answer `Fields`, named by its member.
template <typename Fields>
struct FormPiece {
    const char* text;
    const char* conversion;
    RecordField Fields::*field;
};

// Appends every piece in order, then `tail`.
template <typename Fields, size_t N>
void appendForm(std::string& out, const FormPiece<Fields> (&pieces)[N], const Fields& fields,
                const char* tail) {
    for (const FormPiece<Fields>& piece : pieces) {
        out += piece.text;
        appendField(out, piece.conversion, fields.*piece.field);
    }
    out += tail;
}
