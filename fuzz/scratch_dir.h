// A scratch directory for one fuzzing process, in memory when the machine
// has a memory file system: a fuzz target that writes files (a database
// with full durability, an init file) then runs at memory speed, not at the
// disk's, and its fixed time tests far more inputs.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fuzzing {

// The directories made here go when the process ends, so runs leave no
// trace behind in the memory file system.
class ScratchDirs {
public:
    static void Keep(std::string dir) { Instance().dirs_.push_back(std::move(dir)); }

private:
    static ScratchDirs& Instance() {
        static ScratchDirs dirs;
        return dirs;
    }
    ~ScratchDirs() {
        std::error_code ec;
        for (const auto& d : dirs_) std::filesystem::remove_all(d, ec);
    }
    std::vector<std::string> dirs_;
};

inline std::string MakeScratchDir(const char* name) {
    struct stat st {};
    const std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/" + name + "-XXXXXX";
    const char* d = ::mkdtemp(tmpl.data());
    if (!d) return std::string("/tmp");
    ScratchDirs::Keep(d);
    return std::string(d);
}

}  // namespace fuzzing
