// Value formatting: placements, numeric grouping and sign placement.
#include <gtest/gtest.h>

#include <string>

#include "pc/test_support.h"
#include "tui/format.h"
#include "tui/state.h"

namespace {

struct Case {
    const char* value;
    int width;
    int kind;
    char fill;
    bool group;
    bool signAtStart;
    std::string expect;
};

// The settings that formatting reads live in the machine's memory.
class Format : public ::testing::Test {
protected:
    pc::testing::TestMachine t;
};

TEST_F(Format, KindsTable) {
    const Case cases[] = {
        // left, right, centre
        {"abc", 6, FmtLeft, '_', false, false, "abc___"},
        {"abcdefgh", 5, FmtLeft, '_', false, false, "abcde"},
        {"", 3, FmtLeft, '*', false, false, "***"},          // the overflow mark
        {"abc", 6, FmtRight, ' ', false, false, "   abc"},
        {"abc", 10, FmtCentre, '.', false, false, "....abc..."},
        {"Save Report? (Y/N) Y", 80, FmtCentre, ' ', false, false,
         std::string(30, ' ') + "Save Report? (Y/N) Y" + std::string(30, ' ')},
        {"ab", 2, FmtCentre, ' ', false, false, "ab"},
        // numbers
        {"", 6, FmtNumber, '_', true, false, "______"},
        {"1234", 7, FmtNumber, ' ', true, false, "  1,234"},
        {"1234", 7, FmtNumber, ' ', false, false, "   1234"},
        {"999", 5, FmtNumber, ' ', true, false, "  999"},
        {"1.50", 6, FmtNumber, ' ', true, false, "  1.50"},
        {"12345.678", 12, FmtNumber, ' ', true, false, "  12,345.678"},
        {"1234567.891", 13, FmtNumber, ' ', true, false, "1,234,567.891"},
        {"123456", 8, FmtNumber, ' ', true, false, " 123,456"},
        {"-1234567", 9, FmtNumber, ' ', true, false, " -1234567"},
        {"-1234567", 10, FmtNumber, ' ', true, false, "-1,234,567"},
        {"-5", 6, FmtNumber, '_', true, false, "____-5"},
        {"-5", 6, FmtNumber, '_', true, true, "-____5"},
        {"+12", 6, FmtNumber, '_', true, false, "___+12"},
        {"+12", 6, FmtNumber, '_', true, true, "+___12"},
        {"-", 4, FmtNumber, '_', true, false, "___-"},
        {"1,234", 7, FmtNumber, ' ', true, false, "  1,234"},   // not numeric: placed unchanged
        {"-ab c", 7, FmtNumber, ' ', true, false, "  -ab c"},
        {"12345", 5, FmtNumber, ' ', true, false, "12345"},     // grouped would not fit
        // left numeric
        {"-12", 6, FmtNumberLeft, '_', true, false, "-12___"},
        {"1234", 8, FmtNumberLeft, ' ', true, false, "1,234   "},
        {"-5", 6, FmtNumberLeft, '_', true, true, "-____5"},
        {"", 4, FmtNumberLeft, '_', true, false, "____"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.value + "' w" + std::to_string(c.width) + " k" + std::to_string(c.kind));
        Settings().GroupDigits = c.group;
        Settings().SignAtStart = c.signAtStart;
        EXPECT_EQ(FormatValue(c.value, c.width, c.kind, c.fill), c.expect);
    }
}

TEST_F(Format, NumbersThatCannotFitShowTheOverflowMark) {
    Settings().GroupDigits = 1;
    // A number and its sign with no room for both: no digit is dropped.
    EXPECT_EQ(std::string(FormatValue("-12345", 5, FmtNumber, ' ')), "*****");
    std::string digits(200, '7');
    EXPECT_EQ(std::string(FormatValue(digits.c_str(), 10, FmtNumber, ' ')), std::string(10, '*'));
    EXPECT_EQ(std::string(FormatValue(digits.c_str(), 10, FmtNumberLeft, '_')), std::string(10, '*'));
    // Right and centred texts longer than the width are cut like kind 1.
    EXPECT_EQ(std::string(FormatValue("abcdef", 4, FmtRight, ' ')), "abcd");
    EXPECT_EQ(std::string(FormatValue("abcdef", 4, FmtCentre, ' ')), "abcd");
}

TEST_F(Format, WideFieldsAndHighBytes) {
    std::string comment(1399, 'c');
    std::string shown = FormatValue(comment.substr(0, 10).c_str(), 1399, FmtLeft, '_');
    EXPECT_EQ(shown.size(), 1399u);
    EXPECT_EQ(shown.substr(0, 11), "cccccccccc_");
    // Widths beyond any caller's are cut, never written past the buffer.
    EXPECT_LE(std::string(FormatValue("x", 100000, FmtCentre, ' ')).size(), 100000u);
    EXPECT_EQ(std::string(FormatValue("x", -3, FmtRight, ' ')), "");
    const char high[] = {static_cast<char>(0x80), static_cast<char>(0xFF), static_cast<char>(0xE1), 0};
    EXPECT_EQ(std::string(FormatValue(high, 5, FmtNumber, ' ')), std::string("  ") + high);
}

TEST_F(Format, ImportedAndListLines) {
    struct Imp { const char* text; int width; std::string expect; };
    const Imp imports[] = {
        {"  1200 \r\n", 6, "  1200"},
        {"12a", 5, "12a  "},
        {"", 3, "   "},        // the empty text counts as digits: right placement of nothing
        {" 12 34", 6, "12 34 "},
    };
    for (const Imp& c : imports) EXPECT_EQ(FormatImported(c.text, c.width), c.expect) << c.text;
    std::string longText(150, '9');
    EXPECT_EQ(std::string(FormatImported(longText.c_str(), 120)), std::string(21, ' ') + std::string(99, '9'));

    std::string line = FormatListLine("Item", 6);
    EXPECT_EQ(line, "\xB3 Item   \xB3");
    EXPECT_EQ(line.size(), 10u);
    // Its own buffer: a FormatValue call does not disturb it.
    const char* kept = FormatListLine("Long item text", 4);
    FormatValue("zzz", 3, FmtLeft, ' ');
    EXPECT_EQ(std::string(kept), "\xB3 Long \xB3");
}

}  // namespace
