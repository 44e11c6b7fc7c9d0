// rentsched-keys in a pseudo-terminal, with keys written as each terminal
// type sends them (from its terminfo entry and xterm's modifier rules).
#include <curses.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <term.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/test_files.h"
#include "tests/harness/pty_session.h"
#include "tests/support/run_tool.h"

namespace {

// Feeds the key viewer the bytes of single keys and checks that the row of the newest key shows
// the expected name and key word. KeysFor builds the table for one terminal type, taking what it
// can from terminfo through Cap, and the parameterised test sends it key by key to the session
// Start opened. The remaining tests cover drawing, size, missing colours, termination and a run
// without a terminal. Each session waits for a sync before its screen is read, since the program
// draws on its own time.
std::string Cap(const std::string& term, const std::string& cap) {
    // setupterm replaces the global cur_term, so the caller's terminal is kept and put back on
    // both paths.
    TERMINAL* saved = cur_term;
    int err = 0;
    std::string out;
    // With an error pointer given, setupterm returns on an unknown terminal instead of ending the
    // process; the result is then an empty string.
    if (setupterm(term.c_str(), STDOUT_FILENO, &err) == OK) {
        TERMINAL* mine = cur_term;
        char* s = tigetstr(cap.c_str());
        // tigetstr gives null for an absent capability and -1 for a name that is no string
        // capability. The text belongs to the terminal entry, so it is copied before del_curterm
        // frees that.
        if (s && s != reinterpret_cast<char*>(-1)) out = s;
        set_curterm(saved);
        del_curterm(mine);
    } else {
        set_curterm(saved);
    }
    return out;
}

// Terminfo lists cursor keys as sent in keypad application mode; this gives the normal form, so
// ESC O A becomes ESC [ A. Other strings pass unchanged.
std::string KeypadOff(std::string s) {
    if (s.size() == 3 && s[0] == '\x1b' && s[1] == 'O' && std::string("ABCDHF").find(s[2]) != std::string::npos)
        s[1] = '[';
    return s;
}

rstest::PtySession Start(const std::string& term, int rows = 25, int cols = 80) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched-keys");
    o.term = term;
    o.rows = rows;
    o.cols = cols;
    return rstest::PtySession(o);
}

// Counted from 0, like the title bar's row 0.
constexpr int NewestRow = 19;

struct Typed {
    std::string bytes;
    std::string shows;   // name and key word
};

std::vector<Typed> KeysFor(const std::string& term) {
    // The literal before c9 is split because c and 9 are hex digits and would join the \x1d
    // escape; the i in the next entry is not one.
    std::vector<Typed> keys = {
        {"a", "a 0x1E61"},
        {"\r", "Enter 0x1C0D"},
        {Cap(term, "kbs"), "Backspace 0x0E08"},
        {Cap(term, "kcbt"), "Shift+Tab 0x0F00"},
        {KeypadOff(Cap(term, "kcuu1")), "Up 0x4800"},
        {Cap(term, "kdch1"), "Del 0x5300"},
        {Cap(term, "kf1"), "F1 0x3B00"},
        {Cap(term, "kf10"), "F10 0x4400"},
        {"\x1bs", "Alt+S 0x1F00"},
        {"\x13", "Ctrl+S 0x1F13"},
        {"\xC3\xA9", "CP437 0x82"},
        // The prefix forms work on every terminal.
        {"\x1d" "c9", "Ctrl+F9 0x6600"},
        {"\x1di", "Ctrl+Alt+Ins 0xA200"},
    };
    if (term == "linux") {
        keys.push_back({Cap(term, "kf11"), "Shift+F1 0x5400"});
    } else {
        // The number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4: 5 is Ctrl, 3 is Alt,
        // 7 is Ctrl+Alt.
        keys.push_back({"\x1b[20;5~", "Ctrl+F9 0x6600"});
        keys.push_back({"\x1b[21;3~", "Alt+F10 0x7100"});
        keys.push_back({"\x1b[1;2P", "Shift+F1 0x5400"});
        keys.push_back({"\x1b[1;5D", "Ctrl+Left 0x7300"});
        keys.push_back({"\x1b[1;5F", "Ctrl+End 0x7500"});
        keys.push_back({"\x1b[2;7~", "Ctrl+Alt+Ins 0xA200"});
    }
    return keys;
}

class KeysProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(KeysProgram, ShowsTheNameOfEachKeyAsTheTerminalSendsIt) {
    const std::string term = GetParam();
    auto s = Start(term);
    s.WaitForSync();
    ASSERT_NE(s.Text(0).find("rentsched-keys"), std::string::npos) << s.Dump();
    for (const Typed& k : KeysFor(term)) {
        // A capability missing from terminfo would send nothing and leave the previous key in the
        // row, so it stops the test here.
        ASSERT_FALSE(k.bytes.empty()) << term << " " << k.shows;
        s.SendSync(k.bytes);
        EXPECT_NE(s.Text(NewestRow).find(k.shows), std::string::npos)
            << term << ": " << k.shows << "\n" << s.Dump();
    }
    // A lone Esc is a key of its own once the moment has passed.
    s.SendSync("\x1b");
    EXPECT_NE(s.Text(NewestRow).find("Esc 0x011B"), std::string::npos) << s.Dump();
    // The x separates the Esc above from the pair below that ends the program.
    s.SendSync("x");
    s.Send("\x1b");
    s.WaitForSync();
    s.Send("\x1b");
    EXPECT_EQ(s.Exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysProgram,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color", "linux"));

TEST(KeysProgramScreen, TheClosingScreenStaysOnTheMainScreen) {
    auto s = Start("xterm-256color");
    s.WaitForSync();
    EXPECT_EQ(s.Attr(0, 0), 0x1F);              // the title bar, white on blue
    EXPECT_EQ(s.Text(3, 1, 2), "\u250C\u2500");  // the box in CP437 line drawing
    EXPECT_FALSE(s.Cursor().visible);
    s.SendSync("q");
    // Two Esc in one write still count as two keys and end the program.
    s.Send("\x1b\x1b");
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_FALSE(s.AltScreenUsed());
    EXPECT_EQ(s.Text(22), "  rentsched-keys ended.");
    EXPECT_NE(s.Text(NewestRow - 2).find("q 0x1071"), std::string::npos) << s.Dump();
    EXPECT_TRUE(s.Cursor().visible);   // given back to the shell
}

TEST(KeysProgramScreen, ASmallTerminalGetsANoticeUntilItGrows) {
    // Rows come first here, while the notice names columns first.
    auto s = Start("xterm-256color", 20, 60);
    s.WaitForSync();
    EXPECT_NE(s.Dump().find("This terminal is 60 x 20. Please make it at least 80 x 25."), std::string::npos)
        << s.Dump();
    s.Resize(25, 80);
    s.WaitForSync();
    EXPECT_NE(s.Text(0).find("rentsched-keys"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.Dump().find("This terminal is"), std::string::npos) << s.Dump();
    s.SendSync("z");
    EXPECT_NE(s.Text(NewestRow).find("z 0x2C7A"), std::string::npos) << s.Dump();
}

TEST(KeysProgramScreen, ATerminalWithoutColoursGetsMonochromeAttributes) {
    auto s = Start("vt100");
    s.WaitForSync();
    EXPECT_TRUE(s.At(0, 2).reverse) << s.Dump();   // 0x70
    EXPECT_EQ(s.At(0, 2).fg, -1);
    EXPECT_TRUE(s.At(2, 3).bold);                  // the headings, 0x0F
    EXPECT_FALSE(s.At(1, 2).bold);
}

TEST(KeysProgramScreen, TerminationRestoresTheTerminalAndLeavesTheScreen) {
    auto s = Start("xterm-256color");
    s.WaitForSync();
    // Asserted, because without the signal nothing would make the program end before Exit.
    ASSERT_EQ(::kill(s.Pid(), SIGTERM), 0);
    EXPECT_EQ(s.Exit(), 4);   // the end-of-input way out
    EXPECT_NE(s.Text(0).find("rentsched-keys"), std::string::npos) << s.Dump();
    EXPECT_TRUE(s.Cursor().visible);
}

TEST(KeysProgramScreen, WithoutATerminalItSaysSo) {
    host::testing::TempDir dir("/tmp/rs_keys_XXXXXX");
    // Run through RunTool, since Start would give the program a pseudo-terminal.
    const rstest::ToolRun run = rstest::RunTool(dir.path(), {rstest::Program("rentsched-keys")}, {});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("needs a terminal"), std::string::npos) << run.err;
}

}  // namespace
