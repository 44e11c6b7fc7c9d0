// Windows, prompts and menus on the headless machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos.h"
#include "tui/far_heap.h"
#include "tui/tests/tui_fixture.h"
#include "tui/window.h"

namespace {

// Checks the window, prompt and menu routines by their visible effects: cells, attributes, cursor
// position, bells and bytes of model memory. A test usually lays down Pattern(), keeps a copy of
// VideoBytes(), queues keys, calls the routine and compares the screen with the copy. Keys are
// queued before the call, or supplied by a refill hook while it waits, because the prompts and
// menus return only once a key has ended them. Many tests run twice, with BiosVideo 0 and 1, since
// both output paths must give the same picture. The menu tests build on this fixture and carry a
// selection and a window handle from call to call.
class Window : public tuitest::Screen {
protected:
    Window() {
        // The four attributes differ from one another, so an attribute read back from a cell tells
        // which setting drew it. Highlighted() relies on this.
        Settings().WindowAttr = 0x1F;
        Settings().MenuTextAttr = 0x17;
        Settings().HighlightAttr = 0x71;
        Settings().PromptAttr = 0x4E;
    }
    // Bells reach the terminal either through DOS output or the BIOS teletype.
    int Bells() const {
        // Both counts only grow, so a test that expects an exact number for one prompt must first
        // zero the counter and clear stdoutText.
        int n = t.console.bells;
        for (char c : t.console.stdoutText) n += c == '\a';
        return n;
    }
    // Take every free paragraph of DOS memory.
    void ExhaustFarHeap() {
        // DOS function 48h cannot satisfy a request for FFFFh paragraphs; it fails and reports the
        // largest free block in BX. The second call takes exactly that block. Free memory may be
        // in several pieces, so this repeats until the largest one left is 0 paragraphs.
        for (;;) {
            pc::Regs r;
            r.ah(0x48);
            r.bx = 0xFFFF;
            t.machine.Int(0x21, r);
            if (r.bx == 0) return;
            pc::Regs a;
            a.ah(0x48);
            a.bx = r.bx;
            t.machine.Int(0x21, a);
            ASSERT_FALSE(a.cf);
        }
    }
};

TEST_F(Window, OutputPathIsChosenOnEveryCall) {
    // The BIOS path leaves the cursor on the last character; the direct path
    // does not move it. That tells which path a call took.
    SetCursor(0, 0);
    Settings().BiosVideo = 1;
    PutStr(5, 10, 0x07, "abc");
    // The BIOS path moves the cursor to a cell before writing it, so three characters from column
    // 10 end with the cursor at column 12.
    EXPECT_EQ(t.CursorRow(), 5);
    EXPECT_EQ(t.CursorCol(), 12);
    Settings().BiosVideo = 0;
    PutStrn(6, 10, 0x07, "defg", 2);
    EXPECT_EQ(t.CursorCol(), 12);
    EXPECT_EQ(t.CursorRow(), 5);
    // The limit of 2 stops the text after "de", and the third cell is still blank.
    EXPECT_EQ(t.Row(6, 10, 3), "de ");
    Settings().BiosVideo = 1;
    uint8_t cells[6];
    SaveRect(cells, 5, 10, 1, 3);
    // A saved cell takes two bytes, character then attribute, so index 4 is the character of the
    // third cell.
    EXPECT_EQ(cells[0], 'a');
    EXPECT_EQ(cells[4], 'c');
}

TEST_F(Window, ShowFieldTextRunsOverRows) {
    Settings().FieldFill = '_';
    for (int bios = 0; bios < 2; ++bios) {
        SCOPED_TRACE(bios);
        Settings().BiosVideo = static_cast<uint8_t>(bios);
        Pattern();
        std::string text(140, 'x');
        Entry().EditPos = 37;
        // 150 positions from column 25 are 55 cells in row 10, 80 in row 11 and 15 in row 12. The
        // text covers 55 + 80 + 5 = 140 of them, which leaves 10 fill characters.
        ShowFieldText(text.c_str(), 10, 25, 150, 0x30);
        EXPECT_EQ(Entry().EditPos, 37);
        EXPECT_EQ(t.Row(10, 25, 55), std::string(55, 'x'));
        EXPECT_EQ(t.Row(11), std::string(80, 'x'));
        EXPECT_EQ(t.Row(12, 0, 15), std::string(5, 'x') + std::string(10, '_'));
        EXPECT_EQ(t.Attr(12, 14), 0x30);
        EXPECT_NE(t.Char(12, 15), '_');   // ends after 150 positions
        // The cell just before the field must keep its pattern attribute: cell 824 leaves 5 when
        // divided by 7, giving 0x15.
        EXPECT_EQ(t.Attr(10, 24), 0x10 + (10 * 80 + 24) % 7);
        // A short field inside one row, and a text longer than its field.
        ShowFieldText("abcdefgh", 3, 0, 5, 0x07);
        // The sixth cell is past the five-position field and keeps its pattern letter: cell 245
        // leaves 11 when divided by 26, which is 'l'.
        EXPECT_EQ(t.Row(3, 0, 6), std::string("abcde") + static_cast<char>('a' + (3 * 80 + 5) % 26));
        ShowFieldText("", 4, 70, 3, 0x07);
        EXPECT_EQ(t.Row(4, 70, 3), "___");
    }
}

// The settings are the program's data in model memory: bytes written over
// that area are what the next call draws with, and a read-back of a saved
// image gives the program its settings again.
TEST_F(Window, TheSettingsAreReadFromTheProgramsData) {
    Settings().FieldFill = '.';
    // The copy has to be taken after FieldFill is set, because copying it back is what brings the
    // '.' fill into use again.
    const std::vector<uint8_t> image = pc::testing::CopyOutImage(t.machine);
    for (uint16_t i = 0; i < pc::map::SettingsSize; ++i)
        t.machine.Write8(pc::map::Linear(pc::map::ImageSeg, static_cast<uint16_t>(pc::map::SettingsOff + i)), '#');
    ShowFieldText("ab", 2, 0, 5, 0x07);
    EXPECT_EQ(t.Row(2, 0, 5), "ab###");
    pc::testing::CopyBackImage(t.machine, image);
    ShowFieldText("ab", 2, 0, 5, 0x07);
    EXPECT_EQ(t.Row(2, 0, 5), "ab...");
}

TEST_F(Window, ShowFieldTextFieldOfTheWholeRowAndBeyondTheScreen) {
    Settings().FieldFill = '.';
    ShowFieldText("", 23, 0, 80, 0x07);   // exactly one row
    EXPECT_EQ(t.Row(23), std::string(80, '.'));
    // A length larger than any caller passes: clipped at the screen end.
    uint32_t past = pc::map::Linear(VideoSegment(), 4000);
    for (uint32_t i = 0; i < 16; ++i) t.machine.Write8(past + i, 0x5A);
    ShowFieldText("y", 24, 0, 30000, 0x07);
    EXPECT_EQ(t.Row(24), "y" + std::string(79, '.'));
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(t.machine.Read8(past + i), 0x5A);
}

TEST_F(Window, ScreenImage) {
    uint8_t* image = ScreenImage();
    EXPECT_EQ(image, t.machine.Ptr(pc::map::ImageSeg, pc::map::ScreenImageOff));
    // FillImage changes exactly the 4000 bytes of the image.
    uint8_t* before = image - 16;
    for (int i = 0; i < 4000 + 32; ++i) before[i] = 0xEE;
    FillImage(image, 0x3C);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(before[i], 0xEE);
        EXPECT_EQ(image[4000 + i], 0xEE);
    }
    for (int i = 0; i < 4000; i += 2) {
        ASSERT_EQ(image[i], ' ');
        ASSERT_EQ(image[i + 1], 0x3C);
    }
    // Text runs on into the next row as on the screen: 'w' and 'r' take columns 78 and 79, 'a' and
    // 'p' the first two cells of row 1.
    PutStrImage(image, 0, 78, 0x05, "wrap");
    EXPECT_EQ(image[(0 * 80 + 78) * 2], 'w');
    EXPECT_EQ(image[(1 * 80 + 1) * 2], 'p');
    EXPECT_EQ(image[(1 * 80 + 1) * 2 + 1], 0x05);
    // Only 80 cells remain from the start of row 24, so the other 2920 characters must be dropped
    // and the marker after the image stay intact.
    std::string longText(3000, 'L');
    PutStrImage(image, 24, 0, 0x05, longText.c_str());
    EXPECT_EQ(image[4000], 0xEE);
    // The image reaches the screen through RestoreRect.
    RestoreRect(image, 0, 0, 25, 80);
    EXPECT_EQ(t.Row(0, 78, 2), "wr");
    EXPECT_EQ(t.Row(24, 0, 3), "LLL");
}

