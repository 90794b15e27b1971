#include "bootloader_model.h"

#include <algorithm>

#include "core/crc16.h"

namespace {

uint16_t crcOf(const std::vector<uint8_t>& bytes) {
    Crc16 crc;
    crc.update(ByteView(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return crc.value();
}

}  // namespace

FakeReply BootloaderModel::answer(const SeenRequest& r) {
    const uint32_t w0 = r.word(0);
    const uint32_t w1 = r.word(1);
    switch (r.code) {
        case 0x8108:
            return status;
        case 0x8201: {  // offset, words, bytes
            const uint32_t bytes = w1 * 2;
            if (w0 * 2 + bytes > buffer.size() || r.payload.size() < 4 + bytes) {
                return FakeReply::words({static_cast<uint16_t>(w0), 0});
            }
            std::copy_n(r.payload.begin() + 4, bytes, buffer.begin() + w0 * 2);
            return FakeReply::words({static_cast<uint16_t>(w0), static_cast<uint16_t>(w1)});
        }
        case 0x8202: {  // offset, length (words), pattern
            if ((w0 + w1) * 2 > buffer.size()) {
                return FakeReply::words({static_cast<uint16_t>(w0), 0});
            }
            std::fill_n(buffer.begin() + w0 * 2, w1 * 2, static_cast<uint8_t>(r.word(2) & 0xFF));
            return FakeReply::words({static_cast<uint16_t>(w0), static_cast<uint16_t>(w1)});
        }
        case 0x8203: {  // offset (words), length (bytes)
            const size_t start = std::min<size_t>(w0 * 2, buffer.size());
            const size_t n = std::min<size_t>(w1, buffer.size() - start);
            FakeReply reply =
                FakeReply::words({static_cast<uint16_t>(w0), static_cast<uint16_t>(n)});
            for (size_t i = start; i < start + n; ++i) reply.payload.push_back(buffer[i]);
            return reply;
        }
        case 0x8204: {
            uint16_t crc = crcOf(buffer);
            if (wrongCrcAnswers > 0) {
                --wrongCrcAnswers;
                ++crc;
            }
            return FakeReply::words({crc});
        }
        case 0x8205: {  // page, crc
            const bool ok = !refuseStores && w1 == crcOf(buffer);
            if (ok) flash[static_cast<uint16_t>(w0)] = buffer;
            return FakeReply::words({static_cast<uint16_t>(w0), static_cast<uint16_t>(w1),
                                     ok ? uint16_t{0} : uint16_t{1}});
        }
        case 0x8206: {
            auto it = flash.find(static_cast<uint16_t>(w0));
            buffer = it != flash.end() ? it->second : std::vector<uint8_t>(512, 0xFF);
            return FakeReply::words({static_cast<uint16_t>(w0)});
        }
        default:  // init and the other boot requests: a plain answer
            return FakeReply::words({412});
    }
}
