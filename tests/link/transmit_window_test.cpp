#include "link/transmit_window.h"

#include <gtest/gtest.h>

#include <set>

using State = TransmitWindow::FrameState;

// Statuses settle the frame their identifier names, whatever their order.
TEST(TransmitWindow, MatchesStatusesByFrameIdInAnyOrder) {
    TransmitWindow window;
    window.open();
    const uint8_t first = window.sendFrame();
    const uint8_t second = window.sendFrame();
    const uint8_t third = window.sendFrame();
    EXPECT_TRUE(window.onTransmitStatus(third, 0x00));
    EXPECT_TRUE(window.onTransmitStatus(first, 0x21));
    EXPECT_EQ(window.state(first), State::Failed);
    EXPECT_EQ(window.deliveryStatus(first), 0x21);
    EXPECT_EQ(window.state(second), State::InFlight);
    EXPECT_EQ(window.state(third), State::Delivered);
    EXPECT_EQ(window.strayStatuses, 0u);
}

// A status for an identifier never sent, or one settled already, changes
// nothing and is counted; outside a streamed request only the second status
// of a frame the window settled is its own to count.
TEST(TransmitWindow, AStatusForAFrameNotInFlightConfirmsNothing) {
    TransmitWindow window;
    window.open();
    const uint8_t sent = window.sendFrame();
    const uint8_t failed = window.sendFrame();
    EXPECT_TRUE(window.onTransmitStatus(failed, 0x21));

    EXPECT_FALSE(window.onTransmitStatus(static_cast<uint8_t>(sent + 10), 0x00));  // never sent
    EXPECT_FALSE(window.onTransmitStatus(failed, 0x00));                           // settled
    EXPECT_FALSE(window.onTransmitStatus(0x14, 0x00));  // an id of the frames sent one by one
    EXPECT_EQ(window.state(sent), State::InFlight);
    EXPECT_EQ(window.state(failed), State::Failed);
    EXPECT_EQ(window.strayStatuses, 3u);

    window.close();
    EXPECT_FALSE(window.onTransmitStatus(0x14, 0x00));
    EXPECT_EQ(window.strayStatuses, 3u);
    EXPECT_FALSE(window.onTransmitStatus(failed, 0x00));
    EXPECT_EQ(window.strayStatuses, 4u);
}

// A frame no longer awaited takes its late status quietly, and its
// identifier is not handed out again while that status may still come.
TEST(TransmitWindow, ARetiredFrameIsNeitherConfirmedNorReusedSoon) {
    TransmitWindow window;
    window.open();
    const uint8_t late = window.sendFrame();
    window.retire(late);
    std::set<uint8_t> handedOut;
    for (int i = 0; i < TransmitWindow::kLastId - TransmitWindow::kFirstId; ++i) {
        const uint8_t id = window.sendFrame();
        EXPECT_GE(id, TransmitWindow::kFirstId);
        EXPECT_LE(id, TransmitWindow::kLastId);
        handedOut.insert(id);
        window.onTransmitStatus(id, 0x00);
    }
    EXPECT_EQ(handedOut.count(late), 0u);
    EXPECT_FALSE(window.onTransmitStatus(late, 0x00));
    EXPECT_EQ(window.state(late), State::Free);
    EXPECT_EQ(window.strayStatuses, 0u);
}