TEST_F(Window, OpenWindowSavesItsRectangleAndCloseRestoresIt) {
    struct Case { int shadow; int rows, cols; };
    // The saved rectangle takes in the frame and the shadow. For a 3 by 20 inside, the frame makes
    // 5 by 22; the shadow adds one row and two columns, giving 6 by 24.
    const Case cases[] = {{1, 6, 24}, {0, 5, 22}};
    for (int bios = 0; bios < 2; ++bios)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(bios) + " shadow " + std::to_string(c.shadow));
            Settings().BiosVideo = static_cast<uint8_t>(bios);
            Pattern();
            std::string before = VideoBytes();
            WindowHandle h = OpenWindow(2, 5, 10, 3, 20, 0x1F, 0x70, c.shadow);
            ASSERT_FALSE(h.seg == 0 && h.off == 0);
            uint32_t lin = h.Linear();
            // The block starts with four 16-bit words: top row, left column, rows and columns of
            // the saved rectangle. The cells follow at byte 8. The origin is (4, 9) because the
            // frame lies one cell outside the requested (5, 10).
            EXPECT_EQ(t.machine.Read16(lin + 0), 4);
            EXPECT_EQ(t.machine.Read16(lin + 2), 9);
            EXPECT_EQ(t.machine.Read16(lin + 4), c.rows);
            EXPECT_EQ(t.machine.Read16(lin + 6), c.cols);
            // The saved cells are the old screen, row-major from (4, 9).
            const uint8_t* saved = t.machine.Ptr(h) + 8;
            EXPECT_EQ(saved[0], 'a' + (4 * 80 + 9) % 26);
            EXPECT_EQ(saved[((c.rows - 1) * c.cols + c.cols - 1) * 2],
                      'a' + ((4 + c.rows - 1) * 80 + 9 + c.cols - 1) % 26);
            // Frame, inside, shadow.
            EXPECT_EQ(static_cast<uint8_t>(t.Char(4, 9)), 0xC9);
            EXPECT_EQ(static_cast<uint8_t>(t.Char(8, 30)), 0xBC);
            EXPECT_EQ(t.Attr(4, 9), 0x1F);
            EXPECT_EQ(t.Attr(6, 15), 0x70);
            EXPECT_EQ(t.Char(6, 15), ' ');
            if (c.shadow) {
                // The shadow is set one row down and two columns in: columns 31 and 32 from row 5,
                // and row 9 from column 11 to column 32.
                for (auto [r, col] : {std::pair{5, 31}, {5, 32}, {9, 32}, {9, 11}})
                    EXPECT_EQ(t.Attr(r, col), 0x07) << r << "," << col;
                // Not shadowed: the row beside the top border, the cell left of the bottom shadow.
                EXPECT_NE(t.Attr(4, 31), 0x07);
                EXPECT_NE(t.Attr(9, 10), 0x07);
                EXPECT_NE(t.Attr(10, 11), 0x07);
            } else {
                EXPECT_EQ(t.Char(5, 31), 'a' + (5 * 80 + 31) % 26);
            }
            CloseWindow(h);
            EXPECT_EQ(VideoBytes(), before);
        }
}

