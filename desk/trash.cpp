/*
 * Keeps deleted reports as JSON files in a trash folder, reads such files back, and holds the
 * durable file write that desk.conf uses too. WriteTrash gives each export a new name, and
 * CleanTrash later removes exports by their file time. ReadSmallFile fetches a file's text, from
 * which SaveDateOfJson can take the save date. Both writers go through WriteSyncClose and
 * SyncFolder, so contents are synced before the folder entry that names them.
 */
#include "desk/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "desk/setup.h"
#include "host/files.h"
#include "store/report_json.h"
#include "tui/text.h"

namespace desk {

namespace {

// Writes text whole into fd, syncs it and closes it: true when all three
// did. err is errno as the write and the sync left it (the close's own
// failure does not change it).
bool WriteSyncClose(int fd, const std::string& text, int& err) {
    const bool ok = host::WriteAll(fd, text.data(), text.size()) == text.size() && ::fsync(fd) == 0;
    err = errno;
    // close stands first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

// Syncing a file does not cover its entry in the folder; without this a new name could be lost in
// a power cut.
bool SyncFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// "desk.conf" gives ".", "/desk.conf" gives "/" and "/a/desk.conf" gives "/a".
std::string DirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Different IDs may share a name, "A/B" and "A B" for instance; WriteTrash adds a number when that
// collides.
std::string SafeFileName(const char* fileId) {
    const std::string id = Trimmed(SlotText(fileId, 10));
    std::string out;
    for (char c : id) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
        out += keep ? c : '_';
    }
    if (out.empty()) out = "_";
    if (out[0] == '.') out[0] = '_';
    return out;
}

bool WriteTrash(const std::string& dir, const AddendumRecord& record, std::time_t now, std::string& path,
                std::string& why) {
    std::string text = ReportToJson(record);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    std::string base = dir + "/" + SafeFileName(record.FileId) + "-" + stamp;
    int fd = -1;
    // O_EXCL refuses a name in use, so no export overwrites another: 1042-20260102120000.json is
    // followed by 1042-20260102120000-2.json. Any other error ends the search.
    for (int n = 1; n < 100 && fd < 0; ++n) {
        path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".json";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        why = dir + ": " + std::strerror(errno);
        return false;
    }
    int err = 0;
    bool ok = WriteSyncClose(fd, text, err);
    if (ok) ok = SyncFolder(dir);
    // A report whose export may not have reached the disk counts as not saved, so the file is
    // taken away again.
    if (!ok) {
        ::unlink(path.c_str());
        why = path + ": " + std::strerror(err ? err : EIO);
    }
    return ok;
}

int CleanTrash(const std::string& dir, std::time_t now) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    // 90 days are 7,776,000 seconds; a file exactly that old still stays.
    const std::time_t oldest = now - static_cast<std::time_t>(TrashKeptDays) * 24 * 3600;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // The length is tested first, since size() - 5 would wrap around for a shorter name.
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        std::string path = dir + "/" + name;
        struct stat st{};
        // lstat does not follow links, so a link in the folder is left alone. Only files really
        // removed are counted.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < oldest &&
            ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(d);
    return removed;
}

bool SaveDateOfJson(const std::string& text, RecordDate& date) {
    // With exceptions off, text that is no JSON gives a value that is not an object, and the next
    // test refuses it.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("save_date") || !j["save_date"].is_string()) return false;
    std::string s = j["save_date"].get<std::string>();
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    // %c catches what follows the day: "2025-3-04x" also has 10 characters but converts four
    // items, not three.
    if (s.size() != 10 || std::sscanf(s.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) != 3) return false;
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    date.Year = static_cast<uint16_t>(y);
    date.Month = static_cast<uint8_t>(m);
    date.Day = static_cast<uint8_t>(d);
    return true;
}

bool ReadSmallFile(const std::string& path, std::string& text, std::string& why) {
    // O_NONBLOCK keeps the open from waiting for a writer when path is a named pipe; the type
    // check below then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    // fstat looks at the file already open, the same one that is read. Up to 1,048,576 bytes pass.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) {
        ::close(fd);
        why = path + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a report file");
        return false;
    }
    text.assign(static_cast<size_t>(st.st_size), '\0');
    ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) {
        why = path + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool WriteFileDurably(const std::string& path, const std::string& text, std::string& why) {
    // The new file lies beside the old one because rename works only within one file system. Until
    // the rename the old contents stay whole.
    std::string tmp = path + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    int err = 0;
    bool ok = WriteSyncClose(fd, text, err);
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        why = path + ": " + std::strerror(err ? err : EIO);
        return false;
    }
    // The new contents are already in place, so a failed folder sync does not turn the result into
    // false.
    SyncFolder(DirOf(path));
    return true;
}

}  // namespace desk
