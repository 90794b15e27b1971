#include "link/radio_records.h"

#include <gtest/gtest.h>

#include "support/hex_bytes.h"

namespace {

TEST(RadioRecords, OnlyNodesNamedTurbineWithANumberHaveATurbineNumber) {
    const struct {
        const char* name;
        uint32_t number;
    } cases[] = {
        {"TURBINE-1", 1},        {"TURBINE-12", 12},
        {"TURBINE-", 0},         {"TURBINE-0", 0},
        {"TURBINE-01", 0},       {"TURBINE-3a", 0},
        {"turbine-3", 0},        {"ANEMOMETER", 0},
        {"WORKSTATION", 0},      {"TURBINE-9999999", 9999999},
        {"TURBINE-99999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(nodeTurbineNumber(c.name), c.number) << c.name;
}

// A node's k goes into "node"; "turbine" stays the run's target turbine,
// an inverter address like every record's, whatever the node is called.
TEST(RadioRecords, ANodeWithAndWithoutItsDeviceType) {
    const Record node =
        nodeRecord("zb ls", 101, 0x0013a200, 0x40000107, 0x1007, "TURBINE-7", 0xa70001);
    EXPECT_EQ(node.turbine, 101u);
    EXPECT_EQ(node.fields, (NamedValues{{"node", int64_t{7}},
                                        {"name", std::string("TURBINE-7")},
                                        {"ieee_address", std::string("0013a200-40000107")},
                                        {"network_address", int64_t{0x1007}},
                                        {"device_type", int64_t{0xa70001}}}));
    const Record other = nodeRecord("zb ls", 0, 1, 2, 0xfffe, "GATE", 0xFFFFFFFF);
    EXPECT_EQ(other.turbine, 0u);
    EXPECT_EQ(other.fields[0], (NamedValue{"node", nullptr}));
    EXPECT_EQ(other.fields[2], (NamedValue{"ieee_address", std::string("00000001-00000002")}));
    EXPECT_EQ(other.fields[4], (NamedValue{"device_type", nullptr}));
}

// The answer's letters, status and data; the value only for status 0: the
// identifier text of NI, a number of 1 to 4 bytes, nothing for more.
TEST(RadioRecords, AtAnswersByStatusAndLength) {
    const struct {
        const char* frame;
        const char* parameter;
        RecordValue status, statusText;
        const char* dataHex;
        RecordValue value;
    } cases[] = {
        {"6e 69 00 41 42 00", "NI", int64_t{0}, std::string("OK"), "414200", std::string("AB")},
        {"53 48 00 00 13 a2 00", "SH", int64_t{0}, std::string("OK"), "0013a200",
         int64_t{0x0013a200}},
        {"44 42 00 2a", "DB", int64_t{0}, std::string("OK"), "2a", int64_t{42}},
        {"49 44 00 00 00 00 00 00 00 20 11", "ID", int64_t{0}, std::string("OK"),
         "0000000000002011", nullptr},
        {"4e 54 00", "NT", int64_t{0}, std::string("OK"), "", nullptr},
        {"58 58 02", "XX", int64_t{2}, std::string("InvCmd"), "", nullptr},
        {"4e 49 04 41", "NI", int64_t{4}, nullptr, "41", nullptr},
        {"4e 49", "NI", nullptr, nullptr, "", nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> frame = bytes(c.frame);
        const Record record = atAnswerRecord("zb at", 5, "local", decodeAtAnswer(viewOf(frame)));
        EXPECT_EQ(record.turbine, 5u);
        EXPECT_EQ(record.fields, (NamedValues{{"module", std::string("local")},
                                              {"parameter", std::string(c.parameter)},
                                              {"status", c.status},
                                              {"status_text", c.statusText},
                                              {"data_hex", std::string(c.dataHex)},
                                              {"value", c.value}}))
            << c.frame;
    }
}

}  // namespace