TEST_F(Window, WindowStyleZeroAndNesting) {
    Pattern();
    std::string before = VideoBytes();
    // Style 0 has no border characters, but the area a border would take is still cleared: rows 2
    // to 5 and columns 2 to 8 around an inside of 2 by 5.
    WindowHandle a = OpenWindow(0, 3, 3, 2, 5, 0x2A, 0x2A, 0);
    EXPECT_EQ(t.Row(2, 2, 7), std::string(7, ' '));   // one cell larger on each side
    EXPECT_EQ(t.Attr(5, 8), 0x2A);
    EXPECT_NE(t.Char(6, 3), ' ');
    std::string withA = VideoBytes();
    WindowHandle b = OpenWindow(1, 4, 5, 4, 10, 0x1E, 0x1E, 1);
    ASSERT_FALSE(b.seg == 0);
    EXPECT_NE(a.seg, b.seg);
    // The windows overlap, so they must be closed in reverse order: the inner block holds cells of
    // the outer window, and restoring it last would put them back on the screen.
    CloseWindow(b);
    EXPECT_EQ(VideoBytes(), withA);
    CloseWindow(a);
    EXPECT_EQ(VideoBytes(), before);
    CloseWindow(WindowHandle{});   // a null handle is nothing to close
}

TEST_F(Window, SizesBeyondTheScreenStayOnIt) {
    uint32_t past = pc::map::Linear(VideoSegment(), 4000);
    for (uint32_t i = 0; i < 64; ++i) t.machine.Write8(past + i, 0x5A);
    for (int bios = 0; bios < 2; ++bios) {
        SCOPED_TRACE(bios);
        Settings().BiosVideo = static_cast<uint8_t>(bios);
        Pattern();
        std::string before = VideoBytes();
        WindowHandle h = OpenWindow(1, 20, 70, 10, 50, 0x1F, 0x2F, 1);   // hangs off right and bottom
        ASSERT_FALSE(h.seg == 0);
        EXPECT_EQ(static_cast<uint8_t>(t.Char(19, 69)), 0xDA);
        CloseWindow(h);
        EXPECT_EQ(VideoBytes(), before);
        // With frame and shadow this would be 303 by 304 cells, or 184,224 bytes to save.
        EXPECT_TRUE(OpenWindow(1, 5, 5, 300, 300, 0x1F, 0x1F, 1).seg == 0);   // more than one block holds
        DrawBox(2, 1, 1, 40, 200, 0x1F);
        std::string wide(300, 'W');
        t.console.Push(0x1C0D);
        // Enter answers with the character under the cursor. The text is all 'W', so the answer is
        // the same wherever the long text is cut.
        EXPECT_EQ(MessagePrompt(wide.c_str(), 0x4E, "YN"), 'W');
        for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(t.machine.Read8(past + i), 0x5A);
    }
}

