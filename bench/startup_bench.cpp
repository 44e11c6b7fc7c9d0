// Start-up to the first quiet screen in a pseudo-terminal: the editor on
// the demo report against `vim -u NONE -N -i NONE -n` and against
// `nano --ignorercfiles`, each an empty buffer, 80 x 25, TERM xterm-256color.
// A run's time is the moment its last byte of output arrived before the
// screen stayed quiet; its memory the peak resident set then (VmHWM).
// Interleaved rounds, median of the ratios (paired.h).
//
//   bench_startup [APPS_DIR]   the programs of another build tree instead
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Sets up one demo directory, then starts the editor, vim and nano in turn, each on a new
// pseudo-terminal, and prints medians over the rounds. A run is over once nothing has arrived for
// QuietMs; the program is then measured and killed, since none of them would end by itself. With
// three programs to compare, main keeps its own loop and takes only the round count and the median
// from paired.h. A shorter quiet time could cut a run off at a pause in the middle of its drawing.
constexpr int QuietMs = 300;

// Only PATH comes from the caller's environment. HOME points into the scratch directory, so the
// user's own settings there don't affect the figures.
std::vector<std::string> Environment(const fs::path& dir) {
    std::vector<std::string> env = {"TERM=xterm-256color", "HOME=" + dir.string(), "LC_ALL=C.UTF-8",
                                    "RENTSCHED_DRIVE_D=" + (dir / "data").string()};
    if (const char* p = std::getenv("PATH")) env.push_back(std::string("PATH=") + p);
    return env;
}

// Both fields stay 0 if no pseudo-terminal could be set up, and us is also 0 if the program wrote
// nothing.
struct Sample {
    double us = 0;     // start to the last byte before the quiet
    double peakKb = 0;
};

// The process must still be running: its memory lines leave the status file when it ends, and the
// result is then 0. atol skips the blanks after the six characters of the label and stops at the
// unit.
long PeakKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

Sample Start(const fs::path& dir, std::vector<std::string> argv) {
    Sample s;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return s;
    std::string slaveName = ::ptsname(master);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    // Built before the clock starts, so that the time covers just fork, exec and the program's own
    // work.
    std::vector<std::string> env = Environment(dir);
    auto start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        // Follows setsid because only a session leader can take a controlling terminal. The size
        // is set before exec, so the program finds 80 x 25 at its first look.
        int slave = ::open(slaveName.c_str(), O_RDWR);
        ::ioctl(slave, TIOCSCTTY, 0);
        ::ioctl(slave, TIOCSWINSZ, &ws);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        // If open returned 0, 1 or 2, the slave is itself one of the standard descriptors and must
        // stay open.
        if (slave > 2) ::close(slave);
        ::close(master);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        auto a = bench::Pointers(argv);
        auto e = bench::Pointers(env);
        ::execve(a[0], a.data(), e.data());
        ::_exit(127);
    }
    auto last = start;
    char buf[65536];
    bool any = false;
    // The closing wait is not counted: with output at 12 ms and 20 ms and then silence, poll gives
    // up near 320 ms but the run's time is 20 ms.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        int r = ::poll(&p, 1, QuietMs);
        if (r <= 0) {
            // Silence before the first byte doesn't end the run. The limit is checked only when a
            // poll times out, so a mute program is dropped after about 5.1 s, at the 17th timeout.
            if (any || Clock::now() - start > std::chrono::seconds(5)) break;
            continue;
        }
        // On Linux, reading the master fails once the last slave descriptor is closed, so a
        // program that ends early also ends the loop.
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        any = true;
        last = Clock::now();
    }
    s.us = std::chrono::duration<double, std::micro>(last - start).count();
    // Has to come before the kill, which takes the memory figures away.
    s.peakKb = static_cast<double>(PeakKb(pid));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return s;
}

// Leaves standard error visible, so that a failed set-up step shows its own message.
int RunTool(const fs::path& dir, std::vector<std::string> argv) {
    return bench::RunProgram(dir, std::move(argv), Environment(dir), "/dev/null", true);
}

// Gives a full path because execve does not search PATH; empty if no directory has the program.
std::string Which(const char* name) {
    for (const char* d : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (::access((std::string(d) + name).c_str(), X_OK) == 0) return std::string(d) + name;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // The tools and the editor are started after a chdir into the scratch directory, so a relative
    // APPS_DIR would be looked up there.
    std::string apps = argc > 1 ? argv[1] : RS_PROGRAM_DIR;
    std::string vim = Which("vim"), nano = Which("nano");
    if (vim.empty() || nano.empty()) {
        std::fprintf(stderr, "bench_startup needs vim and nano: apt-get install vim nano\n");
        return 1;
    }
    char tmpl[] = "/tmp/rs_benchstart_XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    fs::create_directory(dir / "data");
    const std::string src = RS_SOURCE_DIR;
    // The relative init.dat lands in dir. The import runs only if the first tool exited with 0.
    if (RunTool(dir, {apps + "/rentsched-init", "--args", src + "/demo/init-args", "init.dat"}) != 0 ||
        RunTool(dir, {apps + "/rentsched-report", "-R", "import", src + "/demo/sample-report.json"}) != 0) {
        std::fprintf(stderr, "bench_startup: the demo set-up failed with the programs in %s\n", apps.c_str());
        return 1;
    }
    const std::vector<std::string> editor = {apps + "/rentsched", "-I1042"};
    const std::vector<std::string> vimArgs = {vim, "-u", "NONE", "-N", "-i", "NONE", "-n"};
    const std::vector<std::string> nanoArgs = {nano, "--ignorercfiles"};

    int rounds = bench::Rounds(40);
    std::vector<double> toVim, toNano, ed, vi, na, edKb, viKb, naKb;
    for (int round = 0; round < rounds; ++round) {
        // The order rotates so that none of the three always goes first.
        Sample e, v, n;
        // Over three rounds each program runs once first, once second and once last; 40 rounds use
        // the three orders 14, 13 and 13 times.
        switch (round % 3) {
            case 0: e = Start(dir, editor); v = Start(dir, vimArgs); n = Start(dir, nanoArgs); break;
            case 1: v = Start(dir, vimArgs); n = Start(dir, nanoArgs); e = Start(dir, editor); break;
            default: n = Start(dir, nanoArgs); e = Start(dir, editor); v = Start(dir, vimArgs); break;
        }
        // Ratios are taken within a round, so the printed figure can differ from the quotient of
        // the printed medians: editor times 10, 20, 30 against 10, 5, 20 give ratios 1, 4, 1.5 and
        // a median of 1.5, while the medians 20 and 10 would give 2.
        toVim.push_back(e.us / v.us);
        toNano.push_back(e.us / n.us);
        ed.push_back(e.us);
        vi.push_back(v.us);
        na.push_back(n.us);
        edKb.push_back(e.peakKb);
        viKb.push_back(v.peakKb);
        naKb.push_back(n.peakKb);
    }
    using bench::Median;
    std::printf("start-up to the first quiet screen, %d rounds (programs in %s)\n", rounds, apps.c_str());
    std::printf("  editor against vim -u NONE        %5.2f x   (editor %.2f ms, vim %.2f ms)\n", Median(toVim),
                Median(ed) / 1000, Median(vi) / 1000);
    std::printf("  editor against nano               %5.2f x   (nano %.2f ms)\n", Median(toNano), Median(na) / 1000);
    std::printf("  peak memory: editor %.0f kB, vim %.0f kB, nano %.0f kB\n", Median(edKb), Median(viKb),
                Median(naKb));
    // With an error code, a failed clean-up neither throws nor changes the exit status.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
