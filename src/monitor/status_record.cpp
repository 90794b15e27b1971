#include "monitor/status_record.h"

// clang-format off
const StatusField kStatusFields[kStatusFieldCount] = {
    // format   name           kind                                              levels  table name     scale  record name
    {"%lu",   "time",        kField32Bit | kFieldClock,                        0x0000, "time",        0, "time_utc"},
    {"%lu",   "whr",         kField32Bit,                                      0x0004, "whr",         0, "energy_wh"},
    {"%.1f",  "v_in",        kFieldSigned | kFieldTenths,                      0x0008, "v_in",        0.1, "input_v"},
    {"%.1f",  "v_dc",        kFieldSigned | kFieldTenths,                      0x0008, "v_dc",        0.1, "dc_v"},
    {"%.1f",  "v_l1",        kFieldSigned | kFieldTenths,                      0x0008, "v_line1",     0.1, "line1_v"},
    {"%.1f",  "v_l2",        kFieldSigned | kFieldTenths,                      0x0008, "v_line2",     0.1, "line2_v"},
    {"%.1f",  "v_rise",      kFieldSigned | kFieldTenths,                      0x0000, "v_rise",      0.1, "rise_v"},
    {"%.1f",  "v_rpm",       kFieldSigned | kFieldTenths,                      0x0000, "-",           0, "rpm_voltage_v"},
    {"%.2f",  "i_out",       kFieldSigned | kFieldHundredths,                  0x0008, "i_out",       0.01, "output_a"},
    {"%d",    "P_out",       kFieldSigned,                                     0x0014, "pow_out",     0, "power_w"},
    {"%d",    "Preq",        0,                                                0x0010, "pow_req",     0, "power_request_w"},
    {"%d",    "Pmax",        0,                                                0x0000, "-",           0, "power_max_w"},
    {"%.2f",  "f_line",      kFieldHundredths,                                 0x0008, "freq_line",   0.01, "line_frequency_hz"},
    {"%.2f",  "f_inv",       kFieldHundredths,                                 0x0008, "freq_inv",    0.01, "inverter_frequency_hz"},
    {"%d",    "R_line",      0,                                                0x0000, "-",           0, "line_resistance_raw"},
    {"%d",    "rpm",         0,                                                0x0004, "rpm",         0, "rpm"},
    {"%d",    "wind",        0,                                                0x0000, "-",           0, "wind_raw"},
    {"%.2f",  "tsr",         kFieldHundredths,                                 0x0004, "tsr",         0.01, "tip_speed_ratio"},
    {"%d",    "ramp",        0,                                                0x0000, "ramp",        0, "ramp_raw"},
    {"%d",    "boost_pwm",   0,                                                0x0000, "-",           0, "boost_pwm_raw"},
    {"%d",    "boost_max",   0,                                                0x0000, "-",           0, "boost_max_raw"},
    {"%.2f",  "i_peak",      kFieldHundredths,                                 0x0000, "-",           0, "peak_current_a"},
    {"%.1f",  "t_cpu1",      kFieldSigned | kFieldTenths | kFieldFahrenheit,   0x0004, "temp_cpu1",   0.1, "cpu1_temp_c"},
    {"%.1f",  "t_cpu2",      kFieldSigned | kFieldTenths | kFieldFahrenheit,   0x0000, "tmp_cpu2",    0.1, "cpu2_temp_c"},
    {"%.1f",  "t_amb",       kFieldSigned | kFieldTenths | kFieldFahrenheit,   0x0000, "tmp_case",    0.1, "ambient_temp_c"},
    {"%d",    "ev_ct",       0,                                                0x0010, "ev_count",    0, "event_count"},
    {"%04x",  "ev_last",     0,                                                0x0010, "ev_last",     0, "last_event"},
    {"%04x",  "evb_status",  0,                                                0x0010, "ev_status",   0, "event_status_bits"},
    {"%d",    "ev_value",    kFieldOp300Only,                                  0x0000, "ev_value",    0, "event_value"},
    {"%04x",  "evb_turbine", 0,                                                0x0010, "evb_turbine", 0, "turbine_event_bits"},
    {"%04x",  "evb_grid",    0,                                                0x0010, "evb_grid",    0, "grid_event_bits"},
    {"%04x",  "evb_system",  0,                                                0x0010, "evb_system",  0, "system_event_bits"},
    {"%04x",  "evb_slave",   0,                                                0x0010, "ev_slave",    0, "slave_event_bits"},
    {"%d",    "access",      0,                                                0x0000, "security",    0, "security_level"},
    {"%d",    "timer",       0,                                                0x0010, "timer",       0, "timer"},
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
