/*
 * Pins down how comma-separated option text becomes stored values: parse fills the object or
 * refuses the text with a message, and the typed getters return the caller's default for a key
 * that was not given.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

TEST(SimOptions, TakesEveryKnownKeyAndGivesDefaultsForTheRest) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(
        o.parse("seed=7,loss=0.25,loss-up=0.5,loss-down=0,corrupt=0.01,duplicate=1,txfail=0.1,"
                "hop=5,baud=115200,turbines=3,anemometer=0,silent=1,clock-offset=-3725,"
                "keylocked=1,bufcrc-fail=2,spwrite-fail=4,spwrite-lost=3,table-t=2",
                error))
        << error;
    // The defaults passed here differ from the parsed values, so a key that was dropped would
    // show.
    EXPECT_EQ(o.integer("seed", 1), 7);
    EXPECT_DOUBLE_EQ(o.number("loss", 0), 0.25);
    EXPECT_EQ(o.integer("clock-offset", 0), -3725);
    EXPECT_EQ(o.integer("turbines", 1), 3);
    EXPECT_EQ(o.text("baud", ""), "115200");
    EXPECT_EQ(o.integer("hop", 2), 5);

    SimOptions empty;
    ASSERT_TRUE(empty.parse("", error));
    EXPECT_FALSE(empty.has("seed"));
    EXPECT_EQ(empty.integer("seed", 1), 1);
    EXPECT_DOUBLE_EQ(empty.number("loss", 0.5), 0.5);
}

TEST(SimOptions, RefusesMalformedItemsWithAMessageThatNamesThem) {
    struct Case {
        const char* text;
        const char* inMessage;
    };
    const Case cases[] = {
        {"sed=1", "unknown option 'sed'"},
        {"loss", "'loss' needs a value"},
        {"loss=1.5", "loss takes a probability from 0 to 1, not '1.5'"},
        {"loss=-0.1", "loss"},
        {"corrupt=abc", "corrupt"},
        {"turbines=21", "turbines takes a whole number from 0 to 20"},
        {"turbines=-1", "turbines"},
        {"hop=2ms", "hop"},
        {"silent=2", "silent takes 0 or 1"},
        {"clock-offset=1.5", "clock-offset"},
        {"seed=1,,loss=0", "empty option"},
        {"=3", "unknown option ''"},
    };
    for (const Case& c : cases) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(o.parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.inMessage), std::string::npos) << c.text << " -> " << error;
        // A refused text stores nothing, not even the items before the bad one: seed=1,,loss=0
        // must not leave seed behind.
        EXPECT_TRUE(o.values.empty()) << c.text;
    }
}

TEST(SimOptions, ALaterValueOfTheSameKeyWinsAndATrailingCommaIsHarmless) {
    SimOptions o;
    std::string error;
    // The comma after seed=9 ends the text and is accepted, while an empty item between two others
    // is refused.
    ASSERT_TRUE(o.parse("seed=1,seed=9,", error)) << error;
    EXPECT_EQ(o.integer("seed", 0), 9);
}
