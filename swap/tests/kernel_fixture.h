// A booted headless machine with drives C: and D: in fresh temporary
// directories, a command processor C:\COMMAND.COM that is a built-in whose
// body each test gives, and a far-heap block after the program's block.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/settings.h"
#include "pc/builtin.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/process.h"
#include "pc/residents.h"
#include "pc/test_support.h"
#include "swap/kernel_data.h"
#include "swap/swap_kernel.h"
#include "swap/vector_policy.h"

namespace swap::testing {

using pc::FarPtr;
using pc::Machine;
using pc::Regs;

// The body of the command processor in the running test.
inline std::function<void(Machine&)> g_child;
// Zero after SwapExec shows that it failed before starting the command processor.
inline int g_childRuns = 0;

inline int CommandMain(Machine& m, const std::vector<std::string>&) {
    ++g_childRuns;
    if (g_child) g_child(m);
    return 0;
}

// A DOS service of a test's own in front of the model's, which it may call
// through g_dosBefore.
inline pc::DosService g_dosBefore[256] = {};
inline void WrapDosService(Machine& m, uint8_t ah, pc::DosService fn) {
    g_dosBefore[ah] = m.Dos().services[ah];
    pc::RegisterDosService(m, ah, fn);
}

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/rs_swap_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* d : {"/c", "/c/work", "/c/TEMP", "/d"}) mkdir((root + d).c_str(), 0755);
        host::FilesConfigure({{'C', root + "/c"}, {'D', root + "/d"}}, root + "/c/work");
        // The records of memory files go to a state folder of the test's own.
        setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        host::ReloadConfig();
        t = std::make_unique<pc::testing::TestMachine>();
        Environment({"COMSPEC=C:\\COMMAND.COM"});
        HostWrite("c/COMMAND.COM", "");
        pc::RegisterBuiltin(m(), "COMMAND.COM", CommandMain);
        g_child = nullptr;
        g_childRuns = 0;
        heap = Allocate(0x100);
        Fill(heap, 0x100, 0x5A);
    }
    void TearDown() override {
        pc::UnregisterBuiltin(m(), "COMMAND.COM");
        g_child = nullptr;
        t.reset();
        host::FilesReset();
        unsetenv("XDG_STATE_HOME");
        host::ReloadConfig();
        std::string cmd = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    Machine& m() { return t->machine; }

    void Environment(const std::vector<std::string>& env) {
        pc::ProcessOptions o;
        // With the host's environment off, a COMSPEC or TMP in the developer's shell cannot change
        // a result.
        o.useHostEnvironment = false;
        o.environment = env;
        pc::InitProcess(m(), o);
    }
    // Asks DOS for paras paragraphs through INT 21h, AH=48h, and returns the data segment. The
    // block's header is the paragraph just below, which is why tests damage heap - 1. With carry
    // set AX would be an error code, so the test is marked failed.
    uint16_t Allocate(uint16_t paras) {
        Regs r;
        r.ah(0x48);
        r.bx = paras;
        pc::Int86(0x21, r);
        EXPECT_FALSE(r.cf);
        return r.ax;
    }
    void Fill(uint16_t seg, uint16_t paras, uint8_t seed) {
        // Neighbouring bytes differ by 13, so misplaced data shows: seed 0x5A gives 0x5A, 0x67,
        // 0x74. The pattern repeats every 256 bytes, so a shift by exactly that much would not.
        for (uint32_t i = 0; i < paras * 16u; ++i)
            m().Write8(pc::map::Linear(seg, 0) + i, static_cast<uint8_t>(seed + i * 13));
    }
    // Code of the program's own at an address in its block above the cut.
    FarPtr ProgramCode(uint16_t off) {
        FarPtr at{static_cast<uint16_t>(pc::map::ImageSeg + 0x800), off};
        m().PlaceCode(at, [](Machine&, Regs&) {});
        return at;
    }
    // Indexed by interrupt number; comparing a copy from before a run with one from after shows
    // whether every vector came back.
    std::vector<FarPtr> Vectors() {
        std::vector<FarPtr> v;
        for (int i = 0; i < 256; ++i) v.push_back(m().GetVector(static_cast<uint8_t>(i)));
        return v;
    }

    void HostWrite(const std::string& rel, const std::string& data) {
        std::ofstream(root + "/" + rel, std::ios::binary) << data;
    }
    // Takes a full host path, unlike HostWrite; a file that cannot be opened reads as an empty
    // string.
    std::string HostRead(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Names in a host directory (relative to root), sorted.
    std::vector<std::string> Files(const std::string& rel) {
        std::vector<std::string> out;
        // A directory that cannot be opened also gives an empty list.
        if (DIR* d = opendir((root + "/" + rel).c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The memory file's host path, as the kernel's path buffer names it.
    std::string MemoryFileDosPath() {
        std::string s;
        for (uint16_t i = 0; i < kd::MemFilePathSize; ++i) {
            char c = static_cast<char>(kd::Get8(static_cast<uint16_t>(kd::MemFilePath + i)));
            if (!c) break;
            s += c;
        }
        return s;
    }
    // Call it from g_child to reach the file itself, since a finished run has deleted it.
    std::string MemoryFileHostPath() {
        std::string host;
        EXPECT_TRUE(host::MapDosPath(MemoryFileDosPath(), host));
        return host;
    }
    std::string ConsoleText() const { return t->console.stdoutText; }

    std::string root;
    std::unique_ptr<pc::testing::TestMachine> t;
    // Data segment of the 0x100-paragraph (4096-byte) block that SetUp allocates and fills.
    uint16_t heap = 0;
};

}  // namespace swap::testing
