#include "setpoints/setpoint_table.h"

#include <cstdio>

SetpointTable::SetpointTable(int tableId, const uint32_t* words, size_t count) : id(tableId) {
    if (!words || count < 2) return;
    t = words[0];
    size_t n = words[1];
    if (n > kSetpointTableMaxElements) n = kSetpointTableMaxElements;
    if (n > count - 2) n = count - 2;
    len = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) values[i] = words[2 + i];
}

void SetpointTable::show() const {
    printf("TABLE: %04d %s: ( t %d, len %d )\n", id, setpointTableName(id), static_cast<int>(t),
           len);
    constexpr int kPerLine = 10;
    for (int first = 0; first < len; first += kPerLine) {
        fputs("  : ", stdout);
        for (int i = first; i < len && i < first + kPerLine; ++i) {
            printf("%5d, ", static_cast<int>(values[i]));
        }
        fputs("\n", stdout);
    }
}

void SetpointTable::print() const {
    printf("%c,%d,", setpointTableLetter(id), len);
    for (int i = 0; i < len; ++i) printf("%d,", static_cast<int>(values[i]));
    fputs("\n", stdout);
}
