// Where the desk keeps things, and the DOS names it hands the editor.
//
// Shared (the data folder, $XDG_DATA_HOME/rentsched or --data DIR): ADDM.DAT
// and trash/. Per user ($XDG_CONFIG_HOME/rentsched): desk.conf, init.dat and
// work/, the folder the editor runs in (RNTCLIP.DAT, RntHP, PRN.pcl,
// ADDENDUM.TMP and the exchange files).
//
// Drives: when no RENTSCHED_DRIVE_* is set, the desk maps D: to the data
// folder and E: to the per-user folder itself and passes both to every
// program it starts; a mapping the user has set is kept as it is.
#pragma once
#include <map>
#include <string>

namespace desk {

// What desk.conf remembers: only choices the user made.
struct DeskConf {
    std::string data;      // data=   the data folder named with --data
    std::string pdfDir;    // pdf=    the folder PDF files are written to
    std::string printer;   // printer= the printer destination named with --printer
};

struct Setup {
    std::string configDir;   // per-user folder
    std::string confFile;
    std::string initFile;
    std::string workDir;
    std::string dataDir;     // shared folder
    std::string trashDir;
    DeskConf conf;
    bool ownDrives = false;  // D: and E: are the desk's own mapping
    bool sharedServer = false;   // RENTSCHED_RECMGR names a PostgreSQL server
    std::string initDos;     // the -R prefix, e.g. E:\ .
    std::string dataPathDos; // the init file's data path, e.g. D:\APR.DAT
};

// The parent program's data file name the desk puts in the data path; the
// editor keeps ADDM.DAT beside it.
constexpr const char* DataFileName = "APR.DAT";
// How long a deleted report's export stays in trash/.
constexpr int TrashKeptDays = 90;

// $XDG_CONFIG_HOME/rentsched (absolute values only) or ~/.config/rentsched;
// the same for $XDG_DATA_HOME and ~/.local/share. Empty without HOME.
std::string ConfigFolder();
std::string DefaultDataFolder();

// desk.conf: "key=value" lines; unknown keys are kept out. False when the
// file does not exist or cannot be read.
bool ReadConf(const std::string& path, DeskConf& conf);
// Written whole to a new file (0600) and renamed over the old one.
bool WriteConf(const std::string& path, const DeskConf& conf, std::string& why);

// Every folder of path made (mode 0700 for new ones) and checked writable;
// false with the cause in words.
bool MakeFolder(const std::string& path, std::string& why);

// The folders from the settings, desk.conf and --data (dataOverride, may be
// empty). False when no folder can be named (no HOME).
bool ResolveFolders(const std::string& dataOverride, Setup& s, std::string& why);

// Maps the drives (the desk's own D: and E: when none is set), makes the
// DOS names and checks them against the editor's limits: the init folder
// 99 characters, the data path 39 with its file name.
bool MapDrives(Setup& s, std::string& why);

// For the tools: when no drive is set and desk.conf exists, the desk's
// set-up is taken (drives mapped, the init folder's DOS name in initDos).
// False when there is no desk set-up to follow.
bool FollowDeskSetup(Setup& s);

}  // namespace desk
