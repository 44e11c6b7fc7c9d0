// Text routines: line breaking, search, trim, substring, date, file test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "tui/tests/tui_fixture.h"
#include "tui/text.h"

namespace {

// Breaks a whole text by calling NextLine until it is used up. NextLine keeps its place in
// Entry().EditPos, so that must be 0 before the first call.
std::vector<std::string> Lines(const char* text, int width) {
    std::vector<std::string> out;
    Entry().EditPos = 0;
    // The limit of 100 turns a NextLine that stops advancing into a failed comparison instead of
    // an endless loop.
    for (int guard = 0; guard < 100; ++guard) {
        std::string line = NextLine(text, width);
        // An empty line alone does not end the text; EditPos must also have reached the NUL.
        if (line.empty() && text[Entry().EditPos] == '\0') break;
        out.push_back(line);
    }
    return out;
}

// The entry state that NextLine advances lives in the machine's memory.
class Text : public ::testing::Test {
protected:
    pc::testing::TestMachine t;
};

TEST_F(Text, NextLineCuts) {
    using V = std::vector<std::string>;
    struct Case { const char* text; int width; V expect; };
    // At width 10 the blank after "quick" is the tenth character and stays in the line. Width 12
    // would cut inside "brown", so the line ends before that blank, which is dropped. With no
    // blank to break at, the cut falls at the width itself.
    const Case cases[] = {
        {"the quick brown fox", 10, V{"the quick ", "brown fox"}},
        {"the quick brown fox", 12, V{"the quick", "brown fox"}},
        {"abcdefghijklmno", 10, V{"abcdefghij", "klmno"}},
        {"the quick brown", 9, V{"the quick", "brown"}},
        {"exactly10!", 10, V{"exactly10!"}},
        {"one two", 80, V{"one two"}},
        {"", 10, V{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.width));
        EXPECT_EQ(Lines(c.text, c.width), c.expect);
    }
}

TEST_F(Text, NextLineAdvancesEditPosAndStopsAtTheEnd) {
    const char* text = "the quick brown fox";
    Entry().EditPos = 0;
    NextLine(text, 12);
    EXPECT_EQ(Entry().EditPos, 10);   // just after the blank: the next word starts the next line
    NextLine(text, 12);
    // 19 is the length of the text, so EditPos rests on the NUL and a further call leaves it
    // there.
    EXPECT_EQ(Entry().EditPos, 19);
    EXPECT_STREQ(NextLine(text, 12), "");
    EXPECT_EQ(Entry().EditPos, 19);
    // A start beyond the text or a width of 0 gives an empty line, never a wild read.
    Entry().EditPos = 500;
    EXPECT_STREQ(NextLine(text, 12), "");
    Entry().EditPos = 0;
    EXPECT_STREQ(NextLine(text, 0), "");
    std::string huge(5000, 'w');
    Entry().EditPos = 0;
    // The width is capped at 2000, so one call returns no more than that from a 5000-character
    // word.
    EXPECT_EQ(std::string(NextLine(huge.c_str(), 100000)).size(), 2000u);
    Entry() = EntryState{};
}

TEST_F(Text, FindNoCase) {
    struct Case { const char* text; const char* pattern; int expect; };
    // Positions count from 1, which leaves 0 free to mean not found: in "Value ++50" the first
    // plus is the seventh character.
    const Case cases[] = {
        {"Value ++50", "++", 7},
        {"abc", "abcd", 0},
        {"File ID", " ", 5},
        {"Comments On Market", "market", 13},
        {"MARKET", "market", 1},
        {"abc", "x", 0},
        {"aXa", "xa", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(FindNoCase(c.text, c.pattern), c.expect) << c.text << " / " << c.pattern;
}

// Only the letters a to z fold: "{" is not "[", and a high byte is not the
// byte 0x20 below it, although FindNoCase finds one in the other.
TEST_F(Text, SameNoCaseFoldsOnlyLetters) {
    struct Case { const char* a; const char* b; bool same; };
    const Case cases[] = {
        {"Good", "GOOD", true},
        {"good", "goo", false},
        {"", "", true},
        {"", "a", false},
        {"{", "[", false},
        {"\xE1", "\xC1", false},
        {"a1", "A1", true},
    };
    for (const Case& c : cases) EXPECT_EQ(SameNoCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    // "{" is 0x7B and "[" is 0x5B, 0x20 apart just like the two cases of a letter. This pins the
    // looser match of FindNoCase, which SameNoCase must not share.
    EXPECT_EQ(FindNoCase("{", "["), 1);
    EXPECT_EQ(UpperLetter('z'), 'Z');
    EXPECT_EQ(UpperLetter('{'), '{');
}

TEST_F(Text, TrimAndSubString) {
    EXPECT_STREQ(TrimText(" \tname \r\n"), "name");
    EXPECT_STREQ(TrimText("   "), "");
    EXPECT_STREQ(TrimText("a b"), "a b");
    std::string longText = "  " + std::string(400, 'z') + "  ";
    // TrimText returns at most 299 characters, so the 400 are cut even after the blanks are gone.
    EXPECT_EQ(std::string(TrimText(longText.c_str())).size(), 299u);

    // The field trims: spaces only, a tab stays.
    struct Trim { std::string_view text; const char *both, *end, *start; };
    const Trim trims[] = {
        {"  a b  ", "a b", "  a b", "a b  "},
        {"    ", "", "", ""},
        {"", "", "", ""},
        {"\tx ", "\tx", "\tx", "\tx "},
    };
    for (const Trim& c : trims) {
        EXPECT_EQ(Trimmed(c.text), c.both) << c.text;
        EXPECT_EQ(TrimmedEnd(c.text), c.end) << c.text;
        EXPECT_EQ(TrimmedStart(c.text), c.start) << c.text;
    }
    // The first array has no NUL, so only the size passed to SlotText ends the read; in the second
    // the NUL ends the text and the "D" behind it is ignored.
    const char full[4] = {'A', 'B', 'C', 'D'}, shorter[4] = {'A', 'B', '\0', 'D'};
    EXPECT_EQ(SlotText(full, sizeof full), "ABCD");
    EXPECT_EQ(SlotText(shorter, sizeof shorter), "AB");

    struct Case { const char* text; int start, count; const char* expect; };
    // The start counts from 1. A count running past the end is cut, so 5 characters from position
    // 7 of an 8-character text give two, and a start beyond the end gives an empty text.
    const Case cases[] = {
        {"19880105", 5, 2, "01"},
        {"19880105", 1, 4, "1988"},
        {"19880105", 7, 5, "05"},
        {"1988", 5, 2, ""},
        {"1988", 4, 1, "8"},
        {"abc", 1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SubString(c.text, c.start, c.count), c.expect) << c.text << " " << c.start << " " << c.count;
    std::string digits(200, '4');
    // SubString stops at 99 characters, though 150 were asked for and 200 are there.
    EXPECT_EQ(std::string(SubString(digits.c_str(), 1, 150)).size(), 99u);
}

// The model's date and file services as DOS would answer them.
uint16_t g_year;
// The date handler below captures nothing, so each case passes its date through these globals.
uint8_t g_month, g_day;

class TextDos : public tuitest::Screen {};

TEST_F(TextDos, TodayTextFromDosDate) {
    // Stands in for DOS function 2Ah, which returns the year in CX, month in DH, day in DL and
    // weekday in AL. The weekday stays 2 for all the cases because the expected texts do not
    // depend on it.
    pc::RegisterDosService(pc::M(), 0x2A, [](pc::Machine&, pc::Regs& r) {
        r.cx = g_year;
        r.dh(g_month);
        r.dl(g_day);
        r.al(2);
    });
    struct Case { uint16_t y; uint8_t m, d; const char* expect; };
    // Months and days below 10 must gain a leading zero: 1988, 1, 5 becomes "19880105".
    const Case cases[] = {{1988, 1, 5, "19880105"}, {2024, 12, 31, "20241231"}, {2000, 10, 9, "20001009"}};
    for (const Case& c : cases) {
        g_year = c.y;
        g_month = c.m;
        g_day = c.d;
        EXPECT_STREQ(TodayText(), c.expect);
    }
}

TEST_F(TextDos, FileExistsOnHostFiles) {
    std::string dir = ::testing::TempDir() + "tui_file_exists";
    std::filesystem::create_directories(dir);
    std::string present = dir + "/ADDM.DAT";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // FileExists opens it.
    std::ofstream(present) << "x";
    EXPECT_TRUE(FileExists(present.c_str()));
    // The directory exists here, so the false answer comes from the missing file and not from a
    // bad path.
    EXPECT_FALSE(FileExists((dir + "/RNTCLIP.DAT").c_str()));
    EXPECT_FALSE(FileExists(""));
    // Every probe closes again: many calls never run out of handles.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(FileExists(present.c_str())) << i;
    std::filesystem::remove_all(dir);
}

}  // namespace
