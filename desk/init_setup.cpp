/*
 * Builds, reads and patches the init file, a fixed-size binary record. New files are built whole
 * from an InitSettings, and reading turns a record back into one. Changing the data path works on
 * the raw bytes instead, so the rest of the record is not reinterpreted. Both writers go through
 * WriteFileDurably, and failures come back as false.
 */
#include "desk/init_setup.h"

#include <cstring>
#include <string>

#include "desk/trash.h"
#include "session/init_record.h"

namespace desk {

InitSettings DeskInitSettings() {
    // The demo user's (demo/init-args); a test holds the two to each other.
    InitSettings s;
    s.ScreenAttr = 0x17;      // lightgrey on blue
    s.FieldAttr = 0x1E;       // yellow on blue
    s.PromptAttr = 0x30;      // black on cyan
    s.MenuTextAttr = 0x70;    // black on lightgrey
    s.WindowAttr = 0x3F;      // white on cyan
    s.HighlightAttr = 0x4F;   // white on red
    s.WarnAttr = 0x1C;        // lightred on blue
    s.MarkChar = 'X';
    s.GroupDigits = 1;
    s.CheckConsistency = 1;
    return s;
}

bool WriteInitFile(const std::string& path, const InitSettings& settings, std::string& why) {
    uint8_t record[InitRecordSize] = {};
    BuildInitRecord(settings, record);
    return WriteFileDurably(path, std::string(reinterpret_cast<const char*>(record), sizeof record), why);
}

bool ReadInitSettings(const std::string& path, InitSettings& settings, std::string& why) {
    std::string bytes;
    if (!ReadSmallFile(path, bytes, why)) return false;
    // The size must match exactly, and settings is not touched before it does, so a refused file
    // leaves the caller's values alone.
    if (bytes.size() != static_cast<size_t>(InitRecordSize)) {
        why = path + ": not an init file (" + std::to_string(bytes.size()) + " bytes, " +
              std::to_string(InitRecordSize) + " expected)";
        return false;
    }
    settings = InitSettings{};
    ApplyInitRecord(reinterpret_cast<const uint8_t*>(bytes.data()), settings);
    return true;
}

bool SetInitDataPath(const std::string& path, const std::string& dataPath, std::string& why) {
    std::string bytes;
    if (!ReadSmallFile(path, bytes, why)) return false;
    // A longer file passes here: the bytes after the record are kept and written back.
    if (bytes.size() < static_cast<size_t>(InitRecordSize)) {
        why = path + ": shorter than an init record";
        return false;
    }
    char* slot = bytes.data() + initrec::DataPath;
    // Without clearing, a shorter new path would be followed by the tail of the old one; at most
    // 39 characters are copied.
    std::memset(slot, 0, initrec::DataPathSize);
    std::memcpy(slot, dataPath.data(), std::min<size_t>(dataPath.size(), 39));
    return WriteFileDurably(path, bytes, why);
}

}  // namespace desk
