#include "cli/line_words.h"

#include "cli/text_scan.h"

std::vector<std::string_view> lineWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isWhiteSpace(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !isWhiteSpace(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}
