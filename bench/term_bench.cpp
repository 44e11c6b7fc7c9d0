// The renderer's cost: bytes sent for a full first screen, for one
// character typed over in a short field and for a cursor move (counters),
// and the time each frame takes. Goal: a typed-over character costs at most
// 16 bytes on the wire.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/terminal_render.h"

namespace {

using host::ScreenCols;
using host::ScreenRows;

// A screen like the editor's: a background, framed text, a row of short
// fields, the message line.
struct Screen {
    std::vector<uint8_t> mem = std::vector<uint8_t>(ScreenRows * ScreenCols * 2);
    host::ScreenView view{};
    Screen() {
        for (int i = 0; i < ScreenRows * ScreenCols; ++i) { mem[2 * i] = ' '; mem[2 * i + 1] = 0x17; }
        Put(0, 0, 0x70, std::string(80, ' '));
        Put(0, 2, 0x70, "COMPARABLE RENT SCHEDULE");
        for (int r = 2; r < 22; ++r) {
            Put(r, 0, 0x17, "\xB3");
            Put(r, 79, 0x17, "\xB3");
            Put(r, 2, 0x1E, "Item description text " + std::to_string(r));
            for (int f = 0; f < 3; ++f) Put(r, 30 + f * 16, 0x70, std::string(12, '_'));
        }
        Put(24, 0, 0x4F, " F1 Help  F2 Save  F3 Clip  F10 Next screen  Esc Quit");
        view.cells = mem.data();
        view.cursorRow = 10;
        view.cursorCol = 30;
    }
    void Put(int r, int c, uint8_t attr, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) {
            mem[(r * ScreenCols + c + i) * 2] = static_cast<uint8_t>(s[i]);
            mem[(r * ScreenCols + c + i) * 2 + 1] = attr;
        }
    }
};

const host::TermCaps& Caps() {
    static host::TermCaps caps = host::LoadTermCaps("xterm-256color", true);
    return caps;
}

void BM_FullFirstScreen(benchmark::State& state) {
    Screen s;
    size_t bytes = 0;
    for (auto _ : state) {
        host::ScreenRenderer r(Caps());
        std::string out;
        r.Frame(s.view, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullFirstScreen);

// One character typed over in a field: the cell changes and the cursor,
// which stood on it, moves one to the right.
void BM_TypeOverOneCharacter(benchmark::State& state) {
    Screen s;
    host::ScreenRenderer r(Caps());
    std::string out;
    r.Frame(s.view, out);
    // The first character typed in the field, straight after the screen.
    out.clear();
    s.Put(10, 30, 0x70, "4");
    s.view.cursorCol = 31;
    r.Frame(s.view, out);
    size_t first = out.size();
    // The next one, while typing on.
    out.clear();
    s.Put(10, 31, 0x70, "5");
    s.view.cursorCol = 32;
    r.Frame(s.view, out);
    size_t next = out.size();
    int col = 32;
    for (auto _ : state) {
        out.clear();
        s.Put(10, col, 0x70, col & 1 ? "7" : "8");
        s.view.cursorCol = col + 1;
        r.Frame(s.view, out);
        benchmark::DoNotOptimize(out.data());
        if (++col > 40) {   // back to the start of the field
            col = 30;
            s.view.cursorCol = 30;
            out.clear();
            r.Frame(s.view, out);
        }
    }
    state.counters["bytes_first"] = static_cast<double>(first);
    state.counters["bytes_next"] = static_cast<double>(next);
}
BENCHMARK(BM_TypeOverOneCharacter);

// The cursor moves to another field; nothing else changes.
void BM_CursorMove(benchmark::State& state) {
    Screen s;
    host::ScreenRenderer r(Caps());
    std::string out;
    r.Frame(s.view, out);
    out.clear();
    s.view.cursorRow = 14;
    s.view.cursorCol = 46;
    r.Frame(s.view, out);
    size_t bytes = out.size();
    bool flip = false;
    for (auto _ : state) {
        out.clear();
        s.view.cursorRow = flip ? 14 : 15;
        flip = !flip;
        r.Frame(s.view, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CursorMove);

// A whole screen redrawn (a new edit screen over the old one).
void BM_RenderChangedScreen(benchmark::State& state) {
    Screen a, b;
    for (int i = 0; i < ScreenRows * ScreenCols; ++i) b.mem[2 * i + 1] ^= 0x40;
    host::ScreenRenderer r(Caps());
    std::string out;
    bool flip = false;
    for (auto _ : state) {
        out.clear();
        r.Frame(flip ? a.view : b.view, out);
        flip = !flip;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_RenderChangedScreen);

}  // namespace

BENCHMARK_MAIN();
