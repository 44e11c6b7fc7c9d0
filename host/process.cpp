#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/env.h"
#include "host/signals.h"

namespace host {

namespace {

// Change the terminal's foreground group without being stopped by SIGTTOU
// (the editor is in the background when it takes the terminal back).
void SetForeground(int tty, pid_t pgid) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(tty, pgid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr long long KillGraceMs = 2000;

void Finish(ChildProcess& child, int status) {
    child.ended = true;
    child.exitCode = WIFEXITED(status) ? WEXITSTATUS(status)
                     : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
    if (child.tty >= 0) {
        if (child.gaveForeground) SetForeground(child.tty, getpgrp());
        close(child.tty);
        child.tty = -1;
    }
    RestoreInteractiveSignals();
}

}  // namespace

namespace {

// argv and the start environment as execve wants them, built before the fork
// so that the child only calls what is safe after it.
struct ExecVectors {
    std::vector<char*> args, envp;
    ExecVectors(const std::string& path, const std::vector<std::string>& argv,
                const std::vector<std::string>& env = StartEnvironment()) {
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        if (args.empty()) args.push_back(const_cast<char*>(path.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
};

// What the editor ignores or handles that a child must meet as any program
// does: an ignored signal stays ignored across exec.
constexpr int ChildDefaultSignals[] = {SIGINT,  SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU,
                                       SIGPIPE, SIGXFSZ, SIGTERM, SIGHUP,  SIGWINCH};

// In the child: those signals back to their defaults, none blocked, then
// the program (a bare name looked for on PATH); if the exec fails its errno
// goes up the report pipe.
[[noreturn]] void ExecChild(const std::string& path, ExecVectors& exec, int report) {
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : ChildDefaultSignals) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (path.find('/') == std::string::npos) execvpe(path.c_str(), exec.args.data(), exec.envp.data());
    else execve(path.c_str(), exec.args.data(), exec.envp.data());
    int err = errno;
    ssize_t ignored = write(report, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

// In the parent: the exec's errno from the report pipe (closed on exec, so
// nothing to read means it ran), or 0. Closes both ends.
int ExecError(int report[2]) {
    close(report[1]);
    int err = 0;
    ssize_t n;
    do n = read(report[0], &err, sizeof err); while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n != static_cast<ssize_t>(sizeof err)) return 0;
    return err ? err : ENOEXEC;
}

// A child whose exec failed: reaped at once and left as not started.
void ReapFailedStart(ChildProcess& child) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
    Finish(child, status);
    CloseChildPty(child);
    child.pid = -1;
}

}  // namespace

int StartChild(const std::string& path, const std::vector<std::string>& argv, ChildProcess& child) {
    child = ChildProcess{};
    ExecVectors exec(path, argv);
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    bool foreground = tty >= 0 && tcgetpgrp(tty) == getpgrp();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        int err = errno;
        if (tty >= 0) close(tty);
        return err;
    }
    IgnoreInteractiveSignals();
    pid_t pid = fork();
    if (pid < 0) {
        int err = errno;
        close(report[0]);
        close(report[1]);
        if (tty >= 0) close(tty);
        RestoreInteractiveSignals();
        return err;
    }
    if (pid == 0) {
        setpgid(0, 0);
        if (foreground) SetForeground(tty, getpid());
        ExecChild(path, exec, report[1]);
    }
    setpgid(pid, pid);   // also here: whichever of the two runs first
    if (foreground) SetForeground(tty, pid);
    child.pid = pid;
    child.tty = tty;
    child.gaveForeground = foreground;
    int err = ExecError(report);
    if (err) ReapFailedStart(child);
    return err;
}

int StartChildOnPty(const std::string& path, const std::vector<std::string>& argv, WindowSize size,
                    ChildProcess& child) {
    return StartChildOnPty(path, argv, size, child, PtyChildSetup{});
}

int StartBackgroundChild(const std::vector<std::string>& argv, const ChildStreams& streams, ChildProcess& child) {
    child = ChildProcess{};
    if (argv.empty()) return ENOENT;
    ExecVectors exec(argv[0], argv);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    pid_t pid = fork();
    if (pid < 0) {
        int err = errno;
        close(report[0]);
        close(report[1]);
        return err;
    }
    if (pid == 0) {
        setpgid(0, 0);
        if (streams.in >= 0) dup2(streams.in, 0);
        if (streams.out >= 0) dup2(streams.out, 1);
        if (streams.err >= 0) dup2(streams.err, 2);
        ExecChild(argv[0], exec, report[1]);
    }
    setpgid(pid, pid);
    child.pid = pid;
    int err = ExecError(report);
    if (err) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        child.pid = -1;
    }
    return err;
}

// The child starts with posix_spawn, not fork: the editor's pages are
// neither copied nor write-protected (after a fork each page the editor
// wrote cost a fault, the memory image's read-back among them), and the
// spawn's own vfork-style child resets every handler before it unblocks a
// signal. What the child needs is the same: its own session, whose
// controlling terminal the pseudo-terminal becomes when the session leader
// opens it without O_NOCTTY; its standard handles; the signals the editor
// ignores back to their defaults and none blocked; nothing of the editor's
// open but what it hands on (the master and the slave are close-on-exec).
int StartChildOnPty(const std::string& path, const std::vector<std::string>& argv, WindowSize size,
                    ChildProcess& child, const PtyChildSetup& setup) {
    child = ChildProcess{};
    ExecVectors exec(path, argv, setup.env ? *setup.env : StartEnvironment());
    int master = -1, slave = -1;
    struct winsize ws{};
    ws.ws_row = size.rows;
    ws.ws_col = size.cols;
    char slaveName[64];
    if (openpty(&master, &slave, slaveName, nullptr, &ws) != 0) return errno;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int s : ChildDefaultSignals) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_addopen(&actions, 0, slaveName, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    if (setup.stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, setup.stderrFd, 2);
    else posix_spawn_file_actions_adddup2(&actions, 0, 2);
    if (!setup.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.workDir.c_str());
    pid_t pid = -1;
    // A bare name is looked for on PATH, as execvpe does.
    int err = path.find('/') == std::string::npos
                  ? posix_spawnp(&pid, path.c_str(), &actions, &attr, exec.args.data(), exec.envp.data())
                  : posix_spawn(&pid, path.c_str(), &actions, &attr, exec.args.data(), exec.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(slave);
    if (err) {   // a child that could not run was reaped by the spawn
        close(master);
        return err;
    }
    child.pid = pid;
    child.pty = master;
    return 0;
}

std::string TakeUnreadInput(const ChildProcess& child) {
    std::string out;
    char name[64];
    if (child.pty < 0 || ptsname_r(child.pty, name, sizeof name) != 0) return out;
    // The input queue is the slave's; while the master is open it is kept
    // after the child's last close, so the slave opened again still has it.
    int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return out;
    struct termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // A shell leaves its terminal canonical: a last line without its
        // end is only readable once the queue is taken as it stands.
        const bool crToNl = (t.c_iflag & ICRNL) && !(t.c_iflag & INLCR);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &t) == 0) {
            char buf[256];
            while (out.size() < 4096) {
                ssize_t r = read(fd, buf, sizeof buf);
                if (r <= 0) break;
                out.append(buf, static_cast<size_t>(r));
            }
        }
        // Enter was taken in as a line feed: it is given back as typed.
        if (crToNl)
            for (char& c : out)
                if (c == '\n') c = '\r';
    }
    close(fd);
    return out;
}

