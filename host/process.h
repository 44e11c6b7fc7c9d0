// Host child programs: fork/exec with an argument vector (never a shell
// string) and the host environment as it was at start. The child runs in
// its own process group, which is the terminal's foreground group while it
// runs; meanwhile the editor ignores SIGINT, SIGQUIT and SIGTSTP, and it
// takes the foreground back afterwards. Start, poll and wait are separate
// so that a relay loop can run while the child owns the terminal.
#pragma once
#include <string>
#include <vector>

namespace host {

struct ChildProcess {
    int pid = -1;
    int tty = -1;              // the controlling terminal while the child has it
    int pty = -1;              // the master side, for a child on a pseudo-terminal
    bool gaveForeground = false;
    bool ended = false;
    int exitCode = 0;
    // A job asked to end: SIGKILL follows at this time if it is still there.
    int killGroup = 0;
    long long killAtMs = 0;
};

// The window size a pseudo-terminal starts with.
struct WindowSize {
    unsigned short rows = 25, cols = 80;
};

// 0 when the child runs; otherwise the errno of the failure (the exec's own
// errno when the program could not be run).
int StartChild(const std::string& path, const std::vector<std::string>& argv, ChildProcess& child);
// The child on a new pseudo-terminal that the editor owns (child.pty): its
// own session with the pseudo-terminal as controlling terminal and its
// standard handles. 0, or the errno of the failure.
int StartChildOnPty(const std::string& path, const std::vector<std::string>& argv, WindowSize size,
                    ChildProcess& child);
// The same with what a parent program sets for its child: the environment
// it gets instead of the start environment, its working folder, and a
// descriptor for its standard error instead of the pseudo-terminal.
struct PtyChildSetup {
    const std::vector<std::string>* env = nullptr;
    std::string workDir;
    int stderrFd = -1;
};
int StartChildOnPty(const std::string& path, const std::vector<std::string>& argv, WindowSize size,
                    ChildProcess& child, const PtyChildSetup& setup);
// A child that does not take the terminal, in a process group of its own
// (the terminal's keys stay the editor's): a printer command. Its standard
// input, output and error are the descriptors given (-1: the editor's), a
// program name without a '/' is looked for on PATH. The caller waits for
// it with waitpid on child.pid. 0, or the errno of the failure.
struct ChildStreams {
    int in = -1, out = -1, err = -1;
};
int StartBackgroundChild(const std::vector<std::string>& argv, const ChildStreams& streams, ChildProcess& child);
// After the child has ended and its output is relayed: what was typed to
// it that it never read (keys typed just after "exit", in the same burst),
// as the bytes typed, so that they are the editor's typing instead of lost
// with the pseudo-terminal. At most 4 KiB; empty without a pseudo-terminal.
std::string TakeUnreadInput(const ChildProcess& child);
// After the child has ended and its output is relayed: close the master.
void CloseChildPty(ChildProcess& child);
// The terminal hung up or the editor must end: SIGHUP to the child's
// session, SIGKILL after 2 s, and the child reaped.
void HangUpChild(ChildProcess& child);
// Non-blocking: true once the child has ended (exit code, or 128 + signal).
bool PollChild(ChildProcess& child);
// Blocks until the child has ended; its exit code.
int WaitChild(ChildProcess& child);
// True while the terminal's foreground is the child's own group (a command
// processor waiting at its prompt); false without a terminal.
bool ChildHoldsForeground(const ChildProcess& child);
// Ends the program the child is running in the foreground: a job that the
// child started, or the child itself: SIGTERM to its process group, and
// SIGKILL 2 s later (from PollChild) if the group is still there.
// True when that was the child itself.
bool KillChildJob(ChildProcess& child);

}  // namespace host

namespace host {
// A short wait between two polls of a running child.
void PauseBriefly();
}  // namespace host
