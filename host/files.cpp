/*
 * Translates DOS names to host paths and back, and wraps the POSIX file calls behind them. The
 * drive roots, the current directory of each drive and the current drive live in one static
 * Mapping, which Ready sets up on first use. ResolveDosName does the forward translation, and
 * MapDosPath and SetCurrentDir build on it; DriveOf does the reverse for Setup and HostToDos. The
 * file calls take host paths or descriptors and do not touch the mapping. OpenHost and ReadHost
 * belong together: the first leaves O_NONBLOCK on whatever is not a regular file, and the second
 * waits in poll when it sees that flag.
 */
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "host/cp437.h"
#include "host/settings.h"
#include "host/signals.h"

namespace host {

namespace {

// Index 0 is A:, so the default current drive 2 is C:. Setup fills all of it at once, and the
// contents count only while ready is true.
struct Mapping {
    bool ready = false;
    std::string roots[26];        // empty: no such drive
    std::string cwd[26];          // DOS form, no leading '\'
    int current = 2;
};

// The mapping as it stands, perhaps not set up yet. Code that reads drives goes through Ready
// instead.
Mapping& Map() {
    static Mapping m;
    return m;
}

// Resolves symbolic links so that roots and paths compare as plain strings. A directory that
// realpath cannot resolve keeps its spelling, less any trailing slashes; "/" itself stays.
std::string Canonical(const std::string& dir) {
    char buf[PATH_MAX];
    std::string s = dir;
    if (realpath(dir.c_str(), buf)) s = buf;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string HostCwd() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) return buf;
    return "/";
}

// The character after the root must be a slash: /srv/d holds /srv/d/x but not /srv/data. "/" needs
// its own case because it already ends in the slash.
bool Contains(const std::string& root, const std::string& path) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// The drive with the longest directory holding path, or -1.
int DriveOf(const Mapping& m, const std::string& path, std::string& rest) {
    int best = -1;
    size_t bestLen = 0;
    for (int d = 0; d < 26; ++d) {
        const std::string& r = m.roots[d];
        if (r.empty() || !Contains(r, path)) continue;
        // Strictly longer, so of two letters mapped to the same directory the lower one wins. With
        // C: at / and D: at /srv/d, /srv/d/a/b gives D: and the rest a\b.
        if (best < 0 || r.size() > bestLen) { best = d; bestLen = r.size(); }
    }
    if (best < 0) return -1;
    std::string tail = m.roots[best] == "/" ? path.substr(1) : path.substr(bestLen);
    while (!tail.empty() && tail[0] == '/') tail.erase(0, 1);
    for (char& c : tail) if (c == '/') c = '\\';
    rest = tail;
    return best;
}

void Setup(Mapping& m, const std::map<char, std::string>& drives, const std::string& cwd) {
    for (auto& r : m.roots) r.clear();
    for (auto& c : m.cwd) c.clear();
    // Set before the loop so that a given C: replaces it. C: is therefore always mapped, and
    // falling back to drive 2 below is always valid.
    m.roots[2] = "/";
    for (const auto& [letter, dir] : drives) {
        if (letter < 'A' || letter > 'Z' || dir.empty()) continue;
        m.roots[letter - 'A'] = Canonical(dir);
    }
    // The roots went through Canonical, so the working directory must too, or one reached through
    // a link might match no drive.
    std::string here = Canonical(cwd);
    std::string rest;
    int d = DriveOf(m, here, rest);
    m.current = d >= 0 ? d : 2;
    if (d >= 0) m.cwd[d] = rest;
    m.ready = true;
}

Mapping& Ready() {
    Mapping& m = Map();
    if (!m.ready) Setup(m, Config().drives, HostCwd());
    return m;
}

// ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Packs local time the DOS way, with seconds in steps of two: 14:30:46 is 14 << 11 | 30 << 5 | 23,
// or 0x73D7. The year has seven bits counted from 1980, so earlier times become the first day of
// 1980 and later years stop at 2107.
void DosStamp(time_t t, uint16_t& time, uint16_t& date) {
    std::tm tm{};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) { time = 0; date = (1 << 5) | 1; return; }
    if (year > 2107) year = 2107;
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

void FillEntry(const std::string& name, const struct stat& st, HostEntry& e) {
    e.name = name;
    e.attr = 0;
    if (S_ISDIR(st.st_mode)) e.attr |= AttrDirectory;
    else e.attr |= AttrArchive;
    if (!(st.st_mode & S_IWUSR)) e.attr |= AttrReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") e.attr |= AttrHidden;
    // Clamped rather than cut to the low 32 bits, which would make a file of exactly 4 GiB look
    // empty.
    e.size = S_ISDIR(st.st_mode) ? 0
             : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    DosStamp(st.st_mtime, e.dosTime, e.dosDate);
}

}  // namespace

