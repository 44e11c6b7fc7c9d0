// The shell escape as the user meets it: the editor on the demo report in a
// pseudo-terminal, Ctrl+F9, the shell's prompt, "exit", the editor's screen
// back (its idle byte after the redraw), against the same shell started in
// a pseudo-terminal, its prompt, "exit" and its end. COMSPEC and the shell
// are /bin/bash; TMP is a directory on disk, as users' /tmp is. Interleaved
// rounds, median of the ratios (paired.h).
//
//   bench_shell [APPS_DIR]   the programs of another build tree instead
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Shell = "/bin/bash";

std::vector<std::string> Environment(const fs::path& dir) {
    std::vector<std::string> env = {"TERM=xterm-256color", "HOME=" + dir.string(), "LC_ALL=C.UTF-8",
                                    "RENTSCHED_DRIVE_D=" + (dir / "data").string(), std::string("COMSPEC=") + Shell,
                                    std::string("SHELL=") + Shell, "TMP=" + (dir / "tmp").string()};
    if (const char* p = std::getenv("PATH")) env.push_back(std::string("PATH=") + p);
    return env;
}

// A program on a new pseudo-terminal of 80 x 25.
struct OnPty {
    pid_t pid = -1;
    int master = -1;
    int syncRead = -1;

    OnPty(const fs::path& dir, std::vector<std::string> argv, bool sync) {
        int fds[2] = {-1, -1};
        if (sync && ::pipe(fds) != 0) std::abort();
        struct winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        std::vector<std::string> env = Environment(dir);
        if (sync) env.push_back("RENTSCHED_TEST_SYNC_FD=" + std::to_string(fds[1]));
        pid = ::forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            if (sync) ::close(fds[0]);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            auto a = bench::Pointers(argv);
            auto e = bench::Pointers(env);
            ::execve(a[0], a.data(), e.data());
            ::_exit(127);
        }
        if (sync) {
            ::close(fds[1]);
            syncRead = fds[0];
        }
        ::fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~OnPty() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(master);
        if (syncRead >= 0) ::close(syncRead);
    }
    void Send(const char* bytes) {
        if (::write(master, bytes, std::strlen(bytes)) < 0) std::abort();
    }
    // Reads until the output ends with the shell's prompt.
    void WaitForPrompt() {
        std::string tail;
        pollfd fd{master, POLLIN, 0};
        for (;;) {
            if (::poll(&fd, 1, 10000) <= 0) std::abort();
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) std::abort();
            tail.append(buf, static_cast<size_t>(n));
            if (tail.size() > 64) tail.erase(0, tail.size() - 64);
            // "$ ", or "# " for root (the system's bashrc sets its own prompt).
            if (tail.size() >= 2 && (tail.compare(tail.size() - 2, 2, "$ ") == 0 || tail.compare(tail.size() - 2, 2, "# ") == 0))
                return;
        }
    }
    // Reads until the program waits for a key (its idle byte).
    void WaitIdle() {
        pollfd fds[2] = {{master, POLLIN, 0}, {syncRead, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, 10000) <= 0) std::abort();
            char buf[65536];
            if (fds[0].revents & POLLIN) while (::read(master, buf, sizeof buf) > 0) {}
            if ((fds[1].revents & POLLIN) && ::read(syncRead, buf, 1) == 1) return;
        }
    }
    // Reads until the program has ended.
    void WaitEnd() {
        pollfd fd{master, POLLIN, 0};
        char buf[4096];
        while (::poll(&fd, 1, 10000) > 0 && ::read(master, buf, sizeof buf) > 0) {}
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string apps = argc > 1 ? argv[1] : RS_PROGRAM_DIR;
    char tmpl[] = "/var/tmp/rs_shell_bench_XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "tmp");
    const std::string src = RS_SOURCE_DIR;
    bench::RunDemo(dir, {apps + "/rentsched-init", "--args", src + "/demo/init-args", "init.dat"}, {});
    bench::RunDemo(dir, {apps + "/rentsched-report", "-R", "import", src + "/demo/sample-report.json"}, {});
    bench::RunProgram(dir, {"/bin/cp", src + "/demo/xchange.txt", "xchange.txt"}, {});

    OnPty editor(dir, {apps + "/rentsched", "-Fxchange.txt", "-R"}, true);
    editor.WaitIdle();
    // The two halves of a trip, to say where its time goes.
    std::vector<double> toPrompt, back;
    auto escape = [&] {
        auto t0 = std::chrono::steady_clock::now();
        editor.Send("\x1b[20;5~");   // Ctrl+F9
        editor.WaitForPrompt();
        auto t1 = std::chrono::steady_clock::now();
        editor.Send("exit\r");
        editor.WaitIdle();
        auto t2 = std::chrono::steady_clock::now();
        toPrompt.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        back.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    };
    std::vector<double> shellToPrompt, shellEnd;
    auto shell = [&] {
        auto t0 = std::chrono::steady_clock::now();
        OnPty sh(dir, {Shell}, false);
        sh.WaitForPrompt();
        auto t1 = std::chrono::steady_clock::now();
        sh.Send("exit\r");
        sh.WaitEnd();
        auto t2 = std::chrono::steady_clock::now();
        shellToPrompt.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        shellEnd.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    };
    escape();   // the first trip pays for what is cached afterwards, as a user's does
    bench::Paired p = bench::RunPaired(bench::Rounds(20), 3, escape, shell);
    bench::Print("Ctrl+F9, the prompt, exit, the screen back, against the shell", p, "escape", "shell");
    std::printf("  to the prompt: escape %.1f us, shell %.1f us; exit to the end: escape %.1f us, shell %.1f us\n",
                bench::Median(toPrompt), bench::Median(shellToPrompt), bench::Median(back), bench::Median(shellEnd));
    fs::remove_all(dir);
    return 0;
}
