// The demo as the README starts it, pointed at a PostgreSQL server: the
// sample report imported to the server, the editor started on it with -F
// and -R in a pseudo-terminal, a field typed and saved, and the report
// opened again from the server.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "recmgr/tests/pg_server.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

using namespace rstest::xterm;

using host::testing::ReadAll;

// Runs one of our tools in dir with the given settings; its exit code, and
// its standard output in *out.
int Tool(const std::string& dir, const std::vector<std::string>& args,
         const std::vector<std::pair<std::string, std::string>>& settings, std::string* out = nullptr) {
    std::vector<std::string> env;
    for (const auto& [k, v] : settings) env.push_back(k + "=" + v);
    const rstest::ToolRun run = rstest::RunTool(dir, args, env);
    if (out) *out = run.out;
    return run.code;
}

// The demo's set-up: init file from its settings, D: as the parent
// program's data directory, the sample report imported to the server.
struct Demo {
    recmgr::testing::PgServer* server = nullptr;
    std::string setup;
    std::vector<std::pair<std::string, std::string>> settings;

    explicit Demo(recmgr::testing::PgServer* s) : server(s) {
        char tmpl[] = "/tmp/rspgdemoXXXXXX";
        setup = mkdtemp(tmpl);
        fs::create_directory(fs::path(setup) / "data");
        settings = {{"RENTSCHED_RECMGR", server->Uri()}, {"RENTSCHED_DRIVE_D", setup + "/data"}};
    }
    ~Demo() { fs::remove_all(setup); }
    static std::string Dir() { return std::string(RS_SOURCE_DIR) + "/demo"; }
    bool Prepare() {
        return Tool(setup, {rstest::Program("rentsched-init"), "--args", Dir() + "/init-args", "init.dat"}, {}) == 0 &&
               Tool(setup, {rstest::Program("rentsched-form"), "RntHP"}, {}) == 0 &&
               Tool(setup, {rstest::Program("rentsched-report"), "-R", "import", Dir() + "/sample-report.json"},
                    settings) == 0;
    }
    rstest::PtyOptions Options() const {
        rstest::PtyOptions o;
        o.binary = rstest::Program("rentsched");
        o.args = {"-Fxchange.txt", "-R"};
        o.env = settings;
        o.files = {{"init.dat", ReadAll(fs::path(setup) / "init.dat")},
                   {"xchange.txt", ReadAll(Dir() + "/xchange.txt")},
                   {"RntHP", ReadAll(fs::path(setup) / "RntHP")}};
        return o;
    }
    nlohmann::json Exported() const {
        std::string exported;
        if (Tool(setup, {rstest::Program("rentsched-report"), "-R", "export", "1042"}, settings, &exported) != 0)
            return {};
        return nlohmann::json::parse(exported);
    }
};

TEST(PgDemoProgram, TypesSavesAndReopensAReportOnTheServer) {
    std::string why;
    recmgr::testing::PgServer* server = recmgr::testing::PgServer::Shared(&why);
    if (!server) GTEST_SKIP() << why;
    Demo demo(server);
    std::string setup = demo.setup;
    ASSERT_TRUE(demo.Prepare());
    EXPECT_FALSE(fs::exists(fs::path(setup) / "data" / "ADDM.DAT")) << "the report went to a file, not the server";

    auto options = [&] { return demo.Options(); };
    {
        rstest::PtySession s(options());
        s.WaitForSync();
        // The sample report, read from the server.
        ASSERT_EQ(s.Text(1, 18, 13), "1207 Cedar Ln") << s.Dump();
        // The subject's first address line, typed over in Typeover mode.
        EXPECT_EQ(s.Text(23, 72, 8), "Typeover") << s.Dump();
        s.SendSync(std::string("Pier 9") + Down);
        EXPECT_EQ(s.Text(1, 0, 15), "Pier 9rbor View") << s.Dump();
        s.SendSync("\x1b");
        EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
        s.Send("Y");
        EXPECT_EQ(s.Exit(), 0);
    }
    {
        rstest::PtySession s(options());
        s.WaitForSync();
        EXPECT_EQ(s.Text(1, 18, 13), "1207 Cedar Ln") << s.Dump();
        EXPECT_EQ(s.Text(1, 0, 15), "Pier 9rbor View") << s.Dump();
        s.Send("\x1b");   // nothing changed: no question
        EXPECT_EQ(s.Exit(), 0);
    }
    nlohmann::json j = demo.Exported();
    EXPECT_EQ(j["subject.address1"], "Pier 9rbor View");
    EXPECT_EQ(j["comp1.address1"], "1207 Cedar Ln");
}

// The server restarts, crashes or loses the editor's backend while the
// editor is open: the one save after it goes through, with no error on row
// 24 and nothing lost.
TEST(PgDemoProgram, AServerRestartOrCrashDuringTheEditingCostsTheSaveNothing) {
    std::string why;
    recmgr::testing::PgServer* server = recmgr::testing::PgServer::Shared(&why);
    if (!server) GTEST_SKIP() << why;
    struct Way {
        const char* what;
        std::function<bool()> cut;
    };
    const Way ways[] = {
        {"fast restart", [&] { return server->Stop() && server->Start(); }},
        // What a backend crash, the OOM killer or a power cut does.
        {"immediate restart", [&] { return server->StopImmediately() && server->Start(); }},
        // The server ends every backend and recovers before it takes
        // connections again.
        {"kill -9 of the editor's backend", [&] {
             std::string pid = server->Value("SELECT pid FROM pg_stat_activity WHERE application_name = 'rentsched'");
             return !pid.empty() && ::kill(std::stoi(pid), SIGKILL) == 0;
         }},
    };
    const char* typed[] = {"Pier 1", "Pier 2", "Pier 3"};
    Demo demo(server);
    ASSERT_TRUE(demo.Prepare());
    for (size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(ways[i].what);
        rstest::PtySession s(demo.Options());
        s.WaitForSync();
        ASSERT_EQ(s.Text(1, 18, 13), "1207 Cedar Ln") << s.Dump();
        ASSERT_TRUE(ways[i].cut());
        s.SendSync(std::string(typed[i]) + Down);
        s.SendSync("\x1b");
        EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
        s.Send("Y");
        EXPECT_EQ(s.Exit(), 0) << s.Dump();
        EXPECT_EQ(demo.Exported()["subject.address1"], std::string(typed[i]) + "rbor View");
    }
}

}  // namespace
