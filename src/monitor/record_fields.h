#pragma once
#include <cstddef>
#include <cstdint>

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

// Prints one field with a single integer conversion ("%d" prints it as a
// signed 32-bit number, "%u", "%02u", "%04x" ... unsigned), or kAbsentField.
void printField(const char* conversion, const RecordField& field);

// A printed form as a table: each piece is literal text followed by one field.
struct FormPiece {
    const char* text;
    const char* conversion;
    uint8_t field;  // index into the decoded fields
};

// Prints every piece in order, then `tail`.
void printForm(const FormPiece* pieces, size_t count, const RecordField* fields, const char* tail);

template <size_t N>
void printForm(const FormPiece (&pieces)[N], const RecordField* fields, const char* tail) {
    printForm(pieces, N, fields, tail);
}
