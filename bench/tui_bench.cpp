// FormatValue runs for every field each time a screen is drawn; these
// measure a grid screen's worth of fields and the longest comment field.
#include <benchmark/benchmark.h>

#include <string>

#include "pc/test_support.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

void BM_FormatGridScreen(benchmark::State& state) {
    Settings().GroupDigits = 1;
    const char* values[] = {"1234", "-250", "+1,000", "12345.678", "", "Good", "950", "-1234567"};
    for (auto _ : state) {
        // About 150 fields on a grid screen.
        for (int i = 0; i < 150; ++i) {
            const char* v = values[i % 8];
            benchmark::DoNotOptimize(FormatValue(v, 9, i % 3 == 0 ? FmtNumberLeft : FmtNumber, '_'));
        }
    }
    state.SetItemsProcessed(state.iterations() * 150);
}
BENCHMARK(BM_FormatGridScreen);

void BM_FormatLongComment(benchmark::State& state) {
    std::string text(700, 'c');
    for (auto _ : state) benchmark::DoNotOptimize(FormatValue(text.c_str(), 1399, FmtLeft, '_'));
}
BENCHMARK(BM_FormatLongComment);

void BM_ShowLongField(benchmark::State& state) {
    pc::testing::TestMachine t;
    VideoInit();
    Settings().BiosVideo = static_cast<uint8_t>(state.range(0));
    Settings().FieldFill = '_';
    std::string text(700, 'c');
    for (auto _ : state) ShowFieldText(text.c_str(), 3, 0, 1399, 0x1F);
    Settings() = InitSettings{};
}
BENCHMARK(BM_ShowLongField)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
