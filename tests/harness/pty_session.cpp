/*
 * Starts a program on a pseudo-terminal in a temporary directory, feeds what it writes to a
 * libvterm screen and lets a test type keys and inspect cells. Output reaches the emulator only
 * through Pump, which Send, Drain and the waiting methods call, so the screen is as current as the
 * last of those calls. A second channel, a pipe, carries one byte per wait for a key; TrySync
 * reads it and then drains the terminal. master_, eof_ and exited_ record what is still open or
 * running, and the destructor relies on them to clean up.
 */
#include "tests/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/program_env.h"

namespace rstest {

namespace {

using Clock = std::chrono::steady_clock;

// The descriptor number the program finds its sync pipe on.
constexpr int SyncFdInChild = 3;

// Clamped at zero because poll takes a negative timeout as "wait for ever". Fractions are cut, so
// with 0.4 ms to go the deadline already counts as reached.
int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Picks the length by range, then spreads the bits six to a byte from the low end. U+2502 takes
// the three-byte branch: 0xE0 | 2, 0x80 | 0x14, 0x80 | 0x02, giving E2 94 82.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void OutputToMaster(const char* s, size_t len, void* user) {
    // Answers to the program's queries (device attributes and the like).
    int fd = *static_cast<int*>(user);
    while (len > 0) {
        // A write may take only part of the answer, so the loop goes on from where it stopped.
        ssize_t n = ::write(fd, s, len);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        s += n;
        len -= static_cast<size_t>(n);
    }
}

int TermPropThunk(VTermProp prop, VTermValue* val, void* user) {
    return PtySession::OnTermProp(static_cast<int>(prop), val, user);
}

}  // namespace

int PtySession::OnTermProp(int prop, void* value, void* user) {
    auto* self = static_cast<PtySession*>(user);
    auto* val = static_cast<VTermValue*>(value);
    if (prop == VTERM_PROP_ALTSCREEN) {
        self->altScreenActive_ = val->boolean != 0;
        // Latched: leaving the alternate screen clears altScreenActive_ but not this, so a test
        // can still ask after the program has ended.
        if (val->boolean) self->altScreenUsed_ = true;
    } else if (prop == VTERM_PROP_CURSORVISIBLE) {
        self->cursorVisible_ = val->boolean != 0;
    }
    return 1;
}

std::string Program(const std::string& name) { return std::string(RS_PROGRAM_DIR) + "/" + name; }

