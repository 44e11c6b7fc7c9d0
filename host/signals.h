// Every way the program can end by a signal goes through here.
//
// - Terminating signals (SIGTERM, SIGHUP, SIGINT outside a child, SIGQUIT,
//   SIGALRM, SIGUSR1/2 and the rest whose default ends a process) only set a
//   flag; the console's read loop and the next DOS call turn it into the end
//   of the session, which restores the terminal. Nothing is written behind
//   the user's back.
// - Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP)
//   run on an alternate stack, put the terminal back with a reset string and
//   modes prepared in advance (write and tcsetattr only), then let the signal
//   happen as it would have: the handler installed before ours (a
//   sanitizer's, which then writes its report) or the default with its core.
// - SIGPIPE and SIGXFSZ are ignored: a closed printer pipe or a file too
//   large is a failed write, not death.
#pragma once
#include <termios.h>

#include <functional>
#include <string>

namespace host {

void InstallSignalHandlers();
bool TerminationRequested();
int TerminationSignal();          // the signal that asked, 0 if none
void ClearTerminationRequest();   // tests
// Put a request back after work that must finish despite it.
void RestoreTerminationRequest(int sig);

// While a host child owns the terminal the editor ignores SIGINT, SIGQUIT
// and SIGTSTP; afterwards the handlers of before come back.
void IgnoreInteractiveSignals();
void RestoreInteractiveSignals();

// What a crash (or an unexpected exception) must do to the terminal: write
// reset to outFd and put modes back on ttyFd. Armed while the program owns a terminal,
// disarmed when it gives it back (to a child, or at the end).
void ArmTerminalRestore(int ttyFd, int outFd, const struct termios& modes, const std::string& reset);
void DisarmTerminalRestore();
// The armed restore, once; async-signal-safe.
void RestoreTerminalNow();

// A program's main body: an exception that escapes it restores the
// terminal, leaves one line on standard error and gives exit code 3.
int RunMain(const char* program, const std::function<int()>& body);

}  // namespace host
