#include "cli/field_list.h"

#include <algorithm>

bool splitFieldList(const std::string& text, std::vector<std::string>& fields) {
    fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string name =
            text.substr(start, comma == std::string::npos ? comma : comma - start);
        if (name.empty()) return false;
        if (std::find(fields.begin(), fields.end(), name) == fields.end()) fields.push_back(name);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}
