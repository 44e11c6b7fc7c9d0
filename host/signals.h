// SIGTERM, SIGHUP and SIGINT (outside a child) end the program through one
// path: the handler only sets a flag, and the console's read loop turns it
// into the end of the session, which restores the terminal. Nothing is
// written behind the user's back.
#pragma once

namespace host {

void InstallSignalHandlers();
bool TerminationRequested();
int TerminationSignal();          // the signal that asked, 0 if none
void ClearTerminationRequest();   // tests

// While a host child owns the terminal the editor ignores SIGINT, SIGQUIT
// and SIGTSTP; afterwards the handlers of before come back.
void IgnoreInteractiveSignals();
void RestoreInteractiveSignals();

}  // namespace host
