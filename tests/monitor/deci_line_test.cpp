#include "monitor/deci_line.h"

#include <gtest/gtest.h>

#include "status_fixture.h"

namespace {

std::string deci(const InverterReply& reply, int32_t level, bool names) {
    return deciLineText(reply, level, names);
}

}  // namespace

TEST(DeciLine, LevelsChooseTheirFields) {
    const StatusFixture status = sampleStatus(300);
    const InverterReply reply = status.reply();
    const struct {
        int32_t level;
        bool names;
        const char* expected;
    } cases[] = {
        {2, false, "DECI: +STAT turb=101,vers=1.23 5,42,250,6.50,77.0,\n"},
        {2, true, "DECI: +STAT turb=101,vers=1.23 whr=5,P_out=42,rpm=250,tsr=6.50,t_cpu1=77.0,\n"},
        {3, false, "DECI: +STAT turb=101,vers=1.23 240.5,380.0,240.1,239.9,5.23,60.01,60.02,\n"},
        {4, true,
         "DECI: +STAT turb=101,vers=1.23 P_out=42,Preq=1600,ev_ct=3,ev_last=0105,evb_status=0002,"
         "evb_turbine=0010,evb_grid=0005,evb_system=0100,evb_slave=0000,timer=42,\n"},
        {0, false, "DECI: +STAT turb=101,vers=1.23 \n"},
        {5, true, "DECI: +STAT turb=101,vers=1.23 \n"},
        {31, false, "DECI: +STAT turb=101,vers=1.23 \n"},
        {34, false, "DECI: +STAT turb=101,vers=1.23 5,42,250,6.50,77.0,\n"},  // 34 mod 32 = 2
        {-1, false, "DECI: +STAT turb=101,vers=1.23 \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deci(reply, c.level, c.names), c.expected) << "level " << c.level;
    }
}

// Level 1 shows every field: signed values two's complement, temperatures in
// Fahrenheit, ev_value only from op version 300.
TEST(DeciLine, LevelOneShowsEveryFieldOfTheOpVersion) {
    EXPECT_EQ(deci(sampleStatus(300).reply(), 1, true),
              "DECI: +STAT turb=101,vers=1.23 time=1000,whr=5,v_in=240.5,v_dc=380.0,v_l1=240.1,"
              "v_l2=239.9,v_rise=1.2,v_rpm=-3276.8,i_out=5.23,P_out=42,Preq=1600,Pmax=2000,"
              "f_line=60.01,f_inv=60.02,R_line=5,rpm=250,wind=7,tsr=6.50,ramp=100,boost_pwm=10,"
              "boost_max=20,i_peak=12.34,t_cpu1=77.0,t_cpu2=86.0,t_amb=70.7,ev_ct=3,ev_last=0105,"
              "evb_status=0002,ev_value=9,evb_turbine=0010,evb_grid=0005,evb_system=0100,"
              "evb_slave=0000,access=2,timer=42,\n");
    EXPECT_EQ(deci(sampleStatus(299).reply(), 1, false),
              "DECI: +STAT turb=101,vers=1.23 1000,5,240.5,380.0,240.1,239.9,1.2,-3276.8,5.23,42,"
              "1600,2000,60.01,60.02,5,250,7,6.50,100,10,20,12.34,77.0,86.0,70.7,3,0105,0002,0010,"
              "0005,0100,0000,2,42,\n");
}

TEST(DeciLine, SignedFieldAt0x8000IsMostNegative) {
    StatusFixture s = sampleStatus(300);
    s.word16(26, 0x8000);  // P_out
    EXPECT_EQ(deci(s.reply(), 2, false),
              "DECI: +STAT turb=101,vers=1.23 5,-32768,250,6.50,77.0,\n");
    s.word16(26, 0x7FFF).word32(8, 0xFFFFFFFF);  // 32-bit fields are unsigned
    EXPECT_EQ(deci(s.reply(), 2, false),
              "DECI: +STAT turb=101,vers=1.23 4294967295,32767,250,6.50,77.0,\n");
}

TEST(DeciLine, EndsAtTheFirstFieldThePayloadDoesNotHold) {
    StatusFixture s(15);
    s.word16(0, 123).word16(2, 300).word32(4, 1000).word32(8, 5).word16(12, 2405);
    EXPECT_EQ(deci(s.reply(), 1, false), "DECI: +STAT turb=101,vers=1.23 1000,5,240.5,\n");
    EXPECT_EQ(deci(StatusFixture(0).reply(), 1, false), "DECI: +STAT turb=101,vers=0.00 \n");
}