TEST_F(Window, FullFarHeapOpensNothing) {
    ExhaustFarHeap();
    EXPECT_EQ(FarAlloc(16).seg, 0);
    Pattern();
    std::string before = VideoBytes();
    // The old screen has to be saved before anything is drawn. When there is no memory for it, the
    // call returns a null handle and leaves the screen untouched.
    WindowHandle h = OpenWindow(2, 5, 10, 3, 20, 0x1F, 0x1F, 1);
    EXPECT_TRUE(h.seg == 0 && h.off == 0);
    EXPECT_EQ(VideoBytes(), before);
}

TEST_F(Window, MessagePromptAnswers) {
    struct Case {
        const char* text;
        const char* accepted;
        std::vector<uint16_t> keys;
        char answer;
        int bells;
    };
    // Key words hold the scan code in the high byte and the character in the low byte, so 0x316E
    // is 'n', accepted as 'N'. Enter returns the last character of the text even when it is not in
    // the accepted list, as with "Record saved." and '.'.
    const Case cases[] = {
        {"Save Report? (Y/N) Y", "YN", {0x1C0D}, 'Y', 0},
        {"Save Report? (Y/N) Y", "YN", {0x316E}, 'N', 0},
        {"Save Report? (Y/N) Y", "YN", {0x2D78, 0x3B00, 0x1559}, 'Y', 1},   // x rings, F1 is ignored
        {"Save Report? (Y/N) Y", "YN\x1b", {0x011B}, '\x1b', 0},
        {"Save Report? (Y/N) Y", "YN", {0x011B, 0x1C0D}, 'Y', 1},           // Esc not accepted here
        {"Record saved.", "YN", {0x1C0D}, '.', 0},
        {"Notice", "\x1b", {0x1E61, 0x1C0D}, 'e', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.keys[0]));
        t.console.bells = 0;
        t.console.stdoutText.clear();
        Pattern();
        // Row 24 begins at byte 24 * 160 = 3840. The prompt borrows this row and must put it back.
        std::string row24 = VideoBytes().substr(24 * 160);
        for (uint16_t k : c.keys) t.console.Push(k);
        EXPECT_EQ(MessagePrompt(c.text, 0x4E, c.accepted), c.answer);
        EXPECT_EQ(Bells(), c.bells);
        EXPECT_EQ(t.console.Pending(), 0u);
        EXPECT_EQ(VideoBytes().substr(24 * 160), row24);
    }
}

