// The files a program test hands a program's working directory and takes
// back from it: the data files one run leaves for the next, and a tool run
// once over such files.
#pragma once
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/test_files.h"
#include "tests/support/run_tool.h"

namespace rstest {

// (name, bytes), as PtyOptions::files takes them.
using Files = std::vector<std::pair<std::string, std::string>>;

// Those of the named files that dir holds, each with its bytes.
inline Files FilesIn(const std::string& dir, std::initializer_list<const char*> names) {
    Files files;
    for (const char* name : names)
        if (std::filesystem::exists(std::filesystem::path(dir) / name))
            files.emplace_back(name, host::testing::ReadAll(std::filesystem::path(dir) / name));
    return files;
}

// RunTool in a directory of its own that holds these files, removed
// afterwards.
inline ToolRun RunToolOver(const Files& files, const std::vector<std::string>& argv,
                           const std::vector<std::string>& env = {}) {
    host::testing::TempDir dir("/tmp/rstoolXXXXXX");
    for (const auto& [name, text] : files) std::ofstream(dir.path() / name, std::ios::binary) << text;
    return RunTool(dir.path(), argv, env);
}

}  // namespace rstest
