/*
 * Starts the editor on a pseudo-terminal with an exchange file, relays between it and the user's
 * terminal, and reports how it ended. While the relay runs, a tap feeds the editor's output to a
 * virtual terminal, and its standard error is drained from a pipe into a string. After the child
 * has ended, the virtual screen's rows become the closing notices and the string becomes the error
 * lines. The helpers for the exchange text, the program search and the exit wording hold no state
 * of their own.
 */
#include "desk/editor_run.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/cp437.h"
#include "host/files.h"
#include "host/process.h"
#include "tui/text.h"
#include "host/signals.h"
#include "pc/process.h"

extern char** environ;

namespace desk {

namespace {

// The exchange lines hold at most this much text each (98 with the line end).
std::string Line(std::string text, size_t max) {
    // A line break inside the text would add a line and shift the ones after it, so it becomes a
    // blank.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    if (text.size() > max) text.resize(max);
    return text + "\n";
}

// The environment the editor gets: ours as it now stands (the drives the
// desk mapped included), without the test harness's descriptor, which is
// the desk's alone.
std::vector<std::string> ChildEnvironment(const std::string& printer) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string v = *e;
        if (v.rfind("RENTSCHED_TEST_SYNC_FD=", 0) == 0) continue;
        // An old printer setting is left out when a new one is given, so the two do not stand side
        // by side.
        if (!printer.empty() && v.rfind("RENTSCHED_PRN=", 0) == 0) continue;
        env.push_back(v);
    }
    if (!printer.empty()) env.push_back("RENTSCHED_PRN=" + printer);
    return env;
}

// A copy of the editor's screen, kept from the bytes it writes.
class ScreenCopy {
public:
    ScreenCopy(int rows, int cols) : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~ScreenCopy() { vterm_free(vt_); }
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;

    // The size is asked for before each chunk, so after a resize the copy wraps its lines where
    // the editor does. A failed call or a zero size keeps the last one. The first escape byte
    // marks the screen as taken over, which ClosingNotices needs later.
    void Feed(const char* bytes, size_t n, int pty) {
        struct winsize ws{};
        if (::ioctl(pty, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
            (ws.ws_row != rows_ || ws.ws_col != cols_)) {
            rows_ = ws.ws_row;
            cols_ = ws.ws_col;
            vterm_set_size(vt_, rows_, cols_);
        }
        if (std::memchr(bytes, '\x1b', n)) drew_ = true;
        vterm_input_write(vt_, bytes, n);
    }
    bool Drew() const { return drew_; }
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int r = 0; r < rows_; ++r) {
            std::string line;
            for (int c = 0; c < cols_; ++c) {
                VTermScreenCell cell{};
                VTermPos pos{r, c};
                vterm_screen_get_cell(screen_, pos, &cell);
                // An empty cell reads as a blank, which keeps later text in its column.
                char32_t cp = cell.chars[0] ? cell.chars[0] : U' ';
                char utf8[4];
                line.append(utf8, static_cast<size_t>(host::EncodeUtf8(cp, utf8)));
                // A wide character covers two cells; the second holds no text of its own.
                if (cell.width > 1) ++c;
            }
            out.push_back(TrimmedEnd(line));
        }
        return out;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, cols_;
    bool drew_ = false;
};

// Takes what is in the pipe and stops at the first read that brings nothing, so the descriptor
// must be non-blocking while the editor runs. Past the limit it still reads but keeps nothing, or
// a full pipe would block the editor. The limit is tested before a read is added: 16383 bytes held
// plus 4096 read can give 20479.
void ReadLines(int fd, std::string& pending) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        // Far more than any editor writes: the rest is passed over.
        if (pending.size() < 16384) pending.append(buf, static_cast<size_t>(n));
    }
}

// Empty lines are dropped and a last line without a line end is kept: "a\r\n\nb" gives "a" and
// "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string ExchangeText(const EditorRequest& request, const std::string& today) {
    return Line("0", 97) + Line(TrimmedStart(request.fileId), 97) + Line(request.address, 59) + Line(today, 22) +
           Line("RENT", 12) + Line("8", 3) + Line("DESK", 10);
}

