// Whole-process runs for the benchmarks: a program started in a directory of
// its own with the environment it is given, its input and output thrown away
// (or its output to a file) or on a pseudo-terminal, and the demo set-up the
// print benchmarks share.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

// execve's view of a list of strings; valid while the strings are.
inline std::vector<char*> Pointers(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Runs argv[0] in dir and waits: its exit status, or -1 if it did not exit.
// Standard input is /dev/null, standard output goes to out, standard error to
// /dev/null unless keepErrors.
inline int RunProgram(const std::filesystem::path& dir, std::vector<std::string> argv, std::vector<std::string> env,
                      const char* out = "/dev/null", bool keepErrors = false) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        if (!keepErrors) ::dup2(devnull, 2);
        auto a = Pointers(argv);
        auto e = Pointers(env);
        ::execve(a[0], a.data(), e.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program on a new pseudo-terminal of 80 x 25 in dir, with exactly the
// environment given and, when sync, RENTSCHED_TEST_SYNC_FD naming the pipe
// it writes its idle byte to; the terminal is read without blocking. It is
// killed at the end.
struct OnPty {
    pid_t pid = -1;
    int master = -1;
    int syncRead = -1;
    int idleTimeoutMs = 10000;   // how long WaitIdle waits for any news

    OnPty(const std::filesystem::path& dir, std::vector<std::string> argv, std::vector<std::string> env,
          bool sync = true) {
        int fds[2] = {-1, -1};
        if (sync && ::pipe(fds) != 0) std::abort();
        if (sync) env.push_back("RENTSCHED_TEST_SYNC_FD=" + std::to_string(fds[1]));
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid = ::forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            if (sync) ::close(fds[0]);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            auto a = Pointers(argv);
            auto e = Pointers(env);
            ::execve(a[0], a.data(), e.data());
            ::_exit(127);
        }
        if (sync) {
            ::close(fds[1]);
            syncRead = fds[0];
        }
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~OnPty() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(master);
        if (syncRead >= 0) ::close(syncRead);
    }
    OnPty(const OnPty&) = delete;
    OnPty& operator=(const OnPty&) = delete;

    void Send(const char* bytes) {
        if (::write(master, bytes, std::strlen(bytes)) < 0) std::abort();
    }
    // What the terminal holds now.
    std::string Drain() {
        std::string got;
        char buf[65536];
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        return got;
    }
    // Reads the terminal until the program says it waits for a key again.
    void WaitIdle() {
        pollfd fds[2] = {{master, POLLIN, 0}, {syncRead, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, idleTimeoutMs) <= 0) std::abort();
            if (fds[0].revents & POLLIN) Drain();
            if (fds[1].revents & POLLIN) {
                char b;
                if (::read(syncRead, &b, 1) == 1) break;
            }
        }
        Drain();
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

// A program of the demo set-up in dir: extra, then PATH, HOME and drive D:.
inline int RunDemo(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                   std::vector<std::string> extra) {
    if (const char* p = std::getenv("PATH")) extra.push_back(std::string("PATH=") + p);
    extra.push_back("HOME=" + dir.string());
    extra.push_back("RENTSCHED_DRIVE_D=" + (dir / "data").string());
    return RunProgram(dir, argv, extra);
}

struct TempDir {
    std::filesystem::path path;
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// A new directory from the mkdtemp template with the demo set-up: init file,
// RntHP from rentsched-form, the sample report stored.
inline std::filesystem::path MakeDemoDir(std::string tmpl) {
    std::filesystem::path dir = ::mkdtemp(tmpl.data());
    std::filesystem::create_directory(dir / "data");
    const std::string apps = RS_PROGRAM_DIR, src = RS_SOURCE_DIR;
    RunDemo(dir, {apps + "/rentsched-init", "--args", src + "/demo/init-args", "init.dat"}, {});
    RunDemo(dir, {apps + "/rentsched-form", "RntHP"}, {});
    RunDemo(dir, {apps + "/rentsched-report", "-R", "import", src + "/demo/sample-report.json"}, {});
    return dir;
}

// The demo set-up of this benchmark, made at the first call, removed at exit.
inline std::filesystem::path DemoDir(const char* tmpl) {
    static TempDir temp;
    if (temp.path.empty()) temp.path = MakeDemoDir(tmpl);
    return temp.path;
}

}  // namespace bench
