// The conventions of a command-line program, for each of ours: --version
// names the program and the project version; --help gives the usage and the
// exit codes, on standard output, with exit code 0.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace {

struct Output {
    int code = -1;
    std::string out;
};

// The program run in dir (the current directory when empty).
Output RunProgram(const std::string& program, const std::string& option, const std::string& dir = "") {
    std::string command = "'" + rstest::Program(program) + "' " + option + " </dev/null 2>/dev/null";
    if (!dir.empty()) command = "cd '" + dir + "' && " + command;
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

// One rule for every program: only a lone --help or --version is answered.
// -h, or a help word among other arguments, is the program's own to read (the
// editor ignores words it does not know): no usage or version on standard
// output with exit code 0. rentsched-init, -keys and -report took -h and a
// --help anywhere.
TEST(ProgramConventions, OnlyALoneHelpOrVersionIsAnswered) {
    char dir[] = "/tmp/rs_conv_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    for (const std::string& program : Programs()) {
        for (const char* args : {"-h", "--help extra", "extra --help", "--version extra"}) {
            Output r = RunProgram(program, args, dir);
            const bool answered = r.code == 0 && (r.out.rfind("usage: ", 0) == 0 ||
                                                  r.out.find(RS_PROJECT_VERSION) != std::string::npos);
            EXPECT_FALSE(answered) << program << " " << args << ":\n" << r.out;
        }
    }
    std::filesystem::remove_all(dir);
}

// The codes a "exit codes: 0 done; 1 ...; 2 ..." text names, in order.
std::set<int> HelpExitCodes(const std::string& help) {
    std::set<int> codes;
    size_t at = help.find("exit codes:");
    if (at == std::string::npos) return codes;
    std::string tail = help.substr(at);
    static const std::regex code(R"((?:codes:|;)\s+(\d+) )");
    for (std::sregex_iterator i(tail.begin(), tail.end(), code), end; i != end; ++i) codes.insert(std::stoi((*i)[1]));
    return codes;
}

// The codes of a manual page's EXIT STATUS section (".B n" entries).
std::set<int> ManExitCodes(const std::string& program) {
    std::ifstream page(std::string(RS_MAN_DIR) + "/" + program + ".1");
    std::set<int> codes;
    bool inSection = false;
    static const std::regex entry(R"(^\.B (\d+)\s*$)");
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) inSection = line == ".SH EXIT STATUS";
        std::smatch m;
        if (inSection && std::regex_match(line, m, entry)) codes.insert(std::stoi(m[1]));
    }
    return codes;
}

// Every code a program can end with is named by its --help and its manual
// page; rentsched's 2 (the reboot after the shell's memory file was lost)
// was missing from both.
TEST(ProgramConventions, HelpAndManualPageNameEveryExitCode) {
    const std::map<std::string, std::set<int>> codes = {
        {"rentsched", {0, 1, 2, 3, 4}},   {"rentsched-init", {0, 1, 2, 3}}, {"rentsched-report", {0, 1, 2, 3, 4}},
        {"rentsched-keys", {0, 1, 3, 4}}, {"rentsched-form", {0, 1, 2, 3}}, {"rentsched-pdf", {0, 1, 2, 3}},
        {"rentsched-desk", {0, 1, 2, 3, 4}},
    };
    for (const std::string& program : Programs()) {
        auto expected = codes.find(program);
        ASSERT_NE(expected, codes.end()) << program << " has no row in the table";
        EXPECT_EQ(HelpExitCodes(RunProgram(program, "--help").out), expected->second) << program << " --help";
        EXPECT_EQ(ManExitCodes(program), expected->second) << program << ".1";
    }
}

}  // namespace
