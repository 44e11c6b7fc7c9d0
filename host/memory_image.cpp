/*
 * Identifies memory files, digests byte streams, and keeps a text record on disk of the memory
 * files this process has. RecordImage and DropImageRecord change the list in g_own, then WriteOwn
 * rewrites the whole record from it. RemoveStaleImages goes through the other records in the same
 * folder, has LivenessOf judge each writer, and for one that is gone removes the files named and
 * then the record. These three call Ready first, which ties g_own to the current process and
 * folder. The digest shares no state with the records: each ImageDigest has its own lanes and
 * tail, and all start from one process key.
 */
#include "host/memory_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/private_folder.h"
#include "host/settings.h"

namespace host {

// Asks the descriptor, not a path, so the answer is about the open file even if its name has
// changed since. On false, out is left untouched.
bool IdentityOf(int fd, FileIdentity& out) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    out.owner = static_cast<uint32_t>(st.st_uid);
    out.size = static_cast<uint64_t>(st.st_size);
    return true;
}

// ---- the digest ---------------------------------------------------------------

namespace {

constexpr uint64_t P1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t P2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t P3 = 0x165667B19E3779F9ull;
constexpr uint64_t P4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t P5 = 0x27D4EB2F165667C5ull;

// n must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
uint64_t Rotl(uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }
// Copies because p may have any alignment. The value follows the machine's byte order, which does
// no harm while a digest is compared only within one process.
uint64_t Load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint64_t Round(uint64_t acc, uint64_t lane) { return Rotl(acc + lane * P2, 31) * P1; }

// Drawn once per process: the digest is made and checked by the same one.
uint64_t ProcessKey() {
    // A process forked after the first call inherits this key, so digests made before the fork
    // still compare equal in it.
    static uint64_t key = [] {
        uint64_t k = 0;
        if (::getrandom(&k, sizeof k, 0) != static_cast<ssize_t>(sizeof k))
            k = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<uint64_t>(::getpid()) << 32);
        return k;
    }();
    return key;
}

}  // namespace

// Each lane starts at a different offset from the key, so equal words in different lanes do not
// run alike. tail_ needs no start value: only its first tailSize_ bytes are read.
ImageDigest::ImageDigest() {
    uint64_t key = ProcessKey();
    lane_[0] = key + P1 + P2;
    lane_[1] = key + P2;
    lane_[2] = key;
    lane_[3] = key - P1;
}

// The result does not depend on how the stream is cut. With pieces of 20 and 50 bytes, the first
// 20 wait in tail_; 12 of the next piece fill it for one round, 32 go through the loop and 6 wait
// again.
void ImageDigest::Add(const void* bytes, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    total_ += n;
    if (tailSize_ > 0) {
        size_t take = std::min(n, sizeof tail_ - tailSize_);
        std::memcpy(tail_ + tailSize_, p, take);
        tailSize_ += take;
        p += take;
        n -= take;
        // Without this return, the code below would set tailSize_ to the 0 bytes left and lose
        // what the tail has gathered.
        if (tailSize_ < sizeof tail_) return;
        for (int i = 0; i < 4; ++i) lane_[i] = Round(lane_[i], Load64(tail_ + 8 * i));
        tailSize_ = 0;
    }
    // Four independent lanes: the processor runs them side by side.
    uint64_t a = lane_[0], b = lane_[1], c = lane_[2], d = lane_[3];
    for (; n >= 32; p += 32, n -= 32) {
        a = Round(a, Load64(p));
        b = Round(b, Load64(p + 8));
        c = Round(c, Load64(p + 16));
        d = Round(d, Load64(p + 24));
    }
    lane_[0] = a, lane_[1] = b, lane_[2] = c, lane_[3] = d;
    std::memcpy(tail_, p, n);
    tailSize_ = n;
}

