// One of our programs (or a checker such as qpdf) run to its end without a
// terminal, as a script or a parent program runs it: in a directory, with
// only the environment given (and PATH, HOME, the locale and the
// sanitizers' settings), standard input from a text or empty, standard
// output and error kept.
#pragma once
#include <fcntl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_env.h"

namespace rstest {

struct ToolRun {
    int code = -1;   // exit code, 128 + the signal that ended it
    std::string out, err;
};

// Starts argv (a name without a slash is looked for on PATH) with the
// settings given, then the test's ProgramEnvironment with HOME = dir. Only
// returns when it cannot: in a child, just before _exit.
inline void ExecTool(const std::string& dir, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env) {
    std::vector<std::string> envs = env;
    for (std::string& e : ProgramEnvironment(dir)) envs.push_back(std::move(e));
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : envs) e.push_back(s.data());
    e.push_back(nullptr);
    ::execvpe(a[0], a.data(), e.data());
}

inline ToolRun RunTool(const std::string& dir, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env, const std::string& input = "") {
    int outPipe[2], errPipe[2], inPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0 || ::pipe(inPipe) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        ExecTool(dir, argv, env);
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Small inputs only: the whole text fits the pipe before the program reads.
    if (!input.empty()) {
        ssize_t ignored = ::write(inPipe[1], input.data(), input.size());
        (void)ignored;
    }
    ::close(inPipe[1]);
    ToolRun run;
    // Both streams at once, so neither fills its pipe while the other is read.
    int fds[2] = {outPipe[0], errPipe[0]};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        fd_set set;
        FD_ZERO(&set);
        for (int fd : fds)
            if (fd >= 0) FD_SET(fd, &set);
        if (::select(std::max(fds[0], fds[1]) + 1, &set, nullptr, nullptr, nullptr) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !FD_ISSET(fds[i], &set)) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i], buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i]);
                fds[i] = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace rstest
