// What every program a test starts has of the test's environment, with
// home the folder it runs in: PATH, HOME, LC_ALL = C.UTF-8 and the
// sanitizers' settings; nothing else, so the tester's own settings never
// reach it. The pseudo-terminal session adds TERM and its settings, RunTool
// the settings it is given.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

namespace rstest {

inline std::vector<std::string> ProgramEnvironment(const std::string& home) {
    std::vector<std::string> env;
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    env.push_back("HOME=" + home);
    env.push_back("LC_ALL=C.UTF-8");
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    return env;
}

}  // namespace rstest
