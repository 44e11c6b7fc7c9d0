// The field editor over a scripted key queue on the headless machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "form/edit_field.h"
#include "form/field_table.h"
#include "form/help.h"
#include "pc/builtin.h"
#include "pc/test_support.h"
#include "store/addendum_record.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/window.h"

namespace {

// The three values differ, so the attribute of a cell tells which of the settings it was drawn
// with.
constexpr uint16_t Screen = 0x07, Field = 0x1E, Prompt = 0x70;

// Table entries used below, by length.
constexpr int C1LeaseBegin = 40;   // screen 1 position 14, 20 positions
// Entry numbers are the first entry of the screen's group plus the position: 26 + 0 here, 72 + 6
// for SubjectRooms and 181 + 2 for EstimateRent.
constexpr int SubjectAddress1 = 26;   // screen 1 position 0, 17 positions
constexpr int SubjectRooms = 78;   // screen 2 position 6, 2 positions
constexpr int SubjectBaths = 80;   // 4 positions
constexpr int C1RentConcAdj = 87;  // screen 2 position 15, 7 positions
constexpr int C1RentConcText = 86; // 12 positions
constexpr int EstimateRent = 183;  // 9 positions

class EditFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
        Settings().ScreenAttr = Screen;
        Settings().FieldAttr = Field;
        Settings().PromptAttr = Prompt;
        Settings().FieldFill = '_';
        Session().ScreenNo = 1;
        tm.console.refill = [this](host::HeadlessConsole&) {
            if (stage_ >= stages_.size()) return false;
            stages_[stage_++]();
            return true;
        };
    }

    // Puts a text into a field's slot, the rest of the slot zero.
    void SetText(int entry, const char* text) {
        // The slot is length + 1 bytes, the last for the NUL, so a text may have at most length
        // characters. Clearing it first lets a test check the bytes behind the text as well.
        std::memset(FieldText(FieldTable[entry]), 0, FieldTable[entry].length + 1u);
        std::strcpy(FieldText(FieldTable[entry]), text);
    }
    // Reads up to the first NUL; leftovers behind it do not show here, so tests that care look at
    // the slot itself.
    std::string Text(int entry) { return FieldText(FieldTable[entry]); }
    // Runs EditField on an entry whose position is pos, with the keys given.
    void Edit(int entry, int pos, const std::vector<uint16_t>& keys, int start = 0) {
        // The editor does not work out its own position: Enter adds one to this value and F9 takes
        // one off, so it has to be right beforehand.
        Session().NextField = static_cast<int16_t>(pos);
        for (uint16_t k : keys) tm.console.Push(k);
        try {
            EditField(FieldTable[entry], start);
        } catch (const pc::SessionEnd&) {
            // FAIL returns from Edit alone; the calling test goes on with its remaining checks.
            FAIL() << "the field editor asked for more keys than the test gave";
        }
    }
    // Steps run when the editor waits for a key and none is queued: look at
    // the screen, then queue the next keys.
    void Stage(std::function<void()> f) { stages_.push_back(std::move(f)); }

    pc::testing::TestMachine tm;
    std::vector<std::function<void()>> stages_;
    size_t stage_ = 0;
};

// ---- keys that leave the field ------------------------------------------

struct LeaveCase {
    const char* name;
    uint16_t key;
    int next;          // NextField afterwards (field at position 14)
    int screen;        // ScreenNo afterwards (from 1)
    bool keyBar;       // KeyBarShown afterwards (set before)
    bool redrawn;      // shown again in FieldAttr with the fill
};

