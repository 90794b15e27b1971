#include "firmware/boot_answer.h"

#include "core/text_format.h"

BootAnswer decodeBootAnswer(const FirmwareConstants& constants, const ByteView& payload) {
    BootAnswer answer;
    uint32_t i = 0;
    for (; i + 1 < payload.length; i += 2) {
        const uint32_t word = payload[i] | (payload[i + 1] << 8);
        answer.words.push_back({word, firmwareConstantName(constants, word)});
    }
    if (i < payload.length) answer.lastByte = payload[i];
    return answer;
}

std::string bootAnswerWordsText(const BootAnswer& answer) {
    std::string text;
    for (const BootAnswerWord& word : answer.words) {
        if (word.constant)
            appendText(text, " %s,", word.constant);
        else
            appendText(text, " %d,", static_cast<int>(word.value));
    }
    return text + "\n";
}

std::string bootAnswerBytesText(const BootAnswer& answer) {
    std::string text;
    for (const BootAnswerWord& word : answer.words) {
        if (word.constant)
            appendText(text, "<%s>", word.constant);
        else
            appendText(text, "%02x%02x", word.value & 0xFF, word.value >> 8);
    }
    if (answer.lastByte) appendText(text, "%02x", *answer.lastByte);
    return text + "\n";
}
