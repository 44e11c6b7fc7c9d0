// The editor in a pseudo-terminal: the comment, reconciliation and estimate
// screens, reached with Shift+F3 to Shift+F5 as xterm sends them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"

namespace {

using namespace rstest::xterm;

std::string InitFile() {
    return rstest::InitFileBytes(rstest::TestUserSettings());
}

rstest::PtyOptions Options(std::vector<std::string> args = {"-IA1"}) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = std::move(args);
    o.files = {{"init.dat", InitFile()}};
    return o;
}

std::string Rule() {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "\u2500";
    return s;
}

// Every cell's text and attribute, to compare whole screens.
std::vector<std::pair<std::string, int>> Cells(const rstest::PtySession& s) {
    std::vector<std::pair<std::string, int>> v;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) v.emplace_back(s.At(r, c).text, s.Attr(r, c));
    return v;
}

void GoToComments(rstest::PtySession& s) {
    s.WaitForSync();
    s.SendSync(ShiftF3);
    ASSERT_EQ(s.Text(0), "Screen - 3") << s.Dump();
}

TEST(FormProgram, LongCommentFlowsOverTheRows) {
    rstest::PtySession s(Options());
    GoToComments(s);
    EXPECT_EQ(s.Text(1), Rule());
    EXPECT_EQ(s.Text(2, 0, 24), "Comments on market data:");
    std::string typed;
    for (int i = 0; i < 1050; ++i) typed += static_cast<char>('a' + i % 26);
    s.SendSync(typed);
    // Position p stands at row 2 + (25 + p) / 80, column (25 + p) % 80.
    EXPECT_EQ(s.Text(2, 25, 55), typed.substr(0, 55)) << s.Dump();
    for (int row = 3; row <= 14; ++row) EXPECT_EQ(s.Text(row), typed.substr(55 + 80 * (row - 3), 80));
    EXPECT_EQ(s.Text(15, 0, 35), typed.substr(1015, 35));
    EXPECT_EQ(s.Cursor().row, 15);
    EXPECT_EQ(s.Cursor().col, 35);
}

