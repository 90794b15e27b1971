#include "link/api_frame_dispatcher.h"

#include "core/byte_reader.h"
#include "link/node_record.h"

namespace {

constexpr uint8_t kAtResponse = 0x88;
constexpr uint8_t kTransmitStatus = 0x8B;
constexpr uint8_t kReceivePacket = 0x90;
constexpr uint8_t kNodeIdentification = 0x95;
constexpr uint8_t kRemoteAtResponse = 0x97;

// API identifiers 0x90..0x95 are unsolicited and carry no frame identifier.
bool hasFrameId(uint8_t api) {
    return api < 0x90 || api > 0x95;
}

}  // namespace

void ApiFrameDispatcher::receive(const ByteView& frameData) {
    if (frameData.empty()) return;
    ByteReader frame(frameData);
    uint8_t api = frame.readByte();
    lastApiId = api;
    if (hasFrameId(api)) frame.skip(1);
    if (api == kReceivePacket) frame.skip(8);      // source 64-bit address
    if (api == kRemoteAtResponse) frame.skip(10);  // responder 64-bit and 16-bit address
    clear();
    appendBytes(frame.rest());

    switch (api) {
        case kReceivePacket:
            // 0x90 after the source 64-bit address:
            //   source 16 (2) | receive options (1) | radio data (1..)
            if (frame.remaining() > 3) {
                frame.skip(3);
                passUp(frame.rest());
            }
            return;
        case kAtResponse:
            if (listener && readNodeDiscoveryRecord(lastFrame(), *listener)) {
                control(ReplyComplete);
                return;
            }
            break;
        case kNodeIdentification:
            if (listener && readNodeIdentificationRecord(lastFrame(), *listener)) {
                control(ReplyComplete);
                return;
            }
            break;
        case kTransmitStatus: {
            // 0x8B after the frame identifier:
            //   destination 16 (2) | retry count (1) | delivery status (1) | discovery status (1)
            if (awaitingTxStatus) {
                awaitingTxStatus = false;
                control(ReplyComplete);
            }
            // A status cut short tells nothing reliable: no counter changes.
            if (frame.remaining() < 5) return;
            frame.skip(2);
            uint8_t retryCount = frame.readByte();
            uint8_t delivery = frame.readByte();
            uint8_t discovery = frame.readByte();
            ++txStatusCount;
            retryTotal += retryCount;
            if (delivery != 0) {
                ++deliveryFailures;
                lastDeliveryStatus = delivery;
            }
            if (discovery != 0) {
                ++discoveryCount;
                lastDiscoveryStatus = discovery;
            }
            // The frame identifier follows the API identifier.
            if (window && window->onTransmitStatus(frameData[1], delivery)) control(ReplyComplete);
            return;
        }
        default:
            break;
    }
    // Every other frame is an answer: kept in lastFrame for the printers, and
    // it ends the wait.
    control(ReplyComplete);
}

bool ApiFrameDispatcher::reset() {
    lastApiId = 0;
    clear();
    awaitingTxStatus = false;
    LayerBase::reset();
    return true;
}

void ApiFrameDispatcher::control(int signal) {
    if (lower) lower->control(signal);
}
