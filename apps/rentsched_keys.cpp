// rentsched-keys: shows, for each key typed, the bytes the terminal sent,
// the key word the editor would get and its name, so a user can see why a
// key "does not work". It runs on the PC model like the editor: drawing
// through BIOS video into video memory, reading keys through INT 16h, on
// the same terminal back end. Two Esc presses in a row end it.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/terminal_run.h"
#include "apps/version.h"
#include "host/key_decoder.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "pc/boot.h"
#include "pc/machine.h"

namespace {

// ---- screen -------------------------------------------------------------------

constexpr int ListTop = 4, ListBottom = 19;   // inside the box

// PC attributes for the parts of the screen. Main fills them by position, so the order of the
// members matters.
struct Colours {
    uint8_t title, text, head, list, help;
};

// INT 10h function 09h writes a character with its attribute but does not move the cursor, so
// function 02h places the cursor before each one. Text is cut at column 79 rather than wrapped.
// The cursor is left on the last character written, which is why drawing ends with HideCursor.
void Put(pc::Machine& m, int row, int col, uint8_t attr, const std::string& text) {
    pc::Regs r;
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < 80; ++i) {
        r.ah(0x02);
        r.bh(0);
        r.dh(static_cast<uint8_t>(row));
        r.dl(static_cast<uint8_t>(col + static_cast<int>(i)));
        m.Int(0x10, r);
        r.ah(0x09);
        r.al(static_cast<uint8_t>(text[i]));
        r.bl(attr);
        r.cx = 1;
        m.Int(0x10, r);
    }
}

// Function 06h with a line count of 0 blanks the whole window in the given attribute instead of
// scrolling it. Both corners are inclusive.
void Fill(pc::Machine& m, int top, int left, int bottom, int right, uint8_t attr) {
    pc::Regs r;
    r.ah(0x06);
    r.al(0);
    r.bh(attr);
    r.ch(static_cast<uint8_t>(top));
    r.cl(static_cast<uint8_t>(left));
    r.dh(static_cast<uint8_t>(bottom));
    r.dl(static_cast<uint8_t>(right));
    m.Int(0x10, r);
}

// Moves the list up one line and blanks its bottom row for the next key. Columns 2 to 77 leave the
// box's sides at 1 and 78 alone; with rows 4 to 19, the last 16 keys stay in view.
void ScrollList(pc::Machine& m, uint8_t attr) {
    pc::Regs r;
    r.ah(0x06);
    r.al(1);
    r.bh(attr);
    r.ch(ListTop);
    r.cl(2);
    r.dh(ListBottom);
    r.dl(77);
    m.Int(0x10, r);
}

void HideCursor(pc::Machine& m) {
    pc::Regs r;
    r.ah(0x02);
    r.dh(25);   // off the screen
    r.dl(0);
    m.Int(0x10, r);
}

void DrawScreen(pc::Machine& m, const Colours& c) {
    // The whole screen is cleared first, since a fill erases the text under it; the title bar and
    // the list are then filled over it.
    Fill(m, 0, 0, 24, 79, c.text);
    Fill(m, 0, 0, 0, 79, c.title);
    Put(m, 0, 2, c.title, "rentsched-keys: how your terminal's keys reach the editor");
    Put(m, 1, 2, c.text, "Press any key. Press Esc twice to end.");
    Put(m, 2, 3, c.head, "Bytes sent");
    Put(m, 2, 40, c.head, "Key and key word");
    Put(m, 2, 66, c.head, "Shift flags");
    // A single-line box around the list.
    std::string top(1, '\xDA'), bottom(1, '\xC0');
    // Corner, 76 dashes and corner make 78 characters, which from column 1 end at column 78, where
    // the right side is drawn.
    top += std::string(76, '\xC4') + '\xBF';
    bottom += std::string(76, '\xC4') + '\xD9';
    Put(m, ListTop - 1, 1, c.text, top);
    Put(m, ListBottom + 1, 1, c.text, bottom);
    for (int r = ListTop; r <= ListBottom; ++r) {
        Put(m, r, 1, c.text, "\xB3");
        Put(m, r, 78, c.text, "\xB3");
    }
    Fill(m, ListTop, 2, ListBottom, 77, c.list);
    Put(m, 22, 2, c.help, "Keys your terminal cannot send: Ctrl+] then s, c or a and 1..0 for");
    Put(m, 23, 2, c.help, "Shift, Ctrl or Alt with F1..F10; Ctrl+] e Ctrl+End; Ctrl+] i Ctrl+Alt+Ins.");
    HideCursor(m);
}