PtySession::PtySession(PtyOptions options)
    : opt_(std::move(options)), rows_(opt_.rows), cols_(opt_.cols) {
    // Checked before the fork, since a failed exec in the child would show up only as exit code
    // 127.
    if (::access(opt_.binary.c_str(), X_OK) != 0)
        throw PtyError("no executable at " + opt_.binary + " (is it built?)");
    // The working directory and its files.
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/rs-pty-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw PtyError("mkdtemp failed: " + std::string(std::strerror(errno)));
    dir_ = buf.data();
    for (const auto& [rel, contents] : opt_.files) {
        std::filesystem::path p = std::filesystem::path(dir_) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary);
        f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!f) throw PtyError("cannot write " + p.string());
    }

    // The emulator, with its alternate screen so that a switch is seen.
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Static because libvterm keeps the pointer and not a copy; the table has to outlive every
    // session. The session itself is passed as the user pointer, which is one reason it must not
    // be copied.
    static VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks cb{};
        cb.settermprop = TermPropThunk;
        return cb;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    // Takes the address of master_, not its value: the descriptor does not exist until forkpty
    // below fills it in.
    vterm_output_set_callback(vt_, OutputToMaster, &master_);

    // Everything the child needs is built before the fork.
    std::vector<std::string> env = ProgramEnvironment(dir_);
    env.push_back("TERM=" + opt_.term);
    if (opt_.sync) env.push_back("RENTSCHED_TEST_SYNC_FD=" + std::to_string(SyncFdInChild));
    for (const auto& [k, v] : opt_.env) env.push_back(k + "=" + v);
    std::vector<char*> envp;
    // These pointers, like those in argv, lead into the strings' own storage, so neither env nor
    // args may change from here to the exec.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{opt_.binary};
    args.insert(args.end(), opt_.args.begin(), opt_.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int syncPipe[2] = {-1, -1};
    if (opt_.sync && ::pipe2(syncPipe, O_CLOEXEC) != 0)
        throw PtyError("pipe failed: " + std::string(std::strerror(errno)));

    struct winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    // The child gets the terminal as its standard input, output and error, with the size already
    // set, so its first size query sees rows_ by cols_.
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw PtyError("forkpty failed: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
        // Failures in the child can't throw to the test; they end it with 126 here or 127 after a
        // failed exec, and Exit() returns that number.
        if (::chdir(dir_.c_str()) != 0) ::_exit(126);
        if (opt_.sync) {
            // dup2 clears close-on-exec on the copy; the original closes at exec.
            if (::dup2(syncPipe[1], SyncFdInChild) < 0) ::_exit(126);
        }
        // An ignored signal stays ignored across exec, so a setting inherited from the test
        // process is undone here.
        signal(SIGPIPE, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent must close its copy of the write end. While it stayed open, reading the pipe
    // could never return 0, and TrySync would run into its timeout instead of noticing that the
    // program is gone.
    if (opt_.sync) {
        ::close(syncPipe[1]);
        syncRead_ = syncPipe[0];
        ::fcntl(syncRead_, F_SETFL, ::fcntl(syncRead_, F_GETFL) | O_NONBLOCK);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
    // Once the child has been reaped its pid may belong to another process, so exited_ guards the
    // kill. The wait leaves no zombie and makes sure the program has stopped before its directory
    // is removed.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        int st;
        while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
    }
    if (master_ >= 0) ::close(master_);
    if (syncRead_ >= 0) ::close(syncRead_);
    if (vt_) vterm_free(vt_);
    // The error_code form is used so that a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

// ---- input --------------------------------------------------------------

void PtySession::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Pumping also takes in output: a program blocked on writing to a full terminal would
            // never get round to reading these keys.
            if (errno == EAGAIN) { Pump(10); continue; }   // the program reads slowly
            Fail("write to the terminal failed: " + std::string(std::strerror(errno)));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void PtySession::Resize(int rows, int cols) {
    // Output already written was laid out for the old size, so it is decoded before the emulator
    // changes.
    Drain();
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    struct winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);   // the kernel sends SIGWINCH
}

struct termios PtySession::Modes() const {
    struct termios t{};
    // The master side reads the terminal's own settings.
    if (::tcgetattr(master_, &t) != 0) throw PtyError("tcgetattr failed: " + std::string(std::strerror(errno)));
    return t;
}

// ---- output -------------------------------------------------------------

void PtySession::HangUp() {
    if (master_ >= 0) ::close(master_);
    // Keeps the destructor from closing the number a second time; eof_ makes Pump return at once
    // and TrySync watch the sync pipe alone.
    master_ = -1;
    eof_ = true;
}

bool PtySession::Pump(int timeoutMs) {
    if (eof_) return false;
    struct pollfd p{master_, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    // A timeout or an interrupted poll is not the end of output, so the answer is still true.
    if (r <= 0) return true;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            // The raw bytes are kept beside the decoded screen; OnTermProp runs from inside the
            // vterm_input_write call below.
            output_.append(buf, static_cast<size_t>(n));
            vterm_input_write(vt_, buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        eof_ = true;   // EIO: every holder of the terminal's other side is gone
        return false;
    }
}

void PtySession::Drain() {
    // A read on the master first pushes along what the kernel still holds
    // for it, so output written before the sync byte is all here after this.
    while (Pump(0)) {
        struct pollfd p{master_, POLLIN, 0};
        // Ends after 5 ms of silence; if more arrives in that time, the loop pumps again.
        if (::poll(&p, 1, 5) <= 0) break;
    }
}

bool PtySession::TrySync(int ms) {
    if (!opt_.sync) throw PtyError("this session was started without a sync descriptor");
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        struct pollfd p[2] = {{syncRead_, POLLIN, 0}, {master_, POLLIN, 0}};
        // The terminal is watched too, so the program can't stall on a full one before it reaches
        // its sync write. After end of file it is left out, as a hung-up descriptor would make
        // each poll return immediately.
        int n = ::poll(p, eof_ ? 1 : 2, MsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (p[0].revents) {
            char c;
            ssize_t r = ::read(syncRead_, &c, 1);
            if (r == 1) {
                Drain();
                return true;
            }
            if (r == 0) {
                // Drained first so that the failure message shows the program's last words.
                Drain();
                Fail("the program closed the sync descriptor (did it end?)");
            }
        }
        if (!eof_ && p[1].revents) Pump(0);
        // Tested after the poll results, so a byte already waiting is found even with ms = 0.
        if (MsLeft(deadline) == 0) return false;
    }
}

bool PtySession::WaitForText(int row, std::string_view text, int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (Text(row).find(text) != std::string::npos) return true;
        // The text is looked for before the clock, so the row is checked at least once. Waiting
        // goes in slices of at most 20 ms.
        if (MsLeft(deadline) == 0 || !Pump(std::min(MsLeft(deadline), 20))) return false;
    }
}

void PtySession::WaitForSync() {
    if (!TrySync(opt_.timeoutMs)) Fail("no sync byte within " + std::to_string(opt_.timeoutMs) + " ms");
}

bool PtySession::Running() {
    if (exited_) return false;
    int st;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // A child's status can be collected only once, so it is stored here for Exit() and later
        // calls don't wait again.
        exited_ = true;
        status_ = st;
        return false;
    }
    return true;
}

int PtySession::Exit() {
    auto deadline = Clock::now() + std::chrono::milliseconds(opt_.timeoutMs);
    while (Running()) {
        // Reading on while waiting lets a program finish that still has much to write.
        Pump(20);
        if (MsLeft(deadline) == 0) Fail("the program did not end within " + std::to_string(opt_.timeoutMs) + " ms");
    }
    Drain();
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    // A program ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

void PtySession::Fail(const std::string& what) {
    throw PtyError(what + "\nscreen:\n" + Dump());
}

// ---- the screen ---------------------------------------------------------

Cell PtySession::At(int row, int col) const {
    Cell out;
    VTermScreenCell c{};
    VTermPos pos{row, col};
    // A position off the screen reads as a blank in default colours rather than failing.
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_ || !vterm_screen_get_cell(screen_, pos, &c)) {
        out.text = " ";
        return out;
    }
    if (c.chars[0] == 0) {
        out.text = " ";
    } else {
        // Combining characters follow their base character in the same cell, so one cell may give
        // several code points.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) AppendUtf8(out.text, c.chars[i]);
    }
    // Direct RGB colours also become -1, because they have no palette index.
    out.fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || !VTERM_COLOR_IS_INDEXED(&c.fg) ? -1 : c.fg.indexed.idx;
    out.bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) || !VTERM_COLOR_IS_INDEXED(&c.bg) ? -1 : c.bg.indexed.idx;
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.blink = c.attrs.blink;
    out.reverse = c.attrs.reverse;
    return out;
}

