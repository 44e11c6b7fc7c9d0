// The review in the editor, in a pseudo-terminal: F6 lists the findings of
// the report as it stands, Enter goes to a finding's field, and a field put
// right is one finding fewer the next time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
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

extern char** environ;
namespace fs = std::filesystem;

namespace {

using namespace rstest::xterm;
using Files = std::vector<std::pair<std::string, std::string>>;

constexpr int WindowAttr = 0x3F, MenuTextAttr = 0x70, HighlightAttr = 0x4F;

struct Ran {
    int code = -1;
    std::string err;
};

// A program run in dir with no terminal: standard input and output
// /dev/null, standard error kept.
Ran RunIn(const fs::path& dir, std::vector<std::string> args, std::vector<std::string> envText) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    envText.push_back("LC_ALL=C.UTF-8");
    envText.push_back("HOME=" + dir.string());
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_", 5) == 0 || std::strncmp(*e, "UBSAN_", 6) == 0 ||
            std::strncmp(*e, "LSAN_", 5) == 0 || std::strncmp(*e, "PATH=", 5) == 0)
            envText.push_back(*e);
    std::vector<char*> env;
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    const std::string errName = (dir / ".err").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = 0;
    Ran ran;
    int st = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env.data()) == 0 && waitpid(pid, &st, 0) == pid)
        ran.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    posix_spawn_file_actions_destroy(&fa);
    ran.err = host::testing::ReadAll(errName);
    return ran;
}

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
    const Ran imported = RunIn(dir, {RS_REPORT_TOOL, "import", "a1.json"}, {});
    EXPECT_EQ(imported.code, 0) << imported.err;
    return dir;
}

// That ADDM.DAT, for a pseudo-terminal session's working directory.
Files StoredDemo(const std::vector<std::pair<const char*, const char*>>& edits) {
    const fs::path dir = DemoDir(edits);
    Files files;
    for (const char* name : {"ADDM.DAT", "ADDM.DAT-wal", "ADDM.DAT-shm"})
        if (fs::exists(dir / name)) files.emplace_back(name, host::testing::ReadAll(dir / name));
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
        const Ran printed = RunIn(dir, {rstest::Program("rentsched"), "-P", "-IA1"}, {"RENTSCHED_PRN=page.pcl"});
        EXPECT_EQ(printed.code, 0);
        EXPECT_NE(printed.err.find(notice), std::string::npos) << printed.err;
        EXPECT_GT(fs::file_size(dir / "page.pcl"), 1000u);
        fs::remove_all(dir);
    }
    {
        const fs::path dir = DemoDir({});
        const Ran printed = RunIn(dir, {rstest::Program("rentsched"), "-P", "-IA1"}, {"RENTSCHED_PRN=page.pcl"});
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
