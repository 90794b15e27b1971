#include "core/masked_words.h"

namespace {

constexpr std::string_view kLead = "masked: ";
constexpr std::string_view kSecurityCode = "security code";
constexpr std::string_view kWord = "word ";

// One item of the list: "security code" or "word N NAME".
void readItem(std::string_view item, MaskedWords& out) {
    if (item == kSecurityCode) {
        out.securityCode = true;
        return;
    }
    if (item.substr(0, kWord.size()) != kWord) return;
    item.remove_prefix(kWord.size());
    unsigned index = 0;
    size_t digits = 0;
    while (digits < item.size() && digits < 6 && item[digits] >= '0' && item[digits] <= '9')
        index = index * 10 + static_cast<unsigned>(item[digits++] - '0');
    if (digits == 0 || digits >= item.size() || item[digits] != ' ') return;
    out.words.push_back(MaskedWord{index, std::string(item.substr(digits + 1))});
}

}  // namespace

std::string maskedWordsComment(const MaskedWords& masked) {
    if (masked.empty()) return {};
    std::string text(kLead);
    bool first = true;
    auto separate = [&] {
        if (!first) text += ", ";
        first = false;
    };
    if (masked.securityCode) {
        separate();
        text += kSecurityCode;
    }
    for (const MaskedWord& w : masked.words) {
        separate();
        text += std::string(kWord) + std::to_string(w.index) + " " + w.name;
    }
    return text;
}

MaskedWords readMaskedWordsComment(std::string_view comment) {
    MaskedWords out;
    while (!comment.empty()) {
        const size_t end = comment.find('\n');
        std::string_view line = comment.substr(0, end);
        comment = end == std::string_view::npos ? std::string_view{} : comment.substr(end + 1);
        if (line.substr(0, kLead.size()) != kLead) continue;
        line.remove_prefix(kLead.size());
        while (!line.empty()) {
            const size_t comma = line.find(", ");
            readItem(line.substr(0, comma), out);
            line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 2);
        }
        break;
    }
    return out;
}