TEST_F(EditFieldTest, LeavingKeysSetNextFieldScreenAndKeyBar) {
    const LeaveCase cases[] = {
        {"Enter", key::Enter, 15, 1, true, true},
        {"Backspace at 0", key::Backspace, 2, 1, true, true},
        {"Left", key::Left, 2, 1, true, true},
        {"Ctrl+Left", key::CtrlLeft, 2, 1, true, true},
        {"Right", key::Right, 26, 1, true, true},
        {"Ctrl+Right", key::CtrlRight, 26, 1, true, true},
        {"Up", key::Up, 13, 1, true, true},
        {"Down", key::Down, 15, 1, true, true},
        {"Home", key::Home, 998, 1, true, true},
        {"End", key::End, 999, 1, true, true},
        {"PgUp on screen 1", key::PgUp, 1000, 0, false, true},
        {"PgDn", key::PgDn, 2000, 2, false, true},
        {"Shift+F1", key::ShiftF1, 2000, 1, false, true},
        {"Shift+F7", 0x5A00, 2000, 7, false, true},
        {"Shift+F10", 0x5D00, 2000, 10, false, true},
        {"Ctrl+F1", key::CtrlF1, 2000, 11, false, true},
        {"Ctrl+F2", key::CtrlF2, 2000, 12, false, true},
        {"Alt+S", key::AltS, 2001, 0, true, false},
        {"Esc", key::Esc, 3000, 1, false, false},
        {"F2", key::F2, 14, 1, true, true},
        {"F5", key::F5, 14, 1, true, true},
        {"F10", key::F10, 14, 1, true, true},
        {"F9", key::F9, 13, 1, true, true},
        {"F6: the review", key::F6, NavReview, 1, true, true},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session().ScreenNo = 1;
        Session().KeyBarShown = true;
        SetText(C1LeaseBegin, "");
        Edit(C1LeaseBegin, 14, {c.key});
        EXPECT_EQ(Session().NextField, c.next);
        EXPECT_EQ(Session().ScreenNo, c.screen);
        EXPECT_EQ(Session().KeyBarShown, c.keyBar);
        EXPECT_EQ(Session().LastKey, c.key);
        EXPECT_EQ(tm.Char(5, 18), c.redrawn ? '_' : ' ');
        EXPECT_EQ(tm.Attr(5, 37), c.redrawn ? Field : Prompt);
        EXPECT_EQ(tm.console.Pending(), 0u);
        // The review reopens the field it was called from.
        if (c.key == key::F6) {
            EXPECT_EQ(Session().StartField, 14);
        }
    }
}

// No Enter is queued: typing into the second of two positions makes text entry return 0, which the
// editor treats like Enter, so position 6 becomes 7.
TEST_F(EditFieldTest, FillingTheLastPositionMovesOn) {
    Edit(SubjectRooms, 6, {'1', '2'});
    EXPECT_EQ(Session().NextField, 7);
    EXPECT_EQ(Session().LastKey, 0);
    EXPECT_EQ(Text(SubjectRooms), "12");
    EXPECT_TRUE(Entry().RecordChanged);
}

struct ShownCase {
    int entry;
    const char* text;
    // Goes into Settings().GroupDigits, which decides whether 1234 is shown as 1,234.
    bool group;
    const char* shown;
};

TEST_F(EditFieldTest, FieldIsShownInItsFormatOnLeaving) {
    const ShownCase cases[] = {
        {C1RentConcAdj, "-5", false, "_____-5"},                // kind 5, right-aligned
        {42, "1234", true, "1,234______________"},              // kind 6, grouped, left
        {SubjectAddress1, "12 MAIN", false, "12 MAIN__________"},  // kind 1
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.text);
        Settings().GroupDigits = c.group;
        SetText(c.entry, c.text);
        const FieldDef& f = FieldTable[c.entry];
        Edit(c.entry, 0, {key::Down});
        // Reads exactly the field's length from its own row and column, so fill characters count
        // too: "-5" in 7 positions needs five of them in front.
        EXPECT_EQ(tm.Row(f.row, f.col, f.length), c.shown);
        EXPECT_EQ(tm.Attr(f.row, f.col), Field);
    }
}

// ---- keys that stay in the field -----------------------------------------

