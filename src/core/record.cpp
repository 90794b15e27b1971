#include "core/record.h"

#include <charconv>
#include <cmath>

RecordValue printedValue(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // to_chars rounds the exact binary value as printf does in the C locale,
    // so the record rounds where the text form rounds, ties included.
    char text[400];
    const std::to_chars_result printed =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (printed.ec != std::errc()) return value;
    double rounded = value;
    std::from_chars(text, printed.ptr, rounded);
    if (decimals <= 0 && std::fabs(rounded) < 9.2e18) return static_cast<int64_t>(rounded);
    return rounded;
}
