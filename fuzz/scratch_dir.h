// A scratch directory for one fuzzing process, in memory when the machine
// has a memory file system: a fuzz target that writes files (a database
// with full durability, an init file) then runs at memory speed, not at the
// disk's, and its fixed time tests far more inputs.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

namespace fuzzing {

inline std::string MakeScratchDir(const char* name) {
    struct stat st {};
    const std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/" + name + "-XXXXXX";
    const char* d = ::mkdtemp(tmpl.data());
    return d ? std::string(d) : std::string("/tmp");
}

}  // namespace fuzzing
