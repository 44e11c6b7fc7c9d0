// The swap kernel against the floor, interleaved rounds (paired.h):
// - one run with a built-in command processor that ends at once (so the
//   figure is the image written to and read back from the memory file,
//   with the chain walk and the vector passes) against dd writing and then
//   reading the same number of bytes in the same directory;
// - the memory file alone, from its create to the close of its write and
//   from its open to the close of its read, timed in front of DOS within a
//   whole run, against dd's own system calls for the same bytes (open,
//   64,512-byte writes, close; open, reads, close), with no process start;
// - RunSwapped (without the save before it) with a host command processor
//   that exits at once (/bin/true on a pseudo-terminal) against the same
//   program started through the model's spawn-and-wait.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "host/files.h"
#include "host/settings.h"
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

using Clock = std::chrono::steady_clock;

// A resident in front of DOS's INT 21h that adds up the time the memory
// file is open: from the start of its create (5Bh) to the end of the close
// of that handle, and from the start of the open of the same name (3Dh) to
// the end of that close. It lies below the program, so the swap leaves it.
class FileClock {
public:
    explicit FileClock(pc::Machine& m) : m_(m), dos_(m.GetVector(0x21)) {
        m.PlaceCode(At, [this](pc::Machine& mm, pc::Regs& r) { Call(mm, r); });
        m.SetVector(0x21, At);
    }
    ~FileClock() { m_.SetVector(0x21, dos_); }
    double TakeMicroseconds() {
        double us = std::chrono::duration<double, std::micro>(total_).count();
        total_ = {};
        return us;
    }

private:
    static constexpr pc::FarPtr At{0x01C0, 0x0000};
    void Call(pc::Machine& mm, pc::Regs& r) {
        const uint8_t fn = r.ah();
        const uint16_t handle = r.bx;
        std::string name;
        if (fn == 0x5B || fn == 0x3D)
            for (uint16_t i = 0; i < 200 && mm.Read8(pc::map::Linear(r.ds, static_cast<uint16_t>(r.dx + i))); ++i)
                name += static_cast<char>(mm.Read8(pc::map::Linear(r.ds, static_cast<uint16_t>(r.dx + i))));
        Clock::time_point start = Clock::now();
        mm.CallFar(dos_, r);
        if (r.cf) return;
        if (fn == 0x5B || (fn == 0x3D && name == name_)) {
            name_ = name;
            open_ = r.ax;
            since_ = start;
        } else if (fn == 0x3E && handle == open_) {
            total_ += Clock::now() - since_;
            open_ = 0xFFFF;
        }
    }
    pc::Machine& m_;
    pc::FarPtr dos_;
    std::string name_;
    uint16_t open_ = 0xFFFF;
    Clock::time_point since_;
    Clock::duration total_{};
};

// dd's own work for the same bytes: its system calls, timed the same way.
double DdCalls(const std::string& file, std::vector<char>& buf) {
    constexpr size_t Block = 64512;
    Clock::time_point start = Clock::now();
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (size_t at = 0; at < buf.size(); at += Block)
        if (::write(fd, buf.data() + at, std::min(Block, buf.size() - at)) < 0) std::fprintf(stderr, "dd write failed\n");
    ::close(fd);
    fd = ::open(file.c_str(), O_RDONLY);
    for (size_t at = 0;;) {
        ssize_t n = ::read(fd, buf.data() + at, std::min(Block, buf.size() - at));
        if (n <= 0) break;
        at += static_cast<size_t>(n);
        if (at == buf.size()) {
            char more;
            if (::read(fd, &more, 1) != 0) std::fprintf(stderr, "dd read more\n");
            break;
        }
    }
    ::close(fd);
    std::chrono::duration<double, std::micro> took = Clock::now() - start;
    ::unlink(file.c_str());
    return took.count();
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
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);   // the memory files' records
    host::ReloadConfig();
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

        // The memory file alone, open to close, against dd's system calls.
        {
            FileClock clock(tm.machine);
            const std::string file = dir + "/c/ddcalls.bin";
            auto kernel = [&] {
                swap();
                return clock.TakeMicroseconds();
            };
            auto calls = [&] { return DdCalls(file, buf); };
            const bench::Paired f = bench::InTurns(bench::Rounds(30) * 10, kernel, calls);
            bench::Print("memory file open to close against dd's own calls", f, "kernel", "dd calls");
        }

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
