// Messages that name their real cause: a server that cannot be reached, a
// password it refuses, a setting that is no connection string, an ADDM.DAT
// the user may not use or that is no file at all. The tools say it, the
// editor says it on row 23 while its error line stands and on standard error
// at the end; a print that could not read its report prints nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "session/init_record.h"
#include "recmgr/tests/pg_server.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

using namespace rstest::xterm;

// A directory with the test user's init file, whose data path names
// ADDM.DAT in it (as a DOS path, so a program started elsewhere finds it).
struct Office {
    host::testing::TempDir temp{"/tmp/rs_cause_XXXXXX"};
    std::string dir = temp.path().string();
    Office() {
        InitSettings settings = rstest::TestUserSettings();
        rstest::SetDataPath(settings, dir + "/APR.DAT");
        std::ofstream(dir + "/init.dat", std::ios::binary) << rstest::InitFileBytes(settings);
    }
    // The name a server knows the file by.
    std::string DosAddm() const {
        return rstest::DosName(Addm());
    }
    std::string Addm() const { return dir + "/ADDM.DAT"; }
    // A keyed ADDM.DAT holding one report, made by the tool itself.
    bool StoreOne() const {
        std::ofstream(dir + "/r.json") << R"({"file_id": "1042", "subject.address1": "1 Elm St"})";
        return rstest::RunTool(dir, {rstest::Program("rentsched-report"), "import", "r.json"}, {}).code == 0;
    }
};

TEST(Causes, TheToolsAndTheEditorNameTheRealCause) {
    std::string why;
    recmgr::testing::PgServer* server = recmgr::testing::PgServer::Shared(&why);
    const std::string role = "rs_pw_" + std::to_string(::getpid());
    bool passwords = server && server->AddRoleWithPassword(role, "right");

    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::function<void(const Office&)> arrange;
        std::string line;   // "<file>: <cause> (status N)"; %ADDM% is the host path
        bool needsServer = false;
    };
    const Case cases[] = {
        {"a server that cannot be reached", {"RENTSCHED_RECMGR=postgresql://127.0.0.1:1/rent"}, nullptr,
         "%DOS%: connection to server at \"127.0.0.1\", port 1 failed: Connection refused (status 2)"},
        {"a password the server refuses",
         {"RENTSCHED_RECMGR=" + (server ? server->Uri().substr(0, server->Uri().find("&user=")) : "") + "&user=" + role,
          "PGPASSWORD=wrong"},
         nullptr,
         "%DOS%: connection to server on socket \"" + (server ? server->Directory() : "") +
             "/.s.PGSQL.5432\" failed: FATAL: password authentication failed for user \"" + role + "\" (status 2)",
         true},
        {"a password in the setting", {"RENTSCHED_RECMGR=postgresql://appraiser:secret@127.0.0.1/rent"}, nullptr,
         "RENTSCHED_RECMGR: holds a password, which is never kept in a setting (libpq reads it from PGPASSWORD or "
         "~/.pgpass) (status 20)"},
        {"a setting that is no connection string", {"RENTSCHED_RECMGR=host='unterminated"}, nullptr,
         "RENTSCHED_RECMGR: not a PostgreSQL connection string (status 20)"},
        {"a FIFO", {}, [](const Office& o) { ASSERT_EQ(::mkfifo(o.Addm().c_str(), 0644), 0); },
         "%ADDM%: not a regular file (status 46)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsServer && !passwords) {
            ADD_FAILURE() << "no test server with passwords: " << why;
            continue;
        }
        Office office;
        if (c.arrange) c.arrange(office);
        std::string line = c.line;
        if (size_t at = line.find("%ADDM%"); at != std::string::npos) line.replace(at, 6, office.Addm());
        if (size_t at = line.find("%DOS%"); at != std::string::npos) line.replace(at, 5, office.DosAddm());

        rstest::ToolRun tool = rstest::RunTool(office.dir, {rstest::Program("rentsched-report"), "list"}, c.env);
        EXPECT_EQ(tool.code, 1) << tool.err;
        EXPECT_NE(tool.err.find(": " + line + "\n"), std::string::npos) << tool.err;

        rstest::ToolRun print = rstest::RunTool(office.dir, {rstest::Program("rentsched"), "-P", "-I1042"},
                                                c.env);
        EXPECT_EQ(print.code, 1) << print.err;
        EXPECT_NE(print.err.find("rentsched: " + line), std::string::npos) << print.err;
        EXPECT_NE(print.err.find("rentsched: not printed: the report with file ID 1042 could not be read: " + line),
                  std::string::npos)
            << print.err;
        EXPECT_FALSE(fs::exists(office.dir + "/PRN.pcl"));
        // Never echoed: a setting may carry what must not be shown.
        EXPECT_EQ(tool.err.find("secret"), std::string::npos) << tool.err;
        EXPECT_EQ(print.err.find("secret"), std::string::npos) << print.err;
    }
}