// Bytes as a person reads them: ESC for 1Bh, ^X for control bytes, hex above
// ASCII.
std::string Printable(const std::string& bytes) {
    std::string s;
    for (unsigned char b : bytes) {
        char buf[8];
        if (b == 0x1B) s += "ESC ";
        else if (b < 0x20) { std::snprintf(buf, sizeof buf, "^%c ", b + 0x40); s += buf; }
        else if (b == 0x7F) s += "DEL ";
        else if (b == ' ') s += "SP ";
        else if (b < 0x7F) { s += static_cast<char>(b); s += ' '; }
        else { std::snprintf(buf, sizeof buf, "%02X ", b); s += buf; }
    }
    // The text starts in column 3 and the key's name in column 40, which leaves 37 columns: 34
    // characters and three dots.
    if (s.size() > 37) s = s.substr(0, 34) + "...";
    return s;
}

// ---- main loop ------------------------------------------------------------------

int Run(pc::Machine& m, host::TerminalConsole& console, const Colours& c) {
    DrawScreen(m, c);
    bool lastWasEsc = false;
    for (;;) {
        pc::Regs r;
        r.ah(0x00);
        m.Int(0x16, r);   // renders, then waits
        uint16_t word = r.ax;
        pc::Regs f;
        // Function 02h returns the shift flags in AL without taking a key. It is asked right after
        // the key arrives, so that the flags match it as closely as possible.
        f.ah(0x02);
        m.Int(0x16, f);
        host::KeyEvent key{word, f.al()};
        char line[80];
        std::snprintf(line, sizeof line, "%s 0x%04X", host::KeyDecoder::KeyName(key).c_str(), word);
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%02X", f.al());
        ScrollList(m, c.list);
        Put(m, ListBottom, 3, c.list, Printable(console.LastKeyBytes()));
        Put(m, ListBottom, 40, c.list, line);
        Put(m, ListBottom, 66, c.list, flags);
        HideCursor(m);
        // 011Bh is Esc: scan code 01h in the high byte, ASCII 1Bh in the low one. The test comes
        // after the drawing, so the second Esc is listed too. Another key in between clears
        // lastWasEsc and the count starts again.
        if (word == 0x011B && lastWasEsc) break;
        lastWasEsc = word == 0x011B;
    }
    Fill(m, 22, 0, 23, 79, c.text);
    Put(m, 22, 2, c.text, "rentsched-keys ended.");
    HideCursor(m);
    // No further key is awaited, so the closing text has to be rendered here to be seen.
    m.Render();
    return 0;
}

}  // namespace

namespace {

void Usage(std::FILE* to) {
    std::fputs("usage: rentsched-keys\n"
               "       rentsched-keys --help | --version\n"
               "Shows the bytes each key sends, the key word the editor receives and its\n"
               "name. Press Esc twice to end.\n"
               "exit codes: 0 done; 1 no terminal of a known type; 3 internal error of the\n"
               "  PC model; 4 the terminal hung up or a signal ended it\n",
               to);
}

int Main(int argc, char** argv) {
    if (AnsweredHelpOrVersion(argc, argv, "rentsched-keys", Usage)) return 0;
    host::InstallSignalHandlers();
    host::TerminalOptions options = host::TerminalOptionsFromEnvironment();
    std::unique_ptr<host::TerminalConsole> console = host::TerminalConsole::Open(options);
    if (!console) {
        std::fprintf(stderr, "rentsched-keys: needs a terminal (standard input and output) of a known type\n");
        return 1;
    }
    pc::Machine machine(console.get());
    pc::InstallMachine(&machine);
    bool mono = !console->HasColour();
    pc::Boot(machine, pc::BootOptions{.mono = mono});
    Colours colours = mono ? Colours{0x70, 0x07, 0x0F, 0x07, 0x01}
                           : Colours{0x1F, 0x07, 0x0E, 0x17, 0x30};
    return RunOnTerminal(*console, [&] { return Run(machine, *console, colours); });
}

}  // namespace

// An exception that escapes leaves the terminal restored and exit code 3.
int main(int argc, char** argv) {
    return host::RunMain("rentsched-keys", [&] { return Main(argc, argv); });
}
