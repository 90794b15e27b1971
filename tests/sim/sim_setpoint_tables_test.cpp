/*
 * Checks how the simulated setpoint tables answer requests under different options. Each test
 * parses an option string into a new SimSetpointTables, passes hand-built requests to handle() and
 * then looks at the reply or at the stored table.
 */
#include "sim/sim_setpoint_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

SimSetpointTables tablesWith(const std::string& options) {
    SimOptions parsed;
    std::string error;
    EXPECT_TRUE(parsed.parse(options, error)) << error;
    return SimSetpointTables(parsed);
}

// Words go into the payload low byte first: 7000 (0x1B58) becomes 58 1B.
SimRequest request(uint16_t code, std::initializer_list<uint16_t> words) {
    SimRequest r;
    r.code = code;
    for (uint16_t w : words) {
        r.payload.push_back(static_cast<uint8_t>(w & 0xFF));
        r.payload.push_back(static_cast<uint8_t>(w >> 8));
    }
    return r;
}

// The first word of the table-read answer.
int answeredT(SimSetpointTables& tables, int table) {
    SimReply reply;
    EXPECT_TRUE(tables.handle(request(0x5824, {static_cast<uint16_t>(table)}), reply));
    EXPECT_TRUE(reply.send);
    // An answer shorter than one word gives -1, which matches no expected value and so fails the
    // comparison.
    return reply.payload.size() >= 2 ? reply.payload[0] | (reply.payload[1] << 8) : -1;
}

}  // namespace

TEST(SimSetpointTables, TableTChoosesTheFirstWordOfTheReadAnswer) {
    const struct {
        const char* options;
        int expected[10];  // t of tables 0 to 9
    } cases[] = {
        {"table-t=0", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"", {0, 1, 2, 2, 4, 5, 6, 6, 8, 9}},
        {"table-t=2", {1, 0, 3, 2, 5, 4, 7, 6, 9, 8}},
    };
    for (const auto& c : cases) {
        SimSetpointTables tables = tablesWith(c.options);
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ(answeredT(tables, n), c.expected[n]) << c.options << " table " << n;
    }
}

TEST(SimSetpointTables, ALostWriteIsAcknowledgedButNotStored) {
    SimSetpointTables tables = tablesWith("spwrite-lost=2");
    const uint16_t before = tables.table(3)[1];
    // With spwrite-lost=2 the second of these three writes, element 1, must leave the table as it
    // was, though its reply is still sent.
    for (uint16_t element = 0; element < 3; ++element) {
        SimReply reply;
        ASSERT_TRUE(tables.handle(request(0x5812, {3, element, 7000}), reply));
        EXPECT_TRUE(reply.send) << "element " << element;
    }
    EXPECT_EQ(tables.table(3)[0], 7000);
    EXPECT_EQ(tables.table(3)[1], before);
    EXPECT_EQ(tables.table(3)[2], 7000);
    // The lost write counts as well: 3 writes, although two values were stored.
    EXPECT_EQ(tables.elementWrites(), 3);
}
