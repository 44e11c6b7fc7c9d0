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
    bool gaveForeground = false;
    bool ended = false;
    int exitCode = 0;
};

// 0 when the child runs; otherwise the errno of the failure (the exec's own
// errno when the program could not be run).
int StartChild(const std::string& path, const std::vector<std::string>& argv, ChildProcess& child);
// Non-blocking: true once the child has ended (exit code, or 128 + signal).
bool PollChild(ChildProcess& child);
// Blocks until the child has ended; its exit code.
int WaitChild(ChildProcess& child);
// True while the terminal's foreground is the child's own group (a command
// processor waiting at its prompt); false without a terminal.
bool ChildHoldsForeground(const ChildProcess& child);
// Ends the program the child is running in the foreground: a job that the
// child started, or the child itself.
// True when that was the child itself.
bool KillChildJob(ChildProcess& child);

}  // namespace host

namespace host {
// A short wait between two polls of a running child.
void PauseBriefly();
}  // namespace host
