// `rentsched -P` of the demo report to a PDF (through rentsched-pdf) against
// the same run to a PCL file, whole processes, taken in turns within one
// benchmark so that both see the same machine. The goal: at most 3 x (the
// PDF embeds the faces the page uses: Arial regular and bold, Courier).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/run_program.h"

namespace fs = std::filesystem;

namespace {

double Seconds(const fs::path& dir, const std::string& prn, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok &= bench::RunDemo(dir, {std::string(RS_PROGRAM_DIR) + "/rentsched", "-P", "-I1042"}, {"RENTSCHED_PRN=" + prn}) == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PrintToPdfAgainstPcl(benchmark::State& state) {
    const fs::path dir = bench::DemoDir("/tmp/rs_benchpdf_XXXXXX");
    double pcl = 0, pdf = 0;
    bool ok = true;
    for (auto _ : state) {
        pcl += Seconds(dir, "out.pcl", ok);
        pdf += Seconds(dir, "out.pdf", ok);
    }
    if (!ok || !fs::exists(dir / "out.pdf") || fs::file_size(dir / "out.pdf") < 1000)
        state.SkipWithError("a print-only run failed");
    const double n = static_cast<double>(state.iterations());
    state.counters["pcl_ms"] = pcl / n * 1e3;
    state.counters["pdf_ms"] = pdf / n * 1e3;
    state.counters["ratio"] = pdf / pcl;
}
BENCHMARK(BM_PrintToPdfAgainstPcl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
