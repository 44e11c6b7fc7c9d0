// The renderer judged by its effect: its diffed output, fed to a terminal
// emulator frame after frame, must leave the same picture as one full
// repaint of the same video memory, and that picture must be the PC's.
#include "host/terminal_render.h"

#include <vterm.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/cp437.h"

namespace {

using host::ScreenRows;
using host::ScreenCols;

// PC colour bits run blue, green, red from bit 0 up and ANSI ones red, green, blue, so bits 0 and
// 2 change places: PC 1 (blue) is ANSI 4, PC 6 is ANSI 3.
constexpr int PcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A libvterm terminal of the PC screen's size. Feed parses its bytes at once, so At and Cursor
// give the picture after the last Feed. libvterm is handed this object's address as callback data,
// so the object must stay where it was built.
class Emulator {
public:
    Emulator() {
        vt_ = vterm_new(ScreenRows, ScreenCols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // libvterm keeps a pointer to this table and doesn't copy it, so the table is static and
        // outlives the emulators; the user pointer leads back to the right object.
        static VTermScreenCallbacks cb = [] {
            VTermScreenCallbacks c{};
            c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
                if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible = val->boolean;
                return 1;
            };
            return c;
        }();
        vterm_screen_set_callbacks(screen_, &cb, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void Feed(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
    VTermScreenCell At(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        return cell;
    }
    VTermPos Cursor() const {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }
    bool cursorVisible = true;

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// One terminal to test: its type name, whether characters go out as UTF-8 or as ASCII
// replacements, and whether attributes are judged as on the monochrome adapter.
struct Config {
    const char* term;
    bool utf8;
    bool mono;
};

std::string Describe(const VTermScreenCell& c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "U+%04X fg%d/%d bg%d/%d b%d u%d r%d k%d", c.chars[0],
                  c.fg.type, c.fg.indexed.idx, c.bg.type, c.bg.indexed.idx, c.attrs.bold,
                  c.attrs.underline, c.attrs.reverse, c.attrs.blink);
    return buf;
}

bool SameCell(const VTermScreenCell& a, const VTermScreenCell& b) {
    // An erased cell holds 0 and a written blank holds a space; they look the same, so both count
    // as a space.
    uint32_t ca = a.chars[0] ? a.chars[0] : ' ', cb = b.chars[0] ? b.chars[0] : ' ';
    // Bits 2 and 4 of the type mark the default foreground and background. They are weighted in,
    // so a default colour does not equal the same index chosen outright: index 7 gives 7, with bit
    // 2 set 2007. A colour that is not indexed gives -1.
    auto colour = [](const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx + 1000 * (c.type & 6) : -1; };
    return ca == cb && colour(a.fg) == colour(b.fg) && colour(a.bg) == colour(b.bg) &&
           a.attrs.bold == b.attrs.bold && a.attrs.underline == b.attrs.underline &&
           a.attrs.reverse == b.attrs.reverse && a.attrs.blink == b.attrs.blink;
}

// What the PC shows in a cell, as the emulator should hold it.
void ExpectPcCell(const VTermScreenCell& got, uint8_t ch, uint8_t attr, const Config& cfg, int colours,
                  int r, int c) {
    int fg = attr & 15, bg = (attr >> 4) & 7;
    // The monochrome adapter hides only black on black.
    bool invisible = cfg.mono && (fg & 7) == 0 && bg == 0;
    // Code 0 is blank on the PC as well, so a space is expected for it.
    char32_t want = invisible || ch == 0 ? U' ' : cfg.utf8 ? host::Cp437ToUnicode(ch) : static_cast<char32_t>(host::Cp437ToAscii(ch));
    uint32_t shown = got.chars[0] ? got.chars[0] : ' ';
    ASSERT_EQ(shown, static_cast<uint32_t>(want)) << r << "," << c << " code " << int(ch);
    if (cfg.mono) {
        // With nothing to see in the cell, its other attributes are free.
        if (invisible) return;
        // Attribute 70h is the reversed one and 01h the underlined one; bit 3 adds bold, so 09h is
        // bold and underlined.
        EXPECT_EQ(got.attrs.reverse, (fg & 7) == 0 && bg == 7) << r << "," << c;
        EXPECT_EQ(got.attrs.underline != 0, (fg & 7) == 1) << r << "," << c;
        EXPECT_EQ(got.attrs.bold, (fg & 8) != 0) << r << "," << c;
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&got.fg)) << r << "," << c;
    } else {
        // With 16 colours a bright one is index 8 to 15, with fewer it is the base colour in bold.
        // Attribute 1Eh wants foreground 11 on background 4, or with 8 colours foreground 3 in
        // bold.
        int wantFg = colours >= 16 ? (PcToAnsi[fg & 7] | (fg & 8)) : PcToAnsi[fg & 7];
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.fg)) << r << "," << c;
        EXPECT_EQ(got.fg.indexed.idx, wantFg) << r << "," << c;
        EXPECT_EQ(got.bg.indexed.idx, PcToAnsi[bg]) << r << "," << c;
        EXPECT_EQ(got.attrs.bold, colours < 16 && (fg & 8)) << r << "," << c;
    }
    EXPECT_EQ(got.attrs.blink, (attr & 0x80) != 0) << r << "," << c;
}

class RendererByEffect : public ::testing::TestWithParam<Config> {};