// ---- drives ----------------------------------------------------------------

void FilesConfigure(const std::map<char, std::string>& drives, const std::string& cwd) {
    // Setup also marks the mapping ready, so the settings are not read over these values until
    // FilesReset.
    Setup(Map(), drives, cwd);
}

// Only the flag is dropped; the next call of Ready clears and rebuilds the rest, current
// directories included.
void FilesReset() { Map().ready = false; }

// The range test comes first because drive indexes the roots array directly.
bool DriveValid(int drive) { return drive >= 0 && drive < 26 && !Ready().roots[drive].empty(); }

// A null name is looked up as "", which has no drive letter and so no cause; that keeps the null
// from reaching Cp437Shown.
std::string UnmappedDriveText(const char* dosName) {
    std::string cause = UnmappedDriveCause(dosName ? dosName : "");
    // The name comes from the init file: shown, never sent raw.
    return cause.empty() ? cause : Cp437Shown(dosName) + ": " + cause;
}

std::string DriveRoot(int drive) { return DriveValid(drive) ? Ready().roots[drive] : std::string(); }

int CurrentDrive() { return Ready().current; }

bool SetCurrentDrive(int drive) {
    if (!DriveValid(drive)) return false;
    Ready().current = drive;
    return true;
}

// Counts up to the highest mapped letter, gaps included: with only C: and H: mapped, last is 7 and
// the result 8.
int DriveCount() {
    int last = 4;   // DOS reports at least A: to E:
    for (int d = 0; d < 26; ++d) if (!Ready().roots[d].empty() && d > last) last = d;
    return last + 1;
}

std::string CurrentDir(int drive) { return DriveValid(drive) ? Ready().cwd[drive] : std::string(); }

bool SetCurrentDir(int drive, const std::string& dosDir) {
    if (!DriveValid(drive)) return false;
    // Makes an absolute name, so dosDir is taken from the root of the drive and not from its
    // present directory: drive 3 and a\b give D:\a\b.
    std::string name = std::string(1, static_cast<char>('A' + drive)) + ":" +
                       (dosDir.empty() || (dosDir[0] != '\\' && dosDir[0] != '/') ? "\\" : "") + dosDir;
    Resolved r;
    if (ResolveDosName(name.c_str(), r) != 0 || !r.exists || !r.isDir) return false;
    const std::string& root = Ready().roots[drive];
    // Links are resolved before the test, so a directory whose real place is outside the drive's
    // root is refused; the stored form could not express it.
    std::string path = Canonical(r.host);
    if (!Contains(root, path)) return false;
    std::string rest = root == "/" ? path.substr(1) : path.substr(root.size());
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    for (char& c : rest) if (c == '/') c = '\\';
    Ready().cwd[drive] = rest;
    return true;
}

// ---- names -------------------------------------------------------------------

std::string JoinHost(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == "/") return "/" + name;
    return dir + "/" + name;
}

