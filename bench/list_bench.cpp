// `rentsched-report list` of 10,000 reports against the sqlite3 shell
// printing three columns of the same rows (the file ID key, the save date
// and file ID bytes, the address), each a whole process, interleaved rounds
// (paired.h). The reports are stored once, in memory-backed files, through
// the program's own SaveReport.
//
//   bench_list [APPS_DIR]   the report tool of another build tree instead
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/run_program.h"
#include "bench/stored_reports.h"

namespace fs = std::filesystem;

namespace {

int Run(const fs::path& dir, std::vector<std::string> argv, const char* out = "/dev/null") {
    return bench::RunProgram(dir, std::move(argv), {"HOME=" + dir.string(), "RENTSCHED_DRIVE_D=" + (dir / "data").string()},
                             out, true);
}

// A directory with the demo's init file and count reports in D:.
fs::path Reports(const std::string& apps, int count) {
    char tmpl[] = "/dev/shm/rlXXXXXX";   // the data path holds 40 characters
    fs::path dir = ::mkdtemp(tmpl);
    fs::create_directory(dir / "data");
    Run(dir, {apps + "/rentsched-init", "--args", std::string(RS_SOURCE_DIR) + "/demo/init-args", "init.dat"});
    bench::StoreReports(dir / "data" / "APR.DAT", count, [](int i) {
        std::snprintf(RecordBuffer().Subject.Address1, sizeof RecordBuffer().Subject.Address1, "%d Main St", i);
        std::memset(RecordBuffer().Comments, 'x', 1399);
    });
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    std::string apps = argc > 1 ? argv[1] : RS_PROGRAM_DIR;
    fs::path many = Reports(apps, 10000);
    std::vector<std::string> list = {apps + "/rentsched-report", "-R", "list"};
    std::vector<std::string> shell = {"/usr/bin/sqlite3", (many / "data" / "ADDM.DAT").string(),
                                      "select quote(k0), substr(data,17,17), substr(data,1,16) from rs_records order by k0"};
    // Every report must really be listed, by both.
    for (const auto& command : {list, shell}) {
        std::string out = (many / "list.txt").string();
        int lines = 0;
        if (Run(many, command, out.c_str()) == 0)
            if (std::FILE* f = std::fopen(out.c_str(), "r")) {
                for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
                std::fclose(f);
            }
        if (lines != 10000) {
            std::fprintf(stderr, "bench_list: %s listed %d reports of 10000\n", command[0].c_str(), lines);
            return 1;
        }
    }
    auto listReports = [&] { Run(many, list); };
    auto listShell = [&] { Run(many, shell); };
    bench::Paired p = bench::RunPaired(bench::Rounds(20), 3, listReports, listShell);
    bench::Print("rentsched-report list of 10,000 against the sqlite3 shell", p, "list", "sqlite3");
    std::printf("  per report: list %.2f us, sqlite3 %.2f us\n", p.a / 10000, p.b / 10000);
    if (std::getenv("BENCH_KEEP")) {   // for a look with strace or a profiler
        std::printf("kept %s\n", many.c_str());
    } else {
        fs::remove_all(many);
    }
    return 0;
}
