#include "host/terminal_render.h"

#include <curses.h>
#include <term.h>

#include <cctype>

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
            if (*q == '>') { p = q; continue; }
        }
        out += *p;
    }
    return out;
}

std::string Str(const char* cap) {
    char* s = tigetstr(cap);
    if (!s || s == reinterpret_cast<char*>(-1)) return {};
    return NoPadding(s);
}

}  // namespace

// ---- capabilities ---------------------------------------------------------

TermCaps TermCapsOfEntry(bool utf8) {
    TermCaps caps;
    caps.utf8 = utf8;
    caps.known = true;
    std::string cup = Str("cup");
    if (cup.empty()) return caps;
    caps.ok = true;
    int n = tigetnum("colors");
    caps.colours = n > 0 ? n : 0;
    caps.lastCellScrolls = tigetflag("am") == 1 && tigetflag("xenl") != 1;
    caps.clear = Str("clear");
    caps.sgr0 = Str("sgr0");
    caps.bold = Str("bold");
    caps.underline = Str("smul");
    caps.reverse = Str("rev");
    caps.blink = Str("blink");
    caps.civis = Str("civis");
    caps.cnorm = Str("cnorm");
    std::string setaf = Str("setaf"), setab = Str("setab");
    if (setaf.empty() || setab.empty()) caps.colours = 0;
    if (caps.colours >= 8) {
        int fgs = caps.colours >= 16 ? 16 : 8;
        for (int i = 0; i < fgs; ++i) caps.setaf[static_cast<size_t>(i)] = NoPadding(tiparm(setaf.c_str(), i));
        for (int i = 0; i < 8; ++i) caps.setab[static_cast<size_t>(i)] = NoPadding(tiparm(setab.c_str(), i));
    }
    caps.cupFormat = cup;
    if (caps.clear.empty()) caps.clear = caps.Cup(0, 0) + Str("ed");
    return caps;
}

TermCaps LoadTermCaps(const std::string& term, bool utf8) {
    TermCaps caps;
    caps.utf8 = utf8;
    ReadTerminfoEntry(term, [&] { caps = TermCapsOfEntry(utf8); });
    return caps;
}

const std::string& TermCaps::Cup(int row, int col) const {
    if (cup_.empty()) cup_.resize(ScreenRows * ScreenCols);
    std::string& move = cup_[static_cast<size_t>(row * ScreenCols + col)];
    // tiparm needs no terminal set up: it only fills in the parameters.
    if (move.empty() && !cupFormat.empty()) move = NoPadding(tiparm(cupFormat.c_str(), row, col));
    return move;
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
    if (want.fg >= 0 && want.fg != cur.fg) out += caps_.setaf[static_cast<size_t>(want.fg)];
    if (want.bg >= 0 && want.bg != cur.bg) out += caps_.setab[static_cast<size_t>(want.bg)];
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
        curRow_ = 0;
        curCol_ = 0;
        valid_ = true;
    }
    for (int r = 0; r < ScreenRows; ++r) {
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
