// The conventions of a command-line program, for each of ours: --version
// names the program and the project version; --help gives the usage and the
// exit codes, on standard output, with exit code 0.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace {

struct Output {
    int code = -1;
    std::string out;
};

Output RunProgram(const std::string& program, const std::string& option) {
    std::string command = "'" + rstest::Program(program) + "' " + option + " </dev/null 2>/dev/null";
    Output r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<std::string> Programs() {
    std::istringstream words(RS_PROGRAMS);
    std::vector<std::string> names;
    for (std::string w; words >> w;) names.push_back(w);
    return names;
}

TEST(ProgramConventions, VersionAndHelpOnStandardOutput) {
    ASSERT_GE(Programs().size(), 4u);
    for (const std::string& program : Programs()) {
        Output v = RunProgram(program, "--version");
        EXPECT_EQ(v.code, 0) << program;
        EXPECT_EQ(v.out, program + " " RS_PROJECT_VERSION "\n") << program;

        Output h = RunProgram(program, "--help");
        EXPECT_EQ(h.code, 0) << program;
        EXPECT_EQ(h.out.rfind("usage: " + program, 0), 0u) << program << ":\n" << h.out;
        EXPECT_NE(h.out.find(program + " --help | --version"), std::string::npos) << program << ":\n" << h.out;
        EXPECT_NE(h.out.find("exit codes: 0 "), std::string::npos) << program << ":\n" << h.out;
    }
}

}  // namespace
