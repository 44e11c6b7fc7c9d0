// Adjustment arithmetic: number cleaning, whole-dollar reading, the
// percentage texts and the tenth-of-rent check.
#include <gtest/gtest.h>

#include <string>

#include "grid/arithmetic.h"
#include "pc/test_support.h"

namespace {

TEST(CleanNumber, KeepsTheNumericPart) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    struct Case { const char* text; const char* clean; };
    const Case cases[] = {
        {"$1,250", "1250"},
        {" -75", "-75"},
        {"12.50", "12.50"},
        {"(50)", ""},
        {"75 est.", "75"},
        {"+-5", "+"},            // a second sign ends the scan
        {"5-", "5-"},            // a sign after digits is copied
        {"1.2.3", "1.2"},        // a second point ends the scan
        {"$ _ 40", "40"},        // leaders skipped before a digit
        {"40 50", "40"},         // a blank after a digit ends the scan
        {"1,000,000", "1000000"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(CleanNumber(c.text), c.clean) << c.text;
}

TEST(CleanNumber, LooksAtNoMoreThan32Characters) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    std::string text(40, '9');
    EXPECT_EQ(std::string(CleanNumber(text.c_str())), std::string(32, '9'));
}

TEST(WholeDollars, ReadsUpToThePoint) {
    struct Case { const char* cleaned; int64_t value; };
    const Case cases[] = {
        {"1250", 1250}, {"-75", -75}, {"+50", 50}, {"12.75", 12}, {"", 0},
        {"-", 0}, {"+", 0}, {".5", 0}, {"5-", 5},
        {"4294967296", INT64_C(4294967296)},   // past 32 bits, still exact
    };
    for (const Case& c : cases) EXPECT_EQ(WholeDollars(c.cleaned), c.value) << c.cleaned;
    // Thirty-two digits saturate rather than overflow.
    EXPECT_GT(WholeDollars("99999999999999999999999999999999"), INT64_C(1) << 50);
    EXPECT_LT(WholeDollars("-99999999999999999999999999999999"), -(INT64_C(1) << 50));
}

TEST(PercentText, TwoCharactersOfTheThreeDecimalText) {
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {17.5, "17"}, {12.5, "12"}, {0.5555, "0"}, {7.25, "7"}, {0.0, "0"},
        {25.0, "25"}, {99.4, "99"},
        {99.9996, "**"},          // rounds to 100.000 at three decimals
        {100.0, "**"}, {1e300, "**"},
        {-17.5, "-1"},            // a negative rent: cut, never overrun
        {-1e300, "-1"},
    };
    for (const Case& c : cases) {
        char out[3] = {'x', 'x', 'x'};
        PercentText(c.value, out);
        EXPECT_STREQ(out, c.text) << c.value;
    }
}

TEST(AdjustmentTooLarge, ATenthOfTheRentOrMore) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    struct Case { const char* rent; const char* adjustment; bool large; };
    const Case cases[] = {
        {"1000", "100", true},  {"1000", "99", false}, {"1000", "-100", true},
        {"$1,000", "+150", true}, {"0", "100", false}, {"", "100", false},
        {"-1000", "500", false}, {"1000", "", false},
        {"127.0", "12.75", true},  // the decimal part counts here
        {"128", "12.75", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustmentTooLarge(c.rent, c.adjustment), c.large) << c.rent << " " << c.adjustment;
}

}  // namespace
