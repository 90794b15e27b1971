#include "setpoints/setpoint_table.h"

#include "core/text_format.h"
#include "setpoints/setpoint_file.h"

SetpointTable::SetpointTable(int tableId, const uint32_t* words, size_t count) : id(tableId) {
    if (!words || count < 2) return;
    t = words[0];
    size_t n = words[1];
    if (n > kSetpointTableMaxElements) n = kSetpointTableMaxElements;
    if (n > count - 2) n = count - 2;
    len = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) values[i] = words[2 + i];
}

std::string SetpointTable::shownText() const {
    std::string text = formatText("TABLE: %04d %s: ( t %d, len %d )\n", id, setpointTableName(id),
                                  static_cast<int>(t), len);
    constexpr int kPerLine = 10;
    for (int first = 0; first < len; first += kPerLine) {
        text += "  : ";
        for (int i = first; i < len && i < first + kPerLine; ++i)
            appendText(text, "%5d, ", static_cast<int>(values[i]));
        text += "\n";
    }
    return text;
}

// The same text a file line round-trips through (setpointFileLineText), so a
// backup reads back as exactly the lines it was printed from.
std::string SetpointTable::fileLineText() const {
    SetpointFileLine line;
    line.letter = setpointTableLetter(id);
    line.table = id;
    line.count = len;
    for (int i = 0; i < len; ++i) line.values[i] = static_cast<uint16_t>(values[i]);
    return setpointFileLineText(line) + "\n";
}