// An ADDM.DAT its owner may neither read nor write: reading it as root
// works, storing it answers 46, which is no read-only file but a denial.
TEST(Causes, AFileOfModeZeroIsAPermissionDeniedNotReadOnly) {
    Office office;
    ASSERT_TRUE(office.StoreOne());
    ASSERT_EQ(::chmod(office.Addm().c_str(), 0), 0);
    const std::string line = office.Addm() + ": permission denied (status 46)";
    std::ofstream(office.dir + "/r2.json") << R"({"file_id": "7"})";
    rstest::ToolRun tool = rstest::RunTool(office.dir, {rstest::Program("rentsched-report"), "import", "r2.json"}, {});
    EXPECT_EQ(tool.code, 1) << tool.err;
    EXPECT_NE(tool.err.find(": " + line + "\n"), std::string::npos) << tool.err;
    ::chmod(office.Addm().c_str(), 0644);
}

// The editor's error line keeps its text on row 24; its cause stands on row
// 23 in the prompt colour while it does, and row 23's insert indicator comes
// back with the line. At the end the cause is said on standard error.
TEST(Causes, TheEditorShowsTheCauseOnRow23AndSaysItAtTheEnd) {
    Office office;
    ASSERT_TRUE(office.StoreOne());
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = {"-R" + office.dir + "/", "-I1042"};
    rstest::PtySession s(o);
    s.WaitForSync();
    ASSERT_EQ(s.Text(1, 0, 8), "1 Elm St") << s.Dump();
    ASSERT_EQ(s.Text(23, 72, 8), "Typeover") << s.Dump();
    // Taken away while the editor is open: the save is refused.
    ASSERT_EQ(::chmod(office.Addm().c_str(), 0), 0);
    s.SendSync("X");
    s.SendSync(Esc);
    ASSERT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.SendSync("Y");
    EXPECT_EQ(s.Text(24).rfind("Error on Btrieve Call error code = 46.", 0), 0u) << s.Dump();
    EXPECT_EQ(s.Text(23), office.Addm() + ": permission denied") << s.Dump();
    EXPECT_EQ(s.Attr(23, 0), rstest::TestUserSettings().PromptAttr);
    while (s.Text(24).rfind("Error on Btrieve Call", 0) == 0) s.SendSync(" ");
    // Back in the report, nothing lost, the indicator in its place.
    EXPECT_EQ(s.Text(1, 0, 8), "X Elm St") << s.Dump();
    EXPECT_EQ(s.Text(23, 72, 8), "Typeover") << s.Dump();
    s.SendSync(Esc);
    ASSERT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.Send("N");
    EXPECT_EQ(s.Exit(), 0);
    ::chmod(office.Addm().c_str(), 0644);
    std::string said;
    for (int r = 0; r < 25; ++r) said += s.Text(r);
    EXPECT_NE(said.find("rentsched: " + office.Addm() + ": permission denied (status 46)"), std::string::npos)
        << s.Dump();
}

// With a terminal the refusal stands on row 13 of the closing screen, in
// place of where a page went.
TEST(Causes, APrintThatCouldNotReadItsReportSaysSoOnTheClosingScreen) {
    Office office;
    std::ofstream(office.Addm()) << "not a keyed file\n";
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = {"-R" + office.dir + "/", "-I1042", "-P"};
    rstest::PtySession s(o);
    s.WaitForSync();
    // The Open's error line, then the Get's and the Close's (the file is not open).
    for (const char* status : {"30", "3"}) {
        EXPECT_EQ(s.Text(24).rfind(std::string("Error on Btrieve Call error code = ") + status + ".", 0), 0u) << s.Dump();
        s.SendSync(" ");
    }
    EXPECT_EQ(s.Text(24).rfind("Error on Btrieve Call error code = 3.", 0), 0u) << s.Dump();
    s.Send(" ");
    EXPECT_EQ(s.Exit(), 1);
    bool shown = false;
    for (int r = 0; r < 25; ++r)
        if (s.Text(r).find("Not printed: file ID 1042 could not be read (not a file of the record manager)") !=
            std::string::npos)
            shown = true;
    EXPECT_TRUE(shown) << s.Dump();
    EXPECT_FALSE(fs::exists(office.dir + "/PRN.pcl"));
}

}  // namespace
