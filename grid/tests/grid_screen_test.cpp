// The two grid screens driven by keys: drawing, the hand-over between the
// screens, and the checks run as the cursor leaves a field.
#include "grid/grid_screen.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "grid/tests/grid_fixture.h"
#include "recmgr/resident.h"
#include "store/recmgr_call.h"
#include "tests/support/init_file.h"
#include "tui/keys.h"
#include "tui/window.h"

namespace grid_test {
namespace {

constexpr uint16_t ShiftF3 = 0x5600;

using GridScreenTest = GridTest;

TEST_F(GridScreenTest, HandOverBetweenTheScreens) {
    struct Case {
        const char* name;
        int screen, p;
        uint16_t key;
        int screenNo, startField, nextField;
    };
    const Case cases[] = {
        {"PgDn on comparable 2's rent", 1, 28, key::PgDn, 2, 45, 2000},
        {"PgDn in the subject", 1, 5, key::PgDn, 2, 0, 2000},
        {"PgDn on comparable 3", 1, 40, key::PgDn, 2, 76, 2000},
        {"Enter at the subject's end", 1, 9, key::Enter, 2, 0, 2000},
        {"Enter at comparable 1's end", 1, 21, key::Enter, 2, 14, 2000},
        {"Enter at comparable 2's end", 1, 33, key::Enter, 2, 45, 2000},
        {"Enter at comparable 3's end", 1, 45, key::Enter, 2, 76, 2000},
        {"Down from the subject's source", 1, 9, key::Down, 2, 0, 2000},
        {"screen key in a comparable", 1, 28, ShiftF3, 3, 0, 2000},
        {"PgUp from position 80", 2, 80, key::PgUp, 1, 34, 1000},
        {"PgUp in the subject", 2, 3, key::PgUp, 1, 0, 1000},
        {"PgUp in comparable 1", 2, 30, key::PgUp, 1, 10, 1000},
        {"Enter at position 13", 2, 13, key::Enter, 1, 10, 1000},
        {"Enter at position 44", 2, 44, key::Enter, 1, 22, 1000},
        {"Enter at position 75", 2, 75, key::Enter, 1, 34, 1000},
        {"Enter at position 106", 2, 106, key::Enter, 1, 46, 1000},
        {"Up from position 0", 2, 0, key::Up, 1, 9, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tm.Keys({c.key});
        Run(c.screen, c.p);
        EXPECT_EQ(Session().ScreenNo, c.screenNo);
        EXPECT_EQ(Session().StartField, c.startField);
        EXPECT_EQ(Session().NextField, c.nextField);
    }
}

TEST_F(GridScreenTest, EndEndAndHomeHomeAndF9) {
    // End on screen 2 reaches position 106, comparable 3's last adjustment.
    tm.Keys({key::End});
    tm.Type("7\r");
    Run(2, 50);
    EXPECT_EQ(Get(2, 106), "+7");
    EXPECT_EQ(Session().StartField, 46);

    tm.Keys({key::Home});
    tm.Type("g");
    tm.Keys({key::Esc});
    Run(2, 50);
    EXPECT_EQ(Get(2, 0), "Good");

    tm.Keys({key::F9});      // F9 on the first field: the last one
    tm.Type("x\r");
    Run(1, 0);
    EXPECT_EQ(Get(1, 45), "x");
    EXPECT_EQ(Session().ScreenNo, 2);
    EXPECT_EQ(Session().StartField, 76);
}

TEST_F(GridScreenTest, ScreensShowTheirTextsAndFields) {
    Set(1, 10, "12 Elm St");            // frame row 1
    Set(2, 20, "Good");                 // comparable 1, row 6
    Set(1, 26, "Jan 1");                // comparable 2's DtLB, screen 1 row 5
    tm.Keys({key::PgDn});
    Run(1, 0);
    EXPECT_EQ(tm.Row(0, 0, 5), "ITEM\xB3");
    EXPECT_EQ(tm.Row(1, 18, 20), "12 Elm St___________");
    EXPECT_EQ(tm.Row(5, 39, 20), "Jan 1_______________");
    EXPECT_EQ(tm.Row(3, 0, 6), "Prox\xB3\xB1");
    EXPECT_EQ(tm.Row(19, 0, 18), "Net Adj. (total) \xB3");
    EXPECT_EQ(tm.Attr(5, 39), Field);
    EXPECT_EQ(tm.Attr(5, 0), Screen);

    tm.Keys({key::Esc});
    RunGridScreen2();
    EXPECT_EQ(tm.Row(3, 0, 6), "Rnt/\xB3\xB1");
    EXPECT_EQ(tm.Row(6, 18, 12), "Good________");
    EXPECT_EQ(tm.Row(12, 0, 5), "RmCt\xB3");
    EXPECT_EQ(tm.Row(1, 18, 20), "12 Elm St___________");
}

TEST_F(GridScreenTest, FrameKeptOnlyWhenComingFromTheOtherGridScreen) {
    // Screen 1 to screen 2 by PgDn: the frame on the screen is still valid.
    tm.Keys({key::PgDn});
    Run(1, 0);
    PutStr(0, 0, Screen, "MARK");
    tm.Keys({key::Esc});
    RunGridScreen2();
    EXPECT_EQ(tm.Row(0, 0, 4), "MARK");

    // Screen 1 left for screen 3 by a screen key; screen 3's Shift+F2 then
    // arrives at screen 2 with the same code 2000: the frame must be drawn.
    tm.Keys({ShiftF3});
    Run(1, 0);
    ASSERT_EQ(Session().ScreenNo, 3);
    ClearScreen();
    Session().ScreenNo = 2;
    Session().NextField = 2000;
    tm.Keys({key::Esc});
    RunGridScreen2();
    EXPECT_EQ(tm.Row(0, 0, 4), "ITEM");
    EXPECT_EQ(tm.Row(19, 0, 8), "Net Adj.");
    EXPECT_EQ(tm.Row(20, 0, 8), "Gro% Net");
}

TEST_F(GridScreenTest, LeavingAChangedAdjustment) {
    SetRent(0, "1000");
    tm.Type("100\r");
    tm.Keys({key::Esc});
    Run(2, 15);
    EXPECT_EQ(Get(2, 15), "+100");
    EXPECT_EQ(Shown(ScreenField(2, 15)), "___+100");
    EXPECT_EQ(AttrAt(2, 15), Warn);              // a tenth of the rent
    EXPECT_EQ(tm.Row(19, 18, 20), "X(+) _(-) $ 100_____");
    EXPECT_EQ(tm.Row(20, 18, 20), "10%  10% $  1100____");
    EXPECT_EQ(tm.Attr(20, 18), Field);
}

TEST_F(GridScreenTest, LeavingAnUnchangedAdjustment) {
    SetRent(0, "1000");
    Set(2, 17, "50");
    SetFieldText(FieldTable[6], "777", 8);
    tm.Keys({key::Down, key::Esc});
    Run(2, 17);
    EXPECT_EQ(Get(2, 17), "+50");                // sign rules still apply
    EXPECT_EQ(Result(0, NetAmount), "777");      // no recomputation
    EXPECT_EQ(AttrAt(2, 17), Field);

    Set(2, 19, "200");
    tm.Keys({key::Down, key::Esc});
    Run(2, 19);
    EXPECT_EQ(AttrAt(2, 19), Warn);
}

TEST_F(GridScreenTest, ChangedRentRecomputesItsComparable) {
    Set(2, 15 + 31, "+50");
    tm.Type("500\r");
    tm.Keys({key::Esc});
    Run(1, 28);
    EXPECT_EQ(Result(1, NetAmount), "50");
    EXPECT_EQ(Result(1, AdjustedRent), "550");
    EXPECT_EQ(Result(1, NetPct), "10");
    EXPECT_EQ(Result(0, NetAmount), "");         // the others untouched
}

TEST_F(GridScreenTest, CopyCommandSkipsTheFilledAdjustment) {
    SetRent(0, "1000");
    Set(2, 49, "Suburban");
    Set(2, 50, "-25");
    tm.Type("=2\r");     // then the cursor is on row 6's description
    tm.Type("g\r");
    tm.Keys({key::Esc});
    Run(2, 18);
    EXPECT_EQ(Get(2, 18), "Suburban");
    EXPECT_EQ(Get(2, 19), "-25");
    EXPECT_EQ(Get(2, 20), "Good");
    EXPECT_EQ(Result(0, NetAmount), "25");
}

TEST_F(GridScreenTest, RatingAndConsistencyOnLeavingADescription) {
    Set(2, 51, "Good");
    Set(2, 52, "+75");
    Set(2, 21, "+50");
    tm.Type("g\r");
    tm.Keys({key::Esc});
    Run(2, 20);
    EXPECT_EQ(Get(2, 20), "Good");
    EXPECT_EQ(AttrAt(2, 20), Warn);
    EXPECT_EQ(AttrAt(2, 51), Warn);
    EXPECT_EQ(AttrAt(2, 82), Field);
}

// Alt+F10 answered Y inside a field saves and clears the change flags; the
// figures of what was typed must still follow when the field is left, and
// the report then holds changes that the save did not see.
TEST_F(GridScreenTest, SaveFromInsideAFieldStillRecomputesOnLeaving) {
    char dir[] = "/tmp/rsgridXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    rstest::SetDataPath(Settings(), std::string(dir) + "/ABC.DAT");
    std::strcpy(Session().FileId, "      123");
    recmgr::InstallRecordManager(tm.machine);

    struct Case {
        const char* name;
        int screen, p;
    };
    const Case cases[] = {
        {"an adjustment", 2, 19},
        {"a comparable's rent", 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRent(0, c.screen == 1 ? "" : "1000");
        Set(2, 19, c.screen == 1 ? "+50" : "");
        for (int i = 4; i <= 9; ++i) SetFieldText(FieldTable[i], "", 8);
        tm.Type(c.screen == 1 ? "1000" : "50");
        tm.Keys({key::AltF10});
        tm.Type("Y");
        tm.Keys({key::Down, key::Esc});
        Run(c.screen, c.p);
        EXPECT_EQ(Result(0, NetAmount), "50");
        EXPECT_EQ(Result(0, AdjustedRent), "1050");
        EXPECT_TRUE(Entry().RecordChanged) << "the new figures are not saved yet";
    }
    EXPECT_TRUE(std::filesystem::exists(std::string(dir) + "/ADDM.DAT")) << "the save did not run";

    // A description changes nothing after the save: the report stays saved.
    SCOPED_TRACE("a description");
    tm.Type("Corner");
    tm.Keys({key::AltF10});
    tm.Type("Y");
    tm.Keys({key::Down, key::Esc});
    Run(2, 18);
    EXPECT_EQ(Get(2, 18), "Corner");
    EXPECT_FALSE(Entry().RecordChanged) << "nothing changed after the save";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace grid_test
