// The grid screens as a user works them, in a pseudo-terminal: a rent on
// screen 1, adjustments and a rating on screen 2, the figures under the
// grid, saving, starting again, and the report tool reading the result.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"
#include "tests/support/work_files.h"

namespace fs = std::filesystem;

namespace {

using namespace rstest::xterm;

constexpr int FieldAttr = 0x1E, WarnAttr = 0x1C;

std::string InitFile() {
    InitSettings s = rstest::TestUserSettings();
    s.FieldAttr = FieldAttr;
    s.WarnAttr = WarnAttr;
    s.MarkChar = 'X';
    s.CheckConsistency = 1;
    return rstest::InitFileBytes(s);
}

rstest::PtyOptions Options(rstest::Files files) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = {"-IA1"};
    files.emplace_back("init.dat", InitFile());
    o.files = std::move(files);
    return o;
}

// The data file as the editor left it, to start the next run with.
rstest::Files DataFiles(const std::string& dir) {
    return rstest::FilesIn(dir, {"ADDM.DAT", "ADDM.DAT-wal", "ADDM.DAT-shm"});
}

// rentsched-report export in a directory holding the init file and the data.
std::string Export(rstest::Files files) {
    files.emplace_back("init.dat", InitFile());
    return rstest::RunToolOver(files, {RS_REPORT_TOOL, "export", "A1"}).out;
}

// The figures of comparable 1 under the grid, and their colours.
void ExpectFigures(const rstest::PtySession& s, const std::string& row19, const std::string& row20,
                   int grossAttr, int netAttr) {
    EXPECT_EQ(s.Text(19, 18, 20), row19) << s.Dump();
    EXPECT_EQ(s.Text(20, 18, 20), row20) << s.Dump();
    EXPECT_EQ(s.Attr(20, 18), grossAttr);
    EXPECT_EQ(s.Attr(20, 23), netAttr);
    EXPECT_EQ(s.Attr(19, 30), FieldAttr);
}

TEST(GridProgram, RentAdjustmentsFiguresSavedAndBack) {
    rstest::Files data;
    {
        rstest::PtySession s(Options({}));
        s.WaitForSync();
        ASSERT_EQ(s.Text(0, 0, 10), "ITEM\u2502   SU") << s.Dump();
        ASSERT_EQ(s.Text(7, 0, 4), "M Rt");
        // From the subject's address to comparable 1's monthly rent.
        s.SendSync(Right);
        for (int i = 0; i < 6; ++i) s.SendSync(Down);
        s.SendSync("1000\r");
        EXPECT_EQ(s.Text(7, 19, 4), "1000") << s.Dump();
        ExpectFigures(s, "X(+) _(-) $ 0_______", "0_%  0_% $  1000____", FieldAttr, FieldAttr);

        // Grid screen 2 opens in comparable 1's column.
        s.SendSync(PgDn);
        ASSERT_EQ(s.Text(3, 0, 4), "Rnt/") << s.Dump();
        s.SendSync(Down);
        s.SendSync(Down);
        s.SendSync(Right);                     // row 5's adjustment
        s.SendSync(std::string("50") + Down);
        s.SendSync(std::string("-25") + Down);
        s.SendSync(std::string("+100") + Down);
        EXPECT_EQ(s.Text(5, 31, 7), "____+50") << s.Dump();
        EXPECT_EQ(s.Text(6, 31, 7), "____-25");
        EXPECT_EQ(s.Text(7, 31, 7), "___+100");
        EXPECT_EQ(s.Attr(7, 31), WarnAttr);    // a tenth of the rent
        EXPECT_EQ(s.Attr(5, 31), FieldAttr);
        ExpectFigures(s, "X(+) _(-) $ 125_____", "17%  12% $  1125____", FieldAttr, FieldAttr);

        s.SendSync("+160\r");                     // row 8; Enter goes on to row 9's description
        ExpectFigures(s, "X(+) _(-) $ 285_____", "33%  28% $  1285____", WarnAttr, WarnAttr);
        s.SendSync(std::string("g") + Down);
        EXPECT_EQ(s.Text(9, 18, 12), "Good________") << s.Dump();

        s.SendSync("\x1b");
        EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
        s.Send("Y");
        EXPECT_EQ(s.Exit(), 0);
        data = DataFiles(s.WorkDir());
    }
    ASSERT_FALSE(data.empty()) << "nothing was saved";
    {
        rstest::PtySession s(Options(data));
        s.WaitForSync();
        EXPECT_EQ(s.Text(7, 19, 4), "1000") << s.Dump();
        EXPECT_EQ(s.Text(19, 18, 20), "X(+) _(-) $ 285_____");
        EXPECT_EQ(s.Text(20, 18, 20), "33%  28% $  1285____");
        s.SendSync(Right);
        s.SendSync(PgDn);
        EXPECT_EQ(s.Text(5, 31, 7), "____+50") << s.Dump();
        EXPECT_EQ(s.Text(6, 31, 7), "____-25");
        EXPECT_EQ(s.Text(7, 31, 7), "___+100");
        EXPECT_EQ(s.Text(8, 31, 7), "___+160");
        EXPECT_EQ(s.Text(9, 18, 12), "Good________");
        s.Send("\x1b");   // nothing changed: no question
        EXPECT_EQ(s.Exit(), 0);
    }
    nlohmann::json j = nlohmann::json::parse(Export(data));
    EXPECT_EQ(j["comp1.rent"], "1000");
    EXPECT_EQ(j["comp1.loc_view1_adj"], "+50");
    EXPECT_EQ(j["comp1.loc_view2_adj"], "-25");
    EXPECT_EQ(j["comp1.design1_adj"], "+100");
    EXPECT_EQ(j["comp1.design2_adj"], "+160");
    EXPECT_EQ(j["comp1.age_cond1"], "Good");
    EXPECT_EQ(j["comp1.plus"], "X");
    EXPECT_EQ(j["comp1.minus"], "");
    EXPECT_EQ(j["comp1.net_adj"], "285");
    EXPECT_EQ(j["comp1.adjusted_rent"], "1285");
    EXPECT_EQ(j["comp1.gross_pct"], "33");
    EXPECT_EQ(j["comp1.net_pct"], "28");
}