struct WordCase {
    const char* text;
    int start;
    uint16_t key;
    const char* after;   // an X typed where the cursor went (typeover)
};

// The cursor position is made visible by typing over the character it reached. Tab from 0 in "12
// MAIN ST" stops at the blank at 2 and steps to 3, the M. Shift+Tab from 8 skips the blank at 7,
// runs back to the blank at 2 and steps forward to 3. At position 0 there is no blank to step off,
// so the cursor stays there.
TEST_F(EditFieldTest, WordMovesLandOnWordStarts) {
    const WordCase cases[] = {
        {"12 MAIN ST", 0, key::Tab, "12 XAIN ST"},        // from the 1 to the M
        {"12 MAIN ST", 3, key::Tab, "12 MAIN XT"},
        {"12 MAIN ST", 8, key::Tab, "12 MAIN STX"},       // past the last word: its end
        {"12 MAIN ST", 8, key::ShiftTab, "12 XAIN ST"},   // from the S to the M
        {"12 MAIN ST", 4, key::ShiftTab, "12 XAIN ST"},   // inside a word: its start
        {"12 MAIN ST", 3, key::ShiftTab, "X2 MAIN ST"},   // first word reaches 0
        {"12 MAIN ST", 0, key::ShiftTab, "X2 MAIN ST"},   // stays at 0
        {"", 0, key::ShiftTab, "X"},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " from " << c.start);
        SetText(SubjectAddress1, c.text);
        Edit(SubjectAddress1, 0, {c.key, 'X', key::Enter}, c.start);
        EXPECT_EQ(Text(SubjectAddress1), c.after);
        EXPECT_EQ(Session().NextField, 1);
    }
}

TEST_F(EditFieldTest, CtrlEndCutsAtTheCursor) {
    SetText(SubjectAddress1, "ABCDEF");
    Edit(SubjectAddress1, 0, {key::CtrlEnd, key::Enter}, 3);
    EXPECT_EQ(Text(SubjectAddress1), "ABC");
    EXPECT_TRUE(Entry().FieldModified);
    EXPECT_TRUE(Entry().RecordChanged);
    const char* slot = FieldText(FieldTable[SubjectAddress1]);
    // Cutting at 3 in a field of 17 clears 17 - 3 + 1 = 15 bytes, 3 to 17, including the place of
    // the terminator.
    for (int i = 3; i <= 17; ++i) EXPECT_EQ(slot[i], 0) << "byte " << i << " of the slot";
}

struct F3Case {
    int entry;
    int length;
    const char* before;
    const char* after;   // then an X typed where the cursor went
};

// The lengths lie on both sides of the limits: 2 is too short for N/A, 4 to 9 take it, and 12 gets
// the clipboard menu instead.
TEST_F(EditFieldTest, F3WritesNotApplicableInFieldsOfThreeToTen) {
    const F3Case cases[] = {
        {SubjectRooms, 2, "12", "12"},              // too short: nothing
        {SubjectBaths, 4, "2.5", "X/A"},
        {C1RentConcAdj, 7, "1234567", "X/A"},       // cursor on the first character
        {EstimateRent, 9, "", "X/A"},
        {C1RentConcText, 12, "ABC", "ABX"},         // the clipboard's key: no N/A
    };
    for (const F3Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Stops the test if the table no longer gives this length, as the expected result depends
        // on it.
        ASSERT_EQ(FieldTable[c.entry].length, c.length);
        SetText(c.entry, c.before);
        // Cleared for each case, because an earlier N/A has set both flags.
        Entry().FieldModified = Entry().RecordChanged = 0;
        Session().KeyBarShown = true;
        // Starting away from 0 shows that F3 moves the cursor: X lands on the N only if it went
        // back to the start. For the field of 2 the editor lowers a start of 2 to 1, its last
        // position.
        const int start = std::min<int>(2, static_cast<int>(std::strlen(c.before)));
        // No X is typed here, so the text must come out exactly as it went in.
        if (c.length == 2) {
            Edit(c.entry, 0, {key::F3, key::Enter}, start);
            EXPECT_EQ(Text(c.entry), c.after);
            EXPECT_FALSE(Entry().FieldModified);
            continue;
        }
        if (c.length > 10) {
            // F3 opens the clipboard menu there; Esc leaves it.
            Edit(c.entry, 0, {key::F3, key::Esc, 'X', key::Enter}, start);
        } else {
            Edit(c.entry, 0, {key::F3, 'X', key::Enter}, start);
        }
        EXPECT_EQ(Text(c.entry), c.after);
        if (std::string(c.after) == "X/A") {
            const char* slot = FieldText(FieldTable[c.entry]);
            // N/A over "1234567" must not leave 4567 behind its terminator; the loop includes the
            // last byte of the slot.
            for (int i = 3; i <= c.length; ++i) EXPECT_EQ(slot[i], 0) << "byte " << i;
        }
    }
}

