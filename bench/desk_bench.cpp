// The report desk over 10,000 stored reports: its first screen (start to
// the first key read, in a pseudo-terminal) against `rentsched-report list`
// of the same file, interleaved rounds (paired.h); then one filter
// keystroke: the desk's CPU time and its write calls per key.
//
//   bench_desk
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/run_program.h"
#include "bench/stored_reports.h"
#include "tests/harness/pty_session.h"

namespace fs = std::filesystem;

namespace {

// BENCH_REPORTS=n stores another number, to see what the count costs.
int Count() {
    const char* v = std::getenv("BENCH_REPORTS");
    return v && std::atoi(v) >= 0 ? std::atoi(v) : 10000;
}

std::vector<std::pair<std::string, std::string>> DeskEnv(const fs::path& dir) {
    return {{"XDG_DATA_HOME", dir.string()}, {"XDG_CONFIG_HOME", (dir / "cfg").string()},
            {"RENTSCHED_JOURNAL", "off"}};
}

rstest::PtyOptions Desk(const fs::path& dir) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched-desk");
    o.env = DeskEnv(dir);
    return o;
}

// A desk set up by its own first run, then Count reports stored in its data
// folder through the program's own SaveReport.
fs::path Prepare() {
    char tmpl[] = "/dev/shm/dkXXXXXX";   // the data path holds 39 characters
    fs::path dir = ::mkdtemp(tmpl);
    {
        rstest::PtySession s(Desk(dir));
        s.WaitForSync();
        s.SendSync("\r");
        s.SendSync("\r");
    }
    bench::StoreReports(dir / "rentsched" / "APR.DAT", Count(), [](int i) {
        std::snprintf(RecordBuffer().Subject.Address1, sizeof RecordBuffer().Subject.Address1, "%d Main St", i);
        std::snprintf(RecordBuffer().Subject.Address2, sizeof RecordBuffer().Subject.Address2, "Portland OR");
        std::snprintf(RecordBuffer().EstimateRent, sizeof RecordBuffer().EstimateRent, "1,%03d", i % 1000);
        std::memset(RecordBuffer().Comments, 'x', 1399);
    });
    return dir;
}

// The desk started on a pseudo-terminal of its own, 80 x 25, timed from the
// fork to its first sync byte (the first screen drawn, the first key read);
// its output is read as it comes, as a terminal would. The harness's
// session (temporary folder, terminal emulator) is left out of this timing.
double FirstScreenMicros(const fs::path& dir) {
    int sync[2];
    if (::pipe(sync) != 0) return 0;
    std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "HOME=" + dir.string(),
                                    "XDG_DATA_HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "cfg").string(),
                                    "RENTSCHED_JOURNAL=off", "RENTSCHED_TEST_SYNC_FD=" + std::to_string(sync[1])};
    if (const char* p = std::getenv("PATH")) env.push_back(std::string("PATH=") + p);
    std::vector<std::string> argv = {rstest::Program("rentsched-desk")};
    auto a = bench::Pointers(argv);
    auto e = bench::Pointers(env);
    struct winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        ::close(sync[0]);
        ::execve(a[0], a.data(), e.data());
        ::_exit(127);
    }
    ::close(sync[1]);
    double took = 0;
    char buf[8192];
    for (bool done = false; !done;) {
        struct pollfd p[2] = {{master, POLLIN, 0}, {sync[0], POLLIN, 0}};
        if (::poll(p, 2, 10000) <= 0) break;
        if (p[0].revents & POLLIN) ::read(master, buf, sizeof buf);
        if (p[1].revents & (POLLIN | POLLHUP)) {
            took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            done = true;
        }
    }
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    ::close(master);
    ::close(sync[0]);
    return took;
}

// Nanoseconds the process has run on a CPU, and its write calls.
long long CpuNs(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    f >> ns;
    return ns;
}
long long Writes(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (f >> key >> value)
        if (key == "syscw:") return value;
    return 0;
}

}  // namespace

int main() {
    fs::path dir = Prepare();
    std::vector<std::string> env = {"HOME=" + dir.string(), "XDG_DATA_HOME=" + dir.string(),
                                    "XDG_CONFIG_HOME=" + (dir / "cfg").string(), "RENTSCHED_JOURNAL=off"};
    std::vector<std::string> list = {rstest::Program("rentsched-report"), "list"};
    std::string out = (dir / "list.txt").string();
    int lines = 0;
    if (bench::RunProgram(dir, list, env, out.c_str()) == 0)
        if (std::FILE* f = std::fopen(out.c_str(), "r")) {
            for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
            std::fclose(f);
        }
    {
        rstest::PtySession s(Desk(dir));
        s.WaitForSync();
        if (lines != Count() || s.Text(20).find(std::to_string(Count()) + " report") == std::string::npos) {
            std::fprintf(stderr, "bench_desk: list gave %d lines; the desk shows: %s\n", lines, s.Text(20).c_str());
            return 1;
        }
    }
    // The desk is timed from its start to its first screen (the first key
    // read); its end is not part of it. The list is the whole run.
    auto listAll = [&] { bench::RunProgram(dir, list, env); };
    const bench::Paired p = bench::InTurns(
        bench::Rounds(15), [&] { return FirstScreenMicros(dir); }, [&] { return bench::TimeBatch(1, listAll); });
    bench::Print("the desk's first screen with 10,000 reports against rentsched-report list", p, "desk", "list");

    rstest::PtySession s(Desk(dir));
    s.WaitForSync();
    const char* keys[] = {"9", "9", "9", "\b", "\b", "\b"};
    std::vector<double> cpu;
    std::vector<double> writes;
    for (int round = 0; round < 20; ++round)
        for (const char* k : keys) {
            long long c0 = CpuNs(s.Pid()), w0 = Writes(s.Pid());
            s.SendSync(k);
            cpu.push_back(static_cast<double>(CpuNs(s.Pid()) - c0) / 1e6);
            writes.push_back(static_cast<double>(Writes(s.Pid()) - w0));
        }
    std::printf("one filter keystroke over 10,000 reports: CPU median %.2f ms, max %.2f ms; "
                "write calls median %.0f (the screen, and the test's sync byte)\n",
                bench::Median(cpu), *std::max_element(cpu.begin(), cpu.end()), bench::Median(writes));
    if (!std::getenv("BENCH_KEEP")) fs::remove_all(dir);
    return 0;
}
