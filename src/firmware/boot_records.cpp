#include "firmware/boot_records.h"

#include <string>

RecordValue answerWords(const BootAnswer& answer) {
    RecordEntries words;
    for (const BootAnswerWord& word : answer.words) {
        if (word.constant) {
            words.push_back({{"value", nullptr}, {"constant", std::string(word.constant)}});
        } else {
            words.push_back({{"value", static_cast<int64_t>(word.value)}, {"constant", nullptr}});
        }
    }
    return words;
}