std::string FindNoCaseIn(const std::string& dir, const std::string& name, bool wantDir) {
    struct stat st{};
    // The exact name first: the common case, and the one a directory with
    // two names differing only in case should give.
    if (stat(JoinHost(dir, name).c_str(), &st) == 0 && (!wantDir || S_ISDIR(st.st_mode))) return name;
    // Without an exact match, the first fitting entry in readdir order wins, so the choice between
    // several case variants depends on the directory.
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == ".." || !SameNoCase(n, name)) continue;
        if (wantDir && (stat(JoinHost(dir, n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) continue;
        found = n;
        break;
    }
    closedir(d);
    return found;
}

// Splits the name into components, resolves "." and ".." on the text alone, then walks down from
// the drive's root matching each directory without regard to case. With current directory work,
// ..\data\F.TXT becomes work\..\data\F.TXT and leaves data and F.TXT. A last component that does
// not exist is no error: the result is 0 with exists false.
int ResolveDosName(const char* dosName, Resolved& out) {
    Mapping& m = Ready();
    // Cleared first, so after a return of 3 or 15 the caller finds an empty host path.
    out = Resolved{};
    std::string name = dosName ? dosName : "";
    int drive = m.current;
    if (name.size() >= 2 && name[1] == ':') {
        char l = name[0];
        if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 'a' + 'A');
        if (l < 'A' || l > 'Z' || m.roots[l - 'A'].empty()) return 15;
        drive = l - 'A';
        name.erase(0, 2);
    }
    if (m.roots[drive].empty()) return 15;
    std::string full;
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) full = name;
    else full = m.cwd[drive] + "\\" + name;

    std::vector<std::string> parts;
    std::string cur;
    bool trailingSep = !full.empty() && (full.back() == '\\' || full.back() == '/');
    // The added separator flushes the last component. A ".." at the root has nothing to remove and
    // is dropped.
    for (char c : full + "\\") {
        if (c == '\\' || c == '/') {
            if (cur == "..") { if (!parts.empty()) parts.pop_back(); }
            else if (!cur.empty() && cur != ".") parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    std::string host = m.roots[drive];
    size_t dirs = parts.size() - (parts.empty() || trailingSep ? 0 : 1);
    for (size_t i = 0; i < dirs; ++i) {
        std::string n = FindNoCaseIn(host, parts[i], true);
        if (n.empty()) return 3;
        host = JoinHost(host, n);
    }
    if (dirs == parts.size()) {   // the name is a directory itself
        out.host = host;
        out.exists = true;
        out.isDir = true;
        return 0;
    }
    const std::string& last = parts.back();
    out.base = last;
    std::string n = FindNoCaseIn(host, last, false);
    struct stat st{};
    // The lookup can return a dangling link, which stat then rejects; such a name counts as not
    // existing and keeps the spelling given.
    if (!n.empty() && stat(JoinHost(host, n).c_str(), &st) == 0) {
        out.host = JoinHost(host, n);
        out.exists = true;
        out.isDir = S_ISDIR(st.st_mode);
    } else {
        out.host = JoinHost(host, last);
    }
    return 0;
}

bool MapDosPath(const std::string& dosName, std::string& hostPath) {
    Resolved r;
    if (ResolveDosName(dosName.c_str(), r) != 0) return false;
    hostPath = r.host;
    return true;
}

std::string UnmappedDriveCause(const std::string& dosName) {
    // Reads past the end give 0, so empty and one-character names need no test of their own.
    auto at = [&](size_t i) { return i < dosName.size() ? static_cast<unsigned char>(dosName[i]) : 0u; };
    unsigned first = at(0);
    bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (!letter || at(1) != ':') return "";
    // Clearing bit 0x20 makes an ASCII letter upper case: 'd' is 0x64 and becomes 0x44, 'D'.
    char upper = static_cast<char>(first & ~0x20u);
    if (DriveValid(upper - 'A')) return "";
    return std::string("drive ") + upper + ": is not mapped to a host directory (set RENTSCHED_DRIVE_" + upper + ")";
}

std::string HostToDos(const std::string& hostPath) {
    std::string p = hostPath;
    if (p.empty() || p[0] != '/') p = JoinHost(HostCwd(), p);
    // Keep the name itself as written; only the directory part is made
    // canonical, so that a symlinked drive directory still matches.
    std::string rest;
    int d = DriveOf(Ready(), p, rest);
    if (d < 0) {
        size_t slash = p.rfind('/');
        // p starts with a slash by now, so rfind finds one. At position 0 the directory part would
        // be an empty string, hence "/".
        std::string dir = Canonical(slash == 0 ? "/" : p.substr(0, slash));
        d = DriveOf(Ready(), JoinHost(dir, p.substr(slash + 1)), rest);
        if (d < 0) return {};
    }
    return std::string(1, static_cast<char>('A' + d)) + ":\\" + rest;
}

// ---- files ---------------------------------------------------------------

int OpenHost(const std::string& path, bool forRead, bool forWrite) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return -errno;
    if (S_ISDIR(st.st_mode)) return -EISDIR;
    // Root may write anything; DOS may not write a read-only file.
    if (forWrite && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return -EACCES;
    // With neither flag set the file is opened for reading. O_NONBLOCK is left off for writing
    // alone, since such an open of a FIFO without a reader would fail with ENXIO instead of
    // waiting.
    int flags = forRead && forWrite ? O_RDWR : forWrite ? O_WRONLY : O_RDONLY | O_NONBLOCK;
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR && !TerminationRequested());   // a FIFO opened for writing waits for its reader
    if (fd < 0) return -errno;
    // A regular file never blocks; anything else keeps O_NONBLOCK, and its
    // reads wait in poll (see WaitReadable).
    int fl = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, HostIsRegularFd(fd) ? fl & ~O_NONBLOCK : fl | O_NONBLOCK);
    return fd;
}