// Each stage looks at the result of the key queued by the one before. The first runs before any
// key, as Edit is given none.
TEST_F(EditFieldTest, InsKeyShowsTheNewMode) {
    Stage([&] {
        EXPECT_EQ(tm.Row(23, 72, 8), "Typeover");
        EXPECT_EQ(tm.Attr(23, 72), Screen);
        tm.Keys({key::Ins});
    });
    Stage([&] {
        EXPECT_EQ(tm.Row(23, 72, 8), "  Insert");
        tm.Keys({key::Ins});
    });
    Stage([&] {
        EXPECT_EQ(tm.Row(23, 72, 8), "Typeover");
        tm.Keys({key::Enter});
    });
    Edit(SubjectAddress1, 0, {});
    // Shows that each of the three stages ran; a skipped one would take its checks with it
    // unnoticed.
    EXPECT_EQ(stage_, 3u);
    EXPECT_EQ(Entry().InsertMode, 0);
    EXPECT_EQ(Session().NextField, 1);
}

TEST_F(EditFieldTest, KeysWithoutMeaningAreIgnored) {
    SetText(SubjectAddress1, "AB");
    Edit(SubjectAddress1, 0, {key::F7, key::F8, 0x1E00 /* Alt+A */, key::Enter});
    EXPECT_EQ(Session().NextField, 1);
    EXPECT_EQ(Text(SubjectAddress1), "AB");
    EXPECT_FALSE(Entry().RecordChanged);
}

// F4 leaves a grid screen's field as F2 does (the grid driver then opens
// the comparables library for the column); on the other screens it does
// nothing.
TEST_F(EditFieldTest, F4LeavesOnlyAGridScreensField) {
    SetText(SubjectAddress1, "AB");
    Edit(SubjectAddress1, 0, {key::F4});
    EXPECT_EQ(Session().NextField, 0);
    EXPECT_EQ(Session().LastKey, key::F4);
    Session().ScreenNo = 5;
    Edit(EstimateRent, 2, {key::F4, key::Enter});
    EXPECT_EQ(Session().NextField, 3);
    EXPECT_EQ(Session().LastKey, key::Enter);
}

// ---- the bottom line -------------------------------------------------------

std::string KeyBarRow() {
    std::string row = "F1-Help  \x1B\x1A-\x18\x19-\x11\xD9-Move Cursor PgDn-PgUp-Next/Prev Sect.  ESC-Save";
    // Pads to the full row, so the comparison also finds remains of an older line behind the bar.
    row.resize(80, ' ');
    return row;
}

