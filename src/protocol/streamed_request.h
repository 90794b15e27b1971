#pragma once
#include <cstdint>

#include "core/byte_view.h"
#include "protocol/session.h"

// One attempt of a request that leaves as several radio frames, streamed:
// the frames go out back to back with up to `window` transmit requests in
// flight, each under a frame identifier of its own (link/transmit_window.h),
// and the answer is awaited up to timeoutMs after the last frame left.
// True when the answer arrived (session.decoder.answered()).
//
// A frame whose status says it was not delivered stops the sending; once the
// statuses of the frames still in flight are in, the frames are sent again
// from the first one not confirmed (go-back-N), under new identifiers.  The
// inverter reads the frames as one byte stream and cannot drop a frame that
// came after a gap, so a frame is confirmed only when its status said
// delivered and every frame before it is confirmed, and nothing after a
// failed frame may have reached the inverter: when one did (its status said
// delivered, or never came), the resend begins with the first frame, whose
// start bytes make the inverter begin the packet anew.  Each go-back halves
// the window for the rest of the request; a module that refused a frame for
// want of buffers is sent no more at once than it held then, for the rest
// of the run.  A status that never comes leaves its frame unknown: the
// answer tells whether it arrived.
bool sendStreamedRequest(Session& session, const ByteView& frames, uint32_t window,
                         uint32_t timeoutMs);

// The number of radio API frames in the bytes.
uint32_t radioFrameCount(const ByteView& frames);

// The window a request's policy asks for, the run's for kRunWindow, within
// 1 to TransmitWindow::kLargestWindow.
uint32_t requestWindow(const Session& session, uint32_t policyWindow);
