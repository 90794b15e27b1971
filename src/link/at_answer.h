#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/byte_view.h"

// An AT command's answer frame (API 0x88 local, 0x97 remote), from the
// command letters on, taken apart once for its text and its record:
//   letter | letter | status (1) | data ...
struct AtAnswer {
    char parameter[3] = {0, 0, 0};  // the two letters, upper case; fewer when cut short
    std::optional<uint8_t> status;  // none: the frame ends before its status byte
    std::vector<uint8_t> data;

    ByteView dataView() const { return ByteView(data.data(), static_cast<uint32_t>(data.size())); }
    bool ok() const { return status == 0; }
};

AtAnswer decodeAtAnswer(const ByteView& response);