int CreateHost(const std::string& path, bool exclusive, bool ownerOnly) {
    struct stat st{};
    if (stat(path.c_str(), &st) == 0) {
        if (exclusive) return -EEXIST;
        if (S_ISDIR(st.st_mode)) return -EISDIR;
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return -EACCES;
    }
    // stat follows links, so a dangling one passes the test above; O_EXCL still refuses it, as it
    // does a file that appeared since the test.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC);
    int fd = ::open(path.c_str(), flags, ownerOnly ? 0600 : 0666);
    return fd >= 0 ? fd : -errno;
}

namespace {

// A non-blocking descriptor (a FIFO, a device) is read only once it has
// something: a FIFO whose writer has not come yet reads as empty, not as its
// end. False when the program is asked to end meanwhile.
bool WaitReadable(int fd) {
    if (!(::fcntl(fd, F_GETFL) & O_NONBLOCK)) return true;
    struct pollfd p{fd, POLLIN, 0};
    for (;;) {
        if (TerminationRequested()) return false;
        int n = ::poll(&p, 1, 250);   // bounded: a signal just before poll is still seen
        // Also true on hang-up or error, so that read reports the end or the cause.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return true;   // let read report it
    }
}

}  // namespace

// May return fewer than n bytes, and 0 at the end. -EINTR comes back only once termination was
// requested; other interruptions start the loop again.
long ReadHost(int fd, void* buf, size_t n) {
    for (;;) {
        if (!WaitReadable(fd)) return -EINTR;
        ssize_t r = ::read(fd, buf, n);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EAGAIN) continue;   // another reader took it
        if (errno != EINTR) return -errno;
        if (TerminationRequested()) return -EINTR;
    }
}

