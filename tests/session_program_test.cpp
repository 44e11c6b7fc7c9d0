// The editor's start-up and session in a pseudo-terminal: the init file's
// failures, the exchange file's prompt, the closing screen and its colours,
// the per-user init file, and loading the record manager through btrieve.exe.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"

namespace {

using namespace rstest::xterm;

std::string InitFile(uint16_t windowAttr) {
    InitSettings s = rstest::TestUserSettings();
    s.WindowAttr = windowAttr;
    return rstest::InitFileBytes(s);
}

rstest::PtyOptions Options(std::vector<std::string> args,
                           std::vector<std::pair<std::string, std::string>> files) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = std::move(args);
    o.files = std::move(files);
    return o;
}

// Esc on the first screen of an unchanged report leaves without a question.
void LeaveSession(rstest::PtySession& s) {
    s.WaitForSync();
    s.Send(Esc);
}

// saidAfter: the rows that lines on standard error after the end took,
// which scroll the closing screen up.
void ExpectClosingScreen(rstest::PtySession& s, int attr, int saidAfter = 0) {
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_EQ(s.Text(11 - saidAfter), std::string(28, ' ') + "Processing Please Wait...") << s.Dump();
    EXPECT_EQ(s.Attr(11 - saidAfter, 30), attr);
    if (saidAfter == 0) {
        EXPECT_EQ(s.Attr(0, 0), attr);    // the whole screen cleared in that colour
        EXPECT_EQ(s.Attr(24, 79), attr);
    }
    EXPECT_FALSE(s.AltScreenUsed());
}

// A directory of the test's own, for files that must be in place (and
// read-only) before the program starts; passed to it with -R.
std::string OwnDir(const std::string& name, const std::string& initContents, mode_t mode) {
    char tmpl[] = "/tmp/rentsched-session-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(initContents.data(), 1, initContents.size(), f);
    std::fclose(f);
    chmod(path.c_str(), mode);
    return dir + "/";
}

// The word on standard output is the parent program's; standard error names
// the file looked for and, when there is none, how one is made.
TEST(StartUp, InitFileFailuresEndAtOnceWithTheirWordOnStandardOutput) {
    struct Case { const char* what; std::string initDir; const char* word; std::string said; };
    const std::string readOnly = OwnDir("init.dat", InitFile(0x3F), 0444);
    const std::string shortOne = OwnDir("init.dat", std::string(100, 'x'), 0644);
    // -R with a host path: the name is the path, said once.
    auto host = [](const std::string& dir) { return dir + "init.dat"; };
    const Case cases[] = {
        {"missing", "", "no open",
         "rentsched: no init file init.dat (%DIR%/init.dat); write one with rentsched-init, or start the "
         "editor from the report desk, rentsched-desk\n"},
        {"read-only", readOnly, "no open",
         "rentsched: the init file " + host(readOnly) + " cannot be opened for reading and writing\n"},
        {"short", shortOne, "no read",
         "rentsched: the init file " + host(shortOne) + " is not one: shorter than its 448 bytes, or not a file\n"},
    };
    for (const auto& c : cases) {
        // Standard error to a file of its own, as a parent program keeps it.
        rstest::PtyOptions o = Options({"-c", "exec \"$0\" \"$@\" 2>err.txt", rstest::Program("rentsched"),
                                        "-R" + c.initDir},
                                       {});
        o.binary = "/bin/sh";
        o.sync = false;
        rstest::PtySession s(o);
        EXPECT_EQ(s.Exit(), 0) << c.what;
        // Written before the screen is in use: no line end, nothing cleared.
        EXPECT_EQ(s.Text(0), c.word) << c.what << "\n" << s.Dump();
        EXPECT_EQ(s.Cursor().row, 0) << c.what;
        EXPECT_EQ(s.Cursor().col, 7) << c.what;
        EXPECT_FALSE(s.AltScreenUsed()) << c.what;
        std::string said = c.said;
        if (size_t at = said.find("%DIR%"); at != std::string::npos) said.replace(at, 5, s.WorkDir());
        EXPECT_EQ(host::testing::ReadAll(s.WorkDir() + "/err.txt"), said) << c.what;
    }
    // On the terminal of the word itself, the line starts below it.
    rstest::PtyOptions o = Options({}, {});
    o.sync = false;
    rstest::PtySession s(o);
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_EQ(s.Text(0), "no open") << s.Dump();
    EXPECT_EQ(s.Text(1).rfind("rentsched: no init file init.dat", 0), 0u) << s.Dump();
}