// The order of the edits matters, since KeyBarShown and row 24 carry over from one to the next.
TEST_F(EditFieldTest, ShortFieldsGetTheKeyBarLongOnesTheClipboardLine) {
    Edit(SubjectRooms, 6, {key::Enter});
    EXPECT_TRUE(Session().KeyBarShown);
    EXPECT_EQ(tm.Row(24), KeyBarRow());
    // These are the first and last columns of the key names, so a name that is shifted or drawn in
    // the wrong attribute is caught at its edges.
    for (int col : {0, 1, 9, 10, 12, 13, 15, 16, 30, 33, 35, 38, 57, 59}) EXPECT_EQ(tm.Attr(24, col), Prompt) << col;
    for (int col : {2, 11, 14, 17, 20, 34, 39, 45, 60, 62, 79}) EXPECT_EQ(tm.Attr(24, col), Screen) << col;

    Edit(SubjectAddress1, 0, {key::Enter});
    EXPECT_EQ(tm.Row(24), std::string(34, ' ') + "F3-Clipboard" + std::string(34, ' '));
    EXPECT_EQ(tm.Attr(24, 0), Field);
    // The clipboard line has replaced the bar, yet the flag stays set; that is why the next short
    // field leaves the line standing.
    EXPECT_TRUE(Session().KeyBarShown);

    // Back to a short field: the bar is not drawn again while it counts as shown.
    Edit(SubjectRooms, 6, {key::Left});
    EXPECT_EQ(tm.Row(24, 34, 12), "F3-Clipboard");

    // A key that clears the flag brings the bar back on the next short field.
    Edit(SubjectRooms, 6, {key::PgDn});
    // PgDn clears the flag as its field closes, after the bar was already passed over, so it takes
    // one more opening to draw it.
    Edit(SubjectRooms, 6, {key::Enter});
    EXPECT_EQ(tm.Row(24), KeyBarRow());
}

// ---- help ------------------------------------------------------------------

TEST_F(EditFieldTest, HelpShowsOverRowsThirteenOnAndRestoresThemExactly) {
    // Each row gets its own attribute, so rows put back in the wrong place would differ even
    // though their text is the same.
    for (int r = 13; r <= 22; ++r) PutStr(r, 0, static_cast<uint16_t>(0x20 + r), "....:....|....:....|....:....|");
    std::vector<uint8_t> before, after;
    auto snapshot = [&](std::vector<uint8_t>& v) {
        // 25 rows of 80 cells at two bytes make 4000, the whole screen, so damage outside the help
        // rows is found as well.
        v.assign(tm.CellAt(0, 0), tm.CellAt(0, 0) + 4000);
    };
    // Taken once the editor has drawn its mode indicator and key bar, so these are part of what
    // has to come back.
    Stage([&] { snapshot(before); tm.Keys({key::F1}); });
    Stage([&] {
        EXPECT_EQ(tm.Row(13), std::string(80, ' '));
        EXPECT_EQ(tm.Attr(13, 40), Screen);
        EXPECT_EQ(static_cast<uint8_t>(tm.Char(14, 0)), 0xDA);
        EXPECT_EQ(static_cast<uint8_t>(tm.Char(23, 79)), 0xD9);
        EXPECT_EQ(tm.Row(14, 1, 13), " Help Screen ");
        EXPECT_EQ(tm.Row(15, 1, 4), "HOME");
        EXPECT_EQ(tm.Attr(15, 1), Field);
        EXPECT_EQ(tm.Row(15, 11, 28), "- move to beginning of entry");
        EXPECT_EQ(tm.Attr(15, 11), Screen);
        EXPECT_EQ(tm.Row(19, 1, 2), "\x11\xD9");
        EXPECT_EQ(tm.Row(20, 1, 7), "\x18 \x19 \x1B \x1A");
        EXPECT_EQ(tm.Row(21, 1, 8), "Ctrl \x1B \x1A");
        EXPECT_EQ(tm.Row(22, 11, 40), "- save appraisal and return to Edit Menu");
        EXPECT_EQ(tm.Row(18, 45, 6), "DELETE");
        EXPECT_EQ(tm.Row(18, 55, 18), "- delete character");
        EXPECT_EQ(tm.Row(24), " ESC to return" + std::string(66, ' '));
        EXPECT_EQ(tm.Attr(24, 0), Screen);
        EXPECT_EQ(tm.Attr(24, 1), Prompt);
        EXPECT_EQ(tm.Attr(24, 4), Screen);
        EXPECT_EQ(tm.CursorRow(), 26);
        tm.Keys({key::Esc});   // closes the help and goes no further
    });
    Stage([&] { snapshot(after); tm.Keys({key::Enter}); });
    Edit(SubjectRooms, 6, {});
    EXPECT_EQ(stage_, 3u);
    // Esc closed the help. Had it gone on to the editor, NextField would be 3000 instead of 6 + 1.
    EXPECT_EQ(Session().NextField, 7) << "the key that closed the help reached the editor";
    EXPECT_TRUE(before == after);
}

