#include "host/terminal_render.h"

#include <curses.h>
#include <term.h>

#include <cctype>
#include <cstring>

#include "host/cp437.h"
#include "host/terminfo.h"

namespace host {

namespace {

// PC colour numbers in ANSI order: PC is blue-green-red, ANSI red-green-blue.
constexpr int PcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Padding ("$<5>") is for terminals at a fixed baud rate; nothing we talk
// to needs it, and it must never reach the wire as text.
std::string NoPadding(const char* s) {
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* q = p + 2;
            while (*q && (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.' || *q == '*' || *q == '/')) ++q;
            // p stays on the '>' and the loop's increment steps past it, so "a$<5/>b" gives "ab".
            // Without the closing '>' the "$<" is ordinary text and is copied.
            if (*q == '>') { p = q; continue; }
        }
        out += *p;
    }
    return out;
}

// A string capability of the entry being read, as its term.h name reads it
// (straight from the entry: tigetstr would look the name up through every
// capability's name).
std::string Str(const char* s) {
    if (!s || s == reinterpret_cast<const char*>(-1)) return {};
    return NoPadding(s);
}

}  // namespace

// ---- capabilities ---------------------------------------------------------

TermCaps TermCapsOfEntry(bool utf8) {
    TermCaps caps;
    caps.utf8 = utf8;
    caps.known = true;
    std::string cup = Str(cursor_address);
    if (cup.empty()) return caps;
    caps.ok = true;
    int n = max_colors;
    caps.colours = n > 0 ? n : 0;
    caps.lastCellScrolls = auto_right_margin == 1 && eat_newline_glitch != 1;
    caps.clear = Str(clear_screen);
    caps.sgr0 = Str(exit_attribute_mode);
    caps.bold = Str(enter_bold_mode);
    caps.underline = Str(enter_underline_mode);
    caps.reverse = Str(enter_reverse_mode);
    caps.blink = Str(enter_blink_mode);
    caps.civis = Str(cursor_invisible);
    caps.cnorm = Str(cursor_normal);
    std::string setaf = Str(set_a_foreground), setab = Str(set_a_background);
    if (setaf.empty() || setab.empty()) caps.colours = 0;
    if (caps.colours >= 8) {
        caps.setafFormat = setaf;
        caps.setabFormat = setab;
    }
    caps.cupFormat = cup;
    if (caps.clear.empty()) caps.clear = caps.Cup(0, 0) + Str(clr_eos);
    return caps;
}

TermCaps LoadTermCaps(const std::string& term, bool utf8) {
    TermCaps caps;
    caps.utf8 = utf8;
    ReadTerminfoEntry(term, [&] { caps = TermCapsOfEntry(utf8); });
    return caps;
}

const std::string& TermCaps::Cup(int row, int col) const {
    std::string& move = cup_[row * ScreenCols + col];
    // tiparm needs no terminal set up: it only fills in the parameters.
    if (move.empty() && !cupFormat.empty()) move = NoPadding(tiparm(cupFormat.c_str(), row, col));
    return move;
}

const std::string& TermCaps::Fg(int colour) const {
    std::string& s = setaf_[static_cast<size_t>(colour)];
    if (s.empty() && !setafFormat.empty()) s = NoPadding(tiparm(setafFormat.c_str(), colour));
    return s;
}

const std::string& TermCaps::Bg(int colour) const {
    std::string& s = setab_[static_cast<size_t>(colour)];
    if (s.empty() && !setabFormat.empty()) s = NoPadding(tiparm(setabFormat.c_str(), colour));
    return s;
}

// ---- frames -----------------------------------------------------------------

ScreenRenderer::ScreenRenderer(const TermCaps& caps) : caps_(caps), shown_(ScreenRows * ScreenCols, Unknown) {
    for (int c = 0; c < 256; ++c) {
        std::string& g = glyphs_[static_cast<size_t>(c)];
        if (c == 0) {
            g = " ";
        } else if (caps_.utf8) {
            char buf[4];
            g.assign(buf, static_cast<size_t>(EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(c)), buf)));
        } else {
            g = std::string(1, Cp437ToAscii(static_cast<uint8_t>(c)));
        }
    }
}

