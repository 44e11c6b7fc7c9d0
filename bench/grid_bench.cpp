// What the terminal receives for the grid's everyday steps. The machine
// renders through the real diffing renderer (xterm-256color) before each key
// read; each render's byte count is kept. Counters:
//   leave_adjustment_bytes  leaving a changed adjustment on grid screen 2
//                           (sign rule, totals, colouring, redraw, next field)
//   screen_change_bytes     PgUp from grid screen 2 to grid screen 1
//   full_paint_bytes        the first paint of grid screen 2, for scale
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "form/field_table.h"
#include "grid/arithmetic.h"
#include "grid/grid_screen.h"
#include "host/headless.h"
#include "host/terminal_render.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "store/addendum_record.h"
#include "tui/keys.h"
#include "tui/state.h"

namespace {

class CountingConsole : public host::HeadlessConsole {
public:
    CountingConsole() : caps(host::LoadTermCaps("xterm-256color", true)), renderer(caps) {}
    void Render(const host::ScreenView& screen) override {
        std::string out;
        renderer.Frame(screen, out);
        sizes.push_back(out.size());
    }
    host::TermCaps caps;
    host::ScreenRenderer renderer;
    std::vector<size_t> sizes;
};

void Settle() {
    Settings().FieldAttr = 0x1E;
    Settings().WarnAttr = 0x1C;
    Settings().ScreenAttr = 0x17;
    Settings().PromptAttr = 0x30;
    Settings().MarkChar = 'X';
    Settings().CheckConsistency = 1;
    Settings().FieldFill = '_';
    std::memset(&RecordBuffer(), 0, sizeof(AddendumRecord));
    SetFieldText(ScreenField(1, 16), "1000", 19);
    SetFieldText(ScreenField(2, 18), "Suburban", 12);
    SetFieldText(ScreenField(2, 49), "Suburban", 12);
    SetFieldText(ScreenField(2, 50), "+25", 7);
}

void GridTerminalBytes(benchmark::State& state) {
    CountingConsole console;
    pc::Machine machine(&console);
    pc::Boot(machine, {});
    pc::InstallMachine(&machine);
    if (!console.caps.ok) {
        state.SkipWithError("no terminfo entry for xterm-256color");
        pc::InstallMachine(nullptr);
        return;
    }
    size_t leave = 0, change = 0, full = 0;
    for (auto _ : state) {
        Settle();
        console.sizes.clear();
        console.renderer.Invalidate();
        // Screen 2 at row 5's adjustment: type 50, Down, then PgUp, Esc. One
        // key per blocking read, so each key follows its own render.
        const std::vector<uint16_t> script = {'5', '0', key::Down, key::PgUp, key::Esc};
        size_t next = 0;
        console.refill = [&](host::HeadlessConsole& c) {
            if (next == script.size()) return false;
            c.Push(script[next++]);
            return true;
        };
        Session().ScreenNo = 2;
        Session().StartField = 19;
        Session().NextField = 0;
        RunGridScreen2();
        RunGridScreen1();
        // Renders: first paint, after "5", after "0", after leaving, screen 1.
        if (console.sizes.size() < 5) {
            state.SkipWithError("unexpected number of renders");
            break;
        }
        full = console.sizes[0];
        leave = console.sizes[3];
        change = console.sizes[4];
    }
    state.counters["full_paint_bytes"] = static_cast<double>(full);
    state.counters["leave_adjustment_bytes"] = static_cast<double>(leave);
    state.counters["screen_change_bytes"] = static_cast<double>(change);
    pc::InstallMachine(nullptr);
}
BENCHMARK(GridTerminalBytes);

}  // namespace

BENCHMARK_MAIN();
