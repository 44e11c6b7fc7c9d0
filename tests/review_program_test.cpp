// The review in the editor, in a pseudo-terminal: F6 lists the findings of
// the report as it stands, Enter goes to a finding's field, and a field put
// right is one finding fewer the next time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "host/test_files.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"
#include "tests/support/work_files.h"

namespace fs = std::filesystem;

namespace {

using namespace rstest::xterm;
using rstest::Files;

constexpr int WindowAttr = 0x3F, MenuTextAttr = 0x70, HighlightAttr = 0x4F;

// A directory with the test user's init file and ADDM.DAT holding the demo
// report as file ID A1 with these texts changed, stored by the report tool.
fs::path DemoDir(const std::vector<std::pair<const char*, const char*>>& edits) {
    std::ifstream in(RS_SOURCE_DIR "/demo/sample-report.json");
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(in);
    j["file_id"] = "A1";
    for (const auto& [key, text] : edits) j[key] = text;
    char tmpl[] = "/tmp/rsreviewXXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    std::ofstream(dir / "init.dat", std::ios::binary) << rstest::InitFileBytes(rstest::TestUserSettings());
    std::ofstream(dir / "a1.json") << j.dump();
    const rstest::ToolRun imported = rstest::RunTool(dir, {RS_REPORT_TOOL, "import", "a1.json"}, {});
    EXPECT_EQ(imported.code, 0) << imported.err;
    return dir;
}

// That ADDM.DAT, for a pseudo-terminal session's working directory.
Files StoredDemo(const std::vector<std::pair<const char*, const char*>>& edits) {
    const fs::path dir = DemoDir(edits);
    Files files = rstest::FilesIn(dir, {"ADDM.DAT", "ADDM.DAT-wal", "ADDM.DAT-shm"});
    fs::remove_all(dir);
    return files;
}

rstest::PtyOptions Options(Files files) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = {"-IA1"};
    files.emplace_back("init.dat", rstest::InitFileBytes(rstest::TestUserSettings()));
    o.files = std::move(files);
    return o;
}

// As many cells from (row, col) as the expected ASCII text has.
std::string At(const rstest::PtySession& s, int row, int col, const std::string& expected) {
    return s.Text(row, col, static_cast<int>(expected.size()));
}
#define EXPECT_SHOWN(s, row, col, text) EXPECT_EQ(At(s, row, col, text), text) << (s).Dump()

TEST(ReviewProgram, FindingsLeadToTheirFieldsAndGoWhenPutRight) {
    rstest::PtySession s(Options(StoredDemo({{"appraiser", ""}, {"comp2.gla", "~1510"}})));
    s.WaitForSync();
    ASSERT_EQ(s.Text(0, 0, 4), "ITEM") << s.Dump();

    s.SendSync(F6);
    EXPECT_SHOWN(s, 2, 3, " Review: 1 error, 1 warning ");
    EXPECT_SHOWN(s, 3, 2, " Error    the appraiser's name is empty");
    EXPECT_SHOWN(s, 4, 2, " Warning  RENTAL #2 living area: \"~1510\" is not a number");
    EXPECT_EQ(s.Attr(3, 2), HighlightAttr);
    EXPECT_EQ(s.Attr(4, 2), MenuTextAttr);
    EXPECT_EQ(s.Attr(2, 3), WindowAttr);

    // Enter: screen 5, the cursor on the appraiser's name.
    s.SendSync(Enter);
    ASSERT_EQ(s.Text(0, 0, 10), "Screen - 5") << s.Dump();
    EXPECT_EQ(s.Cursor().row, 3);
    EXPECT_EQ(s.Cursor().col, 11);
    s.SendSync("Jordan M. Ellis");

    s.SendSync(F6);
    EXPECT_SHOWN(s, 2, 3, " Review: 0 errors, 1 warning ");
    EXPECT_SHOWN(s, 3, 2, " Warning  RENTAL #2 living area: \"~1510\" is not a number");
    EXPECT_SHOWN(s, 4, 2, std::string(76, ' '));   // the blank row, then the finding whole
    EXPECT_SHOWN(s, 5, 2, " RENTAL #2 living area: \"~1510\" is not a number");

    // The living area is on grid screen 2, comparable 2's column.
    s.SendSync(Enter);
    ASSERT_EQ(s.Text(13, 0, 4), "GLA ") << s.Dump();
    EXPECT_EQ(s.Cursor().row, 13);
    EXPECT_EQ(s.Cursor().col, 39);
    s.SendSync(CtrlEnd);
    s.SendSync("1510");
    s.SendSync(F6);
    EXPECT_SHOWN(s, 2, 3, " Review: nothing found ");
    EXPECT_SHOWN(s, 3, 2, " The report passes the review.");

    // Esc closes it over the same field.
    s.SendSync(Esc);
    EXPECT_SHOWN(s, 3, 0, "Rnt/");
    EXPECT_EQ(s.Cursor().row, 13);
    EXPECT_EQ(s.Cursor().col, 39);
    s.SendSync(Esc);
    EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.Send("N");
    EXPECT_EQ(s.Exit(), 0);
}