TEST_F(Window, MessagePromptShowsTheTextWithTheCursorOnTheDefault) {
    Pattern();
    // The screen while the prompt waits: looked at when the key is read.
    std::string shown;
    int cursorCol = -1;
    t.console.refill = [&](host::HeadlessConsole& c) {
        // Once the screen has been captured, the hook supplies no further key, so the prompt has
        // to finish on the one Enter.
        if (!shown.empty()) return false;
        shown = t.Row(24);
        cursorCol = t.CursorCol();
        c.Push(0x1C0D);
        return true;
    };
    MessagePrompt("Save Report? (Y/N) Y", 0x4E, "YN");
    EXPECT_EQ(shown, "Save Report? (Y/N) Y" + std::string(60, ' '));
    // The text is 20 characters long, so its last one, the default answer, is at column 19.
    EXPECT_EQ(cursorCol, 19);
}

TEST_F(Window, PromptEntryEditsUntilAnExitKey) {
    struct Case {
        const char* start;
        int length, stay;
        std::vector<uint16_t> keys;
        const char* text;
        KeyCode result;
        int editPos;
    };
    // The list holds scan codes and ends with 0.
    const uint8_t exits[] = {0x3D, 0};   // F3
    // Positions count from 0. In "one two three", Home and Tab reach 4, the start of "two", and
    // the inserted X moves on to 5. A field of length 3 that fills up leaves the position at 2,
    // its last cell, and returns 0 when stay is 0.
    const Case cases[] = {
        {"", 8, 0, {'a', 'b', 0x1C0D}, "ab", key::Enter, 2},
        {"abc", 8, 0, {key::Home, 'x', key::Esc}, "xabc", key::Esc, 1},
        {"", 3, 0, {'a', 'b', 'c'}, "abc", 0, 2},                  // filled: finishes
        {"", 3, 1, {'a', 'b', 'c', 0x1C0D}, "abc", key::Enter, 2},    // stays
        {"one two three", 20, 0, {key::Home, key::Tab, 'X', key::Enter}, "one Xtwo three", key::Enter, 5},
        {"one two three", 20, 0, {key::ShiftTab, 'X', key::Enter}, "one two Xthree", key::Enter, 9},
        {"one two three", 20, 0, {key::Home, key::Right, key::Right, key::CtrlEnd, key::Enter}, "on", key::Enter, 2},
        {"abc", 8, 0, {key::F1, key::F3}, "abc", key::F3, 3},        // F1 goes on, F3 is an exit key
        {"abc", 8, 0, {key::Ins, key::Home, 'z', key::Enter}, "zbc", key::Enter, 1},   // Ins toggles
        {"abc", 8, 1, {key::Home, key::Backspace, key::Tab, key::Tab, key::Enter}, "abc", key::Enter, 3},
        {"abc", 8, 0, {0x2C1A, 0x1519, 'd', key::Enter}, "abcd", key::Enter, 4},   // undo keys mean nothing here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        char buf[32] = {};
        std::strcpy(buf, c.start);
        Entry().EditPos = static_cast<uint16_t>(std::strlen(c.start));
        // One case switches insert mode off with Ins, so it is set again for each case.
        Entry().InsertMode = 1;
        Entry().FieldModified = 0;
        Entry().RecordChanged = 0;
        // 7 is neither of the stay values passed below, so finding it afterwards shows that the
        // caller's setting survived the call.
        Settings().StayInField = 7;
        for (uint16_t k : c.keys) t.console.Push(k);
        EXPECT_EQ(PromptEntry(buf, 10, 5, c.length, 0x4E, c.stay, exits), c.result);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(Entry().EditPos, c.editPos);
        EXPECT_EQ(Settings().StayInField, 7);
        EXPECT_EQ(t.console.Pending(), 0u);
    }
}