std::string ProgramPath(const std::string& name) {
    if (std::string beside = host::BesideSelf(name); !beside.empty() && host::HostIsExecutable(beside))
        return beside;
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = list.find(':', start);
        std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty PATH entry is passed over, not taken as the current folder.
        if (!dir.empty() && host::HostIsExecutable(dir + "/" + name)) return dir + "/" + name;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

std::string EditorPath() { return ProgramPath("rentsched"); }

std::vector<std::string> ClosingNotices(const std::vector<std::string>& rows, bool drew) {
    std::vector<std::string> out;
    // The closing screen: "Processing Please Wait..." on row 11, the
    // notices of the run on the rows below it, a failed print's message on
    // the last.
    if (rows.size() > 16 && Trimmed(rows[11]) == "Processing Please Wait...") {
        for (size_t r = 12; r < rows.size(); ++r)
            if (std::string t = Trimmed(rows[r]); !t.empty()) out.push_back(t);
        return out;
    }
    // Killed or crashed on a screen of its own: those rows are no message.
    if (drew) return out;
    // It ended before its screen was drawn: what it wrote is the message.
    for (const std::string& row : rows)
        if (std::string t = Trimmed(row); !t.empty()) out.push_back(t);
    return out;
}

std::string EndedHow(int exitCode) {
    if (exitCode == 0) return {};
    // 137 is 128 + 9, so signal 9; the range covers signals 1 to 64, and other codes are told as
    // they are.
    if (exitCode > 128 && exitCode < 128 + 65) {
        int sig = exitCode - 128;
        const char* name = strsignal(sig);
        return "the editor was ended by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
    }
    return "the editor ended with exit code " + std::to_string(exitCode);
}

EditorRun RunEditor(pc::Machine& m, const Setup& s, const EditorRequest& request) {
    EditorRun run;
    std::string editor = EditorPath();
    if (editor.empty()) {
        run.startError = "the editor rentsched was found neither beside rentsched-desk nor on PATH";
        return run;
    }
    std::string tmpl = s.workDir + "/xchg-XXXXXX";
    // mkostemp writes the name it chose over the X's, so it needs a writable buffer with its own
    // end mark.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);   // 0600, a name nobody else has
    if (fd < 0) {
        run.startError = "no exchange file can be made in " + s.workDir + ": " + std::strerror(errno);
        return run;
    }
    std::string exchange(name.data());
    std::string today = TodayText();
    // Eight places without separators are cut 4, 2 and 2 and joined with hyphens.
    today = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2);
    std::string text = ExchangeText(request, today);
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // Removes the exchange file on each way out from here, thrown exceptions included. It lives
    // until the function ends, so the file stays as long as the editor runs.
    struct Remove {
        std::string path;
        ~Remove() { ::unlink(path.c_str()); }
    } removeAfter{exchange};
    if (!written) {
        run.startError = "the exchange file " + exchange + " could not be written";
        return run;
    }
    std::string dosExchange = host::HostToDos(exchange);
    std::vector<std::string> argv = {"rentsched", "-F" + dosExchange, "-R" + s.initDos};
    if (request.printOnly) argv.push_back("-P");

    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) {
        run.startError = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    std::vector<std::string> env = ChildEnvironment(request.printer);
    host::PtyChildSetup setup;
    setup.env = &env;
    setup.workDir = s.workDir;
    setup.stderrFd = err[1];
    host::WindowSize size;
    host::Console& console = m.Console();
    // The pseudo-terminal and the screen copy start from this same size.
    console.WindowSize(size.rows, size.cols);
    host::ChildProcess child;
    int startErr = host::StartChildOnPty(editor, argv, size, child, setup);
    ::close(err[1]);
    if (startErr) {
        ::close(err[0]);
        run.startError = editor + ": " + std::strerror(startErr);
        return run;
    }
    run.started = true;
    ScreenCopy copy(size.rows, size.cols);
    std::string errText;
    // The tap holds references to copy and child. Untap is declared after both, so it is destroyed
    // first and the tap is gone before they are.
    console.SetRelayTap([&](const char* bytes, size_t n) { copy.Feed(bytes, n, child.pty); });
    console.SetRelayPassesPrefix(true);
    // A print draws nothing: the desk's screen stays, without a cursor.
    console.SetRelayHidesCursor(request.printOnly);
    struct Untap {
        host::Console& c;
        ~Untap() {
            c.SetRelayTap(nullptr);
            c.SetRelayPassesPrefix(false);
            c.SetRelayHidesCursor(false);
        }
    } untap{console};
    // The editor decodes every key itself, the prefix keys too: the desk
    // takes none, so the bytes reach it as they come.
    const host::Console::KeyTaker passEveryKey;
    console.BeginRelay(child.pty);
    try {
        // Each pass relays, drains standard error and only then looks whether the editor has
        // ended. A termination request or a failed relay throws SessionEnd, which passes through
        // the catch below.
        for (;;) {
            if (host::TerminationRequested()) throw pc::SessionEnd{pc::ExitEndOfInput, ""};
            if (!console.Relay(child.pty, passEveryKey, 20)) throw pc::SessionEnd{pc::ExitEndOfInput, ""};
            ReadLines(err[0], errText);
            if (host::PollChild(child)) break;
        }
        // What it wrote last (its closing screen) still arrives.
        for (int i = 0; i < 5; ++i) console.Relay(child.pty, passEveryKey, 0);
    } catch (...) {
        // The editor is hung up first; the tap and the exchange file go as the exception leaves
        // the function.
        host::HangUpChild(child);
        ::close(err[0]);
        throw;
    }
    // Lines written after the last pass drained the pipe are still waiting in it.
    ReadLines(err[0], errText);
    ::close(err[0]);
    host::CloseChildPty(child);
    console.EndRelay();
    run.exitCode = child.exitCode;
    run.closing = ClosingNotices(copy.Rows(), copy.Drew());
    run.errors = SplitLines(errText);
    return run;
}

}  // namespace desk
