// System calls per typed character: the editor (journal on, as users run it)
// under strace in a pseudo-terminal, characters typed one at a time into the
// comment of screen 3, each after the answer to the last one came and the
// terminal stayed quiet. The count is every call the editor made from the
// read of the first typed character to the read of the last, divided by the
// characters between; the terminal writes are counted on their own.
//
//   bench_keys [EDITOR]   another build's editor instead
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/init_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int Typed = 200;

// Reads the terminal until nothing more comes for quietMs.
void DrainUntilQuiet(int master, int quietMs) {
    char buf[65536];
    pollfd fd{master, POLLIN, 0};
    while (::poll(&fd, 1, quietMs) > 0)
        if (::read(master, buf, sizeof buf) <= 0) return;
}

struct Counts {
    int calls = 0, terminalWrites = 0, keys = 0;
};

// The calls between the first and the last read of a typed key.
Counts CountTrace(const std::string& log) {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    auto isKeyRead = [](const std::string& l) {
        return l.rfind("read(0, \"k\"", 0) == 0 || l.rfind("read(0, \"\\177\"", 0) == 0;
    };
    size_t first = lines.size(), last = 0;
    Counts c;
    for (size_t i = 0; i < lines.size(); ++i)
        if (isKeyRead(lines[i])) {
            if (first == lines.size()) first = i;
            last = i;
            ++c.keys;
        }
    if (c.keys < 2) return c;
    for (size_t i = first; i < last; ++i) {
        ++c.calls;
        if (lines[i].rfind("write(1,", 0) == 0 || lines[i].rfind("write(2,", 0) == 0) ++c.terminalWrites;
    }
    c.keys -= 1;   // the calls counted belong to the keys before the last
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    std::string editor = argc > 1 ? argv[1] : RS_EDITOR;
    char tmpl[] = "/tmp/rs_keys_bench_XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    std::ofstream(dir / "init.dat", std::ios::binary) << rstest::InitFileBytes(rstest::TestUserSettings());
    std::string log = (dir / "trace").string();
    struct winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(127);
        std::vector<std::string> env = {"HOME=" + dir.string(), "TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                        "XDG_STATE_HOME=" + (dir / "state").string()};
        if (const char* p = std::getenv("PATH")) env.push_back(std::string("PATH=") + p);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {"/usr/bin/strace", "-qq", "-o", log, editor, "-IBENCH"};
        std::vector<char*> argp;
        for (auto& a : args) argp.push_back(a.data());
        argp.push_back(nullptr);
        ::execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    DrainUntilQuiet(master, 1000);
    const char* comments = "\x1b[1;2R";   // Shift+F3
    if (::write(master, comments, std::strlen(comments)) < 0) return 1;
    DrainUntilQuiet(master, 300);
    for (int i = 0; i < Typed; ++i) {
        const char* key = i % 2 ? "\x7f" : "k";   // the text never fills
        if (::write(master, key, 1) != 1) return 1;
        DrainUntilQuiet(master, 30);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    Counts c = CountTrace(log);
    if (std::getenv("BENCH_KEEP")) std::printf("trace kept in %s\n", log.c_str());   // for a look at the calls
    else fs::remove_all(dir);
    if (c.keys < Typed / 2) {
        std::fprintf(stderr, "bench_keys: only %d typed keys seen in the trace\n", c.keys);
        return 1;
    }
    std::printf("system calls per typed character     %.2f   (%d calls for %d keys)\n",
                static_cast<double>(c.calls) / c.keys, c.calls, c.keys);
    std::printf("terminal writes per typed character  %.2f\n", static_cast<double>(c.terminalWrites) / c.keys);
    return 0;
}
