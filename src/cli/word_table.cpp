#include "cli/word_table.h"

const WordEntry* findWord(std::span<const WordEntry> table, const char* word) {
    const uint32_t packed = commandWord(word);
    for (const WordEntry& entry : table)
        if (entry.word == packed) return &entry;
    return nullptr;
}

std::vector<uint32_t> tableWords(std::span<const WordEntry> table) {
    std::vector<uint32_t> words;
    for (const WordEntry& entry : table) words.push_back(entry.word);
    return words;
}
