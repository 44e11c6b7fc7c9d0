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

// Reads until the output ends with the shell's prompt.
void WaitForPrompt(bench::OnPty& on) {
    std::string tail;
    pollfd fd{on.master, POLLIN, 0};
    for (;;) {
        if (::poll(&fd, 1, 10000) <= 0) std::abort();
        char buf[4096];
        ssize_t n = ::read(on.master, buf, sizeof buf);
        if (n <= 0) std::abort();
        tail.append(buf, static_cast<size_t>(n));
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
        // "$ ", or "# " for root (the system's bashrc sets its own prompt).
        if (tail.size() >= 2 && (tail.compare(tail.size() - 2, 2, "$ ") == 0 || tail.compare(tail.size() - 2, 2, "# ") == 0))
            return;
    }
}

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

    bench::OnPty editor(dir, {apps + "/rentsched", "-Fxchange.txt", "-R"}, Environment(dir));
    editor.WaitIdle();
    // The two halves of a trip, to say where its time goes.
    std::vector<double> toPrompt, back;
    auto escape = [&] {
        auto t0 = std::chrono::steady_clock::now();
        editor.Send("\x1b[20;5~");   // Ctrl+F9
        WaitForPrompt(editor);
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
        bench::OnPty sh(dir, {Shell}, Environment(dir), false);
        WaitForPrompt(sh);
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