// A key that leaves the comment past the end of its text (Enter or Down on
// its last line, Ctrl+Right at its end, the last position typed) opens it
// again at that end, so typing in typeover goes on instead of overwriting
// the first words.
// Every key that leaves the comment and comes back to it opens it at the end
// of its text, so typing goes on there; only the keys that ask for the start
// (Up from the first row, F9 the field before) open it at its start.
TEST(FormProgram, LeavingPastTheEndOfACommentGoesOnTypingThere) {
    struct Case {
        const char* name;
        std::string first;
        std::vector<std::string> keys;
        std::string then, comment;
    };
    const Case cases[] = {
        {"Enter", "First paragraph about the market.", {"\r"}, "Second.",
         "First paragraph about the market.Second."},
        {"Down", "Rents are firm.", {Down}, " Vacancy low.", "Rents are firm. Vacancy low."},
        {"Ctrl+Right", "Rents are firm.", {CtrlRight}, " Up.", "Rents are firm. Up."},
        {"F2", "Market is stable", {F2}, " and rising", "Market is stable and rising"},
        {"F5", "Market is stable", {F5}, " and rising", "Market is stable and rising"},
        {"F10", "Market is stable", {F10}, " and rising", "Market is stable and rising"},
        {"F6 and back from the review", "Market is stable", {F6, Esc}, " and rising", "Market is stable and rising"},
        {"Up stays as it was", "Rents are firm.", {Up}, "Ok", "Oknts are firm."},
        {"F9 asks for the field before", "Rents are firm.", {F9}, "Ok", "Oknts are firm."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rstest::PtySession s(Options());
        GoToComments(s);
        ASSERT_EQ(s.Text(23, 72, 8), "Typeover");
        s.SendSync(c.first);
        for (const std::string& k : c.keys) s.SendSync(k);
        s.SendSync(c.then);
        EXPECT_EQ(s.Text(2, 25, static_cast<int>(c.comment.size()) + 1), c.comment + " ") << s.Dump();
    }
}

// Typing into the last position of a full comment leaves the field; it
// opens again on that position, not on the first character.
TEST(FormProgram, AFullCommentOpensAgainOnItsLastPosition) {
    rstest::PtySession s(Options());
    GoToComments(s);
    std::string typed;
    for (int i = 0; i < 1399; ++i) typed += static_cast<char>('a' + i % 26);
    s.SendSync(typed);
    // Position 1398 stands at row 19, column 63.
    EXPECT_EQ(s.Cursor().row, 19);
    EXPECT_EQ(s.Cursor().col, 63);
    s.SendSync("Z");
    EXPECT_EQ(s.Text(2, 25, 3), "abc") << s.Dump();
    EXPECT_EQ(s.Text(19, 60, 4), typed.substr(1395, 3) + "Z");
}

TEST(FormProgram, PageKeysMoveBetweenScreensThreeToFive) {
    rstest::PtySession s(Options());
    GoToComments(s);
    s.SendSync(PgDn);
    EXPECT_EQ(s.Text(0), "Screen - 3") << s.Dump();
    EXPECT_EQ(s.Text(2, 0, 21), "Final Reconciliation:");
    s.SendSync(PgDn);
    EXPECT_EQ(s.Text(0), "Screen - 5") << s.Dump();
    EXPECT_EQ(s.Text(2, 0, 41), "I ESTIMATE MONTHLY RENT OF SUBJECT AS OF ");
    EXPECT_EQ(s.Text(3, 0, 10), " Appraiser");
    s.SendSync(PgUp);
    EXPECT_EQ(s.Text(2, 0, 21), "Final Reconciliation:") << s.Dump();
    s.SendSync(PgUp);
    EXPECT_EQ(s.Text(2, 0, 24), "Comments on market data:") << s.Dump();
}

TEST(FormProgram, InsToggleShowsTheIndicator) {
    rstest::PtySession s(Options());
    GoToComments(s);
    EXPECT_EQ(s.Text(23, 72, 8), "Typeover");
    s.SendSync(Ins);
    EXPECT_EQ(s.Text(23, 72, 8), "  Insert");
    s.SendSync(Ins);
    EXPECT_EQ(s.Text(23, 72, 8), "Typeover");
}

TEST(FormProgram, HelpScreenRestoresTheScreenExactly) {
    rstest::PtySession s(Options());
    GoToComments(s);
    s.SendSync("Market rents are stable.");
    const auto before = Cells(s);
    s.SendSync(F1);
    EXPECT_EQ(s.Text(14, 1, 13), " Help Screen ") << s.Dump();
    EXPECT_EQ(s.Text(15, 1, 4), "HOME");
    EXPECT_EQ(s.Text(24), " ESC to return");
    s.SendSync("x");   // closes the help; the key goes no further
    EXPECT_TRUE(Cells(s) == before) << s.Dump();
    EXPECT_EQ(s.Text(2, 25, 24), "Market rents are stable.");
}

using host::testing::ReadAll;

TEST(FormProgram, AltF10AsksAndSaves) {
    rstest::PtySession s(Options());
    GoToComments(s);
    s.SendSync("Rents firm 9Q");
    s.SendSync(AltF10);
    EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.SendSync("\r");
    EXPECT_EQ(s.Text(24), "") << s.Dump();
    // Saved, so leaving asks nothing more.
    s.Send("\x1b");
    EXPECT_EQ(s.Exit(), 0);
    const std::string stored = ReadAll(s.WorkDir() + "/ADDM.DAT") + ReadAll(s.WorkDir() + "/ADDM.DAT-wal");
    EXPECT_NE(stored.find(std::string("Rents firm 9Q\0", 14)), std::string::npos) << "the comment was not stored";
}

// A stand-in for the parent suite's word processor that records its
// arguments, first on PATH while it exists (the harness passes our PATH on).
class WordProcessor {
public:
    WordProcessor() {
        const char* p = std::getenv("PATH");
        oldPath_ = p ? p : "/usr/bin:/bin";
        char tmpl[] = "/tmp/rs-form-wp-XXXXXX";
        dir_ = mkdtemp(tmpl);
        const std::string path = dir_ + "/ADDENDUM.EXE";
        std::ofstream(path) << "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> wp-args.txt\n";
        chmod(path.c_str(), 0755);
        setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
    }
    ~WordProcessor() {
        setenv("PATH", oldPath_.c_str(), 1);
        std::remove((dir_ + "/ADDENDUM.EXE").c_str());
        rmdir(dir_.c_str());
    }
    static std::string Runs(const rstest::PtySession& s) { return ReadAll(s.WorkDir() + "/wp-args.txt"); }

private:
    std::string dir_;
    std::string oldPath_;
};

TEST(FormProgram, CtrlF7RunsTheWordProcessorTwice) {
    WordProcessor wp;
    rstest::PtySession s(Options());
    GoToComments(s);
    s.SendSync(CtrlF7);
    EXPECT_EQ(WordProcessor::Runs(s), "[2][][ADDENDUM.TMP][APR.DAT]\n[1][][ADDENDUM.TMP][APR.DAT]\n");
    // The screen is drawn again whole.
    EXPECT_EQ(s.Text(0), "Screen - 3") << s.Dump();
    EXPECT_EQ(s.Text(1), Rule());
    EXPECT_EQ(s.Text(2, 0, 24), "Comments on market data:");
}

TEST(FormProgram, CtrlF7WithSpacesInTheFileIdRunsNothing) {
    WordProcessor wp;
    rstest::PtySession s(Options({"-IAB 12"}));
    GoToComments(s);
    s.SendSync(CtrlF7);
    EXPECT_EQ(s.Text(24), "Spaces are not allowed in the File ID.   Press <Enter> to continue...") << s.Dump();
    s.SendSync("\r");
    EXPECT_EQ(WordProcessor::Runs(s), "");
    EXPECT_EQ(s.Text(0), "Screen - 3") << s.Dump();
}

}  // namespace
