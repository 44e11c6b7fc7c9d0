// Program tests: one of our executables running in a pseudo-terminal, its
// output decoded by libvterm, keys written as a terminal sends them.
//
//   rstest::PtySession s({.binary = rstest::Program("rentsched-keys"),
//                         .env = {{"RENTSCHED_PRN", "out.pcl"}},
//                         .term = "linux"});
//   s.WaitForSync();              // the program rendered and waits for a key
//   s.Send("\x1b[A");             // Up, as xterm sends it
//   s.WaitForSync();
//   EXPECT_EQ(s.Text(3), "...");  // row 3, trailing blanks cut
//   EXPECT_EQ(s.Attr(3, 10), 0x1F);
//   EXPECT_EQ(s.Exit(), 0);
//
// The program starts at 80 x 25 in a fresh temporary working directory
// (removed afterwards) with only this environment: PATH (the test's own),
// HOME = the working directory, TERM, LC_ALL = C.UTF-8,
// RENTSCHED_TEST_SYNC_FD, the sanitizer option variables when the test
// process has them, and the variables the test names. After each render that
// precedes a key read the program writes one byte to the sync descriptor;
// WaitForSync waits for it instead of sleeping. Every wait has a generous
// timeout; running out of it throws PtyError (which fails the test) with the
// screen as it stood.
//
// Executables: rstest::Program("rentsched-keys") is the path CMake builds
// that program at (every executable is declared in apps/). The test's
// fragment should add_dependencies(<test> <program>) so the one builds the
// other; a program that is not built fails the test with its path.
//
// One sync byte comes each time the program is idle, waiting for a key with
// nothing left to read. Wait for the first one before the first Send; keys
// sent together in one Send give one sync once all are handled.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace rstest {

// The path of one of our executables in this build.
std::string Program(const std::string& name);

struct PtyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PtyOptions {
    std::string binary = {};                                   // path of the executable
    std::vector<std::string> args = {};                        // argv[1..]
    std::vector<std::pair<std::string, std::string>> env = {}; // extra variables (RENTSCHED_…)
    std::string term = "xterm-256color";
    // Files written into the working directory before the start: relative
    // path (directories are made) and contents.
    std::vector<std::pair<std::string, std::string>> files = {};
    int rows = 25;
    int cols = 80;
    bool sync = true;     // set RENTSCHED_TEST_SYNC_FD
    int timeoutMs = 20000;   // for every wait
};

// One cell as the terminal shows it.
struct Cell {
    std::string text;   // UTF-8 of the cell's character (" " for an empty cell)
    int fg = -1;        // terminal palette index, -1 for the default colour
    int bg = -1;
    bool bold = false, underline = false, blink = false, reverse = false;
};

struct CursorPos {
    int row = 0, col = 0;
    bool visible = true;
};

class PtySession {
public:
    explicit PtySession(PtyOptions options);
    ~PtySession();   // kills the program if it still runs, removes the directory
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // ---- input ---------------------------------------------------------
    void Send(std::string_view bytes);
    // Send, then wait for the next sync byte.
    void SendSync(std::string_view bytes) { Send(bytes); WaitForSync(); }
    // Change the terminal size (the program gets SIGWINCH).
    void Resize(int rows, int cols);
    // Hang the terminal up: the master side is closed (no more output is
    // taken in; Modes() is not available afterwards).
    void HangUp();

    // ---- waiting -------------------------------------------------------
    // Wait for one sync byte, then take in all output written before it.
    void WaitForSync();
    // True when a sync byte arrives within ms (no failure otherwise).
    bool TrySync(int ms);
    // For a screen shown while the program is busy (no sync byte comes):
    // true once row holds text anywhere, false when ms pass first.
    bool WaitForText(int row, std::string_view text, int ms);
    // Wait for the program to end; returns its exit code (128 + signal when
    // killed). All of its output is taken in first.
    int Exit();
    bool Running();

    // ---- the screen ----------------------------------------------------
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // A row's text in UTF-8 with trailing blanks removed.
    std::string Text(int row) const;
    // count cells of a row from col, exactly (blanks kept).
    std::string Text(int row, int col, int count) const;
    Cell At(int row, int col) const;
    // Colours as PC colour numbers (0 black, 1 blue … 7 light grey, 8–15
    // bright), decoded from the ANSI palette index; -1 when the terminal's
    // default colour is shown.
    int Fg(int row, int col) const;
    int Bg(int row, int col) const;
    // The PC attribute byte (Fg | Bg << 4 | blink << 7), or -1 when a
    // default colour is shown.
    int Attr(int row, int col) const;
    CursorPos Cursor() const;
    // Whether the program ever switched to the alternate screen.
    bool AltScreenUsed() const { return altScreenUsed_; }
    bool AltScreenActive() const { return altScreenActive_; }
    // The whole screen, one line per row, for failure messages.
    std::string Dump() const;
    // Every byte the program wrote to the terminal so far.
    const std::string& Output() const { return output_; }
    size_t OutputSize() const { return output_.size(); }

    // The terminal's modes as the program left them (a raw terminal has
    // ICANON and ECHO off).
    struct termios Modes() const;

    const std::string& WorkDir() const { return dir_; }
    pid_t Pid() const { return pid_; }

    // PC colour number of an ANSI palette index (0–15), -1 otherwise.
    static int PcColour(int ansiIndex);

    // The emulator's property callback (alternate screen, cursor shown).
    static int OnTermProp(int prop, void* value, void* user);

private:
    bool Pump(int timeoutMs);   // read what is there (waiting up to ms); false on EOF
    void Drain();
    [[noreturn]] void Fail(const std::string& what);

    PtyOptions opt_;
    std::string dir_;
    int master_ = -1;
    int syncRead_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    bool exited_ = false;
    bool eof_ = false;
    int rows_, cols_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool altScreenUsed_ = false;
    bool altScreenActive_ = false;
    bool cursorVisible_ = true;
    std::string output_;
};

}  // namespace rstest
