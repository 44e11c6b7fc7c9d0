// Every signal that can end the editor leaves the terminal as it found it:
// cooked modes, cursor shown. Terminating signals end the session (exit 4);
// crash signals still end the process by that signal (or by the sanitizer's
// own report in a sanitizer build); SIGPIPE is a failed write, not death.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <string>

#include "tests/harness/pty_session.h"
#include "tests/support/init_file.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizerBuild = true;
#else
constexpr bool SanitizerBuild = false;
#endif

rstest::PtyOptions Editor() {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.files = {{"init.dat", rstest::InitFileBytes(rstest::TestUserSettings())}};
    return o;
}

void ExpectTerminalRestored(rstest::PtySession& s, const std::string& what) {
    struct termios t = s.Modes();
    EXPECT_TRUE(t.c_lflag & ICANON) << what;
    EXPECT_TRUE(t.c_lflag & ECHO) << what;
    EXPECT_TRUE(t.c_lflag & ISIG) << what;
    EXPECT_TRUE(t.c_oflag & OPOST) << what;
    EXPECT_TRUE(s.Cursor().visible) << what;
}

TEST(Signals, TerminatingSignalsEndTheSessionWithTheTerminalRestored) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,
                    SIGPWR, SIGRTMIN, SIGRTMAX}) {
        rstest::PtySession s(Editor());
        s.WaitForSync();
        ASSERT_FALSE(s.Modes().c_lflag & ICANON);   // the editor has the terminal raw
        ASSERT_EQ(::kill(s.Pid(), sig), 0);
        EXPECT_EQ(s.Exit(), 4) << strsignal(sig);
        ExpectTerminalRestored(s, strsignal(sig));
    }
}

TEST(Signals, SigpipeDoesNotEndTheEditor) {
    rstest::PtySession s(Editor());
    s.WaitForSync();
    ASSERT_EQ(::kill(s.Pid(), SIGPIPE), 0);
    s.Send("\x1b");   // Esc on an unchanged report leaves
    EXPECT_EQ(s.Exit(), 0);
    ExpectTerminalRestored(s, "SIGPIPE");
}

TEST(Signals, CrashSignalsRestoreTheTerminalAndStillEndTheProcess) {
    struct rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);   // the children inherit it
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        rstest::PtySession s(Editor());
        s.WaitForSync();
        ASSERT_EQ(::kill(s.Pid(), sig), 0);
        int code = s.Exit();
        if (SanitizerBuild && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE)) {
            // The sanitizer's own handler ran after ours and wrote its report.
            EXPECT_NE(s.Output().find("AddressSanitizer"), std::string::npos) << strsignal(sig) << s.Dump();
            EXPECT_NE(code, 0);
        } else {
            EXPECT_EQ(code, 128 + sig) << strsignal(sig);
        }
        ExpectTerminalRestored(s, strsignal(sig));
    }
}

}  // namespace
