// `rentsched-report check --all` of 10,000 reports against `rentsched-report
// list` of the same file, each a whole process, interleaved rounds
// (paired.h). The reports are the demo's sample under 10,000 file IDs, one
// in ten with its appraiser's name taken out (an error found), stored once
// in memory-backed files through the program's own SaveReport.
//
//   bench_check [APPS_DIR]   the report tool of another build tree instead
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/run_program.h"
#include "bench/stored_reports.h"
#include "pc/test_support.h"
#include "store/report_json.h"

namespace fs = std::filesystem;

namespace {

constexpr int Count = 10000, WithError = 10;   // one report in WithError

int Run(const fs::path& dir, std::vector<std::string> argv, const char* out = "/dev/null") {
    return bench::RunProgram(dir, std::move(argv), {"HOME=" + dir.string(), "RENTSCHED_DRIVE_D=" + (dir / "data").string()},
                             out, true);
}

int Lines(const std::string& path) {
    int lines = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
        std::fclose(f);
    }
    return lines;
}

fs::path Reports(const std::string& apps) {
    char tmpl[] = "/dev/shm/rcXXXXXX";   // the data path holds 40 characters
    fs::path dir = ::mkdtemp(tmpl);
    fs::create_directory(dir / "data");
    Run(dir, {apps + "/rentsched-init", "--args", std::string(RS_SOURCE_DIR) + "/demo/init-args", "init.dat"});
    std::ifstream in(std::string(RS_SOURCE_DIR) + "/demo/sample-report.json");
    std::stringstream json;
    json << in.rdbuf();
    AddendumRecord sample{};
    std::string error;
    {
        pc::testing::TestMachine tm;   // the reading formats the file ID with the program's own routines
        if (!ReportFromJson(json.str(), sample, error)) {
            std::fprintf(stderr, "bench_check: the sample: %s\n", error.c_str());
            std::exit(1);
        }
    }
    bench::StoreReports(dir / "data" / "APR.DAT", Count, [&](int i) {
        RecordBuffer() = sample;
        if (i % WithError == 0) RecordBuffer().Appraiser[0] = '\0';
    });
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    std::string apps = argc > 1 ? argv[1] : RS_PROGRAM_DIR;
    fs::path dir = Reports(apps);
    std::vector<std::string> check = {apps + "/rentsched-report", "-R", "check", "--all"};
    std::vector<std::string> list = {apps + "/rentsched-report", "-R", "list"};
    // Every report must really be read: one line each from list, one
    // finding for each report with the error from check (exit code 4).
    const std::string out = (dir / "out.txt").string();
    int listed = Run(dir, list, out.c_str()) == 0 ? Lines(out) : -1;
    int found = Run(dir, check, out.c_str()) == 4 ? Lines(out) : -1;
    if (listed != Count || found != Count / WithError) {
        std::fprintf(stderr, "bench_check: %d reports listed, %d findings, of %d and %d\n", listed, found, Count,
                     Count / WithError);
        return 1;
    }
    auto checkAll = [&] { Run(dir, check); };
    auto listAll = [&] { Run(dir, list); };
    bench::Paired p = bench::RunPaired(bench::Rounds(20), 3, checkAll, listAll);
    bench::Print("rentsched-report check --all of 10,000 against list", p, "check", "list");
    if (std::getenv("BENCH_KEEP")) std::printf("kept %s\n", dir.c_str());
    else fs::remove_all(dir);
    return 0;
}
