// The init file that program tests hand the editor and its tools.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "session/init_record.h"

namespace rstest {

// The test user: screen, field, prompt, window, menu text, highlight and
// warning colours, and the data file in the working directory.
inline InitSettings TestUserSettings() {
    InitSettings s;
    s.ScreenAttr = 0x17;
    s.FieldAttr = 0x1E;
    s.PromptAttr = 0x30;
    s.WindowAttr = 0x3F;
    s.MenuTextAttr = 0x70;
    s.HighlightAttr = 0x4F;
    s.WarnAttr = 0x1C;
    std::snprintf(s.DataPath, sizeof s.DataPath, "APR.DAT");
    return s;
}

// The DOS name of a host path: C: is the host's root, as the program maps
// it unless RENTSCHED_DRIVE_C says otherwise.
inline std::string DosName(const std::string& hostPath) {
    std::string dos = "C:" + hostPath;
    for (char& c : dos)
        if (c == '/') c = '\\';
    return dos;
}

// The settings' data path names this host file, by its DOS name (cut to
// the field).
inline void SetDataPath(InitSettings& s, const std::string& hostFile) {
    std::memset(s.DataPath, 0, sizeof s.DataPath);
    std::strncpy(s.DataPath, DosName(hostFile).c_str(), sizeof s.DataPath - 1);
}

// The 448 bytes of an init file holding these settings.
inline std::string InitFileBytes(const InitSettings& s) {
    uint8_t record[InitRecordSize] = {};
    BuildInitRecord(s, record);
    return std::string(reinterpret_cast<const char*>(record), sizeof record);
}

}  // namespace rstest