// Works on copies, so Add may go on afterwards. The waiting tail is taken in words, then bytes: 13
// bytes make one step of eight and five single ones.
uint64_t ImageDigest::Value() const {
    uint64_t h = Rotl(lane_[0], 1) + Rotl(lane_[1], 7) + Rotl(lane_[2], 12) + Rotl(lane_[3], 18);
    for (uint64_t lane : lane_) h = (h ^ Round(0, lane)) * P1 + P4;
    h += total_;
    const unsigned char* p = tail_;
    size_t n = tailSize_;
    for (; n >= 8; p += 8, n -= 8) h = Rotl(h ^ Round(0, Load64(p)), 27) * P1 + P4;
    for (; n > 0; ++p, --n) h = Rotl(h ^ (*p * P5), 11) * P1;
    // Multiplying carries a change only towards higher bits; the shifts between bring it back down
    // to the low ones.
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

// ---- records ----------------------------------------------------------------

namespace {

constexpr char RecordHead[] = "rentsched memory images\n";
constexpr char RecordPrefix[] = "editor.";

// Which process this is, as a record names it.
struct Writer {
    // The kernel gives a process ID out again after its process ends, so only pid, started and
    // boot together name one process.
    long pid = 0;
    unsigned long long started = 0;   // clock ticks after the boot
    std::string boot;
    std::string host;
};

// One read, at most 1023 bytes. A file that cannot be opened and an empty one both give an empty
// string.
std::string ReadSmall(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Field 22 of /proc/<pid>/stat, after the command name in parentheses
// (which may hold anything); 0 when the process does not exist.
unsigned long long StartOf(long pid) {
    std::string stat = ReadSmall("/proc/" + std::to_string(pid) + "/stat");
    // The last parenthesis, since the command name may itself hold some: in "812 (a) b) S 1" the
    // fields go on at S.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    const char* p = stat.c_str() + close + 1;
    // Field 3 follows the parenthesis, so 19 fields are skipped and p stops at the blank before
    // field 22. Text that ends early leaves p at its end, which converts to 0.
    for (int field = 3; field < 22 && *p; ++field) {
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
    }
    return std::strtoull(p, nullptr, 10);
}

Writer ThisProcess() {
    Writer me;
    me.pid = ::getpid();
    me.started = StartOf(me.pid);
    me.boot = ReadSmall("/proc/sys/kernel/random/boot_id");
    while (!me.boot.empty() && (me.boot.back() == '\n' || me.boot.back() == ' ')) me.boot.pop_back();
    struct utsname u{};
    if (::uname(&u) == 0) me.host = u.nodename;
    return me;
}

struct Image {
    uint64_t device = 0, inode = 0;
    std::string path;
};

// This process's own record, kept open for its life so that each memory
// file costs one rewrite of it, not a file made and removed. A process
// made by fork starts a record of its own.
struct OwnRecord {
    // The process that filled this in. After a fork it differs from getpid(), which tells Ready to
    // start afresh.
    long pid = 0;
    std::string folderPath;
    int folder = -1;
    int file = -1;
    // Set when the record file is created; OwnName means nothing before that.
    Writer writer;
    std::vector<Image> images;
};
OwnRecord g_own;

// A path may hold any byte but NUL, even a newline, which would break the one-line entries of a
// record. "/a" becomes 2f61.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Expects the lower-case digits Hex writes; an odd digit at the end is ignored.
std::string Unhex(const std::string& text) {
    std::string out;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(value(text[i]) << 4 | value(text[i + 1]));
    return out;
}

// The folder, and this process's record in it, ready; false when there is
// no state folder.
bool Ready() {
    const std::string& dir = Config().imagesDir;
    // True at the first call too, as pid starts at 0. A folder that failed to open is not tried
    // again until the path or the process changes.
    if (g_own.pid != ::getpid() || g_own.folderPath != dir) {
        // The parent's descriptors are left to the parent.
        if (g_own.pid == ::getpid()) {
            if (g_own.file >= 0) ::close(g_own.file);
            if (g_own.folder >= 0) ::close(g_own.folder);
        }
        // The image list starts empty, so a forked child does not claim the files its parent
        // recorded.
        g_own = OwnRecord{};
        g_own.pid = ::getpid();
        g_own.folderPath = dir;
        if (!dir.empty()) g_own.folder = OpenPrivateFolder(dir);
    }
    return g_own.folder >= 0;
}

// Process 812 started at tick 5530 gets editor.812.5530; the start time keeps a reused process ID
// off an older record's name.
std::string OwnName() {
    return RecordPrefix + std::to_string(g_own.writer.pid) + "." + std::to_string(g_own.writer.started);
}

bool WriteOwn() {
    if (g_own.file < 0) {
        g_own.writer = ThisProcess();
        g_own.file = ::openat(g_own.folder, OwnName().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (g_own.file < 0) return false;
    }
    std::string text = RecordHead;
    text += "pid=" + std::to_string(g_own.writer.pid) + "\n";
    text += "started=" + std::to_string(g_own.writer.started) + "\n";
    text += "boot=" + g_own.writer.boot + "\n";
    text += "host=" + g_own.writer.host + "\n";
    for (const Image& i : g_own.images)
        text += "image=" + std::to_string(i.device) + " " + std::to_string(i.inode) + " " + Hex(i.path) + "\n";
    // Written over the old text first, then cut to length: when a record shrinks from 300 bytes to
    // 220, the last 80 would otherwise stay behind as broken lines.
    return ::pwrite(g_own.file, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           ::ftruncate(g_own.file, static_cast<off_t>(text.size())) == 0;
}

struct Record {
    Writer writer;
    std::vector<Image> images;
};

// Lines with an unknown key are passed over; a wrong head, a line without "=" or a missing process
// ID rejects the whole record.
bool ParseRecord(const std::string& text, Record& r) {
    if (text.compare(0, sizeof RecordHead - 1, RecordHead) != 0) return false;
    for (size_t at = sizeof RecordHead - 1; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;   // cut short
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "pid") r.writer.pid = std::strtol(value.c_str(), nullptr, 10);
        else if (key == "started") r.writer.started = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "boot") r.writer.boot = value;
        else if (key == "host") r.writer.host = value;
        else if (key == "image") {
            Image i;
            char* rest = nullptr;
            // "2049 77 2f61" gives device 2049, inode 77 and path /a; each number is read from
            // where the one before ended.
            i.device = std::strtoull(value.c_str(), &rest, 10);
            i.inode = std::strtoull(rest, &rest, 10);
            while (*rest == ' ') ++rest;
            i.path = Unhex(rest);
            // A relative path would depend on the directory of whoever cleans up, so only absolute
            // ones count.
            if (!i.path.empty() && i.path[0] == '/') r.images.push_back(i);
        }
    }
    return r.writer.pid > 0;
}

// Only Gone permits removal; CannotTell is treated like Running.
enum class Liveness { Running, Gone, CannotTell };

Liveness LivenessOf(const Writer& w, const Writer& me) {
    if (me.boot.empty() || me.started == 0) return Liveness::CannotTell;   // no /proc to ask
    // Must come before the boot test: another host has another boot ID and would pass for Gone.
    if (w.host != me.host) return Liveness::CannotTell;
    if (w.boot != me.boot) return Liveness::Gone;   // this machine started again since
    unsigned long long started = StartOf(w.pid);
    // A different start time means the process ID now belongs to another process.
    return started != 0 && started == w.started ? Liveness::Running : Liveness::Gone;
}

// The record's memory file, removed only while it is still that file and
// the user's own plain file with one name.
void RemoveImage(const Image& i) {
    // O_NONBLOCK keeps the open from waiting if a FIFO now has this name; O_NOFOLLOW refuses a
    // symbolic link.
    int fd = ::open(i.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st{};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
                static_cast<uint64_t>(st.st_dev) == i.device && static_cast<uint64_t>(st.st_ino) == i.inode;
    ::close(fd);
    if (same) ::unlink(i.path.c_str());
}

}  // namespace

bool RecordImage(const std::string& path, const FileIdentity& id) {
    if (!Ready()) return false;
    // The entry stays listed even if the write fails, so the next rewrite includes it.
    g_own.images.push_back({id.device, id.inode, path});
    return WriteOwn();
}

void DropImageRecord(const FileIdentity& id) {
    if (!Ready()) return;
    size_t before = g_own.images.size();
    // Size and owner are not compared, so a file that has grown since it was recorded still
    // matches.
    std::erase_if(g_own.images, [&](const Image& i) { return i.device == id.device && i.inode == id.inode; });
    if (g_own.images.size() != before) WriteOwn();
}

int RemoveStaleImages() {
    if (!Ready()) return 0;
    // closedir closes the descriptor it was given, and g_own.folder must stay open for later
    // calls.
    int listed = ::dup(g_own.folder);
    DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!d) {
        if (listed >= 0) ::close(listed);
        return 0;
    }
    ::rewinddir(d);   // the duplicate shares the folder's read position
    const std::string own = g_own.file >= 0 ? OwnName() : std::string();
    Writer me;
    // ThisProcess reads /proc, so it is put off until a record parses and then done once.
    bool knowMe = false;
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, sizeof RecordPrefix - 1, RecordPrefix) != 0 || name == own) continue;
        int fd = ::openat(g_own.folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st{};
        std::string text;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size < (1 << 20)) {
            text.resize(static_cast<size_t>(st.st_size));
            // A record that changed length between fstat and pread may come up short; it is then
            // skipped and left in place.
            if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
        }
        ::close(fd);
        Record r;
        if (text.empty() || !ParseRecord(text, r)) continue;
        if (!knowMe) me = ThisProcess(), knowMe = true;
        if (LivenessOf(r.writer, me) != Liveness::Gone) continue;
        // Files before the record: if this run is interrupted between the two, the record still
        // names them for the next one.
        for (const Image& i : r.images) RemoveImage(i);
        ::unlinkat(g_own.folder, name.c_str(), 0);
        removed += static_cast<int>(r.images.size());
    }
    ::closedir(d);
    return removed;
}

}  // namespace host
