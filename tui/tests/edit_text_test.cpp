// The text entry routine driven by key queues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos.h"
#include "tui/edit_text.h"
#include "tui/tests/tui_fixture.h"

namespace {

// One table row: the entry state before the call, the keys to feed, and the text, key and state
// expected afterwards. A start position may lie beyond the text; an expected key of 0 means that
// filling the last position ended the entry.
struct Case {
    const char* name;
    std::string text;
    int length;
    int row, col;
    int pos;
    int insert, stay;
    std::vector<uint16_t> keys;   // BIOS key words
    std::string expectText;
    KeyCode expectKey;
    int expectPos;
    int modified;                 // FieldModified afterwards
};

// Keys with an ASCII code come back without their scan code: 0x011B is returned as 0x001B. Keys
// whose low byte is 0, such as 0x4B00, come back whole.
constexpr uint16_t Esc = 0x011B, EnterW = 0x1C0D, BackW = 0x0E08, TabW = 0x0F09;
// The cast keeps a char above 0x7F from being sign-extended into the high byte, where it would
// look like a scan code.
uint16_t Ch(char c) { return static_cast<uint8_t>(c); }

class Edit : public tuitest::Screen {
protected:
    // Runs one case; the buffer has room for length + 1 bytes and guard bytes
    // after it that must stay untouched.
    void Run(const Case& c) {
        SCOPED_TRACE(c.name);
        // For a length of 5 this makes 22 bytes: 0 to 5 are zeroed for the text and its NUL, and 6
        // to 21 keep 0x7F as the guard.
        std::vector<char> buf(static_cast<size_t>(c.length) + 1 + 16, '\x7F');
        std::fill(buf.begin(), buf.begin() + c.length + 1, '\0');
        std::copy(c.text.begin(), c.text.end(), buf.begin());
        // EditText leaves its position, mode and flags behind, so each case sets them all again;
        // otherwise a result would depend on the case before it.
        Entry().EditPos = static_cast<uint16_t>(c.pos);
        Entry().InsertMode = static_cast<uint16_t>(c.insert);
        Entry().FieldModified = 0;
        Entry().RecordChanged = 0;
        Settings().StayInField = static_cast<uint16_t>(c.stay);
        t.console.Clear();
        for (uint16_t k : c.keys) t.console.Push(k);
        KeyCode k = EditText(buf.data(), c.row, c.col, c.length, 0x1E);
        EXPECT_EQ(k, c.expectKey);
        EXPECT_EQ(std::string(buf.data()), c.expectText);
        EXPECT_EQ(Entry().EditPos, c.expectPos);
        EXPECT_EQ(Entry().FieldModified, c.modified);
        // Both flags start at 0 here, so one expected value serves for the two.
        // InsToggleAndRecordChanged covers a start where they differ.
        EXPECT_EQ(Entry().RecordChanged, c.modified);
        // Catches a return that came too early: a case lists exactly the keys that one call should
        // consume.
        EXPECT_EQ(t.console.Pending(), 0u) << "keys left unread";
        for (size_t i = static_cast<size_t>(c.length) + 1; i < buf.size(); ++i) ASSERT_EQ(buf[i], '\x7F');
        // The screen shows the text, then blanks to the end of the field.
        for (int p = 0; p < c.length; ++p) {
            int cell = c.row * 80 + c.col + p;
            // A field wraps at column 80 and may run off the page. With 300 positions from row 22,
            // column 0, the first cell is 1760, so only positions 0 to 239 have a cell to check.
            if (cell >= 2000) break;
            char want = p < static_cast<int>(c.expectText.size()) ? c.expectText[static_cast<size_t>(p)] : ' ';
            ASSERT_EQ(t.Char(cell / 80, cell % 80), want) << "position " << p;
            ASSERT_EQ(t.Attr(cell / 80, cell % 80), 0x1E);
        }
    }
};

TEST_F(Edit, TypingInsertAndTypeover) {
    // Reaching the last position decides the exit. From "ab" in 5 places, x, y and z land on 2, 3
    // and 4, and the z returns 0 with the position still 4. With stay set the call goes on and q
    // replaces the z. Inserting into a full text pushes its last character out: x at 1 turns
    // "abcde" into "axbcd".
    const Case cases[] = {
        {"auto-exit on the last position", "ab", 5, 3, 10, 2, 1, 0, {Ch('x'), Ch('y'), Ch('z')}, "abxyz", 0, 4, 1},
        {"stay: the last position is typed over", "ab", 5, 3, 10, 2, 1, 1,
         {Ch('x'), Ch('y'), Ch('z'), Ch('q'), Esc}, "abxyq", key::Esc, 4, 1},
        {"insert into a full text drops the last", "abcde", 5, 3, 10, 1, 1, 1, {Ch('x'), Esc}, "axbcd", key::Esc, 2, 1},
        {"insert inside", "abc", 8, 3, 10, 1, 1, 0, {Ch('x'), Esc}, "axbc", key::Esc, 2, 1},
        {"insert into empty", "", 5, 3, 10, 0, 1, 0, {Ch('a'), Esc}, "a", key::Esc, 1, 1},
        {"typeover at the end", "ab", 5, 3, 10, 2, 0, 0, {Ch('x'), Esc}, "abx", key::Esc, 3, 1},
        {"typeover inside", "abc", 5, 3, 10, 0, 0, 0, {Ch('x'), Ch('y'), Esc}, "xyc", key::Esc, 2, 1},
        {"typeover last position exits", "abcd", 5, 3, 10, 4, 0, 0, {Ch('e')}, "abcde", 0, 4, 1},
        {"typeover last position, stay", "abcde", 5, 3, 10, 4, 0, 1, {Ch('x'), Ch('y'), Esc}, "abcdy", key::Esc, 4, 1},
        {"one-position field", "", 1, 3, 10, 0, 1, 0, {Ch('q')}, "q", 0, 0, 1},
        {"control characters are ignored", "ab", 5, 3, 10, 2, 1, 0, {0x0001, 0x2004, Esc}, "ab", key::Esc, 2, 0},
        {"high bytes are characters", "", 5, 3, 10, 0, 1, 0, {0x0081, 0x00FF, Esc}, "\x81\xFF", key::Esc, 2, 1},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(Edit, EditingAndMovementKeys) {
    // A movement key is used up while it can still move and returned once it cannot, so the pairs
    // of equal keys show both. End stops at the text end, 3 for "abc" in 8 places, but at 4 for a
    // full "abcde" in 5, because position 5 does not exist. A start of 40 in "ab" becomes 2, so
    // the x lands there.
    const Case cases[] = {
        {"backspace at 0 returns", "ab", 5, 3, 10, 0, 1, 0, {BackW}, "ab", key::Backspace, 0, 0},
        {"backspace at 0 ignored with stay", "ab", 5, 3, 10, 0, 1, 1, {BackW, Esc}, "ab", key::Esc, 0, 0},
        {"backspace deletes left", "abc", 5, 3, 10, 2, 1, 0, {BackW, Esc}, "ac", key::Esc, 1, 1},
        {"del under the cursor", "abc", 5, 3, 10, 0, 1, 0, {0x5300, Esc}, "bc", key::Esc, 0, 1},
        {"del at the end does nothing", "ab", 5, 3, 10, 2, 1, 0, {0x5300, Esc}, "ab", key::Esc, 2, 0},
        {"del in an empty text does nothing", "", 5, 3, 10, 0, 1, 0, {0x5300, Esc}, "", key::Esc, 0, 0},
        {"left moves, then returns at 0", "ab", 5, 3, 10, 1, 1, 0, {0x4B00, 0x4B00}, "ab", key::Left, 0, 0},
        {"right moves, then returns at the end", "ab", 5, 3, 10, 0, 1, 0, {0x4D00, 0x4D00, 0x4D00}, "ab", key::Right, 2, 0},
        {"right returns on the last position", "abcde", 5, 3, 10, 4, 1, 0, {0x4D00}, "abcde", key::Right, 4, 0},
        {"home moves, then returns", "abc", 5, 3, 10, 2, 1, 0, {0x4700, 0x4700}, "abc", key::Home, 0, 0},
        {"end moves to the text end, then returns", "abc", 8, 3, 10, 0, 1, 0, {0x4F00, 0x4F00}, "abc", key::End, 3, 0},
        {"end in a full text goes to the last position", "abcde", 5, 3, 10, 0, 1, 0, {0x4F00, 0x4F00}, "abcde", key::End, 4, 0},
        {"tab returns", "abc", 8, 3, 10, 1, 1, 0, {TabW}, "abc", key::Tab, 1, 0},
        {"enter on one row returns", "abc", 8, 3, 10, 1, 1, 0, {EnterW}, "abc", key::Enter, 1, 0},
        {"ins returns", "abc", 8, 3, 10, 1, 1, 0, {0x5200}, "abc", key::Ins, 1, 0},
        {"function key returns, text unchanged", "abc", 8, 3, 10, 1, 1, 0, {0x3B00}, "abc", key::F1, 1, 0},
        {"alt key returns", "abc", 8, 3, 10, 1, 1, 0, {0x1F00}, "abc", key::AltS, 1, 0},
        {"ctrl+z returns for undo", "abc", 8, 3, 10, 1, 1, 0, {0x2C1A}, "abc", key::CtrlZ, 1, 0},
        {"ctrl+y returns for redo", "abc", 8, 3, 10, 1, 1, 0, {0x1519}, "abc", key::CtrlY, 1, 0},
        {"other control characters mean nothing", "abc", 8, 3, 10, 1, 1, 0, {0x1E01, Esc}, "abc", key::Esc, 1, 0},
        {"up on the first row returns", "abc", 8, 3, 10, 1, 1, 0, {0x4800}, "abc", key::Up, 1, 0},
        {"down past the text returns", "abc", 8, 3, 10, 1, 1, 0, {0x5000}, "abc", key::Down, 1, 0},
        {"a start beyond the text is its end", "ab", 5, 3, 10, 40, 1, 0, {Ch('x'), Esc}, "abx", key::Esc, 3, 1},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(Edit, MultiRowFields) {
    const std::string hundred(100, 'm');
    const std::string longText = std::string(1390, 'a');
    // Up and Down step by 80 positions: 85 goes to 5, and 5 to 85, but 165 would lie past the 100
    // characters, so the second Down returns. Enter depends on the screen column: from column 10
    // the next rows begin at positions 70 and 150, and the third Enter returns at the text end. In
    // the delete case X moves from 90 to 89, which shows only if the second row is redrawn too.
    const Case cases[] = {
        {"up moves a row back", hundred, 400, 10, 0, 85, 1, 0, {0x4800, 0x4800}, hundred, key::Up, 5, 0},
        {"down moves a row on", hundred, 400, 10, 0, 5, 1, 0, {0x5000, 0x5000}, hundred, key::Down, 85, 0},
        {"down onto the field end returns", std::string(160, 'f'), 160, 10, 0, 80, 1, 0, {0x5000}, std::string(160, 'f'), key::Down, 80, 0},
        // Enter goes to the start of the next screen row, from any column.
        {"enter to the next row", std::string(150, 'e'), 200, 3, 10, 5, 1, 0, {EnterW, EnterW, EnterW},
         std::string(150, 'e'), key::Enter, 150, 0},
        {"a 1,399-position field from row 3", longText, 1399, 3, 0, 1385, 1, 0, {Ch('Z'), Esc},
         std::string(1385, 'a') + "Z" + std::string(5, 'a'), key::Esc, 1386, 1},
        {"delete redraws the rows after it", std::string(90, 'd') + "X", 200, 10, 0, 0, 1, 0, {0x5300, Esc},
         std::string(89, 'd') + "X", key::Esc, 0, 1},
        {"a field hanging below the screen", "", 300, 22, 0, 0, 1, 0, {Ch('k'), Esc}, "k", key::Esc, 1, 1},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(Edit, CursorFollowsThePositionMapping) {
    std::string text(100, 'm');
    // 400 positions and the NUL.
    std::vector<char> buf(401, '\0');
    std::copy(text.begin(), text.end(), buf.begin());
    std::vector<std::pair<int, int>> seen;
    int left = 2;
    // The queue starts empty, so the callback runs when EditText wants a key, and at that moment
    // the cursor shows where the entry stands. It pushes Up twice; a third request would get false
    // instead of another key.
    t.console.refill = [&](host::HeadlessConsole& c) {
        seen.emplace_back(t.CursorRow(), t.CursorCol());
        if (left-- == 0) return false;
        c.Push(0x4800);
        return true;
    };
    Entry().EditPos = 85;
    // The first Up moves from 85 to 5; the second finds no row above and ends the call, hence two
    // recorded cursor places.
    EXPECT_EQ(EditText(buf.data(), 10, 0, 400, 0x07), key::Up);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(11, 5));   // position 85 of a field at (10, 0)
    EXPECT_EQ(seen[1], std::make_pair(10, 5));
}

TEST_F(Edit, InsToggleAndRecordChanged) {
    char buf[9] = "abc";
    Entry().InsertMode = 1;
    Settings().StayInField = 0;
    // Ins both flips InsertMode and returns, so the caller can react to the new mode. Two calls
    // take it from 1 to 0 and back.
    t.console.Push(0x5200);
    EXPECT_EQ(EditText(buf, 3, 10, 8, 0x07), key::Ins);
    EXPECT_EQ(Entry().InsertMode, 0);
    t.console.Push(0x5200);
    EXPECT_EQ(EditText(buf, 3, 10, 8, 0x07), key::Ins);
    EXPECT_EQ(Entry().InsertMode, 1);
    // RecordChanged follows a FieldModified left set by an earlier call.
    Entry().FieldModified = 1;
    Entry().RecordChanged = 0;
    // Esc edits nothing, so the RecordChanged of 1 below can come only from the old FieldModified.
    // A caller that wants the flag for one field must zero it before the call.
    t.console.Push(Esc);
    EXPECT_EQ(EditText(buf, 3, 10, 8, 0x07), key::Esc);
    EXPECT_EQ(Entry().RecordChanged, 1);
    EXPECT_EQ(Entry().FieldModified, 1);   // never cleared here
}

TEST_F(Edit, DrawsThroughTheBiosWhateverBiosVideoSays) {
    char buf[6] = "ab";
    Settings().BiosVideo = 0;
    // Fills the cell after the field with a known letter: column 10 of row 5 is cell 410, and 410
    // % 26 = 20 gives 'u', which must survive the blanks that pad "ab" to 5 places.
    Pattern();
    Entry().EditPos = 0;
    t.console.Push(Esc);
    EditText(buf, 5, 5, 5, 0x2F);
    EXPECT_EQ(t.Row(5, 5, 6), std::string("ab   ") + static_cast<char>('a' + (5 * 80 + 10) % 26));
    EXPECT_EQ(t.Attr(5, 9), 0x2F);
}

TEST_F(Edit, ReadsKeysThroughDosFunction08) {
    // Static so that the service can count without a capture; set to 0 again because the value
    // outlives one run of the test.
    static int reads;
    reads = 0;
    pc::RegisterDosService(pc::M(), 0x08, [](pc::Machine&, pc::Regs& r) {
        // DOS function 08h hands over an extended key in two reads, a 0 and then the scan code.
        // The three bytes are therefore two keys: 'k', and 0x3B00 for F1.
        static const uint8_t bytes[] = {'k', 0, 0x3B};
        r.al(bytes[reads++ % 3]);
    });
    char buf[6] = "";
    Entry().EditPos = 0;
    Entry().InsertMode = 1;
    EXPECT_EQ(EditText(buf, 0, 0, 5, 0x07), key::F1);
    EXPECT_STREQ(buf, "k");
    EXPECT_EQ(reads, 3);
}

TEST_F(Edit, TextLongerThanItsFieldIsCut) {
    char buf[] = "abcdefghij";
    Entry().EditPos = 9;
    Entry().InsertMode = 1;
    // Without stay, typing on the last position would return 0 at once and leave the Esc unread.
    Settings().StayInField = 1;
    t.console.Push(Ch('x'));
    t.console.Push(Esc);
    // The start of 9 falls back to 4, the last of the 5 positions, so x replaces the e. The NUL
    // goes to index 5.
    EXPECT_EQ(EditText(buf, 0, 0, 5, 0x07), key::Esc);
    EXPECT_STREQ(buf, "abcdx");
    EXPECT_EQ(buf[6], 'g');   // beyond length + 1 the buffer is not touched
}

}  // namespace