// Bits 0 to 3 are the foreground, 4 to 6 the background, 7 blink. In colour, 0x1E has foreground
// 14 and background 1: with 16 colours that gives ANSI 11 on 4, with eight it gives 3 on 4 in
// bold.
ScreenRenderer::Pen ScreenRenderer::PenOf(uint8_t attr, bool mono) const {
    Pen p;
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    bool blink = (attr & 0x80) && !caps_.blink.empty();
    if (!mono && caps_.colours >= 8) {
        if (caps_.colours >= 16) {
            p.fg = PcToAnsi[fg & 7] | (fg & 8);
        } else {
            p.fg = PcToAnsi[fg & 7];   // eight colours: intensity as bold
            p.bold = (fg & 8) != 0;
        }
        p.bg = PcToAnsi[bg];
        p.blink = blink;
        return p;
    }
    // The monochrome adapter: 0x70 is reverse, foreground 1 underlined,
    // bit 3 bright, black on black not shown; any other black foreground
    // (a colour init file's black on cyan) is normal text, as on the MDA.
    int f = fg & 7;
    // 0x08 is black on black as well and returns before its bright bit counts; 0x78 goes on and
    // becomes reverse and bold.
    if (f == 0 && bg == 7) {
        p.reverse = true;
    } else if (f == 0 && bg == 0) {
        p.invisible = true;
        return p;
    } else if (f == 1) {
        p.underline = true;
    }
    p.bold = (fg & 8) != 0;
    p.blink = blink;
    return p;
}

void ScreenRenderer::SetPen(const Pen& p, std::string& out) {
    Pen want = p;
    want.invisible = false;   // not a terminal attribute
    if (penKnown_ && want == pen_) return;
    Pen cur = pen_;
    bool reset = !penKnown_ || (cur.bold && !want.bold) || (cur.underline && !want.underline) ||
                 (cur.reverse && !want.reverse) || (cur.blink && !want.blink) ||
                 (cur.fg >= 0 && want.fg < 0) || (cur.bg >= 0 && want.bg < 0);
    if (reset) {
        out += caps_.sgr0;
        cur = Pen{};
    }
    if (want.bold && !cur.bold) out += caps_.bold;
    if (want.underline && !cur.underline) out += caps_.underline;
    if (want.reverse && !cur.reverse) out += caps_.reverse;
    if (want.blink && !cur.blink) out += caps_.blink;
    if (want.fg >= 0 && want.fg != cur.fg) out += caps_.Fg(want.fg);
    if (want.bg >= 0 && want.bg != cur.bg) out += caps_.Bg(want.bg);
    pen_ = want;
    penKnown_ = true;
}

void ScreenRenderer::Glyph(uint8_t ch, const Pen& p, std::string& out) const {
    const std::string& g = p.invisible ? glyphs_[' '] : glyphs_[ch];
    if (g.size() == 1) out.push_back(g[0]);   // most cells: one byte
    else out += g;
}

void ScreenRenderer::MoveTo(int row, int col, std::string& out) {
    if (curRow_ == row && curCol_ == col) return;
    // A few cells to the right on the same row: writing them again is
    // shorter than addressing the cursor (they are known and in this pen).
    if (curRow_ == row && curCol_ >= 0 && curCol_ < col && col - curCol_ <= 6 && penKnown_) {
        std::string fill;
        bool can = true;
        // The fill goes out in the pen now in force, not the next cell's. With the cursor at
        // column 11 and a change at 13, two ASCII glyphs cost two bytes and replace a longer
        // address; three-byte glyphs lose to it sooner.
        for (int c = curCol_; c < col && can; ++c) {
            uint32_t v = shown_[static_cast<size_t>(row * ScreenCols + c)];
            if (v == Unknown) { can = false; break; }
            Pen pk = PenOf(static_cast<uint8_t>(v >> 8), mono_);
            Pen cmp = pk;
            cmp.invisible = false;
            if (!(cmp == pen_)) { can = false; break; }
            Glyph(static_cast<uint8_t>(v & 0xFF), pk, fill);
        }
        if (can && fill.size() < caps_.Cup(row, col).size()) {
            out += fill;
            curCol_ = col;
            return;
        }
    }
    out += caps_.Cup(row, col);
    curRow_ = row;
    curCol_ = col;
}