TEST(StartUp, NoArgumentsRunTheSessionAndEndOnTheClosingScreen) {
    rstest::PtySession s(Options({}, {{"init.dat", InitFile(0x3F)}}));
    LeaveSession(s);
    ExpectClosingScreen(s, 0x3F);
}

TEST(StartUp, ThePerUserInitFileIsUsedWhenItExists) {
    rstest::PtySession withUser(Options({"-U12"}, {{"init.dat", InitFile(0x3F)}, {"12/init.dat", InitFile(0x4E)}}));
    LeaveSession(withUser);
    ExpectClosingScreen(withUser, 0x4E);
    rstest::PtySession withoutUserFile(Options({"-U12"}, {{"init.dat", InitFile(0x3F)}}));
    LeaveSession(withoutUserFile);
    ExpectClosingScreen(withoutUserFile, 0x3F);
}

TEST(StartUp, AMissingExchangeFileIsReportedAndStartUpGoesOn) {
    rstest::PtySession s(Options({"-Fnot-there.txt", "-I77"}, {{"init.dat", InitFile(0x3F)}}));
    s.WaitForSync();
    EXPECT_EQ(s.Text(24), "Error reading xchange file.  Press <Enter> to continue....");
    s.SendSync(Enter);
    EXPECT_EQ(s.Text(0).substr(0, 4), "ITEM");   // the first grid screen
    s.Send(Esc);
    ExpectClosingScreen(s, 0x3F);
}

TEST(StartUp, TheExchangeFileNamesTheUserAndTheReport) {
    // User 12 has no init file of its own; the file ID is line 2, right-aligned.
    rstest::PtySession s(Options({"-Fx.txt"}, {{"init.dat", InitFile(0x3F)}, {"x.txt", " 12\n 123 \nA\nB\nC\nD\nE\n"}}));
    s.WaitForSync();
    s.Send("\x1b[21;3~");   // Alt+F10: nothing changed, so nothing is asked
    s.WaitForSync();
    s.Send(Esc);
    ExpectClosingScreen(s, 0x3F);
}

TEST(StartUp, AnAbsentRecordManagerIsLoadedThroughBtrieve) {
    rstest::PtyOptions o = Options({}, {{"init.dat", InitFile(0x3F)}});
    o.env = {{"RENTSCHED_RECMGR_ABSENT", "1"}};
    rstest::PtySession s(o);
    s.WaitForSync();
    EXPECT_EQ(s.Text(0).substr(0, 4), "ITEM") << s.Dump();
    s.Send(Esc);
    ExpectClosingScreen(s, 0x3F);
}

TEST(StartUp, AMissingBtrieveIsReportedAndStartUpGoesOn) {
    rstest::PtyOptions o = Options({}, {{"init.dat", InitFile(0x3F)}});
    o.env = {{"RENTSCHED_RECMGR_ABSENT", "missing"}};
    rstest::PtySession s(o);
    s.WaitForSync();
    EXPECT_EQ(s.Text(24), "btrieve.exe not found.  Press <ENTER>") << s.Dump();
    s.SendSync(Enter);
    // With no record manager the report cannot load: its error line comes
    // next, its cause in words above it in the prompt colour.
    EXPECT_EQ(s.Text(24).substr(0, 35), "Error on Btrieve Call error code = ") << s.Dump();
    EXPECT_EQ(s.Text(23), "the record manager is not loaded") << s.Dump();
    EXPECT_EQ(s.Attr(23, 0), rstest::TestUserSettings().PromptAttr);
    while (s.Text(24).rfind("Error on Btrieve Call", 0) == 0) s.SendSync(" ");
    EXPECT_EQ(s.Text(0).substr(0, 4), "ITEM");
    s.Send(Esc);
    // Said again at the end, the three lines as one.
    ExpectClosingScreen(s, 0x3F, 1);
    EXPECT_EQ(s.Text(23), "rentsched: the record manager is not loaded (status 20) (shown 3 times)") << s.Dump();
}