std::string PtySession::Text(int row, int col, int count) const {
    std::string s;
    // Counts cells, not bytes: a box-drawing character is one column here but three bytes in the
    // result.
    for (int c = col; c < col + count; ++c) s += At(row, c).text;
    return s;
}

std::string PtySession::Text(int row) const {
    std::string s = Text(row, 0, cols_);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

int PtySession::PcColour(int ansi) {
    static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};   // ANSI order is BGR-swapped
    if (ansi < 0 || ansi > 15) return -1;
    // The low three bits go through the table and the bright bit is kept: ANSI 4 (blue) gives 1,
    // and 12 gives 1 | 8 = 9.
    return pc[ansi & 7] | (ansi & 8);
}

int PtySession::Fg(int row, int col) const { return PcColour(At(row, col).fg); }
int PtySession::Bg(int row, int col) const { return PcColour(At(row, col).bg); }

int PtySession::Attr(int row, int col) const {
    Cell c = At(row, col);
    int fg = PcColour(c.fg), bg = PcColour(c.bg);
    if (fg < 0 || bg < 0) return -1;
    // The attribute byte has three background bits, the top one being blink, so a bright
    // background loses its bright bit. ANSI 11 on 4 becomes 14 | 1 << 4 = 0x1E.
    return fg | (bg & 7) << 4 | (c.blink ? 0x80 : 0);
}

CursorPos PtySession::Cursor() const {
    VTermPos pos;
    // The position is asked of the emulator on each call, while visibility is what OnTermProp last
    // noted.
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col, cursorVisible_};
}

std::string PtySession::Dump() const {
    std::string s;
    for (int r = 0; r < rows_; ++r) {
        char num[16];
        // Rows are numbered from 0, the same numbers that Text and Attr take.
        std::snprintf(num, sizeof num, "%2d|", r);
        s += num;
        s += Text(r);
        s += '\n';
    }
    CursorPos c = Cursor();
    s += "cursor " + std::to_string(c.row) + "," + std::to_string(c.col) + (c.visible ? "" : " hidden");
    return s;
}

}  // namespace rstest
