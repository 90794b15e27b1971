#include "core/csv_reader.h"

namespace {

// The states between two characters: at the start of a field, inside an
// unquoted one, inside quotes, or just after a quote that may close the
// field or be the first of a doubled pair.
enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

}  // namespace

CsvText readCsvText(std::string_view text) {
    CsvText result;
    State state = State::FieldStart;
    CsvRecord record;
    std::string field;
    size_t line = 1;
    size_t fieldLine = 1;
    record.line = 1;

    const auto endField = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
        state = State::FieldStart;
    };
    const auto endRecord = [&] {
        endField();
        result.records.push_back(std::move(record));
        record = CsvRecord{};
        record.line = line;
    };

    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (state == State::Quoted) {
            if (c == '"') {
                state = State::QuoteInQuoted;
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (state == State::QuoteInQuoted && c == '"') {
            field += '"';
            state = State::Quoted;
            continue;
        }
        // FieldStart, Unquoted, or a quote that closed its field.
        if (c == ',') {
            endField();
            fieldLine = line;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') ++i;
            ++line;
            endRecord();
            fieldLine = line;
        } else if (state == State::QuoteInQuoted) {
            result.outcome = CsvText::Outcome::TextAfterQuote;
            result.faultLine = fieldLine;
            return result;
        } else if (c == '"' && state == State::FieldStart) {
            state = State::Quoted;
        } else {
            field += c;
            state = State::Unquoted;
        }
    }
    if (state == State::Quoted) {
        result.outcome = CsvText::Outcome::OpenQuote;
        result.faultLine = fieldLine;
        return result;
    }
    // A last record without its line end; text that ends with one has no
    // record after it.
    if (state != State::FieldStart || !record.fields.empty()) endRecord();
    return result;
}

const char* csvFaultText(CsvText::Outcome outcome) {
    switch (outcome) {
        case CsvText::Outcome::Read:
            return "";
        case CsvText::Outcome::OpenQuote:
            return "ends inside a quoted field";
        case CsvText::Outcome::TextAfterQuote:
            return "has text after a closing quote";
    }
    return "";
}