// F6 in a changed adjustment runs the grid's work on it first: the figures
// are computed before the review looks at them, so only the guideline shows.
TEST(ReviewProgram, TheGridsWorkRunsBeforeTheReview) {
    rstest::PtySession s(Options(StoredDemo({})));
    s.WaitForSync();
    s.SendSync(CtrlRight);   // comparable 1's address
    s.SendSync(PgDn);        // its first field on grid screen 2
    s.SendSync(Down);
    s.SendSync(Down);
    s.SendSync(CtrlRight);   // row 5's adjustment, empty in the demo
    s.SendSync("180");
    s.SendSync(F6);
    EXPECT_SHOWN(s, 2, 3, " Review: 0 errors, 1 warning ");
    // The list row is cut at the window's edge; the rows under it hold the
    // finding whole.
    EXPECT_SHOWN(s, 3, 2, " Warning  RENTAL #1: Loc/View 1 adjustment +180 is 10% of the rent (limit 10");
    EXPECT_SHOWN(s, 5, 2, " RENTAL #1: Loc/View 1 adjustment +180 is 10% of the rent (limit 10%)");
    s.SendSync(Esc);
    // The sign rule and the totals ran: +180, net 235 under the grid (the
    // test user has no mark character); the field is open again.
    EXPECT_SHOWN(s, 5, 31, "+180   ");
    EXPECT_SHOWN(s, 19, 18, "_(+) _(-) $ 235_____");
    EXPECT_EQ(s.Cursor().row, 5);
    EXPECT_EQ(s.Cursor().col, 31);
}

// A print of a report with an error says so on the closing screen's row 17
// and on standard error, and prints all the same; the demo prints quietly.
TEST(ReviewProgram, APrintOfAReportWithAnErrorSaysSo) {
    const std::string notice = "The review found 2 errors: rentsched-report check A1 lists them";
    {
        const fs::path dir = DemoDir({{"appraiser", ""}, {"reconciliation", ""}, {"comp2.gla", "~1510"}});
        const rstest::ToolRun printed =
            rstest::RunTool(dir, {rstest::Program("rentsched"), "-P", "-IA1"}, {"RENTSCHED_PRN=page.pcl"});
        EXPECT_EQ(printed.code, 0);
        EXPECT_NE(printed.err.find(notice), std::string::npos) << printed.err;
        EXPECT_GT(fs::file_size(dir / "page.pcl"), 1000u);
        fs::remove_all(dir);
    }
    {
        const fs::path dir = DemoDir({});
        const rstest::ToolRun printed =
            rstest::RunTool(dir, {rstest::Program("rentsched"), "-P", "-IA1"}, {"RENTSCHED_PRN=page.pcl"});
        EXPECT_EQ(printed.code, 0);
        EXPECT_EQ(printed.err.find("review"), std::string::npos) << printed.err;
        EXPECT_GT(fs::file_size(dir / "page.pcl"), 1000u);
        fs::remove_all(dir);
    }
    rstest::PtyOptions o = Options(StoredDemo({{"appraiser", ""}, {"reconciliation", ""}}));
    o.args = {"-P", "-IA1"};
    o.env = {{"RENTSCHED_PRN", "page.pcl"}};
    o.sync = false;
    rstest::PtySession s(o);
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_EQ(s.Text(17), std::string(9, ' ') + notice) << s.Dump();   // centred
}

// A print that drew before its closing screen (here the refused printer's
// message) keeps that screen where it belongs: the notice for standard
// error goes there, not onto the screen.
TEST(ReviewProgram, TheNoticeForStandardErrorNeverScrollsTheClosingScreen) {
    const std::string notice = "The review found 2 errors: rentsched-report check A1 lists them";
    rstest::PtyOptions o = Options(StoredDemo({{"appraiser", ""}, {"reconciliation", ""}}));
    o.binary = "/bin/sh";
    o.args = {"-c", "exec \"$0\" -P -IA1 2>err.txt", rstest::Program("rentsched")};
    o.env = {{"RENTSCHED_PRN", "nodir/page.pcl"}};
    o.sync = false;
    rstest::PtySession s(o);
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_EQ(s.Text(11), std::string(28, ' ') + "Processing Please Wait...") << s.Dump();
    EXPECT_EQ(s.Text(17), std::string(9, ' ') + notice) << s.Dump();
    EXPECT_NE(s.Text(24).find("Printer directory does not exist"), std::string::npos) << s.Dump();
    EXPECT_NE(host::testing::ReadAll(fs::path(s.WorkDir()) / "err.txt").find(notice), std::string::npos);
}

}  // namespace
