#include "support/virtual_line.h"

#include <algorithm>

#include "link/link.h"
#include "link/stream.h"

// The code's end of the line, owned by the link that attach() gives it to.
class VirtualLinePort : public SerialPort, public StreamLayer {
  public:
    explicit VirtualLinePort(std::shared_ptr<VirtualLine> shared) : line(std::move(shared)) {}

    void setReadTimeout(int ms) override { readTimeoutMs = ms < 0 ? 0 : ms; }

    int read(uint8_t* buffer, int max) override {
        if (max <= 0) return 0;
        if (line->toCode.empty()) {
            line->clock.advanceTo(line->clock.nowUs() + int64_t{readTimeoutMs} * 1000);
            return 0;
        }
        const size_t n = std::min(line->toCode.size(), static_cast<size_t>(max));
        std::copy_n(line->toCode.begin(), n, buffer);
        line->toCode.erase(line->toCode.begin(), line->toCode.begin() + static_cast<long>(n));
        return static_cast<int>(n);
    }

    using Stream::write;
    int write(const uint8_t* data, int count) override {
        if (count <= 0) return 0;
        // The device may answer from inside the call; it sees the bytes as
        // one write, as the far end of a serial line would read them.
        if (line->device) line->device(std::vector<uint8_t>(data, data + count));
        return count;
    }

  private:
    std::shared_ptr<VirtualLine> line;
    int readTimeoutMs = 200;
};

std::shared_ptr<VirtualLine> VirtualLine::attach(RadioLink& link, const std::string& device,
                                                 Device take) {
    auto line = std::make_shared<VirtualLine>();
    line->device = std::move(take);
    auto* port = new VirtualLinePort(line);
    link.attach(std::make_unique<Link>(port, port, line->clock));
    link.device = device;
    return line;
}

void VirtualLine::deliver(const std::vector<uint8_t>& bytes) {
    toCode.insert(toCode.end(), bytes.begin(), bytes.end());
}
