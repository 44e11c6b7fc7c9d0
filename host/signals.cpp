/*
 * Keeps the process-wide signal state and the prepared terminal restore. Terminating signals only
 * store their number for TerminationRequested() to report, while crash signals restore the
 * terminal and then pass to whatever handled them before. RestoreTerminalNow() serves the crash
 * handler, the sanitizer callback and RunMain(), and acts only between ArmTerminalRestore() and
 * the first restore or disarm.
 */
#include "host/signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

// A sanitizer that finds a fault ends the process by itself; its death
// callback is our last chance to give the terminal back.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace host {

namespace {

// The latest terminating signal's number, 0 for none; a second signal overwrites the first.
volatile sig_atomic_t g_signal = 0;
struct sigaction g_savedInt, g_savedQuit, g_savedTstp;
int g_ignoreDepth = 0;

const int TerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT};
const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
const int IgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// ---- the prepared restore -----------------------------------------------------

struct PreparedRestore {
    volatile sig_atomic_t armed = 0;
    int ttyFd = -1, outFd = -1;
    struct termios modes {};
    char reset[512] = {};
    size_t length = 0;
};
PreparedRestore g_restore;

// ---- handlers -----------------------------------------------------------------

void OnTerminate(int sig) { g_signal = sig; }

// Indexed by signal number: what each crash signal did before InstallSignalHandlers().
struct sigaction g_beforeCrash[NSIG];
alignas(16) char g_altStack[64 * 1024];

void OnCrash(int sig, siginfo_t* info, void* context) {
    // The interrupted code can resume if the earlier handler returns, so it must find errno
    // unchanged.
    int savedErrno = errno;
    RestoreTerminalNow();
    const struct sigaction& before = g_beforeCrash[sig];
    // Put back before it is called, so a repeated fault goes to the earlier action and not round
    // through here again.
    sigaction(sig, &before, nullptr);
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(sig, info, context);   // a sanitizer reports
    } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    } else {
        // An earlier SIG_IGN lands here too, so a crash signal that was ignored still gets the
        // default action.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(sig, &dfl, nullptr);
        // A fault happens again when the handler returns; a signal that was
        // sent is sent again, and arrives once this handler is done.
        if (!info || info->si_code <= 0) raise(sig);
    }
    errno = savedErrno;
}

// A stack overflow leaves no room for OnCrash on the normal stack. The setting is per thread, so
// it covers only the thread that installs the handlers.
void AlternateStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;   // a sanitizer's
    stack_t ours{};
    ours.ss_sp = g_altStack;
    ours.ss_size = sizeof g_altStack;
    sigaltstack(&ours, nullptr);
}

void Handle(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no SA_RESTART: a blocked read returns and sees the flag
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
    for (int sig : TerminatingSignals) Handle(sig, OnTerminate);
    // SIGRTMIN and SIGRTMAX are run-time values in glibc, hence a loop and not entries in the
    // table.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig, OnTerminate);
    for (int sig : IgnoredSignals) Handle(sig, SIG_IGN);

    AlternateStack();
    for (int sig : CrashSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = OnCrash;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        struct sigaction before {};
        sigaction(sig, &sa, &before);
        // Saving OnCrash as its own predecessor would make it call itself without end.
        if (before.sa_sigaction != OnCrash) g_beforeCrash[sig] = before;   // installed twice: keep the first
    }
    // The weak symbol's address is null when no sanitizer is linked in.
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(RestoreTerminalNow);
}

bool TerminationRequested() { return g_signal != 0; }
int TerminationSignal() { return g_signal; }
void ClearTerminationRequest() { g_signal = 0; }
void RestoreTerminationRequest(int sig) { g_signal = sig; }

void IgnoreInteractiveSignals() {
    // Only the outermost call saves the handlers; a nested one would save SIG_IGN and lose the
    // real ones.
    if (g_ignoreDepth++ > 0) return;
    struct sigaction ign{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &g_savedInt);
    sigaction(SIGQUIT, &ign, &g_savedQuit);
    sigaction(SIGTSTP, &ign, &g_savedTstp);
}

void RestoreInteractiveSignals() {
    // Finish() calls this for pseudo-terminal children too, though StartChildOnPty() ignores
    // nothing, so depth 0 must be harmless.
    if (g_ignoreDepth == 0 || --g_ignoreDepth > 0) return;
    sigaction(SIGINT, &g_savedInt, nullptr);
    sigaction(SIGQUIT, &g_savedQuit, nullptr);
    sigaction(SIGTSTP, &g_savedTstp, nullptr);
}

// ---- restoring from anywhere ------------------------------------------------

void ArmTerminalRestore(int ttyFd, int outFd, const struct termios& modes, const std::string& reset) {
    g_restore.armed = 0;   // a crash meanwhile sees no half-written restore
    g_restore.ttyFd = ttyFd;
    g_restore.outFd = outFd;
    g_restore.modes = modes;
    // The bytes are copied so that a crash needs no allocation; past 512 they are cut off.
    g_restore.length = reset.size() < sizeof g_restore.reset ? reset.size() : sizeof g_restore.reset;
    std::memcpy(g_restore.reset, reset.data(), g_restore.length);
    g_restore.armed = 1;
}

void DisarmTerminalRestore() { g_restore.armed = 0; }

void RestoreTerminalNow() {
    if (!g_restore.armed) return;
    // Cleared before the work, so a crash during the write does not start it again.
    g_restore.armed = 0;
    const char* p = g_restore.reset;
    size_t left = g_restore.length;
    while (left > 0) {
        ssize_t n = ::write(g_restore.outFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A failed write gives up on the reset string only; the modes are still put back.
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::tcsetattr(g_restore.ttyFd, TCSANOW, &g_restore.modes);
}

int RunMain(const char* program, const std::function<int()>& body) {
    const char* what = nullptr;
    try {
        return body();
    } catch (const std::exception& e) {
        // Restored before printing, so the message is not written to a raw screen. Unwinding has
        // already run the body's destructors, and if one disarmed the restore this does nothing.
        RestoreTerminalNow();
        what = e.what();
        std::fprintf(stderr, "%s: internal error: %s\n", program, what && *what ? what : "unexpected exception");
    } catch (...) {
        RestoreTerminalNow();
        std::fprintf(stderr, "%s: internal error: unexpected exception\n", program);
    }
    return 3;
}

}  // namespace host
