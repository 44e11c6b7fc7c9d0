// The renderer: text video memory against what the terminal shows, the
// difference as one string of terminal output. Capability strings come from
// terminfo (the entry setupterm reads, through term.h's names, expanded
// with tiparm when first used), so a frame is plain string work and tests
// can run it without a terminal.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/console.h"

namespace host {

constexpr int ScreenRows = 25, ScreenCols = 80;

struct TermCaps {
    bool ok = false;          // the terminal type is known and can address the cursor
    bool known = false;       // terminfo has an entry for it
    int colours = 0;          // 0 (monochrome), 8, 16, 256 …
    bool utf8 = true;         // glyphs as Unicode, else ASCII look-alikes
    bool lastCellScrolls = false;   // auto margins without the xenl glitch
    std::string clear, sgr0, bold, underline, reverse, blink, civis, cnorm;
    std::string cupFormat;               // terminfo's cursor move, its parameters not filled in
    // The colour settings with their parameter not filled in; empty when
    // colours is below 8.
    std::string setafFormat, setabFormat;

    // The cursor move to a cell. Each is expanded from cupFormat when first
    // asked for (expanding all 2,000 at start-up was half of its work) and
    // kept by cell (a table of all of them cost 16 pages of memory, each a
    // page fault at the first frame).
    const std::string& Cup(int row, int col) const;
    // Foreground (ANSI index 0 to 15) and background (0 to 7) colours, each
    // expanded when first asked for, as a screen uses few of them.
    const std::string& Fg(int colour) const;
    const std::string& Bg(int colour) const;

private:
    mutable std::unordered_map<int, std::string> cup_;   // by row * ScreenCols + col
    mutable std::array<std::string, 16> setaf_;
    mutable std::array<std::string, 8> setab_;
};

// The capabilities of a terminal type; ok is false when terminfo has no
// entry for it or the entry cannot address the cursor.
TermCaps LoadTermCaps(const std::string& term, bool utf8);
// The same, of the terminfo entry being read (host/terminfo.h).
TermCaps TermCapsOfEntry(bool utf8);

class ScreenRenderer {
public:
    explicit ScreenRenderer(const TermCaps& caps);

    // Append to out what turns the terminal's picture into this screen.
    // The first frame, and the first after Invalidate, clears and paints
    // everything.
    void Frame(const ScreenView& screen, std::string& out);
    // Forget what the terminal shows (after a child or a notice).
    void Invalidate() { valid_ = false; cursorShown_ = -1; }

private:
    // The terminal's drawing state for a cell.
    struct Pen {
        int fg = -1, bg = -1;   // ANSI index, -1 none
        bool bold = false, underline = false, reverse = false, blink = false;
        bool invisible = false;   // drawn as a blank
        bool operator==(const Pen&) const = default;
    };
    Pen PenOf(uint8_t attr, bool mono) const;
    void SetPen(const Pen& p, std::string& out);
    void Glyph(uint8_t ch, const Pen& p, std::string& out) const;
    void MoveTo(int row, int col, std::string& out);

    const TermCaps& caps_;
    bool valid_ = false;
    bool mono_ = false;
    std::vector<uint32_t> shown_;   // char | attr << 8, or Unknown
    static constexpr uint32_t Unknown = 0xFFFFFFFF;
    // The same as video memory's bytes, row by row, for the rows whose
    // every cell is known (rowShown_): an unchanged row is one comparison.
    std::array<uint8_t, ScreenRows * ScreenCols * 2> shownBytes_{};
    std::array<bool, ScreenRows> rowShown_{};
    bool penKnown_ = false;
    Pen pen_;
    // The attribute of the last cell drawn and its pen: a run of cells in
    // one attribute, most of a screen, is drawn without working out its pen
    // again. -1 after anything else changed the pen.
    int runAttr_ = -1;
    Pen runPen_;
    int curRow_ = -1, curCol_ = -1;   // -1: not known
    int cursorShown_ = -1;            // -1 unknown, 0 hidden, 1 shown
    std::array<std::string, 256> glyphs_;
};

}  // namespace host
