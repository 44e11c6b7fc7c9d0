// The swap kernel against the floor, interleaved rounds (paired.h):
// - one run with a built-in command processor that ends at once (so the
//   figure is the image written to and read back from the memory file,
//   with the chain walk and the vector passes) against dd writing and then
//   reading the same number of bytes in the same directory;
// - RunSwapped (without the save before it) with a host command processor
//   that exits at once (/bin/true on a pseudo-terminal) against the same
//   program started through the model's spawn-and-wait.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "host/files.h"
#include "pc/builtin.h"
#include "pc/crt.h"
#include "pc/process.h"
#include "pc/test_support.h"
#include "swap/launcher.h"
#include "swap/swap_kernel.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

int NoCommands(pc::Machine&, const std::vector<std::string>&) { return 0; }

void Run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return;
    int status;
    waitpid(pid, &status, 0);
}

// The bytes one run writes: the cut block's upper part and every used
// block after it.
long ImageBytes() {
    uint16_t first = static_cast<uint16_t>(pc::map::ImageSeg + (pc::map::ResidentEnd >> 4) + 1);
    return (static_cast<long>(pc::map::PspSeg) + pc::map::ProgParas - first) * 16;
}

}  // namespace

int main() {
    char tmpl[] = "/var/tmp/rsbenchXXXXXX";
    std::string dir = mkdtemp(tmpl);
    fs::create_directories(dir + "/c");
    // D: holds the program both sides run (a small directory: names are
    // looked up without regard to case, by listing it).
    fs::create_directories(dir + "/d");
    fs::copy_file("/bin/true", dir + "/d/true");
    host::FilesConfigure({{'C', dir + "/c"}, {'D', dir + "/d"}}, dir + "/c");
    {
        pc::testing::TestMachine tm;
        pc::ProcessOptions o;
        o.useHostEnvironment = false;
        o.environment = {"COMSPEC=C:\\COMMAND.COM", "TMP=C:\\"};
        pc::InitProcess(tm.machine, o);
        if (FILE* f = std::fopen((dir + "/c/COMMAND.COM").c_str(), "w")) std::fclose(f);
        pc::RegisterBuiltin(tm.machine, "COMMAND.COM", NoCommands);

        long bytes = ImageBytes();
        std::string count = std::to_string((bytes + 64511) / 64512);
        auto swap = [&] {
            if (swap::SwapExec("C:\\;") != 0) std::fprintf(stderr, "swap failed\n");
        };
        auto dd = [&] {
            std::string file = dir + "/c/dd.bin";
            Run({"/bin/dd", "if=/dev/zero", "of=" + file, "bs=64512", "count=" + count, "status=none"});
            Run({"/bin/dd", "if=" + file, "of=/dev/null", "bs=64512", "status=none"});
            fs::remove(file);
        };
        bench::Paired p = bench::RunPaired(bench::Rounds(30), 10, swap, dd);
        std::printf("image of %ld bytes\n", bytes);
        bench::Print("image written and read back against dd out and in", p, "kernel", "dd");
        // And against the bare system calls, without dd's own start.
        std::vector<char> buf(static_cast<size_t>(bytes));
        auto bare = [&] {
            std::string file = dir + "/c/bare.bin";
            FILE* f = std::fopen(file.c_str(), "wb");
            std::fwrite(buf.data(), 1, buf.size(), f);
            std::fclose(f);
            f = std::fopen(file.c_str(), "rb");
            if (std::fread(buf.data(), 1, buf.size(), f) != buf.size()) std::fprintf(stderr, "short read\n");
            std::fclose(f);
            fs::remove(file);
        };
        p = bench::RunPaired(bench::Rounds(30), 10, swap, bare);
        bench::Print("image written and read back against bare write and read", p, "kernel", "bare");

        // The host command processor.
        o.environment = {"COMSPEC=" + dir + "/d/true", "TMP=" + dir + "/c"};
        pc::InitProcess(tm.machine, o);
        auto shell = [&] {
            if (RunSwapped() != 0) std::fprintf(stderr, "RunSwapped failed\n");
        };
        auto spawn = [&] {
            const char* argv[] = {"true", nullptr};
            if (pc::CrtSpawn("D:\\true", argv) != 0) std::fprintf(stderr, "spawn failed\n");
        };
        p = bench::RunPaired(bench::Rounds(30), 10, shell, spawn);
        bench::Print("RunSwapped with a shell that exits against spawn-and-wait", p, "swapped", "spawn");
    }
    host::FilesReset();
    fs::remove_all(dir);
    return 0;
}
