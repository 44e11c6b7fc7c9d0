// `rentsched -P` of the demo report to a PDF (through rentsched-pdf) against
// the same run to a PCL file, whole processes, taken in turns within one
// benchmark so that both see the same machine. The goal: at most 2 x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Run(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        std::vector<std::string> envs = env;
        if (const char* p = std::getenv("PATH")) envs.push_back(std::string("PATH=") + p);
        envs.push_back("HOME=" + dir.string());
        envs.push_back("RENTSCHED_DRIVE_D=" + (dir / "data").string());
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TempDir {
    fs::path path;
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// The demo set-up: init file, RntHP from rentsched-form, the sample stored.
fs::path DemoDir() {
    static TempDir temp;
    if (!temp.path.empty()) return temp.path;
    char tmpl[] = "/tmp/rs_benchpdf_XXXXXX";
    temp.path = ::mkdtemp(tmpl);
    const fs::path& dir = temp.path;
    fs::create_directory(dir / "data");
    const std::string apps = RS_PROGRAM_DIR, src = RS_SOURCE_DIR;
    Run(dir, {apps + "/rentsched-init", "--args", src + "/demo/init-args", "init.dat"}, {});
    Run(dir, {apps + "/rentsched-form", "RntHP"}, {});
    Run(dir, {apps + "/rentsched-report", "-R", "import", src + "/demo/sample-report.json"}, {});
    return dir;
}

double Seconds(const fs::path& dir, const std::string& prn, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok &= Run(dir, {std::string(RS_PROGRAM_DIR) + "/rentsched", "-P", "-I1042"}, {"RENTSCHED_PRN=" + prn}) == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PrintToPdfAgainstPcl(benchmark::State& state) {
    const fs::path dir = DemoDir();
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