// Alt+F1: the page of the keys this editor adds, over the same rows, given
// back exactly; F1's page is unchanged (above).
TEST_F(EditFieldTest, AltF1ShowsTheAddedKeysAndRestoresTheRows) {
    for (int r = 13; r <= 24; ++r) PutStr(r, 0, static_cast<uint16_t>(0x20 + r), "....:....|....:....|....:....|");
    std::vector<uint8_t> before, after;
    auto snapshot = [&](std::vector<uint8_t>& v) { v.assign(tm.CellAt(0, 0), tm.CellAt(0, 0) + 4000); };
    Stage([&] { snapshot(before); tm.Keys({key::AltF1}); });
    Stage([&] {
        EXPECT_EQ(tm.Row(14, 1, 12), " Added Keys ");
        const char* lines[][2] = {{"Ctrl+Z", "- undo"}, {"Ctrl+Y", "- redo"}, {"F4", "- fill this column from the comparables library"},
                                  {"F6", "- the review"}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tm.Row(15 + i, 1, static_cast<int>(std::strlen(lines[i][0]))), lines[i][0]) << i;
            EXPECT_EQ(tm.Attr(15 + i, 1), Field);
            EXPECT_EQ(tm.Row(15 + i, 11, static_cast<int>(std::strlen(lines[i][1]))), lines[i][1]) << i;
            EXPECT_EQ(tm.Attr(15 + i, 11), Screen);
        }
        EXPECT_EQ(tm.Row(24), " ESC to return" + std::string(66, ' '));
        tm.Keys({key::F4});   // any key closes the page and goes no further
    });
    Stage([&] { snapshot(after); tm.Keys({key::Enter}); });
    Edit(SubjectRooms, 6, {});
    EXPECT_EQ(Session().NextField, 7) << "the key that closed the page reached the editor";
    // The short field drew the key bar on row 24 before the page; the page
    // gave every row back as it found it.
    EXPECT_TRUE(before == after);
}

// ---- save prompt and the word processor ------------------------------------

TEST_F(EditFieldTest, AltF10AsksToSaveAfterAChange) {
    // The field is a long one, which never sets this flag on opening, so a false at the end is the
    // work of Alt+F10.
    Session().KeyBarShown = true;
    // The Q changes the record first, which gives the prompt something to save.
    Stage([&] { tm.Keys({'Q', key::AltF10}); });
    Stage([&] {
        EXPECT_EQ(tm.Row(24, 0, 20), "Save Report? (Y/N) Y");
        tm.Keys({'n'});
    });
    Stage([&] {
        EXPECT_EQ(tm.Row(24), std::string(80, ' '));
        tm.Keys({key::Enter});
    });
    Edit(SubjectAddress1, 0, {});
    EXPECT_EQ(stage_, 3u);
    EXPECT_FALSE(Session().KeyBarShown);
    EXPECT_TRUE(Entry().RecordChanged);   // not saved
    EXPECT_EQ(Text(SubjectAddress1), "Q");
    EXPECT_EQ(Session().NextField, 1);
}

std::vector<std::vector<std::string>> WordProcessorRuns;
int RecordWordProcessorRun(pc::Machine&, const std::vector<std::string>& argv) {
    WordProcessorRuns.push_back(argv);
    return 0;
}