// A menu of three items at (10, 20): window inside from column 19.
class Menu : public Window {
protected:
    // The null pointer ends the items, and the entry after it is the title.
    const char* items[5] = {"Alpha", "Beta", "Gamma", nullptr, "Pick"};
    int selection = 0;
    WindowHandle handle{};
    const KeyCode extras[2] = {key::F2, 0};

    // Mode 0 opens the menu, draws it and selects; 1 redraws and selects in the open window; 2
    // only selects; 3 closes it without reading a key. The selection and handle members link these
    // calls, and the final 1 asks for a shadow.
    int Run(int mode, std::initializer_list<uint16_t> keys) {
        for (uint16_t k : keys) t.console.Push(k);
        return MenuSelect(10, 20, items, &selection, mode, &handle, extras, 1);
    }
    // Column 21 is the second letter of an item. The first letter has a colour of its own when not
    // highlighted, so it is not the one tested.
    bool Highlighted(int i) const { return t.Attr(10 + i, 21) == Settings().HighlightAttr; }
};

TEST_F(Menu, DrawsFrameTitleAndItems) {
    Pattern();
    std::string before = VideoBytes();
    selection = 1;
    EXPECT_EQ(Run(0, {key::Esc}), 0x1B);
    ASSERT_FALSE(handle.seg == 0);
    std::string top = t.Row(9, 18, 9);
    // The longest item has 5 letters; a blank on each side and the frame make 9 columns. "Pick"
    // follows the corner, and three line characters fill the rest.
    EXPECT_EQ(top, "\xDAPick\xC4\xC4\xC4\xBF");
    EXPECT_EQ(t.Row(10, 18, 9), "\xB3 Alpha \xB3");
    EXPECT_EQ(t.Row(11, 18, 9), "\xB3 Beta  \xB3");
    EXPECT_EQ(t.Row(13, 18, 9), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    EXPECT_EQ(t.Attr(9, 18), Settings().WindowAttr);
    EXPECT_EQ(t.Attr(13, 26), Settings().WindowAttr);
    EXPECT_TRUE(Highlighted(1));
    EXPECT_FALSE(Highlighted(0));
    EXPECT_EQ(t.Attr(11, 27), 0x07);   // shadow to the right
    EXPECT_EQ(t.Attr(14, 20), 0x07);   // and below
    EXPECT_EQ(t.CursorRow(), 26);      // parked off the screen
    EXPECT_EQ(Run(3, {}), 0);
    EXPECT_EQ(VideoBytes(), before);
    EXPECT_EQ(selection, 1);
}

TEST_F(Menu, PutMenuItemAttributesOnBothPaths) {
    for (int bios = 0; bios < 2; ++bios) {
        Settings().BiosVideo = static_cast<uint8_t>(bios);
        for (int hl = 0; hl < 2; ++hl) {
            SCOPED_TRACE(std::to_string(bios) + std::to_string(hl));
            PutMenuItem(3, 0, hl, "\xB3 Beta  \xB3");
            const uint16_t w = Settings().WindowAttr, m = Settings().MenuTextAttr, h = Settings().HighlightAttr;
            // The highlight covers the text from its first letter through the padding, but not the
            // frame or the blank beside it. Without it, the first letter takes the window
            // attribute, which marks it as the hot letter.
            std::vector<uint16_t> want = {w, m, hl ? h : w, hl ? h : m, hl ? h : m, hl ? h : m,
                                          hl ? h : m, m, w};
            for (int i = 0; i < 9; ++i) EXPECT_EQ(t.Attr(3, i), want[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(t.Row(3, 0, 9), "\xB3 Beta  \xB3");
        }
    }
}

TEST_F(Menu, SelectionWrapsAndHotLetters) {
    struct Case { int start; std::vector<uint16_t> keys; int result; int selection; };
    const Case cases[] = {
        {0, {key::Up, key::Enter}, 'G', 2},
        {2, {key::Down, key::Enter}, 'A', 0},
        {0, {key::Down, key::Down, key::Up, key::Enter}, 'B', 1},
        {0, {'g'}, 'G', 2},
        {0, {'B'}, 'B', 1},
        {1, {'z', key::F1, key::F2}, key::F2, 1},   // no item, not an extra: ignored
        {0, {key::Esc}, 0x1B, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        selection = c.start;
        for (uint16_t k : c.keys) t.console.Push(k);
        EXPECT_EQ(MenuSelect(10, 20, items, &selection, 0, &handle, extras, 0), c.result);
        EXPECT_EQ(selection, c.selection);
        EXPECT_EQ(t.console.Pending(), 0u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Highlighted(i), i == c.selection) << i;
        // The menu stays on the screen after a choice. It is closed here because the next case
        // opens another window into the same handle.
        MenuSelect(10, 20, items, &selection, 3, &handle, extras, 0);
    }
}

TEST_F(Menu, RedrawAndSelectAgainWithoutReopening) {
    EXPECT_EQ(Run(0, {key::Down, key::Esc}), 0x1B);
    // Esc ends the selection but keeps the bar where it was moved, so the next call starts from
    // item 1.
    EXPECT_EQ(selection, 1);
    EXPECT_EQ(Run(2, {key::Down, key::Enter}), 'G');   // select only: starts from the stored choice
    // Zero lines clears the whole region, rows 9 to 14 and columns 18 to 28, so the item text
    // found afterwards must come from the mode 1 redraw.
    ScrollRegion(9, 18, 5, 10, 0x07, 0, 0);
    EXPECT_EQ(Run(1, {key::Enter}), 'G');
    EXPECT_EQ(t.Row(12, 18, 9), "\xB3 Gamma \xB3");
    Run(3, {});
}

TEST_F(Menu, LongTitleIsShownWithoutCorners) {
    const char* wide[4] = {"Ab", "Cd", nullptr, "A long title"};
    selection = 0;
    t.console.Push(key::Esc);
    MenuSelect(10, 20, wide, &selection, 0, &handle, nullptr, 0);
    // The box is only 6 columns wide, so the 12-character title starts at column 18, in place of
    // the corner, and runs past the right edge.
    EXPECT_EQ(t.Row(9, 18, 12), "A long title");
    MenuSelect(10, 20, wide, &selection, 3, &handle, nullptr, 0);
}

TEST_F(Menu, FullFarHeapShowsCantAllocateSpace) {
    ExhaustFarHeap();
    Pattern();
    std::string before = VideoBytes();
    std::string shown;
    // No key is queued beforehand: this hook reads the message while it is displayed, then
    // supplies the Enter that dismisses it.
    t.console.refill = [&](host::HeadlessConsole& c) {
        if (!shown.empty()) return false;
        shown = t.Row(24, 0, 19);
        EXPECT_EQ(t.Attr(24, 0), Settings().HighlightAttr);
        c.Push(0x1C0D);
        return true;
    };
    EXPECT_EQ(Run(0, {}), 0);
    EXPECT_EQ(shown, "Cant allocate space");
    EXPECT_TRUE(handle.seg == 0 && handle.off == 0);
    EXPECT_EQ(VideoBytes(), before);   // nothing drawn, row 24 restored
}

}  // namespace
