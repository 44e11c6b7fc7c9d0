#include "recmgr/io.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace recmgr::io {
namespace {

struct FaultState {
    Fault fault = Fault::None;
    int nth = 0;
    bool sticky = false;
    bool fired = false;
    Counts counts;
};
FaultState g_state;

// Counts one call of a kind and says whether it must fail.
bool Hit(int& counter, bool kindMatches) {
    // Counted before the fault is looked at, so CallCounts also works with nothing armed.
    ++counter;
    if (!kindMatches || g_state.fault == Fault::None) return false;
    // With nth 3, calls 1 and 2 pass and call 3 fails; call 4 passes again unless sticky is set,
    // when it and later ones fail too.
    if (counter == g_state.nth || (g_state.sticky && counter > g_state.nth)) {
        g_state.fired = true;
        return true;
    }
    return false;
}

// A database file's writes that follow one another in the file, held
// until something else happens to the file and then written in one call.
// SQLite writes a transaction's pages one by one, each a write of its own;
// the file system's work per call was most of a large import's writing.
// Held bytes reach the file before any read, size, truncation, sync or
// lock change of it, and before SQLite's commit point: it announces the
// sync that precedes it (SQLITE_FCNTL_SYNC) even where it makes none
// (synchronous OFF), and every file control writes them first. Until then
// they are as good as unwritten, which the rollback journal, written
// before them, already covers: a program killed with bytes held leaves a
// journal that undoes the transaction.
struct HeldWrites {
    // SQLite's own write to the file takes at most 128 KB less one byte.
    static constexpr size_t Most = 64 * 1024;
    sqlite3_int64 offset = 0;
    std::vector<unsigned char> bytes;
};

struct WrappedFile {
    sqlite3_file base;
    sqlite3_file* real;   // follows this struct in the same allocation
    HeldWrites* held;     // a main database file's; nullptr for the others
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f)->real; }

// The held bytes into the file; SQLITE_OK, or the write's failure.
int Release(sqlite3_file* f) {
    HeldWrites* h = reinterpret_cast<WrappedFile*>(f)->held;
    if (!h || h->bytes.empty()) return SQLITE_OK;
    int rc = Real(f)->pMethods->xWrite(Real(f), h->bytes.data(), static_cast<int>(h->bytes.size()), h->offset);
    h->bytes.clear();
    return rc;
}

