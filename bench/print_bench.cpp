// The print-only run of the demo report (every field filled), whole process:
// boot, record manager, init file, load, the page to a file, closing screen.
// Against it, the same start-up that ends at the editor's first key read
// (standard input empty), so the difference is the print itself.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* DemoTemplate = "/tmp/rs_benchprint_XXXXXX";

// The sample's first address line, as the JSON file holds it.
std::string SubjectAddress() {
    std::ifstream in(std::string(RS_SOURCE_DIR) + "/demo/sample-report.json");
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "\"subject.address1\": \"";
    size_t at = json.find(key);
    if (at == std::string::npos) return "\x01no address\x01";
    at += key.size();
    return json.substr(at, json.find('"', at) - at);
}

void BM_PrintOnlyRun(benchmark::State& state) {
    fs::path dir = bench::DemoDir(DemoTemplate);
    for (auto _ : state) {
        if (bench::RunDemo(dir, {std::string(RS_PROGRAM_DIR) + "/rentsched", "-P", "-I1042"}, {"RENTSCHED_PRN=out.pcl"}) != 0)
            state.SkipWithError("the print-only run failed");
    }
    state.counters["page_bytes"] = static_cast<double>(fs::file_size(dir / "out.pcl"));
    // The report must really have been printed, not a blank page.
    std::ifstream in(dir / "out.pcl", std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (page.find(SubjectAddress()) == std::string::npos) state.SkipWithError("the sample report was not printed");
}
BENCHMARK(BM_PrintOnlyRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartUpOnly(benchmark::State& state) {
    fs::path dir = bench::DemoDir(DemoTemplate);
    for (auto _ : state) bench::RunDemo(dir, {std::string(RS_PROGRAM_DIR) + "/rentsched", "-I1042"}, {});
}
BENCHMARK(BM_StartUpOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
