// The harness itself, driven by small shell scripts whose output is known.
#include "tests/harness/pty_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// Exercises PtySession mostly through /bin/sh scripts short enough that the exact screen and exit
// code can be worked out by hand. Shell() replaces binary and args and keeps the caller's other
// options. A typical script prints something, writes a byte to descriptor 3 as the sync signal and
// then blocks in read, so the screen holds still while the test inspects it. Sending Enter ends
// that read and lets the script go on to its next step or its end.
rstest::PtySession Shell(const std::string& script, rstest::PtyOptions o = {}) {
    o.binary = "/bin/sh";
    o.args = {"-c", script};
    // PtySession can be neither copied nor moved; returning the temporary directly works because
    // C++17 constructs it in the caller's variable.
    return rstest::PtySession(std::move(o));
}

TEST(PtyHarness, ReadsTextColoursAndCursorAfterSync) {
    auto s = Shell(R"(printf '\033[2J\033[H\033[31;44mhi\033[0m \033[1;4mB\033[0m\033[5;10H'; printf x >&3; read a; exit 7)");
    s.WaitForSync();
    EXPECT_EQ(s.Text(0), "hi B");
    EXPECT_EQ(s.Text(0, 0, 5), "hi B ");
    EXPECT_EQ(s.Fg(0, 0), 4);   // ANSI red is PC colour 4
    EXPECT_EQ(s.Bg(0, 0), 1);   // ANSI blue is PC colour 1
    // Foreground 4 | background 1 << 4 = 0x14, with the blink bit clear.
    EXPECT_EQ(s.Attr(0, 1), 0x14);
    EXPECT_EQ(s.Attr(0, 2), -1);   // default colours
    EXPECT_TRUE(s.At(0, 3).bold);
    EXPECT_TRUE(s.At(0, 3).underline);
    EXPECT_FALSE(s.At(0, 0).bold);
    // The escape sequence counts from 1 and CursorPos from 0, so 5;10 is read back as row 4,
    // column 9.
    EXPECT_EQ(s.Cursor().row, 4);
    EXPECT_EQ(s.Cursor().col, 9);
    EXPECT_FALSE(s.AltScreenUsed());
    s.Send("\r");
    EXPECT_EQ(s.Exit(), 7);
}

TEST(PtyHarness, SeesTheAlternateScreenAndUtf8) {
    auto s = Shell(R"(printf '\342\224\202'; printf x >&3; read a; printf '\033[?1049h\033[HX'; printf x >&3; read b)");
    s.WaitForSync();
    // The octal bytes 342 224 202 are E2 94 82, the UTF-8 form of U+2502; they must come back as
    // one cell.
    EXPECT_EQ(s.Text(0), "\u2502");
    EXPECT_FALSE(s.AltScreenUsed());
    s.SendSync("\r");
    EXPECT_TRUE(s.AltScreenUsed());
    EXPECT_TRUE(s.AltScreenActive());
    EXPECT_EQ(s.Text(0), "X");
    s.Send("\r");
    EXPECT_EQ(s.Exit(), 0);
}

TEST(PtyHarness, StartsInAFreshDirectoryWithItsOwnEnvironment) {
    rstest::PtyOptions o;
    o.env = {{"RENTSCHED_X", "1"}};
    o.term = "linux";
    o.files = {{"sub/in.txt", "hello"}};
    auto s = Shell("env > env.txt; pwd > pwd.txt; cat sub/in.txt; printf x >&3; read a", o);
    s.WaitForSync();
    EXPECT_EQ(s.Text(0), "hello");
    std::ifstream envFile(s.WorkDir() + "/env.txt");
    std::map<std::string, std::string> vars;
    for (std::string line; std::getline(envFile, line);) {
        auto eq = line.find('=');
        vars[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(vars["HOME"], s.WorkDir());
    EXPECT_EQ(vars["TERM"], "linux");
    EXPECT_EQ(vars["LC_ALL"], "C.UTF-8");
    EXPECT_EQ(vars["RENTSCHED_X"], "1");
    // The scripts write to descriptor 3 by number, so they depend on this value.
    EXPECT_EQ(vars["RENTSCHED_TEST_SYNC_FD"], "3");
    for (const auto& [k, v] : vars) {
        // PWD comes from the shell itself; the SAN_OPTIONS match lets through names such as
        // ASAN_OPTIONS.
        bool expected = k == "PATH" || k == "HOME" || k == "TERM" || k == "LC_ALL" || k == "PWD" ||
                        k.rfind("RENTSCHED_", 0) == 0 || k.find("SAN_OPTIONS") != std::string::npos;
        EXPECT_TRUE(expected) << "unexpected variable " << k;
    }
    std::ifstream pwd(s.WorkDir() + "/pwd.txt");
    std::string dir;
    std::getline(pwd, dir);
    EXPECT_EQ(dir, s.WorkDir());
    s.Send("\r");
    EXPECT_EQ(s.Exit(), 0);
}

TEST(PtyHarness, ResizeReachesTheProgram) {
    auto s = Shell("stty size; printf x >&3; read a; stty size; printf x >&3; read b");
    s.WaitForSync();
    EXPECT_EQ(s.Text(0), "25 80");
    // The script is blocked in read here, so its second stty runs only after the size has changed.
    s.Resize(20, 60);
    s.SendSync("\r");
    EXPECT_NE(s.Dump().find("20 60"), std::string::npos) << s.Dump();
}

TEST(PtyHarness, AMissingSyncFailsInsteadOfHanging) {
    rstest::PtyOptions o;
    // Shortens the default 20-second wait, since this test has to run into the timeout.
    o.timeoutMs = 300;
    auto s = Shell("read a", o);
    EXPECT_FALSE(s.TrySync(100));
    EXPECT_THROW(s.WaitForSync(), rstest::PtyError);
}

TEST(PtyHarness, AProgramThatEndsWhileAwaitedFails) {
    auto s = Shell("exit 3");
    EXPECT_THROW(s.WaitForSync(), rstest::PtyError);
    // The exit code can still be fetched after a failed wait.
    EXPECT_EQ(s.Exit(), 3);
}

TEST(PtyHarness, RefusesAMissingBinary) {
    rstest::PtyOptions o;
    // Called outside EXPECT_THROW: Program() has to return a path even for a name nobody builds,
    // and the constructor is what must throw.
    o.binary = rstest::Program("no-such-program");
    EXPECT_THROW(rstest::PtySession s(o), rstest::PtyError);
}

}  // namespace