void ScreenRenderer::Frame(const ScreenView& screen, std::string& out) {
    if (!valid_ || screen.mono != mono_) {
        mono_ = screen.mono;
        out += caps_.sgr0;
        out += caps_.clear;   // also homes the cursor
        pen_ = Pen{};
        penKnown_ = true;
        runAttr_ = -1;
        shown_.assign(shown_.size(), Unknown);
        rowShown_.fill(false);
        curRow_ = 0;
        curCol_ = 0;
        valid_ = true;
    }
    constexpr size_t RowBytes = 2 * ScreenCols;
    for (int r = 0; r < ScreenRows; ++r) {
        const uint8_t* row = screen.cells + static_cast<size_t>(r) * RowBytes;
        uint8_t* shownRow = shownBytes_.data() + static_cast<size_t>(r) * RowBytes;
        // A row as it was drawn last is passed over whole: most frames
        // change a row or two, and the cell-by-cell look at the other 23
        // was most of a keystroke's frame.
        if (rowShown_[static_cast<size_t>(r)] && std::memcmp(row, shownRow, RowBytes) == 0) continue;
        for (int c = 0; c < ScreenCols; ++c) {
            size_t i = static_cast<size_t>(r * ScreenCols + c);
            uint8_t ch = screen.cells[2 * i], attr = screen.cells[2 * i + 1];
            uint32_t v = ch | static_cast<uint32_t>(attr) << 8;
            if (shown_[i] == v) continue;
            shown_[i] = v;
            // Writing the bottom-right cell would scroll such a terminal.
            if (r == ScreenRows - 1 && c == ScreenCols - 1 && caps_.lastCellScrolls) continue;
            if (curRow_ != r || curCol_ != c) MoveTo(r, c, out);
            if (attr != runAttr_) {
                runPen_ = PenOf(attr, mono_);
                SetPen(runPen_, out);
                runAttr_ = attr;
            }
            Glyph(ch, runPen_, out);
            if (++curCol_ >= ScreenCols) curRow_ = curCol_ = -1;   // pending wrap: not known
        }
        // Every cell of the row is now what the terminal shows.
        std::memcpy(shownRow, row, RowBytes);
        rowShown_[static_cast<size_t>(r)] = true;
    }
    if (screen.cursorVisible) {
        int row = screen.cursorRow < 0 ? 0 : screen.cursorRow > ScreenRows - 1 ? ScreenRows - 1 : screen.cursorRow;
        int col = screen.cursorCol < 0 ? 0 : screen.cursorCol > ScreenCols - 1 ? ScreenCols - 1 : screen.cursorCol;
        if (curRow_ != row || curCol_ != col) {
            out += caps_.Cup(row, col);
            curRow_ = row;
            curCol_ = col;
        }
        if (cursorShown_ != 1) out += caps_.cnorm;
        cursorShown_ = 1;
    } else if (caps_.civis.empty()) {
        // It cannot be hidden: park it in the corner, out of the way.
        if (curRow_ != ScreenRows - 1 || curCol_ != ScreenCols - 1) {
            out += caps_.Cup(ScreenRows - 1, ScreenCols - 1);
            curRow_ = ScreenRows - 1;
            curCol_ = ScreenCols - 1;
        }
    } else if (cursorShown_ != 0) {
        out += caps_.civis;
        cursorShown_ = 0;
    }
}

}  // namespace host
