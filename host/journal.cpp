#include "host/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>

#include "host/files.h"
#include "host/private_folder.h"
#include "host/settings.h"

namespace host {

namespace {

constexpr int SetAsideKept = 3;
constexpr size_t SetAsideDigits = 6;   // at least: the numbers grow, never wrap
constexpr size_t SetAsideMaxDigits = 18;
// Numbers tried past the highest one in use when a name is taken by
// something that is not ours (a folder, another user's file).
constexpr int SetAsideTries = 64;
constexpr char ForeignSuffix[] = "foreign";

struct Journal {
    int dirFd = -1;
    int lockFd = -1;
    int fileFd = -1;
    std::string name;   // "<digest>.journal"
    size_t size = 0;
    bool unsynced = false;
    bool dirUnsynced = false;   // a new name in the folder is not yet on disk
    bool foreignSetAside = false;   // the open found files not the user's own
    long syncs = 0;
};
Journal J;

// Two 64-bit FNV-1a digests with different bases: 128 bits of name.
std::string DigestName(const std::string& identity) {
    // The multiplications wrap modulo 2^64 by design. The extra shift feeds b's high bits back
    // into its low ones, so b does not simply follow a's recurrence. Changing any of this gives
    // reports other file names, and their existing journals would no longer be found.
    uint64_t a = 1469598103934665603ull, b = 0x84222325cbf29ce4ull;
    for (unsigned char c : identity) {
        a = (a ^ c) * 1099511628211ull;
        b = (b ^ c) * 1099511628211ull;
        b ^= b >> 29;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return std::string(text) + ".journal";
}

// Opens a name of the folder as a plain file only; errno ELOOP or EISDIR
// (or EINVAL for other kinds) when something else is in its place.
int OpenPlain(int dirFd, const std::string& name, int flags) {
    // O_NONBLOCK keeps the open from hanging on a FIFO put under this name; the fstat below then
    // turns it away. The mode counts only when flags include O_CREAT.
    int fd = ::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno, because JournalOpen reads it to tell
        // Blocked from Unavailable.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// What the journal accepts as its own file: a plain file of the user's,
// with no second name anywhere (a hard link to another file would receive
// the journal) and no access for anyone else (another user who opened a
// wider file before the folder was narrowed may still hold it open).
bool OwnFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
           (st.st_mode & 07777 & ~static_cast<mode_t>(0600)) == 0;
}

bool OwnFd(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 && OwnFile(st);
}

// 1 when the name is a plain file that is not the user's own, 0 when it is
// the user's own or is not there, -1 for anything else in its place.
int Foreign(int dirFd, const std::string& name) {
    struct stat st{};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (!S_ISREG(st.st_mode)) return -1;
    return OwnFile(st) ? 0 : 1;
}

bool NotPlain(int dirFd, const std::string& name) {
    struct stat st{};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode);
}


// A file longer than maxBytes is cut there and still counts as success, so the last entry may be
// incomplete.
bool ReadAll(int fd, std::string& out, size_t maxBytes) {
    out.clear();
    char buf[16384];
    while (out.size() < maxBytes) {
        ssize_t r = ::read(fd, buf, std::min(sizeof buf, maxBytes - out.size()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    return true;
}

void CloseFile() {
    if (J.fileFd >= 0) ::close(J.fileFd);
    J.fileFd = -1;
    J.size = 0;
    J.unsynced = false;
}

struct SetAsideName {
    unsigned long long number;
    std::string name;
};

// The user's own set-aside files "<base>.<number>.<suffix>", lowest number
// first. Anything else under such a name (another user's file, a folder)
// neither counts towards the numbering nor is ever removed.
std::vector<SetAsideName> SetAsideNames(const std::string& base, const char* suffix) {
    std::vector<SetAsideName> names;
    int fd = ::dup(J.dirFd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return names;
    }
    ::rewinddir(dir);   // the duplicate shares the folder's read position
    const std::string head = base + ".", tail = std::string(".") + suffix;
    while (dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() <= head.size() + tail.size() || n.compare(0, head.size(), head) != 0 ||
            n.compare(n.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        std::string digits = n.substr(head.size(), n.size() - head.size() - tail.size());
        if (digits.size() < SetAsideDigits || digits.size() > SetAsideMaxDigits ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat st{};
        if (::fstatat(J.dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !OwnFile(st)) continue;
        names.push_back({std::strtoull(digits.c_str(), nullptr, 10), n});
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const SetAsideName& a, const SetAsideName& b) { return a.number < b.number; });
    return names;
}

// Renames from to to unless to exists (a folder or a file there is never
// replaced); a file system without that rename gets a link and an unlink.
bool RenameNew(const std::string& from, const std::string& to) {
    if (::renameat2(J.dirFd, from.c_str(), J.dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::linkat(J.dirFd, from.c_str(), J.dirFd, to.c_str(), 0) != 0) return false;
    return ::unlinkat(J.dirFd, from.c_str(), 0) == 0;
}

// Renames the folder's file `name` to "<name>.<number>.<suffix>", the number
// one above the highest of the user's own, and keeps the last three of
// these. False, with the file where it was, when no name can be had.
bool SetAsideFile(const std::string& name, const char* suffix) {
    std::vector<SetAsideName> names = SetAsideNames(name, suffix);
    unsigned long long next = names.empty() ? 1 : names.back().number + 1;
    bool ok = false;
    for (int i = 0; i < SetAsideTries && !ok; ++i, ++next) {
        char number[24];
        std::snprintf(number, sizeof number, "%0*llu", static_cast<int>(SetAsideDigits), next);
        if (std::strlen(number) > SetAsideMaxDigits) break;   // never wraps to a low number
        ok = RenameNew(name, name + "." + number + "." + suffix);
        if (!ok && errno != EEXIST) break;
    }
    if (!ok) return false;
    ::fsync(J.dirFd);
    names = SetAsideNames(name, suffix);
    for (size_t i = 0; i + SetAsideKept < names.size(); ++i) ::unlinkat(J.dirFd, names[i].name.c_str(), 0);
    return true;
}

// The lock file, the user's own: one another user planted is set aside
// (never written, never locked) and a new one made in its place.
int OpenLock(const std::string& name) {
    int fd = OpenPlain(J.dirFd, name, O_RDWR | O_CREAT);
    if (fd < 0 || OwnFd(fd)) return fd;
    ::close(fd);
    if (Foreign(J.dirFd, name) != 1 || !SetAsideFile(name, ForeignSuffix)) return -1;
    J.foreignSetAside = true;
    return OpenPlain(J.dirFd, name, O_RDWR | O_CREAT | O_EXCL);
}

}  // namespace

JournalStatus JournalFileOpen(const std::string& identity) {
    JournalClose();
    const std::string& folder = Config().journalDir;
    if (folder.empty()) return JournalStatus::Off;
    J.dirFd = OpenPrivateFolder(folder);
    if (J.dirFd < 0) return JournalStatus::Unavailable;
    J.name = DigestName(identity);
    J.lockFd = OpenLock(J.name + ".lock");
    if (J.lockFd < 0 || NotPlain(J.dirFd, J.name)) {
        bool blocked = J.lockFd >= 0 || errno == ELOOP || errno == EINVAL || errno == EISDIR;
        JournalClose();
        return blocked ? JournalStatus::Blocked : JournalStatus::Unavailable;
    }
    if (::flock(J.lockFd, LOCK_EX | LOCK_NB) != 0) {
        bool busy = errno == EWOULDBLOCK;
        JournalClose();
        return busy ? JournalStatus::Locked : JournalStatus::Unavailable;
    }
    // A journal that is not the user's own is never read or written: it goes
    // aside whole, and a fresh one starts at the first change.
    if (Foreign(J.dirFd, J.name) == 1) {
        if (!SetAsideFile(J.name, ForeignSuffix)) {
            JournalClose();
            return JournalStatus::Unavailable;
        }
        J.foreignSetAside = true;
    }
    return JournalStatus::Ready;
}

bool JournalForeignSetAside() { return J.foreignSetAside; }

void JournalClose() {
    CloseFile();
    if (J.lockFd >= 0) ::close(J.lockFd);   // closing gives the lock back
    if (J.dirFd >= 0) ::close(J.dirFd);
    // The sync count runs over the whole process, so it outlives the reset of the other fields.
    long syncs = J.syncs;
    J = Journal{};
    J.syncs = syncs;
}

bool JournalIsOpen() { return J.lockFd >= 0; }

bool JournalReadExisting(std::string& bytes, size_t maxBytes) {
    bytes.clear();
    if (!JournalIsOpen()) return false;
    int fd = OpenPlain(J.dirFd, J.name, O_RDONLY);
    if (fd < 0) return false;
    bool ok = OwnFd(fd) && ReadAll(fd, bytes, maxBytes);
    ::close(fd);
    return ok;
}

std::string JournalFileName(const std::string& identity) { return DigestName(identity); }

std::vector<std::string> JournalFilesPresent() {
    std::vector<std::string> names;
    const std::string& folder = Config().journalDir;
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir) return names;
    const std::string tail = ".journal";
    while (dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) names.push_back(n);
    }
    ::closedir(dir);
    return names;
}

bool JournalPeek(const std::string& identity, std::string& bytes, size_t maxBytes) {
    bytes.clear();
    const std::string& folder = Config().journalDir;
    if (folder.empty()) return false;
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return false;
    int fd = OpenPlain(dirFd, DigestName(identity), O_RDONLY);
    bool ok = fd >= 0 && OwnFd(fd) && ReadAll(fd, bytes, maxBytes);
    if (fd >= 0) ::close(fd);
    ::close(dirFd);
    return ok;
}

bool JournalAppend(const void* bytes, size_t n) {
    if (!JournalIsOpen()) return false;
    if (J.fileFd < 0) {
        J.fileFd = OpenPlain(J.dirFd, J.name, O_WRONLY | O_CREAT | O_APPEND);
        if (J.fileFd < 0) return false;
        if (!OwnFd(J.fileFd)) {   // put there since the open: not written
            CloseFile();
            return false;
        }
        struct stat st{};
        ::fstat(J.fileFd, &st);
        J.size = static_cast<size_t>(st.st_size);
        J.dirUnsynced = true;
    }
    if (WriteAll(J.fileFd, bytes, n) != n) return false;
    J.size += n;
    J.unsynced = true;
    return true;
}

bool JournalFileSync() {
    if (J.fileFd < 0 || !J.unsynced) return true;
    ++J.syncs;
    bool ok = ::fdatasync(J.fileFd) == 0;
    if (J.dirUnsynced) ok = ::fsync(J.dirFd) == 0 && ok;
    J.unsynced = false;
    J.dirUnsynced = false;
    return ok;
}

bool JournalUnsynced() { return J.fileFd >= 0 && J.unsynced; }

bool JournalRewrite(const void* bytes, size_t n) {
    if (!JournalIsOpen()) return false;
    const std::string temp = J.name + ".new";
    ::unlinkat(J.dirFd, temp.c_str(), 0);   // a leftover of a crash in the middle of this
    int fd = OpenPlain(J.dirFd, temp, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) return false;
    ++J.syncs;
    bool ok = WriteAll(fd, bytes, n) == n && ::fsync(fd) == 0;
    if (ok) ok = ::renameat(J.dirFd, temp.c_str(), J.dirFd, J.name.c_str()) == 0;
    if (!ok) {
        ::close(fd);
        ::unlinkat(J.dirFd, temp.c_str(), 0);
        return false;
    }
    ::fsync(J.dirFd);
    CloseFile();
    ::close(fd);
    J.fileFd = OpenPlain(J.dirFd, J.name, O_WRONLY | O_APPEND);
    J.size = n;
    return J.fileFd >= 0;
}

bool JournalRemove(bool syncFolder) {
    if (!JournalIsOpen()) return false;
    CloseFile();
    const bool removed = ::unlinkat(J.dirFd, J.name.c_str(), 0) == 0;
    const bool ok = removed || errno == ENOENT;
    if (removed && syncFolder) ::fsync(J.dirFd);
    return ok;
}

bool JournalSetAside(const char* suffix) {
    if (!JournalIsOpen()) return false;
    CloseFile();
    return SetAsideFile(J.name, suffix);
}

size_t JournalSize() { return J.fileFd >= 0 ? J.size : 0; }

std::string JournalFilePath() { return Config().journalDir + "/" + J.name; }

long JournalFileSyncCount() { return J.syncs; }

}  // namespace host