size_t WriteAll(int fd, const void* bytes, size_t n, int alsoFd, const std::function<void()>& serve) {
    size_t done = 0;
    const char* p = static_cast<const char*>(bytes);
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        // A write of 0 bytes sets no errno, and trying again could loop for good, so it is made an
        // error here.
        if (w == 0) {
            errno = EIO;
            break;
        }
        if (TerminationRequested()) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) break;
        // Full: wait for room, serving the other side meanwhile.
        struct pollfd q[2] = {{fd, POLLOUT, 0}, {alsoFd, POLLIN, 0}};
        // The wait ends after 250 ms at the latest; write is then tried again, and a failure there
        // leads back to the termination test.
        int ready = ::poll(q, alsoFd >= 0 ? 2 : 1, 250);
        if (ready < 0 && errno != EINTR) break;
        // serve has to read from alsoFd: while input stays pending there, poll returns at once and
        // the loop spins.
        if (ready > 0 && alsoFd >= 0 && q[1].revents && serve) serve();
    }
    return done;
}

long WriteHost(int fd, const void* buf, size_t n) {
    size_t done = WriteAll(fd, buf, n);
    // Partial success hides the error: if 1000 of 4096 bytes fit, the result is 1000, and a full
    // disk shows on the next call. With n of 0 the result is 0 and errno is not consulted.
    if (done == n || done > 0) return static_cast<long>(done);
    return errno ? -errno : -EIO;
}

long long SeekHost(int fd, long long offset, int whence) {
    off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    return r >= 0 ? static_cast<long long>(r) : -errno;
}

// Also lengthens a file, filling with zeros; the file position does not move.
int TruncateHost(int fd, long long length) {
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : -errno;
}

// Not repeated on failure: Linux has released the descriptor even when close reports EINTR, and
// the number may already be in use again.
int CloseHost(int fd) { return ::close(fd) == 0 ? 0 : -errno; }

int SyncHost(int fd) { return ::fsync(fd) == 0 ? 0 : -errno; }

int DeleteHost(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return -errno;
    if (S_ISDIR(st.st_mode)) return -EISDIR;
    // unlink asks only for write permission on the directory, so the file's own bit has to be
    // tested here.
    if (!(st.st_mode & S_IWUSR)) return -EACCES;   // DOS will not delete a read-only file
    return ::unlink(path.c_str()) == 0 ? 0 : -errno;
}

int StatHost(const std::string& path, HostEntry& out) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return -errno;
    size_t slash = path.rfind('/');
    FillEntry(slash == std::string::npos ? path : path.substr(slash + 1), st, out);
    return 0;
}

// Entries come unsorted, with "." and ".." among them as readdir gives them. out is emptied even
// when the directory cannot be opened.
int ListHostDir(const std::string& dir, std::vector<HostEntry>& out) {
    out.clear();
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return -errno;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        struct stat st{};
        if (stat(JoinHost(dir, n).c_str(), &st) != 0) continue;   // a dangling link
        HostEntry he;
        FillEntry(n, st, he);
        out.push_back(he);
    }
    closedir(d);
    return 0;
}

int SetHostReadOnly(const std::string& path, bool readOnly) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return -errno;
    mode_t mode = st.st_mode & 07777;
    // Read-only takes away all three write bits, but writable gives back the owner's alone: 0664
    // becomes 0444 and then 0644.
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(path.c_str(), mode) == 0 ? 0 : -errno;
}

bool DiskSpace(const std::string& dir, uint64_t& freeBytes, uint64_t& totalBytes) {
    struct statvfs vs{};
    if (statvfs(dir.c_str(), &vs) != 0) return false;
    // f_bavail leaves out blocks reserved for root. The cast comes before the multiplication so
    // that the product is formed in 64 bits.
    freeBytes = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
    totalBytes = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize;
    return true;
}

bool HostIsRegular(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HostIsRegularFd(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool HostIsExecutable(const std::string& path) {
    // The regular-file test is needed because X_OK on a directory means it may be searched.
    return HostIsRegular(path) && ::access(path.c_str(), X_OK) == 0;
}

std::string BesideSelf(const std::string& name) {
    char self[PATH_MAX];
    // readlink adds no NUL, so the string is built from the returned length. From /usr/bin/tool
    // the part up to and including the last slash is kept, and the name ed gives /usr/bin/ed.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + name;
}

}  // namespace host