int WClose(sqlite3_file* f) {
    auto* w = reinterpret_cast<WrappedFile*>(f);
    int released = Release(f);
    delete w->held;
    w->held = nullptr;
    sqlite3_file* r = Real(f);
    int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    return released != SQLITE_OK ? released : rc;
}
int WRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    if (int rc = Release(f)) return rc;
    return Real(f)->pMethods->xRead(Real(f), buf, n, off);
}
int WWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    bool write = g_state.fault == Fault::WriteFails || g_state.fault == Fault::DiskFull;
    if (Hit(g_state.counts.writes, write))
        return g_state.fault == Fault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    HeldWrites* h = reinterpret_cast<WrappedFile*>(f)->held;
    if (!h) return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
    const auto size = static_cast<size_t>(n);
    const bool follows = !h->bytes.empty() && h->offset + static_cast<sqlite3_int64>(h->bytes.size()) == off;
    if (!follows || h->bytes.size() + size > HeldWrites::Most) {
        if (int rc = Release(f)) return rc;
        h->offset = off;
    }
    if (size > HeldWrites::Most) return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
    const auto* b = static_cast<const unsigned char*>(buf);
    h->bytes.insert(h->bytes.end(), b, b + size);
    return SQLITE_OK;
}
int WTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (int rc = Release(f)) return rc;
    if (Hit(g_state.counts.truncates, g_state.fault == Fault::TruncateFails)) return SQLITE_IOERR_TRUNCATE;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int WSync(sqlite3_file* f, int flags) {
    if (int rc = Release(f)) return rc;
    if (Hit(g_state.counts.syncs, g_state.fault == Fault::SyncFails)) return SQLITE_IOERR_FSYNC;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int WFileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (int rc = Release(f)) return rc;
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int WLock(sqlite3_file* f, int l) {
    if (int rc = Release(f)) return rc;
    return Real(f)->pMethods->xLock(Real(f), l);
}
int WUnlock(sqlite3_file* f, int l) {
    if (int rc = Release(f)) return rc;
    return Real(f)->pMethods->xUnlock(Real(f), l);
}
int WCheckReserved(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int WFileControl(sqlite3_file* f, int op, void* arg) {
    if (int rc = Release(f)) return rc;
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int WSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int WDeviceChar(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

// Version 1 methods only: no shared memory (our files use the rollback
// journal) and no memory mapping, so every write is one of ours.
const sqlite3_io_methods g_methods = {
    1, WClose, WRead, WWrite, WTruncate, WSync, WFileSize, WLock, WUnlock,
    WCheckReserved, WFileControl, WSectorSize, WDeviceChar,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

sqlite3_vfs* g_base = nullptr;
// Static, because SQLite keeps the pointer after registration.
sqlite3_vfs g_vfs;

int VOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* w = reinterpret_cast<WrappedFile*>(f);
    w->real = reinterpret_cast<sqlite3_file*>(w + 1);
    w->held = nullptr;
    w->base.pMethods = nullptr;
    int rc = g_base->xOpen(g_base, name, w->real, flags, outFlags);
    if (w->real->pMethods) {
        w->base.pMethods = &g_methods;
        if (flags & SQLITE_OPEN_MAIN_DB) w->held = new HeldWrites;
    }
    return rc;
}
int VDelete(sqlite3_vfs*, const char* name, int syncDir) {
    if (Hit(g_state.counts.deletes, g_state.fault == Fault::DeleteFails)) return SQLITE_IOERR_DELETE;
    return g_base->xDelete(g_base, name, syncDir);
}
int VAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_base->xAccess(g_base, name, flags, out);
}
int VFullPath(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_base->xFullPathname(g_base, name, n, out);
}
void* VDlOpen(sqlite3_vfs*, const char* name) { return g_base->xDlOpen(g_base, name); }
void VDlError(sqlite3_vfs*, int n, char* msg) { g_base->xDlError(g_base, n, msg); }
void (*VDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_base->xDlSym(g_base, h, sym); }
void VDlClose(sqlite3_vfs*, void* h) { g_base->xDlClose(g_base, h); }
int VRandomness(sqlite3_vfs*, int n, char* out) { return g_base->xRandomness(g_base, n, out); }
int VSleep(sqlite3_vfs*, int us) { return g_base->xSleep(g_base, us); }
int VCurrentTime(sqlite3_vfs*, double* t) { return g_base->xCurrentTime(g_base, t); }
int VLastError(sqlite3_vfs*, int n, char* msg) { return g_base->xGetLastError(g_base, n, msg); }
int VCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_base->xCurrentTimeInt64(g_base, t); }

void Register() {
    // No page cache memory made up front for each connection (this build
    // of SQLite makes room for 20 pages and touches every one, 20 page
    // faults at start-up for a file of a few pages): pages are allocated
    // as they are read. Only possible before SQLite's first use, which the
    // find below is; later it is refused and changes nothing.
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    // Nothing asks SQLite how much memory it holds: keeping count took a
    // lock around each of its allocations, thousands in an import.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    g_base = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(WrappedFile)) + g_base->szOsFile;
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = "rentsched-io";
    g_vfs.xOpen = VOpen;
    g_vfs.xDelete = VDelete;
    g_vfs.xAccess = VAccess;
    g_vfs.xFullPathname = VFullPath;
    g_vfs.xDlOpen = VDlOpen;
    g_vfs.xDlError = VDlError;
    g_vfs.xDlSym = VDlSym;
    g_vfs.xDlClose = VDlClose;
    g_vfs.xRandomness = VRandomness;
    g_vfs.xSleep = VSleep;
    g_vfs.xCurrentTime = VCurrentTime;
    g_vfs.xGetLastError = VLastError;
    g_vfs.xCurrentTimeInt64 = VCurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 0);
}

}  // namespace

const char* VfsName() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here, so the name is returned only after
    // registration.
    std::call_once(once, Register);
    return g_vfs.zName;
}

void ArmFault(Fault fault, int nth, bool sticky) {
    // Clears the counters and fired as well, so nth counts from this moment.
    g_state = FaultState{};
    g_state.fault = fault;
    g_state.nth = nth;
    g_state.sticky = sticky;
}
// Leaves the counters and fired alone, so a test can disarm first and ask FaultFired afterwards.
void DisarmFault() { g_state.fault = Fault::None; }
Counts CallCounts() { return g_state.counts; }
// An armed fault stays armed and its count starts over: with nth 3 and two writes done, three more
// are needed.
void ResetCounts() { g_state.counts = Counts{}; }
bool FaultFired() { return g_state.fired; }

FileState Probe(const std::string& path, bool* ownerWritable, std::string* head, size_t headLength) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FileState::Missing;
    if (S_ISDIR(st.st_mode)) return FileState::Directory;
    if (ownerWritable) *ownerWritable = (st.st_mode & S_IWUSR) != 0;
    // Without blocking, and only a regular file: a FIFO or a device in the
    // place of a keyed file would hang every read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileState::Unreadable;
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        return FileState::Unreadable;
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        return FileState::NotRegular;
    }
    if (head) {
        head->assign(headLength, '\0');
        ssize_t n = ::read(fd, head->data(), headLength);
        head->resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    return FileState::Readable;
}

// A file that is already gone counts as removed.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

namespace {
// Make a new name durable: sync the directory that holds it.
void SyncDirectoryOf(const std::string& to) {
    size_t slash = to.rfind('/');
    // "a/b" gives "a", "/b" gives "/", and a bare "b" gives the current directory.
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}  // namespace

// Replaces an existing file at the new name in one step, so a reader finds either the old file or
// the new one.
bool RenameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    SyncDirectoryOf(to);
    return true;
}

MoveResult MoveToNewName(const std::string& from, const std::string& to) {
    // link() refuses an existing name, which rename() would replace.
    if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? MoveResult::Exists : MoveResult::Failed;
    ::unlink(from.c_str());
    SyncDirectoryOf(to);
    return MoveResult::Moved;
}

}  // namespace recmgr::io