// A negative rent gives no share of it: both percentages show "**" in the
// field colour.
TEST(GridProgram, ANegativeRentShowsNoPercentages) {
    rstest::PtySession s(Options({}));
    s.WaitForSync();
    s.SendSync(Right);
    for (int i = 0; i < 6; ++i) s.SendSync(Down);
    s.SendSync("-500\r");
    s.SendSync(PgDn);
    s.SendSync(Down);
    s.SendSync(Down);
    s.SendSync(Right);
    s.SendSync(std::string("+200") + Down);
    s.SendSync(std::string("-100") + Down);
    ExpectFigures(s, "X(+) _(-) $ 100_____", "**%  **% $  -400____", FieldAttr, FieldAttr);
}

// A save from inside a description (Alt+F10, Y) leaves nothing unsaved:
// Esc afterwards ends the session without asking again.
TEST(GridProgram, SavingFromADescriptionIsNotAskedAgain) {
    rstest::PtySession s(Options({}));
    s.WaitForSync();
    s.SendSync(PgDn);
    s.SendSync(Down);
    s.SendSync(Down);
    s.SendSync("Corner");
    s.SendSync(AltF10);
    ASSERT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.SendSync("Y");
    s.Send("\x1b");
    EXPECT_EQ(s.Exit(), 0) << s.Dump();
    EXPECT_EQ(s.Text(11), std::string(28, ' ') + "Processing Please Wait...");
}

TEST(GridProgram, CopyCommandsConsistencyEraseAndScreenKeys) {
    rstest::PtySession s(Options({}));
    s.WaitForSync();
    s.SendSync(ShiftF2);
    ASSERT_EQ(s.Text(3, 0, 4), "Rnt/") << s.Dump();

    // The subject's location, then "=" in comparable 1 copies it and empties
    // the adjustment; the cursor skips to the next row's description.
    s.SendSync("Suburban");
    s.SendSync(CtrlRight);
    s.SendSync("=\r");
    EXPECT_EQ(s.Text(5, 18, 12), "Suburban____") << s.Dump();
    EXPECT_EQ(s.Cursor().row, 6);
    EXPECT_EQ(s.Cursor().col, 18);

    // Comparable 2 copies comparable 1's row with "=1": same text, same
    // adjustment, no warning; a different adjustment colours both.
    s.SendSync(Up);
    s.SendSync(CtrlRight);
    s.SendSync(std::string("40") + CtrlRight);
    s.SendSync("=1\r");
    EXPECT_EQ(s.Text(5, 39, 20), "Suburban____ ____+40") << s.Dump();
    EXPECT_EQ(s.Attr(5, 18), FieldAttr);
    EXPECT_EQ(s.Text(19, 39, 20), "X(+) _(-) $ 40______");
    s.SendSync(Up);
    s.SendSync(CtrlRight);
    s.SendSync(CtrlEnd);
    s.SendSync(std::string("75") + Down);
    EXPECT_EQ(s.Text(5, 52, 7), "____+75") << s.Dump();
    EXPECT_EQ(s.Attr(5, 18), WarnAttr);
    EXPECT_EQ(s.Attr(5, 39), WarnAttr);
    EXPECT_EQ(s.Attr(5, 60), FieldAttr);

    // "=0" asks first: N keeps comparable 2, Enter erases it.
    s.SendSync(Left);   // from row 6's adjustment to its description
    s.SendSync("=0\r");
    EXPECT_EQ(s.Text(24, 0, 40), "Do you want to erase this Comp (Y/N) ? Y") << s.Dump();
    s.SendSync("n");
    EXPECT_EQ(s.Text(5, 39, 12), "Suburban____") << s.Dump();
    s.SendSync(std::string("\x7f") + "=0\r");   // Backspace back to the description
    EXPECT_EQ(s.Text(24, 0, 40), "Do you want to erase this Comp (Y/N) ? Y") << s.Dump();
    s.SendSync("\r");
    EXPECT_EQ(s.Text(5, 39, 20), "____________ _______") << s.Dump();
    EXPECT_EQ(s.Text(19, 39, 20), "_(+) _(-) $ ________");
    EXPECT_EQ(s.Text(5, 18, 12), "Suburban____");

    // End End reaches comparable 3's last adjustment, Home Home the first field.
    s.SendSync(End);
    EXPECT_EQ(s.Cursor().row, 17) << s.Dump();
    EXPECT_EQ(s.Cursor().col, 73);
    s.SendSync(Home);
    EXPECT_EQ(s.Cursor().row, 5);
    EXPECT_EQ(s.Cursor().col, 5);

    // Alt+S opens the last screen, Shift+F1 the first.
    s.SendSync(AltS);
    EXPECT_EQ(s.Text(0, 0, 10), "Screen - 5") << s.Dump();
    s.SendSync(ShiftF1);
    EXPECT_EQ(s.Text(0, 0, 4), "ITEM") << s.Dump();
    EXPECT_EQ(s.Text(7, 0, 4), "M Rt");

    s.SendSync("\x1b");
    EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.Send("n");
    EXPECT_EQ(s.Exit(), 0);
}

}  // namespace
