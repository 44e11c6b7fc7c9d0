// Many reports stored for a benchmark of the programs that read them (the
// report tool, the desk): through the program's own SaveReport on a test
// machine, into the data file at a host path, as the editor would store
// them one by one.
#pragma once
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "tui/state.h"

namespace bench {

// count reports in dataFile (its DOS name on drive C: must fit the init
// file's 40-character data path): fill(i) makes report i in RecordBuffer,
// then its file ID is i + 1 (right-aligned in 9 places) and it is saved.
inline void StoreReports(const std::filesystem::path& dataFile, int count, const std::function<void(int)>& fill) {
    pc::testing::TestMachine tm;
    recmgr::CloseRecordManager(pc::M());
    recmgr::InstallRecordManager(tm.machine);
    std::string dp = "C:" + dataFile.string();
    for (char& c : dp)
        if (c == '/') c = '\\';
    std::strncpy(Settings().DataPath, dp.c_str(), sizeof Settings().DataPath - 1);
    for (int i = 0; i < count; ++i) {
        fill(i);
        SetFileId(std::to_string(i + 1).c_str());
        SaveReport();
    }
    recmgr::CloseRecordManager(pc::M());
}

}  // namespace bench
