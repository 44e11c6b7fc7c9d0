// The print-only run of the demo report (every field filled), whole process:
// boot, record manager, init file, load, the page to a file, closing screen.
// Against it, the same start-up that ends at the editor's first key read
// (standard input empty), so the difference is the print itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The demo set-up: init file, prepared form file, the sample report stored.
struct TempDir {
    fs::path path;
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

fs::path DemoDir() {
    static TempDir temp;
    fs::path& dir = temp.path;
    if (!dir.empty()) return dir;
    char tmpl[] = "/tmp/rs_benchprint_XXXXXX";
    dir = ::mkdtemp(tmpl);
    fs::create_directory(dir / "data");
    const std::string apps = RS_PROGRAM_DIR, src = RS_SOURCE_DIR;
    Run(dir, {apps + "/rentsched-init", "--args", src + "/demo/init-args", "init.dat"}, {});
    Run(dir, {apps + "/rentsched-form", "RntHP"}, {});
    Run(dir, {apps + "/rentsched-report", "-R", "import", src + "/demo/sample-report.json"}, {});
    return dir;
}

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
    fs::path dir = DemoDir();
    for (auto _ : state) {
        if (Run(dir, {std::string(RS_PROGRAM_DIR) + "/rentsched", "-P", "-I1042"}, {"RENTSCHED_PRN=out.pcl"}) != 0)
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
    fs::path dir = DemoDir();
    for (auto _ : state) Run(dir, {std::string(RS_PROGRAM_DIR) + "/rentsched", "-I1042"}, {});
}
BENCHMARK(BM_StartUpOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
