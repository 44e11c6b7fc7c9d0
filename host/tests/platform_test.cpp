/*
 * Exercises the layer between the editor and Linux: DOS drives and names over host directories,
 * the environment, the clock, child processes, signals, and putting the terminal back when the
 * program fails. The tests use real directories, children, signals and pseudo-terminals. Much of
 * what they change belongs to the whole process, such as the drive table, the configuration, the
 * signal handling and the armed terminal restore. HostDirs and RawTerminal therefore undo their
 * part when they go, and the clock tests reload the configuration after each change to the
 * environment.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "host/clock.h"
#include "host/env.h"
#include "host/files.h"
#include "host/process.h"
#include "host/settings.h"
#include "host/signals.h"

namespace {

// Gives each test a tree of its own, with d/Inner/Deep for nested drives and an empty e. The
// mixed-case names are needed to show that DOS names match whatever their case.
class HostDirs : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/rs_host_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // mkdir makes one level at a time, so parents stand before their children in the list.
        for (const char* d : {"/d", "/d/Inner", "/d/Inner/Deep", "/e"}) mkdir((root + d).c_str(), 0755);
    }
    void TearDown() override {
        // The drives are dropped first, while the directories they name still exist.
        host::FilesReset();
        ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
    }
    std::string root;
};

TEST_F(HostDirs, TheLongestDriveDirectoryHoldingTheWorkingDirectoryIsCurrent) {
    // Drives are numbered from A = 0, so C is 2, D is 3 and E is 4. The directory of E lies inside
    // that of D: a path below Inner must come out as E:, while d/x.dat, which only D holds, stays
    // on D:.
    host::FilesConfigure({{'D', root + "/d"}, {'E', root + "/d/Inner"}}, root + "/d/Inner/Deep");
    EXPECT_EQ(host::CurrentDrive(), 4);   // E:, the longer of the two
    EXPECT_EQ(host::CurrentDir(4), "Deep");
    EXPECT_EQ(host::CurrentDir(3), "");
    EXPECT_EQ(host::HostToDos(root + "/d/x.dat"), "D:\\x.dat");
    EXPECT_EQ(host::HostToDos(root + "/d/Inner/Deep/y"), "E:\\Deep\\y");
    EXPECT_EQ(host::HostToDos("/usr/bin/env"), "C:\\usr\\bin\\env");
    EXPECT_TRUE(host::DriveValid(2));     // C: is / unless told otherwise
    EXPECT_FALSE(host::DriveValid(5));
    // The name is matched without regard to case, but the directory is then reported as it is
    // spelled on disk.
    EXPECT_TRUE(host::SetCurrentDir(3, "\\INNER"));
    EXPECT_EQ(host::CurrentDir(3), "Inner");
    EXPECT_FALSE(host::SetCurrentDir(3, "\\MISSING"));
}

TEST_F(HostDirs, DosNamesResolveAgainstTheDriveDirectory) {
    host::FilesConfigure({{'D', root + "/d"}}, root + "/d/Inner");
    std::ofstream(root + "/d/Inner/File.Dat") << "x";
    // In these rows err is 0 for a name that resolves, 3 where a directory on the way is missing
    // or is a file, and 15 for a drive that does not exist. A missing last component is no error:
    // it gives exists = false.
    struct Case {
        const char* dos;
        int err;
        std::string host;
        bool exists;
    } cases[] = {
        {"file.dat", 0, root + "/d/Inner/File.Dat", true},
        {"D:\\inner\\FILE.DAT", 0, root + "/d/Inner/File.Dat", true},
        {"D:/INNER//deep/../file.dat", 0, root + "/d/Inner/File.Dat", true},
        {"\\..\\..\\inner\\New.Txt", 0, root + "/d/Inner/New.Txt", false},
        {"D:\\nodir\\x", 3, "", false},
        {"file.dat\\x", 3, "", false},   // a file is no directory
        {"Q:x", 15, "", false},
        {"deep\\", 0, root + "/d/Inner/Deep", true},
    };
    for (const Case& c : cases) {
        host::Resolved r;
        EXPECT_EQ(host::ResolveDosName(c.dos, r), c.err) << c.dos;
        // After an error nothing is expected of r, so its fields are not looked at.
        if (c.err) continue;
        EXPECT_EQ(r.host, c.host) << c.dos;
        EXPECT_EQ(r.exists, c.exists) << c.dos;
    }
    std::string mapped;
    EXPECT_TRUE(host::MapDosPath("ADDM.DAT", mapped));
    EXPECT_EQ(mapped, root + "/d/Inner/ADDM.DAT");
}

TEST_F(HostDirs, ReadOnlyComesFromTheOwnerWriteBitEvenForRoot) {
    std::string f = root + "/e/ro.dat";
    std::ofstream(f) << "x";
    // The kernel lets root write to a 0444 file, so when the tests run as root the refusals below
    // can come only from looking at the mode itself.
    chmod(f.c_str(), 0444);
    EXPECT_EQ(host::OpenHost(f, false, true), -EACCES);
    EXPECT_EQ(host::CreateHost(f, false), -EACCES);
    // On Linux, deleting depends on the directory's permissions and not on the file's. This
    // refusal is the DOS rule for read-only files.
    EXPECT_EQ(host::DeleteHost(f), -EACCES);
    int fd = host::OpenHost(f, true, false);
    ASSERT_GE(fd, 0);
    host::CloseHost(fd);
    host::HostEntry e;
    ASSERT_EQ(host::StatHost(f, e), 0);
    EXPECT_EQ(e.attr, host::AttrReadOnly | host::AttrArchive);
    EXPECT_EQ(host::SetHostReadOnly(f, false), 0);
    fd = host::OpenHost(f, true, true);
    EXPECT_GE(fd, 0);
    host::CloseHost(fd);
}

TEST(HostEnvironment, DosFormConvertsPathsAndDerivesComspec) {
    host::FilesConfigure({}, "/");
    // Whether a value is converted depends on the variable's name: TMP becomes a DOS path, but X
    // stays /y although it looks like one. SHELL stays as it is and supplies COMSPEC, which is
    // added at the end.
    auto env = host::DosEnvironment({"TMP=/var/tmp", "PATH=/usr/bin:/bin", "SHELL=/bin/bash", "X=/y"});
    EXPECT_EQ(env, (std::vector<std::string>{"TMP=C:\\var\\tmp", "PATH=/usr/bin:/bin", "SHELL=/bin/bash",
                                             "X=/y", "COMSPEC=C:\\bin\\bash"}));
    // A COMSPEC already present is converted in its place and no second one is added; a TMP
    // already in DOS form is left alone.
    env = host::DosEnvironment({"COMSPEC=/bin/dash", "TMP=C:\\TEMP"});
    EXPECT_EQ(env, (std::vector<std::string>{"COMSPEC=C:\\bin\\dash", "TMP=C:\\TEMP"}));
    env = host::DosEnvironment({});
    EXPECT_EQ(env, (std::vector<std::string>{"COMSPEC=C:\\bin\\sh"}));
    host::FilesReset();
}

TEST(HostClock, TestClockTexts) {
    // The text is exactly 14 digits, from year to second, and weekdays count from Sunday = 0, so 5
    // January 1988, a Tuesday, gives 2. The refused rows are 29 February in a common year, hour 24
    // with minute 60, 13 digits, a letter at the end, and the year 1979.
    struct Case {
        const char* text;
        bool ok;
        int weekday;
    } cases[] = {
        {"19880105140509", true, 2},
        {"20240229000000", true, 4},
        {"20230229000000", false, 0},
        {"19880105246000", false, 0},
        {"1988010514050", false, 0},
        {"1988010514050x", false, 0},
        {"19790101000000", false, 0},
    };
    for (const Case& c : cases) {
        host::LocalTime t;
        EXPECT_EQ(host::ParseClock(c.text, t), c.ok) << c.text;
        if (c.ok) { EXPECT_EQ(t.weekday, c.weekday) << c.text; }
    }
}

// The fixed clock runs on by one hundredth for each reading of the time of
// day, carrying into the seconds and across midnight; reading the date does
// not move it.
TEST(HostClock, TheFixedClockStepsWithEveryReadingOfTheTime) {
    // The variable takes effect through ReloadConfig, which is why the test calls it again after
    // removing the variable.
    setenv("RENTSCHED_TEST_CLOCK", "19881231235958", 1);
    host::ReloadConfig();
    // reads counts from the start of the test, not from the step before. From 58.00 seconds, 100
    // readings lead to 59.00 and 200 to 60.00, which is midnight and the first of January.
    struct Step {
        int reads;   // readings of the time before this one
        int day, hour, minute, second, hundredths;
    } steps[] = {
        {0, 31, 23, 59, 58, 0}, {1, 31, 23, 59, 58, 1}, {99, 31, 23, 59, 58, 99},
        {100, 31, 23, 59, 59, 0}, {200, 1, 0, 0, 0, 0},
    };
    int done = 0;
    for (const Step& s : steps) {
        while (done < s.reads) { host::Now(true); ++done; }
        // The date is read before the time on purpose: if this reading moved the clock, the
        // hundredths checked below would be one too high.
        host::LocalTime date = host::Now();
        host::LocalTime t = host::Now(true);
        ++done;
        EXPECT_EQ(date.day, s.day) << s.reads;
        EXPECT_EQ(t.day, s.day) << s.reads;
        EXPECT_EQ(t.hour, s.hour) << s.reads;
        EXPECT_EQ(t.minute, s.minute) << s.reads;
        EXPECT_EQ(t.second, s.second) << s.reads;
        EXPECT_EQ(t.hundredths, s.hundredths) << s.reads;
        if (s.day == 1) {
            EXPECT_EQ(t.year, 1989);
            EXPECT_EQ(t.month, 1);
            EXPECT_EQ(t.weekday, 0);   // a Sunday
        }
    }
    unsetenv("RENTSCHED_TEST_CLOCK");
    host::ReloadConfig();
}

TEST(HostProcess, StartPollAndWaitWithAnArgumentVector) {
    host::ChildProcess c;
    // With sh -c the first argument after the script becomes $0, so $# counts only the last two.
    // Had "one two" been split, the exit code would be 3.
    ASSERT_EQ(host::StartChild("/bin/sh", {"sh", "-c", "exit $#", "zero", "one two", "three"}, c), 0);
    EXPECT_EQ(host::WaitChild(c), 2);   // "one two" stayed one argument
    ASSERT_EQ(host::StartChild("/bin/sh", {"sh", "-c", "sleep 0.2; exit 6"}, c), 0);
    EXPECT_FALSE(host::PollChild(c));
    int polls = 0;
    while (!host::PollChild(c)) { host::PauseBriefly(); ++polls; }
    EXPECT_GT(polls, 0);
    EXPECT_EQ(c.exitCode, 6);
    // A program that cannot be executed is reported by StartChild itself, not as the exit code of
    // a child.
    EXPECT_EQ(host::StartChild("/nonexistent/prog", {"prog"}, c), ENOENT);
    ASSERT_EQ(host::StartChild("/bin/sh", {"sh", "-c", "sleep 30"}, c), 0);
    EXPECT_TRUE(host::KillChildJob(c));
    EXPECT_EQ(host::WaitChild(c), 128 + SIGTERM);
    // A program that ignores SIGTERM gets SIGKILL 2 s later.
    ASSERT_EQ(host::StartChild("/bin/sh", {"sh", "-c", "trap '' TERM; while :; do sleep 0.05; done"}, c), 0);
    // Gives the shell time to set its trap. A SIGTERM that came earlier would end it at once, with
    // 128 + SIGTERM.
    host::PauseBriefly();
    EXPECT_TRUE(host::KillChildJob(c));
    while (!host::PollChild(c)) host::PauseBriefly();
    EXPECT_EQ(c.exitCode, 128 + SIGKILL);
}

// The editor ignores SIGPIPE and SIGXFSZ; an ignored signal would stay
// ignored across exec, so each way of starting a child sets them back.
TEST(HostProcess, AChildMeetsTheSignalsTheEditorIgnoresAsAnyProgramDoes) {
    // The signals must already be ignored in this process, or the children would have nothing to
    // inherit and the test would prove nothing.
    host::InstallSignalHandlers();
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        // The shell sends itself the signal. If it were still ignored, the shell would go on to
        // exit 0; ended by SIGPIPE (13) it gives 128 + 13 = 141.
        const std::vector<std::string> argv = {"sh", "-c", "kill -" + std::to_string(sig) + " $$; exit 0"};
        host::ChildProcess c;
        ASSERT_EQ(host::StartChild("/bin/sh", argv, c), 0);
        EXPECT_EQ(host::WaitChild(c), 128 + sig) << sig;
        ASSERT_EQ(host::StartChildOnPty("/bin/sh", argv, host::WindowSize{}, c), 0);
        EXPECT_EQ(host::WaitChild(c), 128 + sig) << "on a pseudo-terminal: " << sig;
        host::CloseChildPty(c);
    }
}

// What a shell on the pseudo-terminal relies on: it leads a session of its
// own (job control), the pseudo-terminal is that session's controlling
// terminal and its standard handles, no signal is blocked, and neither side
// of the pseudo-terminal leaks in as a further descriptor.
TEST(HostProcess, AChildOnAPseudoTerminalLeadsASessionWhoseTerminalItIs) {
    // Each exit code from 10 to 17 names the check that failed; success is death by SIGUSR1. The
    // terminal's number is put together as the kernel packs it in stat: major 136, minor 3 gives
    // (136 << 8) | 3 = 34819.
    const char* script = R"sh(read -r pid comm state ppid pgrp sid tty rest < /proc/$$/stat
[ "$sid" = "$$" ] || exit 10
[ "$pgrp" = "$$" ] || exit 11
set -- $(stat -L -c '%t %T' /proc/$$/fd/0)
major=$((0x$1)); minor=$((0x$2))
[ "$tty" = "$(( (minor & 255) | (major << 8) | ((minor & ~255) << 12) ))" ] || exit 12
[ "$(readlink /proc/$$/fd/1)" = "$(readlink /proc/$$/fd/0)" ] || exit 13
for f in /proc/$$/fd/*; do
  case ${f##*/} in 0|1|2) ;; *) case $(readlink "$f") in /dev/pts/*|/dev/ptmx) exit 14;; esac;; esac
done
[ "$RS_CHILD" = set ] || exit 15
[ "$(pwd)" = / ] || exit 16
echo to-stderr >&2
kill -USR1 $$
exit 17)sh";
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // Blocked here so that the child would inherit the blocked signal. If the start did not clear
    // the mask, the script's own SIGUSR1 would stay pending and it would reach exit 17.
    sigprocmask(SIG_BLOCK, &usr1, &old);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    // setup holds only a pointer to this vector, so it must outlive the start. PATH is there
    // because the script runs stat and readlink.
    const std::vector<std::string> env = {"RS_CHILD=set", "PATH=/usr/bin:/bin"};
    host::PtyChildSetup setup;
    setup.env = &env;
    setup.workDir = "/";
    setup.stderrFd = err[1];
    host::ChildProcess c;
    ASSERT_EQ(host::StartChildOnPty("/bin/sh", {"sh", "-c", script}, host::WindowSize{}, c, setup), 0);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // With this copy of the write end closed, the read below meets the end of the pipe, instead of
    // waiting forever, if the child wrote nothing.
    close(err[1]);
    EXPECT_EQ(host::WaitChild(c), 128 + SIGUSR1);
    char said[32] = {};
    EXPECT_GT(read(err[0], said, sizeof said - 1), 0);
    EXPECT_STREQ(said, "to-stderr\n");
    close(err[0]);
    host::CloseChildPty(c);
    // A program that cannot run, or a folder that is not there, is the
    // failure's errno and no child.
    EXPECT_EQ(host::StartChildOnPty("/nonexistent/prog", {"prog"}, host::WindowSize{}, c), ENOENT);
    EXPECT_EQ(c.pid, -1);
    EXPECT_EQ(c.pty, -1);
    // The program exists this time, so ENOENT can come only from the working directory.
    setup.workDir = "/nonexistent";
    setup.stderrFd = -1;
    EXPECT_EQ(host::StartChildOnPty("/bin/sh", {"sh", "-c", "exit 0"}, host::WindowSize{}, c, setup), ENOENT);
    EXPECT_EQ(c.pid, -1);
}

TEST(HostSignals, TerminatingSignalsOnlySetTheFlag) {
    host::InstallSignalHandlers();
    // The flag belongs to the whole process, so a request left from before is cleared first.
    host::ClearTerminationRequest();
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2}) {
        raise(sig);
        EXPECT_TRUE(host::TerminationRequested()) << sig;
        EXPECT_EQ(host::TerminationSignal(), sig);
        host::ClearTerminationRequest();
    }
    host::IgnoreInteractiveSignals();
    raise(SIGINT);   // ignored while a child would own the terminal
    raise(SIGQUIT);
    EXPECT_FALSE(host::TerminationRequested());
    host::RestoreInteractiveSignals();
    raise(SIGINT);
    EXPECT_TRUE(host::TerminationRequested());
    host::ClearTerminationRequest();
    // The default actions are put back, so that a real SIGINT or SIGTERM can end the test program
    // again.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2}) signal(sig, SIG_DFL);
}

}  // namespace

namespace {

// A terminal pair whose slave side is raw, with the prepared restore armed
// to put the cooked modes back: what the editor holds while it runs.
struct RawTerminal {
    int master = -1, slave = -1;
    struct termios cooked {};
    RawTerminal() {
        // On failure both descriptors stay -1, which the test checks through master before it goes
        // on.
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        ::tcgetattr(slave, &cooked);
        struct termios raw = cooked;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        ::tcsetattr(slave, TCSANOW, &raw);
        // The armed text resets the character attributes and shows the cursor. The modes to go
        // back to are those read before the change to raw.
        host::ArmTerminalRestore(slave, slave, cooked, "\x1b[0m\x1b[?25h");
    }
    ~RawTerminal() {
        // Disarmed before the descriptors are closed, so that a later restore cannot write to a
        // closed number or to one since reused.
        host::DisarmTerminalRestore();
        ::close(master);
        ::close(slave);
    }
    std::string Written() const {
        char buf[64];
        // What is written to the slave can be read at the master. This read waits if nothing was
        // written, so it is called only once the restore has shown its effect on the modes.
        ssize_t n = ::read(master, buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    bool Cooked() const {
        struct termios now {};
        ::tcgetattr(slave, &now);
        return (now.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }
};

}  // namespace

TEST(HostExits, AnExceptionOutOfMainRestoresTheTerminalWithOneLineAndCode3) {
    // Stays alive until the end of the test, so the restored modes and text seen below come from
    // RunMain and not from this object's destructor.
    RawTerminal t;
    ASSERT_GE(t.master, 0);
    testing::internal::CaptureStderr();
    int code = host::RunMain("prog", []() -> int { throw std::runtime_error("boom"); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(err, "prog: internal error: boom\n");
    EXPECT_TRUE(t.Cooked());
    EXPECT_EQ(t.Written(), "\x1b[0m\x1b[?25h");
    // Anything thrown counts; a normal return passes through.
    EXPECT_EQ(host::RunMain("prog", []() -> int { throw 7; }), 3);
    EXPECT_EQ(host::RunMain("prog", [] { return 5; }), 5);
}
