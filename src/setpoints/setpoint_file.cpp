#include "setpoints/setpoint_file.h"

#include <cerrno>
#include <cstring>

#include "cli/text_scan.h"

namespace {

constexpr bool isFieldBlank(char c) {
    return c == ' ' || c == '\t';
}

// The fields of a line: runs of characters other than blanks and commas, each
// ended by blanks, one comma, or both, so "7,,8" holds an empty field.
class FieldCursor {
  public:
    explicit FieldCursor(std::string_view line) : text(line) { skipBlanks(); }

    bool atEnd() const { return at >= text.size(); }

    std::string_view next() {
        const size_t start = at;
        while (at < text.size() && !isFieldBlank(text[at]) && text[at] != ',') ++at;
        const std::string_view field = text.substr(start, at - start);
        skipBlanks();
        if (at < text.size() && text[at] == ',') ++at;
        skipBlanks();
        return field;
    }

  private:
    void skipBlanks() {
        while (at < text.size() && isFieldBlank(text[at])) ++at;
    }

    std::string_view text;
    size_t at = 0;
};

// An optional sign and decimal digits, nothing else.  `value` saturates far
// beyond any count; `low16` is the value modulo 65536, so -1 gives 65535.
bool wholeNumber(std::string_view field, int64_t& value, uint16_t& low16) {
    constexpr int64_t kSaturation = 1000000000;
    size_t at = 0;
    bool negative = false;
    if (!field.empty() && (field[0] == '+' || field[0] == '-')) negative = field[at++] == '-';
    if (at == field.size()) return false;
    int64_t magnitude = 0;
    uint32_t low = 0;
    for (; at < field.size(); ++at) {
        if (!isDecimalDigit(field[at])) return false;
        const int digit = field[at] - '0';
        low = (low * 10 + static_cast<uint32_t>(digit)) & 0xFFFF;
        if (magnitude < kSaturation) magnitude = magnitude * 10 + digit;
    }
    value = negative ? -magnitude : magnitude;
    low16 = static_cast<uint16_t>(negative ? (0x10000 - low) & 0xFFFF : low);
    return true;
}

std::string quoted(std::string_view field) {
    constexpr size_t kShown = 20;
    if (field.size() > kShown) return "'" + std::string(field.substr(0, kShown)) + "...'";
    return "'" + std::string(field) + "'";
}

enum class LineKind { Comment, Table, Refused };

// One line without its line end.  `why` says why a refused line is refused.
LineKind readLine(std::string_view line, SetpointFileLine& out, std::string& why) {
    size_t first = 0;
    while (first < line.size() && isFieldBlank(line[first])) ++first;
    if (first == line.size() || line[first] == ';') return LineKind::Comment;

    FieldCursor fields(line);
    const std::string_view name = fields.next();
    const char letter[2] = {name.empty() ? line[first] : name[0], '\0'};
    const int table = setpointTableIndex(letter);
    if (name.empty() || table < 0 || letter[0] == ';') {
        why = "text other than a table line or a comment: it starts with " +
              quoted(std::string_view(&line[first], 1)) +
              " (a table line starts with its letter, O I T G C F P S or X; a comment with ';')";
        return LineKind::Refused;
    }
    out = SetpointFileLine{};
    out.letter = letter[0];
    out.table = table;
    if (fields.atEnd()) {
        why = std::string("table ") + letter + " has no element count";
        return LineKind::Refused;
    }
    const std::string_view countField = fields.next();
    int64_t count = 0;
    uint16_t low = 0;
    if (!wholeNumber(countField, count, low) || count < 0 || count > kSetpointTableMaxElements) {
        why = std::string("table ") + letter + " count " + quoted(countField) +
              " is not a whole number from 0 to " + std::to_string(kSetpointTableMaxElements);
        return LineKind::Refused;
    }
    out.count = static_cast<int>(count);
    for (int index = 0; index < out.count; ++index) {
        if (fields.atEnd()) {
            why = std::string("table ") + letter + " count " + std::to_string(out.count) +
                  " but the line holds " + std::to_string(index) + " value" +
                  (index == 1 ? "" : "s");
            return LineKind::Refused;
        }
        const std::string_view field = fields.next();
        int64_t value = 0;
        if (!wholeNumber(field, value, out.values[index])) {
            why = std::string("table ") + letter + " element " + std::to_string(index) + " value " +
                  quoted(field) + " is not a whole number";
            return LineKind::Refused;
        }
    }
    return LineKind::Table;
}

SetpointFileText refused(SetpointFileText text, int line, std::string why) {
    text.lines.clear();
    text.refusedLine = line;
    text.refusal = std::move(why);
    return text;
}

}  // namespace

bool SetpointFileText::hasElements() const {
    for (const SetpointFileLine& line : lines)
        if (line.count > 0) return true;
    return false;
}

std::string SetpointFileText::refusalText() const {
    if (accepted()) return "";
    if (refusedLine < 0) return refusal;
    return "line " + std::to_string(refusedLine) + ": " + refusal;
}

SetpointFileText parseSetpointFile(std::string_view text) {
    SetpointFileText file;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        ++number;
        size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = next;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos)
            return refused(file, number, "holds a NUL byte");
        if (line.find('\r') != std::string_view::npos)
            return refused(file, number,
                           "holds a carriage return that ends no line (CR-only line ends; CR LF "
                           "and LF are read)");
        if (line.size() > static_cast<size_t>(kSetpointFileLineLimit))
            return refused(file, number,
                           "is " + std::to_string(line.size()) +
                               " characters long; a line holds at most " +
                               std::to_string(kSetpointFileLineLimit));
        SetpointFileLine parsed;
        std::string why;
        switch (readLine(line, parsed, why)) {
            case LineKind::Comment:
                break;
            case LineKind::Table:
                parsed.lineNumber = number;
                file.lines.push_back(parsed);
                break;
            case LineKind::Refused:
                return refused(file, number, why);
        }
    }
    return file;
}

SetpointFileText readSetpointFile(FILE* file) {
    std::string text;
    if (!file) return refused(SetpointFileText{}, -1, "cannot read it");
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    if (ferror(file))
        return refused(SetpointFileText{}, -1,
                       std::string("cannot read it: ") + std::strerror(errno));
    return parseSetpointFile(text);
}

std::string setpointFileLineText(const SetpointFileLine& line) {
    std::string text =
        std::string(1, setpointTableLetter(line.table)) + "," + std::to_string(line.count) + ",";
    for (int i = 0; i < line.count; ++i) text += std::to_string(line.values[i]) + ",";
    return text;
}
