#include "service/inverter_event_reading.h"

#include <gtest/gtest.h>

namespace {

TEST(InverterEventReading, OnlyTheEventsAfterTheMarkBoundedPerRead) {
    struct Case {
        int64_t count;
        std::optional<int64_t> mark;
        int64_t first, last;  // first > last: nothing
    };
    const Case cases[] = {
        {12, std::nullopt, 8, 12},     // no mark: the newest five
        {3, std::nullopt, 1, 3},       // fewer than five logged
        {0, std::nullopt, 1, 0},       // an empty log
        {12, 9, 10, 12},               // the ones after the mark
        {12, 12, 13, 12},              // nothing new
        {40, 12, 13, 22},              // at most ten a read
        {4, 12, 1, 4},                 // the count went back: as without a mark
        {70000, 65534, 65535, 65535},  // the index is 16 bits
    };
    for (const Case& c : cases) {
        const EventSpan span = eventsToRead(c.count, c.mark);
        EXPECT_EQ(span.first, c.first) << c.count << " " << c.mark.value_or(-1);
        EXPECT_EQ(span.last, c.last) << c.count << " " << c.mark.value_or(-1);
    }
}

}  // namespace