// A save at Esc that stores nothing (ADDM.DAT is no keyed file) reports its
// error and keeps the session, with the edit, on screen; N then leaves.
TEST(Session, AFailedSaveAtEscKeepsTheReportInTheEditor) {
    const std::string garbage = "not a keyed file\n";
    rstest::PtySession s(Options({"-I5"}, {{"init.dat", InitFile(0x3F)}, {"ADDM.DAT", garbage}}));
    s.WaitForSync();
    while (s.Text(24).rfind("Error on Btrieve Call", 0) == 0) s.SendSync(Enter);
    ASSERT_EQ(s.Text(0).substr(0, 4), "ITEM") << s.Dump();
    s.SendSync("Q");
    s.SendSync(Esc);
    ASSERT_EQ(s.Text(24).substr(0, 20), "Save Report? (Y/N) Y") << s.Dump();
    s.SendSync(Enter);
    EXPECT_EQ(s.Text(24).substr(0, 35), "Error on Btrieve Call error code = ") << s.Dump();
    while (s.Text(24).rfind("Error on Btrieve Call", 0) == 0) s.SendSync(Enter);
    EXPECT_TRUE(s.Running());
    EXPECT_EQ(s.Text(0).substr(0, 4), "ITEM") << s.Dump();
    EXPECT_EQ(s.Text(1)[0], 'Q') << s.Dump();
    s.SendSync(Esc);
    ASSERT_EQ(s.Text(24).substr(0, 20), "Save Report? (Y/N) Y") << s.Dump();
    s.Send("N");
    // Each error line is said again at the end, two rows each: the failed
    // load's two kinds, then the failed save's.
    ExpectClosingScreen(s, 0x3F, 8);
    const std::string addm = "rentsched: " + s.WorkDir() + "/ADDM.DAT: ";
    EXPECT_EQ(s.Text(16).rfind(addm + "not a file of the record manager", 0), 0u) << s.Dump();
    EXPECT_EQ(s.Text(18).rfind(addm + "the file is not open", 0), 0u) << s.Dump();
    EXPECT_EQ(s.Text(20).rfind(addm + "not a file of the record manager", 0), 0u) << s.Dump();
}

// A parent program that reads the editor's standard output through a pipe
// or a file still gets the editor on the terminal; the words of a failed
// start go to that output, not onto the screen.
TEST(StartUp, StandardOutputRedirectedStillEditsOnTheTerminal) {
    auto redirected = [](const std::string& initDir) {
        rstest::PtyOptions o = Options({"-c", "exec \"$0\" -R" + initDir + " >out.txt", rstest::Program("rentsched")},
                                       {{"init.dat", InitFile(0x3F)}});
        o.binary = "/bin/sh";
        return o;
    };
    {
        rstest::PtySession s(redirected(""));
        s.WaitForSync();
        EXPECT_EQ(s.Text(0).substr(0, 4), "ITEM") << s.Dump();
        s.Send(Esc);
        ExpectClosingScreen(s, 0x3F);
    }
    {
        rstest::PtyOptions o = redirected("nowhere/");
        o.sync = false;
        rstest::PtySession s(o);
        EXPECT_EQ(s.Exit(), 0);
        std::FILE* f = std::fopen((s.WorkDir() + "/out.txt").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[32] = {};
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        EXPECT_EQ(std::string(buf, n), "no open");
        // The terminal shows standard error's line alone, not the word.
        EXPECT_EQ(s.Text(0).rfind("rentsched: no init file nowhere/init.dat;", 0), 0u) << s.Dump();
    }
}

// On a terminal that it cannot draw on (no terminfo entry, or one that
// cannot address the cursor) the editor says so instead of waiting on a
// blank screen; the type is outside text and is shown quoted, so an escape
// sequence in it never reaches the terminal.
TEST(StartUp, AnUnusableTerminalTypeIsReportedQuoted) {
    struct Case { std::string term; std::string line; };
    const Case cases[] = {
        {"no-such-terminal", "rentsched: unknown terminal type \"no-such-terminal\" (no terminfo entry)"},
        {"dumb", "rentsched: terminal type \"dumb\" cannot address the cursor"},
        {"x\x1b[10;10HX", "rentsched: unknown terminal type \"x\\u001b[10;10HX\" (no terminfo entry)"},
    };
    for (const Case& c : cases) {
        rstest::PtyOptions o = Options({}, {{"init.dat", InitFile(0x3F)}});
        o.term = c.term;
        o.sync = false;
        rstest::PtySession s(o);
        EXPECT_EQ(s.Exit(), 1) << c.line;
        EXPECT_EQ(s.Text(0), c.line) << s.Dump();
        EXPECT_EQ(s.Text(9), "") << s.Dump();   // no cursor move came through
    }
}

}  // namespace
