// The toolkit in a real terminal: typing into a text that flows over
// several rows, then answering a one-key question on row 24.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pty_session.h"

namespace {

rstest::PtySession Start(const std::string& term) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("tui-demo");
    o.term = term;
    return rstest::PtySession(o);
}

class TuiProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(TuiProgram, MultiRowTextAndMessagePrompt) {
    rstest::PtySession s = Start(GetParam());
    s.WaitForSync();
    EXPECT_EQ(s.Cursor().row, 3);
    EXPECT_EQ(s.Cursor().col, 10);
    // 80 characters from (3, 10): 70 on row 3, the rest from column 0 of row 4.
    s.SendSync("hello" + std::string(70, 'x') + "world");
    EXPECT_EQ(s.Text(3, 10, 70), "hello" + std::string(65, 'x'));
    EXPECT_EQ(s.Text(4, 0, 10), "xxxxxworld");
    EXPECT_EQ(s.Cursor().row, 4);
    EXPECT_EQ(s.Cursor().col, 10);
    // Up moves 80 positions back; a letter typed there is inserted.
    s.SendSync("\x1b[A");
    EXPECT_EQ(s.Cursor().row, 3);
    EXPECT_EQ(s.Cursor().col, 10);
    s.SendSync("Q");
    EXPECT_EQ(s.Text(3, 10, 6), "Qhello");
    EXPECT_EQ(s.Text(4, 0, 11), "xxxxxxworld");   // everything after moved one place on
    // Backspace takes it out again.
    s.SendSync("\x7f");
    EXPECT_EQ(s.Text(3, 10, 5), "hello");

    s.SendSync("\x1b");
    EXPECT_EQ(s.Text(24), "Keep the text? (Y/N) Y");
    EXPECT_EQ(s.Cursor().row, 24);
    EXPECT_EQ(s.Cursor().col, 21);
    size_t before = s.OutputSize();
    s.SendSync("x");   // not an answer: the bell, and the prompt stays
    EXPECT_NE(s.Output().find('\a', before), std::string::npos);
    EXPECT_EQ(s.Text(24), "Keep the text? (Y/N) Y");
    s.Send("n");
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_EQ(s.Text(20), "Answer: N  Length: 80");
    EXPECT_EQ(s.Text(24), "");   // row 24 as it was before the prompt
}

INSTANTIATE_TEST_SUITE_P(Terminals, TuiProgram, ::testing::Values("xterm-256color", "linux"));

}  // namespace
