// Rating letters, consistency colouring of a row, and the "=" copy commands
// typed into the description columns of grid screen 2.
#include "grid/ratings.h"
#include "grid/tests/grid_fixture.h"

namespace grid_test {
namespace {

using ExpandRatingTest = GridTest;

// Positions 20, 51 and 82 are one row in the three comparables, and 0 belongs to the subject. "x"
// has no rating and stays as typed with a false result; "Go" and the empty text are also left
// alone but report true, since only a lone letter is looked up.
TEST_F(ExpandRatingTest, LettersBecomeWords) {
    struct Case { int p; const char* typed; bool upper; const char* stored; bool redrawn; };
    const Case cases[] = {
        {20, "g", false, "Good", true},      {20, "g", true, "GOOD", true},
        {20, "G", false, "Good", true},      {20, "x", false, "x", false},
        {20, "Go", false, "Go", true},       {51, "c", false, "Comparable", true},
        {82, "s", true, "SUPERIOR", true},   {0, "t", false, "Typical", true},   // subject column
        {37, "a", false, "Average", true},   {20, "", false, "", true},
    };
    for (const Case& c : cases) {
        Settings().UpperRatings = c.upper;
        Set(2, c.p, c.typed);
        // Hands over the field's own storage, so that the word written through the pointer is what
        // Get reads and the screen shows.
        bool redrawn = ExpandRating(FieldText(ScreenField(2, c.p)), c.p);
        EXPECT_EQ(Get(2, c.p), c.stored) << c.typed;
        EXPECT_EQ(redrawn, c.redrawn) << c.typed;
        if (c.redrawn) {
            // These fields are 12 wide: "Good" is followed by eight fill characters, which also
            // proves that nothing of a longer earlier word remains.
            std::string shown = std::string(c.stored) + std::string(12 - std::strlen(c.stored), '_');
            EXPECT_EQ(Shown(ScreenField(2, c.p)), shown) << c.typed;
        }
    }
}

using ColourRowTest = GridTest;

// A warning needs equal descriptions and unequal adjustments in the same pair. In "agree" the +75
// belongs to the only "Fair", so it conflicts with nothing. Two empty descriptions count as equal,
// so +10 against an empty adjustment warns.
TEST_F(ColourRowTest, SameDescriptionDifferentAdjustmentWarns) {
    struct Case {
        const char* name;
        const char* d[3];
        const char* a[3];
        bool check;
        bool warn[3];
    };
    const Case cases[] = {
        {"differ", {"Good", "Good", "Fair"}, {"+50", "+75", "+50"}, true, {true, true, false}},
        {"agree", {"Good", "Good", "Fair"}, {"+50", "+50", "+75"}, true, {false, false, false}},
        {"descriptions ignore case", {"good", "GOOD", "Fair"}, {"+5", "+6", ""}, true, {true, true, false}},
        {"adjustments ignore case", {"good", "GOOD", "Fair"}, {"n/a", "N/A", "+5"}, true, {false, false, false}},
        {"empty descriptions", {"", "", "Fair"}, {"+10", "", ""}, true, {true, true, false}},
        {"setting off", {"Good", "Good", "Good"}, {"+1", "+2", "+3"}, false, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().CheckConsistency = c.check;
        for (int i = 0; i < 3; ++i) {
            // Each description has its adjustment in the next position, so comparable 3 uses 82
            // and 83.
            Set(2, 20 + 31 * i, c.d[i]);
            Set(2, 21 + 31 * i, c.a[i]);
        }
        // Any column of the row names the row.
        ColourRow(51);
        // The comparables outside the conflict are checked too, and since the cases share one
        // screen, "agree" also shows that the warning left by "differ" is painted over.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(AttrAt(2, 20 + 31 * i), c.warn[i] ? Warn : Field) << i;
    }
}

// The texts would warn on grid screen 2, so an untouched colour proves that ColourRow returned
// before drawing. Position 1 is refused for lying below 14, where the comparables start.
TEST_F(ColourRowTest, OnlyOnGridScreen2AndOnlyInTheComparables) {
    Set(2, 20, "Good");
    Set(2, 51, "Good");
    Set(2, 21, "+1");
    Set(2, 52, "+2");
    Session().ScreenNo = 1;
    ColourRow(20);
    EXPECT_EQ(AttrAt(2, 20), 0x07);   // nothing drawn: the boot screen's colour
    Session().ScreenNo = 2;
    ColourRow(1);
    EXPECT_EQ(AttrAt(2, 1), 0x07);
}

using CopyCommandTest = GridTest;

// "=2" at 18 reads from 18 + 31 = 49 and takes the adjustment at 50 along. The totals follow at
// once: -25 is shown as 25 with the minus mark. The cursor moves from 19 to 20, because 19 has
// just been filled.
TEST_F(CopyCommandTest, FromAnotherComparable) {
    SetRent(0, "1000");
    Set(2, 49, "Suburban");   // comparable 2, row 5
    Set(2, 50, "-25");
    Set(2, 18, "=2");
    Session().NextField = 19;   // the cursor was going on to the adjustment
    CopyCommand(18);
    EXPECT_EQ(Get(2, 18), "Suburban");
    EXPECT_EQ(Get(2, 19), "-25");
    EXPECT_EQ(Result(0, NetAmount), "25");
    EXPECT_EQ(Result(0, Minus), "X");
    EXPECT_EQ(Session().NextField, 20);
    EXPECT_EQ(Shown(ScreenField(2, 19)), "____-25");
}

TEST_F(CopyCommandTest, CursorSkipsOnlyWhenItWasGoingToTheFilledField) {
    Set(2, 49, "Suburban");
    Set(2, 18, "=2");
    // Only a cursor bound for position 19 is moved on; any other destination is the user's own
    // choice and stays.
    Session().NextField = 16;   // Up
    CopyCommand(18);
    EXPECT_EQ(Session().NextField, 16);
}

// The source works out as 18 itself, so the field is copied onto its own text and the adjustment
// onto its own too. The command therefore stays visible instead of being emptied.
TEST_F(CopyCommandTest, OntoItselfKeepsTheCommand) {
    Set(2, 18, "=1");
    Set(2, 19, "+5");
    CopyCommand(18);
    EXPECT_EQ(Get(2, 18), "=1");
    EXPECT_EQ(Get(2, 19), "+5");
}

// Position 59 is 28 in comparable 1's numbering, which pairs with subject position 5. The old +40
// must go with the old description, so the net falls to 0 and the adjusted rent returns to the
// bare 800.
TEST_F(CopyCommandTest, BareEqualsCopiesTheSubjectAndEmptiesTheAdjustment) {
    SetRent(1, "800");
    Set(2, 5, "Fair");        // subject, row 10
    Set(2, 59, "=");          // comparable 2, row 10
    Set(2, 60, "+40");
    Session().NextField = 60;
    CopyCommand(59);
    EXPECT_EQ(Get(2, 59), "Fair");
    EXPECT_EQ(Get(2, 60), "");
    EXPECT_EQ(Result(1, NetAmount), "0");
    EXPECT_EQ(Result(1, AdjustedRent), "800");
    EXPECT_EQ(Session().NextField, 61);
}

// In a comparable, any character other than 0 to 3 leads to the pair search, so "=x" acts like a
// bare "=" and fails here only because 14 has no pair. In the subject column only 1 to 3 are
// accepted, and position 6 fails for want of a pair.
TEST_F(CopyCommandTest, NoPairNoChange) {
    struct Case { int p; const char* typed; };
    const Case cases[] = {
        {31, "="},     // comparable 1's total rooms: no subject pair
        {14, "=x"},    // Rnt/Conc has no subject description
        {6, "=2"},     // subject's total rooms
        {0, "=0"},     // subject column: "=0" does nothing
        {0, "=x"},
    };
    for (const Case& c : cases) {
        Set(2, c.p, c.typed);
        Set(2, c.p + 1, "+7");
        // Points at the following field, the one destination that a successful copy would move on.
        Session().NextField = static_cast<int16_t>(c.p + 1);
        CopyCommand(c.p);
        EXPECT_EQ(Get(2, c.p), c.typed) << c.p;
        EXPECT_EQ(Get(2, c.p + 1), "+7") << c.p;
        EXPECT_EQ(Session().NextField, c.p + 1) << c.p;
    }
}

// Copies into the subject stop at 11 characters, so the 12-character text loses its last letter
// while "Pool" arrives whole. The sources are 26 + 62 = 88 and 39 + 62 = 101.
TEST_F(CopyCommandTest, SubjectTakesElevenCharactersOfAComparable) {
    Set(2, 88, "Average-Good");   // comparable 3, row 9, 12 characters
    Set(2, 4, "=3");
    CopyCommand(4);
    EXPECT_EQ(Get(2, 4), "Average-Goo");
    Set(2, 101, "Pool");          // comparable 3, row 15 (Othr 2)
    Set(2, 11, "=3");
    CopyCommand(11);
    EXPECT_EQ(Get(2, 11), "Pool");
}

// Enter confirms like "y", and Esc refuses like "n". Position 45 opens comparable 2's block, so
// its rent at 28 on grid screen 1 must go as well, although the command was typed on screen 2.
TEST_F(CopyCommandTest, ZeroAsksBeforeErasingTheComparable) {
    struct Case { uint16_t answer; bool erased; };
    const Case cases[] = {{'y', true}, {0x000D, true}, {'n', false}, {0x001B, false}};
    for (const Case& c : cases) {
        // Filled again for each answer, since a confirmed erase empties these fields for the next
        // case.
        SetRent(1, "900");
        Set(1, 22, "12 Elm St");
        Set(2, 45, "=0");
        SetFieldText(FieldTable[14], "125", 8);
        // Queued beforehand, because CopyCommand does not return until the question is answered.
        tm.Keys({c.answer});
        CopyCommand(45);
        EXPECT_EQ(Get(1, 28), c.erased ? "" : "900") << c.answer;
        EXPECT_EQ(Get(1, 22), c.erased ? "" : "12 Elm St") << c.answer;
        if (c.erased) {
            // Entry 14 is comparable 2's net amount; the erase has to reach the screen as well as
            // the record.
            EXPECT_EQ(Shown(FieldTable[14]), "________");
            EXPECT_EQ(Shown(FieldTable[10]), std::string(20, '_'));
            EXPECT_EQ(Shown(ScreenField(2, 45)), std::string(12, '_'));
        }
    }
}

TEST_F(CopyCommandTest, EraseQuestionIsShownOnRow24) {
    Set(2, 76, "=0");
    // The prompt restores row 24 before returning; read it while it waits.
    std::string question;
    uint8_t colour = 0;
    // Runs when the prompt finds no key waiting, the one moment at which the question can be seen.
    // Pushing "n" then lets CopyCommand finish without erasing.
    tm.console.refill = [&](host::HeadlessConsole& console) {
        question = tm.Row(24, 0, 40);
        colour = tm.Attr(24, 0);
        console.Push('n');
        return true;
    };
    CopyCommand(76);
    EXPECT_EQ(question, "Do you want to erase this Comp (Y/N) ? Y");
    EXPECT_EQ(colour, Prompt);
    // A refusal leaves even the command itself in the field.
    EXPECT_EQ(Get(2, 76), "=0");
}

}  // namespace
}  // namespace grid_test