void CloseChildPty(ChildProcess& child) {
    if (child.pty >= 0) close(child.pty);
    child.pty = -1;
}

namespace {

// A process that has ended and waits to be reaped by its parent.
bool IsZombie(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return true;
    char line[512] = {};
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(line, ')');   // the name may hold blanks
    return n == 0 || !close || close[1] == '\0' || close[2] == 'Z';
}

// Every live process of a session (its id is the leader's pid), from /proc.
std::vector<pid_t> SessionMembers(pid_t sid) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid > 0 && getsid(pid) == sid && !IsZombie(pid)) out.push_back(pid);
    }
    closedir(d);
    return out;
}

void SignalSession(pid_t sid, int sig) {
    for (pid_t pid : SessionMembers(sid)) kill(pid, sig);
}

}  // namespace

void HangUpChild(ChildProcess& child) {
    if (!child.ended && child.pid > 0) {
        pid_t sid = child.pid;
        SignalSession(sid, SIGHUP);
        CloseChildPty(child);   // the session loses its terminal as on a real hang-up
        long long until = NowMs() + KillGraceMs;
        while (NowMs() < until) {
            PollChild(child);
            if (child.ended && SessionMembers(sid).empty()) break;
            PauseBriefly();
        }
        SignalSession(sid, SIGKILL);
        WaitChild(child);
    }
    CloseChildPty(child);
}

bool PollChild(ChildProcess& child) {
    if (child.killGroup > 0 && NowMs() >= child.killAtMs) {
        if (kill(-child.killGroup, 0) == 0) kill(-child.killGroup, SIGKILL);
        child.killGroup = 0;
    }
    if (child.ended) return true;
    if (child.pid < 0) return true;
    int status = 0;
    pid_t r = waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid) { Finish(child, status); return true; }
    if (r < 0 && errno != EINTR) { Finish(child, 255 << 8); return true; }
    return false;
}

int WaitChild(ChildProcess& child) {
    while (!child.ended && child.pid >= 0) {
        int status = 0;
        pid_t r = waitpid(child.pid, &status, 0);
        if (r == child.pid) Finish(child, status);
        else if (r < 0 && errno != EINTR) Finish(child, 255 << 8);
    }
    return child.exitCode;
}

namespace {
int TerminalOf(const ChildProcess& child) { return child.pty >= 0 ? child.pty : child.tty; }

void EndGroup(ChildProcess& child, pid_t group) {
    kill(-group, SIGTERM);
    child.killGroup = group;
    child.killAtMs = NowMs() + KillGraceMs;
}
}  // namespace

bool ChildHoldsForeground(const ChildProcess& child) {
    int t = TerminalOf(child);
    return t >= 0 && !child.ended && tcgetpgrp(t) == child.pid;
}

bool KillChildJob(ChildProcess& child) {
    if (child.ended || child.pid < 0) return false;
    if (int t = TerminalOf(child); t >= 0) {
        pid_t fg = tcgetpgrp(t);
        if (fg > 0 && fg != child.pid && fg != getpgrp()) {
            EndGroup(child, fg);
            return false;
        }
    }
    EndGroup(child, child.pid);
    return true;
}

}  // namespace host

namespace host {
void PauseBriefly() { usleep(10000); }
}  // namespace host
