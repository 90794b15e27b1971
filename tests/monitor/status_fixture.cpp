#include "status_fixture.h"

#include <gtest/gtest.h>

StatusFixture sampleStatus(uint16_t op) {
    const uint32_t base = op >= 300 ? 66 : 64;
    StatusFixture s(base + 12);
    s.word16(0, 123)                 // version 1.23
        .word16(2, op)               // op version
        .word32(4, 1000)             // time
        .word32(8, 5)                // whr
        .word16(12, 2405)            // v_in 240.5
        .word16(14, 3800)            // v_dc 380.0
        .word16(16, 2401)            // v_l1 240.1
        .word16(18, 2399)            // v_l2 239.9
        .word16(20, 12)              // v_rise 1.2
        .word16(22, 0x8000)          // v_rpm, the most negative signed value
        .word16(24, 523)             // i_out 5.23
        .word16(26, 42)              // P_out
        .word16(28, 1600)            // Preq
        .word16(30, 2000)            // Pmax
        .word16(32, 6001)            // f_line 60.01
        .word16(34, 6002)            // f_inv 60.02
        .word16(36, 5)               // R_line
        .word16(38, 250)             // rpm
        .word16(40, 7)               // wind
        .word16(42, 650)             // tsr 6.50
        .word16(44, 100)             // ramp
        .word16(46, 10)              // boost_pwm
        .word16(48, 20)              // boost_max
        .word16(50, 1234)            // i_peak 12.34
        .word16(52, 250)             // t_cpu1 25.0 C
        .word16(54, 300)             // t_cpu2 30.0 C
        .word16(56, 215)             // t_amb 21.5 C
        .word16(58, 3)               // ev_ct
        .word16(60, 0x0105)          // ev_last
        .word16(62, 0x0002);         // evb_status
    if (op >= 300) s.word16(64, 9);  // ev_value
    s.word16(base + 0, 0x0010)       // evb_turbine
        .word16(base + 2, 0x0005)    // evb_grid
        .word16(base + 4, 0x0100)    // evb_system
        .word16(base + 6, 0x0000)    // evb_slave
        .word16(base + 8, 2)         // access
        .word16(base + 10, 42);      // timer
    return s;
}
