#include "monitor/status_record.h"

// clang-format off
const StatusField kStatusFields[kStatusFieldCount] = {
    // format   name           kind                                              levels  table name     scale
    {"%lu",   "time",        kField32Bit,                                      0x0000, "time",        0},
    {"%lu",   "whr",         kField32Bit,                                      0x0004, "whr",         0},
    {"%.1f",  "v_in",        kFieldSigned | kFieldTenths,                      0x0008, "v_in",        0.1},
    {"%.1f",  "v_dc",        kFieldSigned | kFieldTenths,                      0x0008, "v_dc",        0.1},
    {"%.1f",  "v_l1",        kFieldSigned | kFieldTenths,                      0x0008, "v_line1",     0.1},
    {"%.1f",  "v_l2",        kFieldSigned | kFieldTenths,                      0x0008, "v_line2",     0.1},
    {"%.1f",  "v_rise",      kFieldSigned | kFieldTenths,                      0x0000, "v_rise",      0.1},
    {"%.1f",  "v_rpm",       kFieldSigned | kFieldTenths,                      0x0000, "-",           0},
    {"%.2f",  "i_out",       kFieldSigned | kFieldHundredths,                  0x0008, "i_out",       0.01},
    {"%d",    "P_out",       kFieldSigned,                                     0x0014, "pow_out",     0},
    {"%d",    "Preq",        0,                                                0x0010, "pow_req",     0},
    {"%d",    "Pmax",        0,                                                0x0000, "-",           0},
    {"%.2f",  "f_line",      kFieldHundredths,                                 0x0008, "freq_line",   0.01},
    {"%.2f",  "f_inv",       kFieldHundredths,                                 0x0008, "freq_inv",    0.01},
    {"%d",    "R_line",      0,                                                0x0000, "-",           0},
    {"%d",    "rpm",         0,                                                0x0004, "rpm",         0},
    {"%d",    "wind",        0,                                                0x0000, "-",           0},
    {"%.2f",  "tsr",         kFieldHundredths,                                 0x0004, "tsr",         0.01},
    {"%d",    "ramp",        0,                                                0x0000, "ramp",        0},
    {"%d",    "boost_pwm",   0,                                                0x0000, "-",           0},
    {"%d",    "boost_max",   0,                                                0x0000, "-",           0},
    {"%.2f",  "i_peak",      kFieldHundredths,                                 0x0000, "-",           0},
    {"%.1f",  "t_cpu1",      kFieldSigned | kFieldTenths | kFieldFahrenheit,   0x0004, "temp_cpu1",   0.1},
    {"%.1f",  "t_cpu2",      kFieldSigned | kFieldTenths | kFieldFahrenheit,   0x0000, "tmp_cpu2",    0.1},
    {"%.1f",  "t_amb",       kFieldSigned | kFieldTenths | kFieldFahrenheit,   0x0000, "tmp_case",    0.1},
    {"%d",    "ev_ct",       0,                                                0x0010, "ev_count",    0},
    {"%04x",  "ev_last",     0,                                                0x0010, "ev_last",     0},
    {"%04x",  "evb_status",  0,                                                0x0010, "ev_status",   0},
    {"%d",    "ev_value",    kFieldOp300Only,                                  0x0000, "ev_value",    0},
    {"%04x",  "evb_turbine", 0,                                                0x0010, "evb_turbine", 0},
    {"%04x",  "evb_grid",    0,                                                0x0010, "evb_grid",    0},
    {"%04x",  "evb_system",  0,                                                0x0010, "evb_system",  0},
    {"%04x",  "evb_slave",   0,                                                0x0010, "ev_slave",    0},
    {"%d",    "access",      0,                                                0x0000, "security",    0},
    {"%d",    "timer",       0,                                                0x0010, "timer",       0},
};

// Searched in this order; the last entry catches every other nonzero value.
const StateName kStateNames[kStateNameCount] = {
    {0x0001, "Normal"},
    {0x0002, "Restart err"},
    {0x0080, "Temp shtdwn"},
    {0x0100, "Running"},
    {0x0200, "Disabled"},
    {0x0400, "Waiting"},
    {0x1000, "High temp"},
    {0xFFFF, "Running"},
};

const GridBitName kGridBitNames[kGridBitNameCount] = {
    {0x0001, "L1 low"},
    {0x0002, "L1 high"},
    {0x0004, "L2 low"},
    {0x0008, "L2 high"},
    {0x0040, "Offset limit"},
    {0x0080, "Phase Error"},
    {0x0100, "Freq low"},
    {0x0200, "Freq high"},
    {0x0400, "DPLL unlock"},
    {0x0800, "Comp high"},
    {0x1000, "Relay open"},
    {0x2000, "Anti islanding"},
    {0x4000, "Tracing"},
};
// clang-format on

const char* stateName(uint16_t evbSystem) {
    if (evbSystem == 0) return kStateNames[0].name;
    for (const StateName& state : kStateNames) {
        if (state.mask & evbSystem) return state.name;
    }
    return kStateNames[kStateNameCount - 1].name;  // not reached: the last mask takes every bit
}

uint32_t eventBitsBase(uint32_t opVersion) {
    return opVersion >= kOpVersionWithEventValue ? 66 : 64;
}

uint16_t statusWord16(const ByteView& payload, uint32_t offset) {
    if (offset > payload.length || payload.length - offset < 2) return 0;
    return static_cast<uint16_t>(payload[offset] | (payload[offset + 1] << 8));
}

uint32_t statusWord32(const ByteView& payload, uint32_t offset) {
    if (offset > payload.length || payload.length - offset < 4) return 0;
    return statusWord16(payload, offset) |
           (static_cast<uint32_t>(statusWord16(payload, offset + 2)) << 16);
}
