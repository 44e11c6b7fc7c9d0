// Forked children of a test: one run to its end for its exit code, or
// several held at a gate until all of them are forked, so that their work
// (two programs saving, two creating one file) truly overlaps.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace rstest {

// Runs fn in a forked child that exits with fn's result (0 to 255) and
// nothing else: no destructor or exit handler of the test's runs there. The
// child's pid, or -1.
inline pid_t ForkChild(const std::function<int()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(fn() & 0xFF);
    return pid;
}

// Waits for a child of the test: its exit code, 128 + the signal that
// ended it, or -1 when there is no such child.
inline int WaitChild(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// fn run to its end in a child process: WaitChild's answer.
inline int InChild(const std::function<int()>& fn) { return WaitChild(ForkChild(fn)); }

// The gate: made before the children are forked; each child, once ready,
// waits at it, and the parent opens it when all of them are forked.
class StartGate {
public:
    StartGate() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~StartGate() {
        Close(0);
        Close(1);
    }
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    bool Made() const { return fds_[0] >= 0; }
    // In a child: blocks until the parent opens the gate; false when it
    // never will (the parent ended first).
    bool Wait() {
        Close(1);
        char b;
        return ::read(fds_[0], &b, 1) == 1;
    }
    // In the parent: lets the given number of waiting children go.
    bool Open(int children) {
        Close(0);
        const std::string go(static_cast<size_t>(children), 'g');
        const bool sent = ::write(fds_[1], go.data(), go.size()) == static_cast<ssize_t>(go.size());
        Close(1);
        return sent;
    }

private:
    void Close(int end) {
        if (fds_[end] >= 0) ::close(fds_[end]);
        fds_[end] = -1;
    }
    int fds_[2];
};

}  // namespace rstest