class WordProcessorTest : public EditFieldTest {
protected:
    void SetUp() override {
        // Must come first: it zeroes the record and would wipe the address stored below.
        EditFieldTest::SetUp();
        WordProcessorRuns.clear();
        pc::RegisterBuiltin(pc::M(), "ADDENDUM.EXE", RecordWordProcessorRun);
        // The entry after SubjectAddress1 is Grid1First + 1, the field the editor passes to the
        // program as the address.
        SetText(SubjectAddress1 + 1, "SPRINGFIELD IL");
        std::strcpy(Settings().DataPath, "C:\\APPR\\DATA.DAT");
    }
    // Takes the name off the machine again; this also runs after the test that has removed it
    // itself.
    void TearDown() override { pc::UnregisterBuiltin(pc::M(), "ADDENDUM.EXE"); }
};

// The two runs differ in the mode argument alone, "2" before "1". The blanks in front of this File
// ID do not make it refused, and user number 7 puts the exchange file in directory 7.
TEST_F(WordProcessorTest, CtrlF7RunsItTwiceWithTheReportsArguments) {
    std::strcpy(Session().FileId, "     1234");
    Session().UserNumber = 7;
    Edit(SubjectAddress1, 0, {key::CtrlF7});
    ASSERT_EQ(WordProcessorRuns.size(), 2u);
    const std::vector<std::string> first = {"ADDENDUM.EXE", "2", "SPRINGFIELD IL", "7\\ADDENDUM.TMP",
                                            "C:\\APPR\\DATA.DAT"};
    std::vector<std::string> second = first;
    second[1] = "1";
    EXPECT_EQ(WordProcessorRuns[0], first);
    EXPECT_EQ(WordProcessorRuns[1], second);
    EXPECT_EQ(Session().NextField, 9999);
    EXPECT_FALSE(Entry().RecordChanged);
}

TEST_F(WordProcessorTest, WithoutAUserNumberTheExchangeFileIsPlain) {
    std::strcpy(Session().FileId, "A1");
    Edit(SubjectAddress1, 0, {key::CtrlF7});
    ASSERT_EQ(WordProcessorRuns.size(), 2u);
    EXPECT_EQ(WordProcessorRuns[0][3], "ADDENDUM.TMP");
}

// A refused ID returns before the first spawn, but the screen is already cleared by then, so the
// editor still leaves with 9999 to have it drawn again.
TEST_F(WordProcessorTest, RefusedFileIdRunsNothing) {
    struct Case { const char* id; const char* message; };
    const Case cases[] = {
        {"AB 12", "Spaces are not allowed in the File ID.   Press <Enter> to continue... "},
        {"", "This Proccess requires a unique File ID.   Press <Enter> to continue... "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::strcpy(Session().FileId, c.id);
        // One stage is added per case; the index runs on across the loop, so each Edit uses the
        // stage just added.
        Stage([&] {
            EXPECT_EQ(tm.Row(24, 0, static_cast<int>(std::strlen(c.message))), c.message);
            EXPECT_EQ(tm.Row(0), std::string(80, ' ')) << "the screen is cleared first";
            tm.Keys({key::Enter});
        });
        Edit(SubjectAddress1, 0, {key::CtrlF7});
        EXPECT_TRUE(WordProcessorRuns.empty());
        EXPECT_EQ(Session().NextField, 9999);
    }
}

TEST_F(WordProcessorTest, AMissingProgramIsPassedOverSilently) {
    pc::UnregisterBuiltin(pc::M(), "ADDENDUM.EXE");
    std::strcpy(Session().FileId, "A1");
    Edit(SubjectAddress1, 0, {key::CtrlF7});
    EXPECT_EQ(Session().NextField, 9999);
    // The row is blank because the screen was cleared and neither failed start wrote a message.
    EXPECT_EQ(tm.Row(24), std::string(80, ' '));
}

}  // namespace
