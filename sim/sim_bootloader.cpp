#include "sim/sim_bootloader.h"

#include <algorithm>

#include "core/crc16.h"
#include "core/firmware_constants.h"

namespace {

constexpr uint16_t kInit = 0x8100;
constexpr uint16_t kPageCrc = 0x8105;
constexpr uint16_t kProgramInfo = 0x8106;
constexpr uint16_t kReset = 0x8107;
constexpr uint16_t kQuery = 0x8108;
constexpr uint16_t kHalt = 0x8109;
constexpr uint16_t kClearApp = 0x810C;
constexpr uint16_t kBufferWrite = 0x8201;
constexpr uint16_t kBufferFill = 0x8202;
constexpr uint16_t kBufferRead = 0x8203;
constexpr uint16_t kBufferCrc = 0x8204;
constexpr uint16_t kBufferStore = 0x8205;
constexpr uint16_t kBufferLoad = 0x8206;

constexpr uint16_t kApplicationState = 17;
constexpr uint16_t kHaltAnswer = 3;
constexpr uint16_t kResetAnswer = 4;
constexpr uint32_t kPageWords = SimBootloader::kPageBytes / 2;

// Third word of the store answer.
constexpr uint16_t kStoreOk = 0;
constexpr uint16_t kStoreCrcMismatch = 1;
constexpr uint16_t kStoreNoSuchPage = 2;

bool isFlashOperation(uint16_t code) {
    switch (code) {
        case kInit:
        case kPageCrc:
        case kProgramInfo:
        case kClearApp:
        case kBufferWrite:
        case kBufferFill:
        case kBufferRead:
        case kBufferCrc:
        case kBufferStore:
        case kBufferLoad:
            return true;
        default:
            return false;
    }
}

bool guardPairMatches(const FirmwareConstants& constants, const SimRequest& request) {
    return request.payload.size() >= 4 && request.word(0) == constants.haltResetGuard[0] &&
           request.word(1) == constants.haltResetGuard[1];
}

bool pageExists(uint32_t n) {
    return n < SimBootloader::kFlashPages || n == SimBootloader::kInformationPage;
}

uint16_t le16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

SimBootloader::SimBootloader(const SimOptions& options)
    : buffer(kPageBytes, 0xFF),
      forcedCrcMismatches(
          static_cast<int>(std::max<int64_t>(0, options.integer("bufcrc-fail", 0)))),
      constants(options.constants) {}

std::vector<uint8_t> SimBootloader::page(uint32_t n) const {
    auto it = flash.find(n);
    return it != flash.end() ? it->second : std::vector<uint8_t>(kPageBytes, 0xFF);
}

uint16_t SimBootloader::bufferCrc() const {
    Crc16 crc;
    crc.update(ByteView(buffer.data(), static_cast<uint32_t>(buffer.size())));
    return crc.value();
}

// Status answer of the boot query, 16 words little-endian:
//   0 state word | 2 bootloader word | 4 page size (words) | 6 flash pages |
//   8 pages holding data | 10 halted | 12 application cleared | 14 0 |
//   16 recorded pages | 18 recorded version | 20 recorded time (4, low word first) |
//   24 recorded CRC | 26..31 0
void SimBootloader::statusReply(uint16_t stateWord, SimReply& reply) const {
    reply.send = true;
    reply.word(stateWord);
    reply.word(kBootloaderWord);
    reply.word(static_cast<uint16_t>(kPageWords));
    reply.word(static_cast<uint16_t>(kFlashPages));
    reply.word(static_cast<uint16_t>(flash.size()));
    reply.word(halted ? 1 : 0);
    reply.word(applicationCleared ? 1 : 0);
    reply.word(0);
    reply.word(recordedPages);
    reply.word(recordedVersion);
    reply.word32(recordedTime);
    reply.word(recordedCrc);
    reply.word(0);
    reply.word(0);
    reply.word(0);
}

// The boot query is the one request both the application and the bootloader
// understand.  With the entry guard in target form a running application hands
// over to the bootloader; with word 0 in bootloader form the bootloader starts
// the application again.  Any other combination only reports the state, so a
// repeated request (a lost answer) changes nothing.
void SimBootloader::query(const SimRequest& request, SimReply& reply) {
    const bool bootloaderForm = request.service == 0xBB;
    const uint16_t word = request.word(0);
    if (word == constants.bootEntryGuard) {
        if (!bootloaderForm && applicationRunning()) {
            state = constants.bootEntryConfirm;
            halted = false;
        }
        statusReply(state, reply);
        return;
    }
    if (word == 0 && bootloaderForm) {
        if (applicationCleared) {  // nothing to start: stay and say so
            statusReply(state, reply);
            return;
        }
        state = kApplicationState;
        halted = false;
        statusReply(constants.bootExitConfirm, reply);
        return;
    }
    statusReply(state, reply);
}

void SimBootloader::storeBuffer(uint32_t pageNumber) {
    flash[pageNumber] = buffer;
    if (pageNumber != kInformationPage) return;
    // The information record: its own CRC over bytes 0-13 sits at 14-15.
    Crc16 crc;
    crc.update(ByteView(buffer.data(), 14));
    if (crc.value() != le16(buffer, 14)) return;
    recordedVersion = buffer[4];
    recordedPages = buffer[6];
    recordedCrc = le16(buffer, 8);
    recordedTime =
        static_cast<uint32_t>(le16(buffer, 10)) | (static_cast<uint32_t>(le16(buffer, 12)) << 16);
    applicationCleared = false;
}

bool SimBootloader::handle(const SimRequest& request, SimReply& reply) {
    reply.send = false;
    reply.payload.clear();
    const uint16_t code = request.code;

    if (code == kQuery) {
        query(request, reply);
        return true;
    }
    if (code == kHalt) {
        if (!guardPairMatches(constants, request)) return true;
        halted = true;
        reply.send = true;
        reply.word(kHaltAnswer);
        return true;
    }
    if (code == kReset) {
        if (!guardPairMatches(constants, request)) return true;
        reply.send = true;
        reply.word(kResetAnswer);
        // The answer leaves first; then the controller restarts with a blank
        // RAM buffer, in the application unless it was cleared.
        halted = false;
        state = applicationCleared ? constants.bootEntryConfirm : kApplicationState;
        std::fill(buffer.begin(), buffer.end(), 0xFF);
        return true;
    }
    if (!isFlashOperation(code)) return false;
    // A running application knows nothing of the flash operations.
    if (applicationRunning()) return true;

    const uint32_t w0 = request.word(0);
    const uint32_t w1 = request.word(1);
    reply.send = true;
    switch (code) {
        case kInit:
            std::fill(buffer.begin(), buffer.end(), 0xFF);
            reply.word(kBootloaderWord);
            reply.word(static_cast<uint16_t>(kPageWords));
            reply.word(static_cast<uint16_t>(kFlashPages));
            break;

        case kPageCrc: {  // first, count -> CRC, first, count
            Crc16 crc;
            for (uint32_t i = 0; i < w1; ++i) {
                const uint32_t n = w0 + i;
                if (!pageExists(n)) continue;
                const std::vector<uint8_t> contents = page(n);
                crc.update(ByteView(contents.data(), kPageBytes));
            }
            reply.word(crc.value());
            reply.word(static_cast<uint16_t>(w0));
            reply.word(static_cast<uint16_t>(w1));
            break;
        }

        case kProgramInfo:  // pages, crc, 1000, version, time low, time high
            recordedPages = static_cast<uint16_t>(w0);
            recordedCrc = static_cast<uint16_t>(w1);
            recordedVersion = request.word(3);
            recordedTime = static_cast<uint32_t>(request.word(4)) |
                           (static_cast<uint32_t>(request.word(5)) << 16);
            applicationCleared = false;
            reply.word(recordedPages);
            reply.word(recordedCrc);
            reply.word(recordedVersion);
            break;

        case kClearApp:
            flash.clear();
            recordedPages = recordedVersion = recordedCrc = 0;
            recordedTime = 0;
            applicationCleared = true;
            reply.word(0);
            break;

        case kBufferWrite: {  // offset (words), count (words), bytes -> offset, words taken
            const uint32_t bytes = w1 * 2;
            const bool fits = w0 * 2 + bytes <= kPageBytes && request.payload.size() >= 4 + bytes;
            if (fits) {
                std::copy_n(request.payload.begin() + 4, bytes, buffer.begin() + w0 * 2);
            }
            reply.word(static_cast<uint16_t>(w0));
            reply.word(static_cast<uint16_t>(fits ? w1 : 0));
            break;
        }

        case kBufferFill: {  // offset (words), length (words), pattern -> offset, length
            // Every byte takes the pattern's low 8 bits, so a byte-wise check
            // of the filled area (the buffer self-test) sees the pattern.
            const bool fits = w0 + w1 <= kPageWords;
            if (fits) {
                std::fill_n(buffer.begin() + w0 * 2, w1 * 2,
                            static_cast<uint8_t>(request.word(2) & 0xFF));
            }
            reply.word(static_cast<uint16_t>(w0));
            reply.word(static_cast<uint16_t>(fits ? w1 : 0));
            break;
        }

        case kBufferRead: {  // offset (words), length (bytes) -> offset, bytes sent, bytes
            const uint32_t start = std::min(w0 * 2, kPageBytes);
            const uint32_t count = std::min(w1, kPageBytes - start);
            reply.word(static_cast<uint16_t>(w0));
            reply.word(static_cast<uint16_t>(count));
            reply.payload.insert(reply.payload.end(), buffer.begin() + start,
                                 buffer.begin() + start + count);
            break;
        }

        case kBufferCrc: {
            uint16_t crc = bufferCrc();
            if (forcedCrcMismatches > 0) {
                --forcedCrcMismatches;
                crc ^= 0x5A5A;
            }
            reply.word(crc);
            break;
        }

        case kBufferStore: {  // page, crc -> page, crc, status
            uint16_t status = kStoreOk;
            if (!pageExists(w0))
                status = kStoreNoSuchPage;
            else if (w1 != bufferCrc())
                status = kStoreCrcMismatch;
            if (status == kStoreOk) storeBuffer(w0);
            reply.word(static_cast<uint16_t>(w0));
            reply.word(static_cast<uint16_t>(w1));
            reply.word(status);
            break;
        }

        case kBufferLoad:  // page -> page (0xFFFF and 2 for a page that does not exist)
            if (pageExists(w0)) {
                buffer = page(w0);
                reply.word(static_cast<uint16_t>(w0));
            } else {
                reply.word(static_cast<uint16_t>(kInformationPage));
                reply.word(kStoreNoSuchPage);
            }
            break;
    }
    return true;
}