TEST_P(RendererByEffect, DiffedFramesEqualAFullRepaint) {
    const Config cfg = GetParam();
    host::TermCaps caps = host::LoadTermCaps(cfg.term, cfg.utf8);
    ASSERT_TRUE(caps.ok) << cfg.term;
    // This renderer lives through the whole test, so each frame is a difference against the one
    // before, and a cell missed in one round can still show up later.
    host::ScreenRenderer renderer(caps);
    Emulator diffed;
    std::vector<uint8_t> mem(ScreenRows * ScreenCols * 2);
    for (size_t i = 0; i < mem.size(); i += 2) { mem[i] = ' '; mem[i + 1] = 0x07; }
    host::ScreenView view{mem.data(), cfg.mono, 0, 0, true};

    // The fixed seed and the plain remainder give the same frames on each run, so a failing round
    // can be replayed by its number.
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 150; ++round) {
        int kind = pick(10);
        if (kind == 0) {   // a window: a rectangle in one attribute
            int r0 = pick(ScreenRows), c0 = pick(ScreenCols);
            // pick(n) stays below n, so the far corner cannot pass the last row or column.
            int r1 = r0 + pick(ScreenRows - r0), c1 = c0 + pick(ScreenCols - c0);
            uint8_t attr = static_cast<uint8_t>(pick(256)), ch = static_cast<uint8_t>(pick(256));
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    mem[(r * ScreenCols + c) * 2] = ch;
                    mem[(r * ScreenCols + c) * 2 + 1] = attr;
                }
        } else {   // scattered cells and short runs, as typing and redrawing give
            int n = 1 + pick(40);
            for (int i = 0; i < n; ++i) {
                int at = pick(ScreenRows * ScreenCols);
                int len = 1 + pick(6);
                uint8_t attr = pick(3) ? static_cast<uint8_t>(pick(256)) : mem[at * 2 + 1];
                // A run may cross into the next row but stops at the end of video memory.
                for (int j = 0; j < len && at + j < ScreenRows * ScreenCols; ++j) {
                    mem[(at + j) * 2] = static_cast<uint8_t>(pick(256));
                    mem[(at + j) * 2 + 1] = attr;
                }
            }
        }
        view.cursorVisible = pick(5) != 0;
        view.cursorRow = pick(ScreenRows);
        view.cursorCol = pick(ScreenCols);

        std::string out;
        renderer.Frame(view, out);
        diffed.Feed(out);

        // A new renderer has no earlier frame to compare with, so it draws the whole screen into
        // an empty emulator.
        host::ScreenRenderer fresh(caps);
        Emulator full;
        std::string all;
        fresh.Frame(view, all);
        full.Feed(all);

        for (int r = 0; r < ScreenRows; ++r)
            for (int c = 0; c < ScreenCols; ++c) {
                VTermScreenCell a = diffed.At(r, c), b = full.At(r, c);
                ASSERT_TRUE(SameCell(a, b)) << "round " << round << " cell " << r << "," << c << ": diffed "
                                            << Describe(a) << " full " << Describe(b);
                const uint8_t* m = &mem[(r * ScreenCols + c) * 2];
                ExpectPcCell(a, m[0], m[1], cfg, caps.colours, r, c);
                // A failed ASSERT in ExpectPcCell leaves that function only; without this check
                // the loops would go on and report cell after cell.
                if (::testing::Test::HasFatalFailure()) return;
            }
        if (caps.civis.empty() && !view.cursorVisible) {   // parked in the corner instead
            EXPECT_EQ(diffed.Cursor().row, ScreenRows - 1) << "round " << round;
            EXPECT_EQ(diffed.Cursor().col, ScreenCols - 1) << "round " << round;
            continue;
        }
        ASSERT_EQ(diffed.cursorVisible, view.cursorVisible) << "round " << round;
        if (view.cursorVisible) {
            EXPECT_EQ(diffed.Cursor().row, view.cursorRow) << "round " << round;
            EXPECT_EQ(diffed.Cursor().col, view.cursorCol) << "round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererByEffect,
                         ::testing::Values(Config{"xterm-256color", true, false},
                                           Config{"linux", true, false},
                                           Config{"screen-256color", true, true},
                                           Config{"xterm-256color", false, false},
                                           Config{"vt100", true, true}),
                         [](const auto& p) {
                             // googletest wants letters, digits and underscores in a name, so the
                             // dashes go. The suffixes keep names apart where a terminal appears
                             // twice: xterm_256color and xterm_256color_ascii.
                             std::string n = p.param.term;
                             for (char& ch : n) if (ch == '-') ch = '_';
                             return n + (p.param.mono ? "_mono" : "") + (p.param.utf8 ? "" : "_ascii");
                         });

TEST(Renderer, AnUnchangedScreenCostsNothingAndAfterInvalidateAllIsRepainted) {
    host::TermCaps caps = host::LoadTermCaps("xterm-256color", true);
    host::ScreenRenderer renderer(caps);
    std::vector<uint8_t> mem(ScreenRows * ScreenCols * 2, 0x07);
    host::ScreenView view{mem.data(), false, 3, 4, true};
    std::string out;
    renderer.Frame(view, out);
    EXPECT_FALSE(out.empty());
    std::string again;
    renderer.Frame(view, again);
    EXPECT_EQ(again, "");
    renderer.Invalidate();
    std::string repaint;
    renderer.Frame(view, repaint);
    // Equal bytes show that after Invalidate the renderer starts from the same state as a new one.
    EXPECT_EQ(repaint, out);
}

TEST(Renderer, UnknownTerminalTypeIsNotOk) {
    EXPECT_FALSE(host::LoadTermCaps("no-such-terminal-type", true).ok);
    EXPECT_FALSE(host::LoadTermCaps("", true).ok);
}

}  // namespace
