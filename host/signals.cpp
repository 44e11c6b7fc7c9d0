#include "host/signals.h"

#include <csignal>

namespace host {

namespace {

volatile sig_atomic_t g_signal = 0;
struct sigaction g_savedInt, g_savedQuit, g_savedTstp;
int g_ignoreDepth = 0;

void OnTerminate(int sig) { g_signal = sig; }

}  // namespace

void InstallSignalHandlers() {
    struct sigaction sa{};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no SA_RESTART: a blocked read returns and sees the flag
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    struct sigaction ign{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);   // a closed printer pipe is a write error, not death
}

bool TerminationRequested() { return g_signal != 0; }
int TerminationSignal() { return g_signal; }
void ClearTerminationRequest() { g_signal = 0; }

void IgnoreInteractiveSignals() {
    if (g_ignoreDepth++ > 0) return;
    struct sigaction ign{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &g_savedInt);
    sigaction(SIGQUIT, &ign, &g_savedQuit);
    sigaction(SIGTSTP, &ign, &g_savedTstp);
}

void RestoreInteractiveSignals() {
    if (g_ignoreDepth == 0 || --g_ignoreDepth > 0) return;
    sigaction(SIGINT, &g_savedInt, nullptr);
    sigaction(SIGQUIT, &g_savedQuit, nullptr);
    sigaction(SIGTSTP, &g_savedTstp, nullptr);
}

}  // namespace host
