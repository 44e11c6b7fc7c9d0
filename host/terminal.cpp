#include "host/terminal.h"
#include "host/terminfo.h"
#include "host/files.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/quote.h"
#include "host/settings.h"
#include "host/signals.h"

namespace host {

namespace {

// ---- signals ------------------------------------------------------------------

// SIGWINCH wakes the read loop through a pipe, so a resize that lands just
// before poll() is not lost.
int g_winchPipe[2] = {-1, -1};
struct sigaction g_oldWinch;
// Set by every SIGWINCH: the next render asks the window's size again.
volatile sig_atomic_t g_resized = 0;

void OnWinch(int) {
    g_resized = 1;
    int saved = errno;
    if (g_winchPipe[1] >= 0) {
        ssize_t ignored = ::write(g_winchPipe[1], "w", 1);
        (void)ignored;
    }
    errno = saved;
}

bool Terminating() { return TerminationRequested(); }

// All of bytes to fd, unless fd is gone (the read loop will notice) or the
// program is asked to end: a reader that takes nothing must not make us deaf.
void WriteFully(int fd, const char* bytes, size_t n) { WriteAll(fd, bytes, n); }

// The terminal settings to put back if the program leaves without Shutdown.
struct termios g_atExitModes;
int g_atExitFd = -1;
void RestoreAtExit() {
    if (g_atExitFd >= 0) ::tcsetattr(g_atExitFd, TCSADRAIN, &g_atExitModes);
}

bool LocaleIsUtf8() {
    // Asked of the user's locale without changing the process's own, so the
    // run-time library's number formatting is never affected.
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    const char* cs = ::nl_langinfo_l(CODESET, loc);
    bool utf8 = cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
    ::freelocale(loc);
    return utf8;
}

}  // namespace

// ---- opening and closing ------------------------------------------------------

TerminalOptions TerminalOptionsFromEnvironment() {
    TerminalOptions options;
    const char* term = std::getenv("TERM");
    options.term = term ? term : "";
    options.syncFd = Config().testSyncFd;
    return options;
}

std::string UnusableTerminalMessage(const std::string& term) {
    if (LoadTermCaps(term, false).known) return "terminal type " + Quoted(term) + " cannot address the cursor";
    return "unknown terminal type " + Quoted(term) + " (no terminfo entry)";
}

std::unique_ptr<TerminalConsole> TerminalConsole::Open(const TerminalOptions& options) {
    if (!::isatty(options.inFd) || !::isatty(options.outFd)) return nullptr;
    TermCaps caps;
    TermKeyStrings keys;
    ReadTerminfoEntry(options.term, [&] {
        caps = TermCapsOfEntry(LocaleIsUtf8());
        keys = KeyStringsOfEntry(options.term);
    });
    if (!caps.ok) return nullptr;
    return std::unique_ptr<TerminalConsole>(new TerminalConsole(options, std::move(caps), std::move(keys)));
}

TerminalConsole::TerminalConsole(const TerminalOptions& options, TermCaps caps, TermKeyStrings keys)
    : opt_(options), caps_(std::move(caps)), renderer_(caps_), keys_(std::move(keys)) {
    // A child program must not inherit the test's sync descriptor.
    if (opt_.syncFd >= 0) ::fcntl(opt_.syncFd, F_SETFD, FD_CLOEXEC);
}

TerminalConsole::~TerminalConsole() { Shutdown(); }

void TerminalConsole::RawMode() {
    struct termios raw = saved_;
    // Every key a byte: no line editing, no echo, no signals from Ctrl+C or
    // Ctrl+Z (they are keys for the program), no flow control on Ctrl+S/Q.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(opt_.inFd, TCSADRAIN, &raw);
}

void TerminalConsole::RememberModesForExit() {
    g_atExitModes = saved_;
    if (g_atExitFd < 0) {
        g_atExitFd = opt_.inFd;
        std::atexit(RestoreAtExit);
    }
    g_atExitFd = opt_.inFd;
}

void TerminalConsole::TakeOver() {
    // After a print-only run's polls saved_ already holds the modes as found.
    if (!keysMode_ && ::tcgetattr(opt_.inFd, &saved_) != 0) return;
    keysMode_ = false;
    RememberModesForExit();
    RawMode();
    ArmCrashRestore();
    if (g_winchPipe[0] < 0 && ::pipe2(g_winchPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction sa{};
        sa.sa_handler = OnWinch;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGWINCH, &sa, &g_oldWinch);
    }
    taken_ = true;
}

void TerminalConsole::Shutdown() {
    if (keysMode_ && !shutDown_) {   // polled for keys, never drawn on
        shutDown_ = true;
        ::tcsetattr(opt_.inFd, TCSADRAIN, &saved_);
        DisarmTerminalRestore();
        g_atExitFd = -1;
        return;
    }
    if (!taken_ || shutDown_) return;
    shutDown_ = true;
    // The last screen stays; the cursor goes to the bottom row for the
    // parent's next output, colours back to the terminal's own.
    int rows = ScreenRows, cols = ScreenCols;
    SizeOk(rows, cols);
    int bottom = (rows < ScreenRows ? rows : ScreenRows) - 1;
    std::string out = caps_.sgr0 + caps_.cnorm + caps_.Cup(bottom < 0 ? 0 : bottom, 0);
    Write(out);
    if (!suspended_) ::tcsetattr(opt_.inFd, TCSADRAIN, &saved_);
    DisarmTerminalRestore();
    g_atExitFd = -1;
    if (g_winchPipe[0] >= 0) {
        ::sigaction(SIGWINCH, &g_oldWinch, nullptr);
        ::close(g_winchPipe[0]);
        ::close(g_winchPipe[1]);
        g_winchPipe[0] = g_winchPipe[1] = -1;
    }
}

void TerminalConsole::Suspend() {
    if (!taken_ || suspended_ || shutDown_) return;
    int rows = ScreenRows, cols = ScreenCols;
    SizeOk(rows, cols);
    int bottom = (rows < ScreenRows ? rows : ScreenRows) - 1;
    Write(caps_.sgr0 + caps_.cnorm + caps_.Cup(bottom < 0 ? 0 : bottom, 0));
    ::tcsetattr(opt_.inFd, TCSADRAIN, &saved_);
    DisarmTerminalRestore();   // the child owns the terminal now
    suspended_ = true;
}

void TerminalConsole::Resume() {
    if (!suspended_ || shutDown_) return;
    suspended_ = false;
    RawMode();
    ArmCrashRestore();
    // The child drew over everything: forget it and paint it all again.
    // The window may have changed size meanwhile.
    renderer_.Invalidate();
    sizeKnown_ = false;
    if (decoder_) decoder_->Reset();
    notice_ = false;
    Paint();
}

// A crash cannot run Shutdown: what it would send is prepared here.
void TerminalConsole::ArmCrashRestore() const {
    ArmTerminalRestore(opt_.inFd, opt_.outFd, saved_, caps_.sgr0 + caps_.cnorm + caps_.Cup(ScreenRows - 1, 0));
}

// ---- output -------------------------------------------------------------------

void TerminalConsole::Write(const std::string& bytes) const { WriteFully(opt_.outFd, bytes.data(), bytes.size()); }

bool TerminalConsole::SizeOk(int& rows, int& cols) const {
    if (!sizeKnown_ || g_resized) {
        g_resized = 0;   // before asking: a resize after it is seen next time
        struct winsize ws{};
        sizeKnown_ = true;
        if (::ioctl(opt_.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
            sizeRows_ = sizeCols_ = 0;   // not known: taken as large enough
        } else {
            sizeRows_ = ws.ws_row;
            sizeCols_ = ws.ws_col;
        }
    }
    if (sizeRows_ == 0) return true;
    rows = sizeRows_;
    cols = sizeCols_;
    return rows >= ScreenRows && cols >= ScreenCols;
}

void TerminalConsole::Paint() {
    if (cells_.empty() || suspended_ || shutDown_) return;
    int rows = ScreenRows, cols = ScreenCols;
    std::string out;
    if (!SizeOk(rows, cols)) {
        if (notice_ && rows == noticeRows_ && cols == noticeCols_) return;
        notice_ = true;
        noticeRows_ = rows;
        noticeCols_ = cols;
        renderer_.Invalidate();
        std::string text = "This terminal is " + std::to_string(cols) + " x " + std::to_string(rows) +
                           ". Please make it at least 80 x 25.";
        out = caps_.sgr0 + caps_.clear;
        // Broken into lines that fit, each addressed from the left margin.
        for (size_t at = 0, row = 0; at < text.size() && static_cast<int>(row) < rows; ++row) {
            size_t len = text.size() - at;
            if (len > static_cast<size_t>(cols)) len = static_cast<size_t>(cols);
            out += caps_.Cup(static_cast<int>(row) < ScreenRows ? static_cast<int>(row) : ScreenRows - 1, 0);
            out.append(text, at, len);
            at += len;
        }
    } else {
        notice_ = false;
        renderer_.Frame(last_, out);
    }
    Write(out);
    syncDue_ = true;
}

void TerminalConsole::Render(const ScreenView& screen) {
    if (shutDown_ || !screen.cells) return;
    if (!taken_) TakeOver();
    cells_.assign(screen.cells, screen.cells + ScreenRows * ScreenCols * 2);
    last_ = screen;
    last_.cells = cells_.data();
    Paint();
}

void TerminalConsole::Bell() {
    ssize_t ignored = ::write(opt_.outFd, "\a", 1);
    (void)ignored;
}

void TerminalConsole::WriteStream(int fd, const char* bytes, size_t n) { WriteFully(fd, bytes, n); }

// ---- input --------------------------------------------------------------------

// The decoder is built at the first key read, after the first screen is
// out: its tables are not needed to draw it.
KeyDecoder& TerminalConsole::Decoder() {
    if (!decoder_) decoder_.emplace(keys_);
    return *decoder_;
}

void TerminalConsole::OnResize() {
    char buf[32];
    while (::read(g_winchPipe[0], buf, sizeof buf) > 0) {}
    Paint();
}

bool TerminalConsole::ReadInput(int timeoutMs, bool& hangup) {
    hangup = false;
    struct pollfd p[2] = {{opt_.inFd, POLLIN, 0}, {g_winchPipe[0], POLLIN, 0}};
    int n = ::poll(p, g_winchPipe[0] >= 0 ? 2 : 1, timeoutMs);
    if (n <= 0) return false;
    if (g_winchPipe[0] >= 0 && (p[1].revents & POLLIN)) OnResize();
    if (p[0].revents & POLLIN) {
        char buf[256];
        ssize_t r = ::read(opt_.inFd, buf, sizeof buf);
        if (r > 0) {
            Decoder().Feed(buf, static_cast<size_t>(r));
            return true;
        }
        if (r == 0 || (errno != EINTR && errno != EAGAIN)) hangup = true;
        return false;
    }
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hangup = true;
    return false;
}

bool TerminalConsole::NextKey(KeyEvent& key, bool block) {
    for (;;) {
        if (Terminating()) return false;
        bool hangup = false;
        switch (Decoder().Next(key)) {
            case KeyDecoder::Status::Key:
                if (notice_) continue;   // typed blind at the notice: dropped
                lastBytes_ = Decoder().LastBytes();
                return true;
            case KeyDecoder::Status::Incomplete:
                // Esc alone, or the start of a sequence: wait a moment.
                if (ReadInput(KeyDecoder::EscTimeoutMs, hangup)) continue;
                if (hangup) return false;
                if (Decoder().Expire(key) && !notice_) {
                    lastBytes_ = Decoder().LastBytes();
                    return true;
                }
                continue;
            case KeyDecoder::Status::Empty:
                break;
        }
        // Without a test waiting, a key read goes straight to the blocking
        // wait below: a look for input first would be one more system call
        // for every key.
        if (!block || (syncDue_ && opt_.syncFd >= 0)) {
            if (ReadInput(0, hangup)) continue;
            if (hangup || !block) return false;
            // Idle: what was rendered is on the wire; tell a waiting test.
            ssize_t ignored = ::write(opt_.syncFd, "s", 1);
            (void)ignored;
        }
        syncDue_ = false;
        // A bounded wait, so a termination request is seen even if its
        // signal arrived just before poll().
        if (!ReadInput(250, hangup) && hangup) return false;
    }
}

bool TerminalConsole::ReadKey(KeyEvent& key) {
    if (shutDown_) return false;
    return NextKey(key, true);
}

bool TerminalConsole::PollKey(KeyEvent& key) {
    if (shutDown_ || suspended_) return false;
    if (!taken_) return PollBeforeTakeOver(key);
    return NextKey(key, false);
}

// A print-only run draws nothing until it ends, yet its pause and cancel
// keys must be seen, and a key typed while it waits on the printer must not
// be echoed over the screen it leaves as it is (a parent's, the desk's):
// from the first poll the keys are read as they come, without echo, until
// the screen is taken over or the program ends. Ctrl+C still ends it.
bool TerminalConsole::PollBeforeTakeOver(KeyEvent& key) {
    if (!keysMode_) {
        if (::tcgetattr(opt_.inFd, &saved_) != 0) return false;
        keysMode_ = true;
        RememberModesForExit();
        ArmTerminalRestore(opt_.inFd, opt_.outFd, saved_, "");
        struct termios keys = saved_;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys.c_cc[VMIN] = 0;
        keys.c_cc[VTIME] = 0;
        ::tcsetattr(opt_.inFd, TCSANOW, &keys);
    }
    return NextKey(key, false);
}

// ---- a child on a pseudo-terminal ---------------------------------------------

namespace {

// Typed bytes to the child, except a Ctrl+] prefix sequence: that is the
// relay's, never the child's, unless the child is one of ours that reads
// the prefix keys itself.
void PassToChild(int pty, const std::string& bytes, bool passPrefix) {
    if (passPrefix || bytes.find('\x1d') == std::string::npos) WriteFully(pty, bytes.data(), bytes.size());
}

}  // namespace

void TerminalConsole::WindowSize(unsigned short& rows, unsigned short& cols) const {
    struct winsize ws{};
    rows = ScreenRows;
    cols = ScreenCols;
    if (::ioctl(opt_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    }
}

void TerminalConsole::BeginRelay(int) {
    if (!taken_) TakeOver();
    // The terminal stays raw: the child's own terminal is the pseudo-terminal.
    Write(caps_.sgr0 + (RelayHidesCursor() && !caps_.civis.empty() ? caps_.civis : caps_.cnorm));
    // What was typed ahead and read, but not yet taken as keys, is the
    // child's: it goes to it at the first round.
    relay_ = Decoder();
    Decoder().Reset();
    relayHeld_ = relay_.Pending() > 0;
    relayEscPending_ = false;
}

void TerminalConsole::RelayKeys(int pty, const KeyTaker& takeKey) {
    relayEscPending_ = false;
    for (;;) {
        KeyEvent key;
        KeyDecoder::Status st = relay_.Next(key);
        if (st == KeyDecoder::Status::Key) {
            if (!takeKey(key)) PassToChild(pty, relay_.LastBytes(), RelayPassesPrefix());
            continue;
        }
        if (st == KeyDecoder::Status::Incomplete) {
            relayEscPending_ = true;
            relayEscAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(KeyDecoder::EscTimeoutMs);
        }
        break;
    }
    PassToChild(pty, relay_.TakeUnclaimed(), RelayPassesPrefix());
}

bool TerminalConsole::Relay(int pty, const KeyTaker& takeKey, int timeoutMs) {
    if (Terminating()) return true;   // the caller sees the request
    if (relayHeld_) {
        relayHeld_ = false;
        if (takeKey) RelayKeys(pty, takeKey);
        else PassToChild(pty, relay_.TakeRaw(), RelayPassesPrefix());
    }
    int wait = timeoutMs;
    if (relayEscPending_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(relayEscAt_ - std::chrono::steady_clock::now()).count();
        wait = left < 0 ? 0 : (left < wait ? static_cast<int>(left) : wait);
    }
    struct pollfd p[3] = {{opt_.inFd, POLLIN, 0}, {pty, POLLIN, 0}, {g_winchPipe[0], POLLIN, 0}};
    int n = ::poll(p, g_winchPipe[0] >= 0 ? 3 : 2, wait);
    if (n < 0) return true;
    if (g_winchPipe[0] >= 0 && (p[2].revents & POLLIN)) {
        char buf[32];
        while (::read(g_winchPipe[0], buf, sizeof buf) > 0) {}
        struct winsize ws{};
        if (::ioctl(opt_.outFd, TIOCGWINSZ, &ws) == 0) ::ioctl(pty, TIOCSWINSZ, &ws);
    }
    if (p[1].revents & POLLIN) {
        char buf[4096];
        ssize_t r = ::read(pty, buf, sizeof buf);
        if (r > 0) {
            WriteFully(opt_.outFd, buf, static_cast<size_t>(r));
            TapRelayed(buf, static_cast<size_t>(r));
        }
    }
    if (p[0].revents & POLLIN) {
        char buf[256];
        ssize_t r = ::read(opt_.inFd, buf, sizeof buf);
        if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) return false;
        if (r > 0 && !takeKey) {
            // Nothing to take: the bytes go on as they came, so a lone Esc
            // is not held here for a timeout of its own besides the child's
            // (Esc and a letter typed 100 ms apart reached it as Alt+letter).
            PassToChild(pty, std::string(buf, static_cast<size_t>(r)), RelayPassesPrefix());
        } else if (r > 0) {
            relay_.Feed(buf, static_cast<size_t>(r));
            RelayKeys(pty, takeKey);
        }
    } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        return false;
    }
    if (relayEscPending_ && std::chrono::steady_clock::now() >= relayEscAt_) {
        relayEscPending_ = false;
        KeyEvent key;
        if (relay_.Expire(key)) {
            if (!takeKey(key)) PassToChild(pty, relay_.LastBytes(), RelayPassesPrefix());
        } else {
            PassToChild(pty, relay_.TakeUnclaimed(), RelayPassesPrefix());
        }
    }
    return true;
}

void TerminalConsole::EndRelay() {
    if (shutDown_) return;
    RawMode();
    // The child drew over everything: forget it and paint it all again.
    // The window may have changed size meanwhile.
    renderer_.Invalidate();
    sizeKnown_ = false;
    if (decoder_) decoder_->Reset();
    notice_ = false;
    Paint();
}

void TerminalConsole::TypedAhead(const char* bytes, size_t n) {
    if (n > 0 && !shutDown_) Decoder().Feed(bytes, n);
}

}  // namespace host
