/*
 * Works out where the desk's settings and reports live and turns those folders into the DOS names
 * the editor is given. ResolveFolders fills the host paths of a Setup from the environment,
 * desk.conf and an override; MapDrives then reads configDir and dataDir from the same Setup, so it
 * must run second. MapDrives may also change the process environment and the host layer's drive
 * settings. FollowDeskSetup runs the two in that order and creates no folder.
 */
#include "desk/setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "desk/trash.h"
#include "host/files.h"
#include "host/settings.h"

namespace desk {

namespace {

// An XDG folder setting counts only when it is an absolute path.
std::string XdgFolder(const char* variable, const char* homeRelative) {
    const char* v = std::getenv(variable);
    if (v && v[0] == '/') return std::string(v) + "/rentsched";
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return std::string(home) + "/" + homeRelative + "/rentsched";
}

// The size test keeps the root: "/srv/data//" becomes "/srv/data", while "//" ends as "/".
std::string WithoutEndSlashes(std::string s) {
    while (!s.empty() && (s.back() == '/' && s.size() > 1)) s.pop_back();
    return s;
}

// Only the text is joined, so "." and ".." stay in it: from /home/a, "rent/" gives /home/a/rent.
// Without a current folder the path comes back as given, still relative.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return WithoutEndSlashes(path);
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return WithoutEndSlashes(std::string(cwd) + "/" + path);
}

}  // namespace

std::string ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string DefaultDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

bool ReadConf(const std::string& path, DeskConf& conf) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        // The first '=' splits the line, so a value may hold more of them. Blanks count: "data =
        // x" has the key "data " and is passed over.
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "data") conf.data = value;
        else if (key == "pdf") conf.pdfDir = value;
        else if (key == "printer") conf.printer = value;
    }
    return true;
}

bool WriteConf(const std::string& path, const DeskConf& conf, std::string& why) {
    std::string text = "# rentsched-desk: the choices made at the desk\n";
    // An empty field writes no line, so it reads back as no choice made.
    if (!conf.data.empty()) text += "data=" + conf.data + "\n";
    if (!conf.pdfDir.empty()) text += "pdf=" + conf.pdfDir + "\n";
    if (!conf.printer.empty()) text += "printer=" + conf.printer + "\n";
    return WriteFileDurably(path, text, why);
}

bool MakeFolder(const std::string& path, std::string& why) {
    // The search starts at 1 so that a leading slash never yields an empty part. "/a/b" makes
    // "/a", then "/a/b", where slash is npos and substr takes the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    // EEXIST above also lets a plain file of that name pass, so the end of the path is checked
    // here.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = path + ": " + (errno ? std::strerror(errno) : "not a folder");
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) why = path + ": not a folder";
        return false;
    }
    // Root may write anywhere; the owner's write bit is what DOS would see.
    if (::access(path.c_str(), W_OK) != 0 || !(st.st_mode & S_IWUSR)) {
        why = path + ": " + std::strerror(errno ? errno : EACCES);
        if (!(st.st_mode & S_IWUSR)) why = path + ": " + std::strerror(EACCES);
        return false;
    }
    return true;
}

bool ResolveFolders(const std::string& dataOverride, Setup& s, std::string& why) {
    s.configDir = ConfigFolder();
    if (s.configDir.empty()) {
        why = "no folder for the desk's settings: set HOME or XDG_CONFIG_HOME";
        return false;
    }
    s.confFile = s.configDir + "/desk.conf";
    s.initFile = s.configDir + "/init.dat";
    s.workDir = s.configDir + "/work";
    // The result is dropped because a missing desk.conf is no failure: s.conf stays as it was
    // passed in.
    ReadConf(s.confFile, s.conf);
    // The override goes into s.conf as well, so writing that conf later records it as the user's
    // choice.
    if (!dataOverride.empty()) s.conf.data = Absolute(dataOverride);
    s.dataDir = !s.conf.data.empty() ? s.conf.data : DefaultDataFolder();
    if (s.dataDir.empty()) {
        why = "no data folder: set HOME or XDG_DATA_HOME, or name one with --data";
        return false;
    }
    s.trashDir = s.dataDir + "/trash";
    s.sharedServer = host::Config().recmgr != "sqlite";
    return true;
}

bool MapDrives(Setup& s, std::string& why) {
    s.ownDrives = host::Config().drives.empty();
    if (s.ownDrives) {
        ::setenv("RENTSCHED_DRIVE_D", s.dataDir.c_str(), 1);
        ::setenv("RENTSCHED_DRIVE_E", s.configDir.c_str(), 1);
        // The settings were already consulted above, so they are reloaded for the two new
        // variables to count in HostToDos.
        host::ReloadConfig();
    }
    host::FilesReset();
    std::string init = host::HostToDos(s.configDir);
    std::string data = host::HostToDos(s.dataDir);
    if (init.empty() || data.empty()) {
        why = "the folders " + s.configDir + " and " + s.dataDir + " lie on no DOS drive of the RENTSCHED_DRIVE_ settings";
        return false;
    }
    // The names are used as prefixes, so each must end in a backslash: "D:\" and the file name
    // make "D:\APR.DAT", 10 characters.
    if (init.back() != '\\') init += '\\';
    if (data.back() != '\\') data += '\\';
    s.initDos = init;
    s.dataPathDos = data + DataFileName;
    // The editor's limits: -R up to 99 characters before init.dat, the data
    // path 39 with its file name.
    if (s.initDos.size() + std::strlen("init.dat") > 99) {
        why = "the settings folder's DOS name " + s.initDos + " is longer than the editor takes; map a drive to it";
        return false;
    }
    if (s.dataPathDos.size() > 39) {
        why = "the data folder's DOS name " + s.dataPathDos +
              " is longer than the 39 characters the editor takes; map a drive to it (RENTSCHED_DRIVE_<letter>)";
        return false;
    }
    return true;
}

bool FollowDeskSetup(Setup& s) {
    // A mapping the user has set wins over the desk's.
    if (!host::Config().drives.empty()) return false;
    std::string configDir = ConfigFolder();
    DeskConf conf;
    struct stat st{};
    if (configDir.empty() || ::stat((configDir + "/desk.conf").c_str(), &st) != 0) return false;
    // The cause is dropped here; the caller learns only that there is no set-up to use, and s may
    // be partly filled by then.
    std::string why;
    if (!ResolveFolders("", s, why)) return false;
    return MapDrives(s, why);
}

}  // namespace desk
