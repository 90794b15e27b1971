#include "firmware/buffer_self_test.h"

#include "core/text_format.h"
#include "firmware/buffer_requests.h"

namespace {

const char* outcome(bool ok) {
    return ok ? "ok" : "fail";
}

// The read answer begins with two words; the data follows.
constexpr uint32_t kReadHeaderBytes = 4;

}  // namespace

bool bufferSelfTest(Session& session, const Target& target, int32_t pattern, int32_t length,
                    int32_t page, const SelfTestSteps& steps) {
    const unsigned shownPattern = static_cast<unsigned>(pattern);
    steps(formatText("+ Pattern = (%X), Page = (%d), Len =(%d) \n", shownPattern, page, length));

    const bool filled = bufferFill(session, target, 0, static_cast<uint32_t>(length),
                                   static_cast<uint32_t>(pattern))
                            .answered();
    steps(formatText("+ Load Page %d with test pattern %X (%s) \n", page, shownPattern,
                     outcome(filled)));

    int32_t crc = -1;
    bufferCrc(session, target, crc);
    const bool stored =
        bufferStore(session, target, static_cast<uint32_t>(page), static_cast<uint32_t>(crc))
            .answered();
    steps(formatText("+ Write Page (%d)  (%s) \n", page, outcome(stored)));

    const bool loaded = bufferLoad(session, target, static_cast<uint32_t>(page)).answered();
    steps(formatText("+ Read Page (%d)  (%s) \n", page, outcome(loaded)));

    bool verified = false;
    const ExchangeResult read = bufferRead(session, target, 0, static_cast<uint32_t>(length));
    if (read.answered()) {
        const ByteView payload = read.reply.payload();
        const uint32_t available =
            payload.length > kReadHeaderBytes ? payload.length - kReadHeaderBytes : 0;
        const uint32_t wanted = static_cast<uint32_t>(length);
        uint32_t matched = 0;
        while (matched < wanted && matched < available &&
               static_cast<int32_t>(payload[kReadHeaderBytes + matched]) == pattern) {
            ++matched;
        }
        verified = matched == wanted;
        if (verified) {
            steps("+ Verfiy Test Pattern (ok) \n");
        } else {
            // When the answer ends early there is no differing byte to show: 0 stands in.
            const unsigned differing =
                matched < available ? payload[kReadHeaderBytes + matched] : 0;
            steps(formatText("+ Test Pattern Failed at buffer[%d]= (%X) \n",
                             static_cast<int>(matched), differing));
        }
    }
    steps(formatText("+ Flash buffer test  (%s) \n", outcome(verified)));
    return verified;
}
