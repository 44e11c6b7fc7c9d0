// The run-time library over DOS handles. Its transfer buffers, its stream
// table and errno live in the program's block (map::CrtCodeSeg), as a real
// run-time library's data does, so every byte really passes through INT 21h
// and the streams travel with the program's memory image.
#include "pc/crt.h"

#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "host/files.h"
#include "pc/dos.h"
#include "pc/dos_calls.h"
#include "pc/dos_exec.h"
#include "pc/process.h"

namespace pc {

// A stream as the library keeps it in its data.
struct CrtFile {
    // used marks the slot as taken. eof is sticky: Get returns nothing more until CrtSeek clears
    // it or the slot is reused. error stays until the slot is cleared.
    uint8_t used, canRead, canWrite, append, eof, error;
    int16_t handle;
    uint16_t rlen, rpos;      // bytes read ahead from the handle; how many are taken
    char rbuf[512];
};

namespace {

constexpr int MaxHandles = 256;

// The library's data block in model memory.
struct CrtData {
    int32_t errnoValue;
    uint8_t breakSeen;            // Ctrl-Break reached the INT 1Bh hook
    uint8_t pad[3];
    uint16_t modes[MaxHandles];   // CrtTextMode or CrtBinaryMode per handle
    CrtFile files[20];
    CrtFile std[5];               // handles 0 to 4
};
// Data lays this struct straight over model memory, with no copying in or out, so it must be plain
// bytes of a fixed layout. The checks below pin that layout: 6 flags, three 16-bit fields and 512
// buffer bytes make 524.
static_assert(std::is_trivially_copyable_v<CrtData> && std::is_standard_layout_v<CrtData>);
static_assert(sizeof(CrtFile) == 524);
static_assert(offsetof(CrtData, modes) == 8);
static_assert(offsetof(CrtData, files) == 520);
static_assert(sizeof(CrtData) == 520 + 25 * 524);

// ---- model memory used by the library ------------------------------------------

constexpr uint16_t Seg = map::CrtCodeSeg;
constexpr uint16_t NameOff = CrtDataOff;            // 260 bytes
constexpr uint16_t ParamOff = CrtDataOff + 0x110;   // EXEC parameter block, 14 bytes
constexpr uint16_t TailOff = CrtDataOff + 0x120;    // command tail, 128 bytes
constexpr uint16_t XferOff = CrtDataOff + 0x200;    // transfer buffer
constexpr uint16_t XferSize = 0x1000;
constexpr uint16_t DataOff = XferOff + XferSize;    // CrtData
static_assert(DataOff % 16 == 0);
static_assert(uint32_t{DataOff} + sizeof(CrtData) <= 0x10000);

CrtData& Data(Machine& m) { return *reinterpret_cast<CrtData*>(m.Ptr(Seg, DataOff)); }
CrtData& Data() { return Data(M()); }
void SetErrno(int e) { Data().errnoValue = e; }

int ErrnoOf(uint16_t dosError) {
    switch (dosError) {
        case doserr::FileNotFound: case doserr::PathNotFound: return CrtENOENT;
        case doserr::TooManyOpenFiles: return CrtEMFILE;
        case doserr::AccessDenied: return CrtEACCES;
        case doserr::InvalidHandle: return CrtEBADF;
        case doserr::InsufficientMemory: return CrtENOMEM;
        case doserr::BadEnvironment: return CrtE2BIG;
        case doserr::BadFormat: return CrtENOEXEC;
        case doserr::FileExists: return CrtEEXIST;
        default: return CrtEINVAL;
    }
}

// One byte of the 260 is kept for the closing zero, and a longer name is cut off. There is a
// single name area, so the next call overwrites it.
void PutName(const char* name) {
    Machine& m = M();
    size_t n = std::min<size_t>(std::strlen(name), 259);
    for (size_t i = 0; i < n; ++i) m.Write8(map::Linear(Seg, static_cast<uint16_t>(NameOff + i)), static_cast<uint8_t>(name[i]));
    m.Write8(map::Linear(Seg, static_cast<uint16_t>(NameOff + n)), 0);
}

constexpr FarPtr Xfer{Seg, XferOff};
constexpr FarPtr NameAt{Seg, NameOff};

// One DOS write of raw bytes; the count written, or -1.
long RawWrite(int handle, const char* p, size_t n) {
    Machine& m = M();
    size_t done = 0;
    while (done < n) {
        // The bytes go through the transfer buffer 4096 at a time: 5000 bytes take two calls, of
        // 4096 and 904.
        uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(n - done, XferSize));
        for (uint16_t i = 0; i < chunk; ++i) m.Write8(map::Linear(Seg, static_cast<uint16_t>(XferOff + i)), static_cast<uint8_t>(p[done + i]));
        uint16_t written = 0;
        if (uint16_t err = DosWrite(static_cast<uint16_t>(handle), Xfer, chunk, written)) { SetErrno(ErrnoOf(err)); return -1; }
        done += written;
        if (written < chunk) break;   // the disk is full
    }
    return static_cast<long>(done);
}

long RawRead(int handle, char* p, size_t n) {
    Machine& m = M();
    // One DOS call, so a request above the buffer size comes back short and callers must go by the
    // count. A result of 0 is the end of the file, -1 an error.
    uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(n, XferSize));
    uint16_t got = 0;
    if (uint16_t err = DosRead(static_cast<uint16_t>(handle), Xfer, chunk, got)) { SetErrno(ErrnoOf(err)); return -1; }
    for (uint16_t i = 0; i < got; ++i) p[i] = static_cast<char>(m.Read8(map::Linear(Seg, static_cast<uint16_t>(XferOff + i))));
    return got;
}

bool Seek(int handle, long offset, uint8_t whence, long& pos) {
    uint32_t position = 0;
    if (uint16_t err = DosSeek(static_cast<uint16_t>(handle), whence, static_cast<int32_t>(offset), position)) {
        SetErrno(ErrnoOf(err));
        return false;
    }
    pos = static_cast<long>(position);
    return true;
}

// A handle outside the table counts as binary, which keeps the index in range.
bool TextMode(int handle) { return handle >= 0 && handle < MaxHandles && Data().modes[handle] == CrtTextMode; }

// Write the caller's bytes with the handle's translation; the number of the
// caller's bytes that reached the handle, or -1.
long TranslatedWrite(int handle, const char* p, size_t n) {
    if (!TextMode(handle)) return RawWrite(handle, p, n);
    size_t done = 0;
    while (done < n) {
        std::string out;
        // Half the buffer, because each byte can become two: 2048 newlines make 4096 bytes, still
        // one DOS write.
        size_t take = std::min<size_t>(n - done, XferSize / 2);
        for (size_t i = 0; i < take; ++i) {
            if (p[done + i] == '\n') out += '\r';
            out += p[done + i];
        }
        long w = RawWrite(handle, out.data(), out.size());
        if (w < 0) return done ? static_cast<long>(done) : -1;
        if (static_cast<size_t>(w) < out.size()) {
            // Count the caller's bytes that went out whole.
            size_t k = 0, o = 0;
            // A newline counts only when both its bytes went out. For "a\nb", sent as four bytes,
            // a write of 2 stops after the CR, so one byte is counted.
            while (k < take && o + (p[done + k] == '\n' ? 2 : 1) <= static_cast<size_t>(w)) {
                o += p[done + k] == '\n' ? 2 : 1;
                ++k;
            }
            return static_cast<long>(done + k);
        }
        done += take;
    }
    return static_cast<long>(done);
}

// ---- reading -------------------------------------------------------------------

int RawGet(CrtFile* f) {
    if (f->rpos >= f->rlen) {
        f->rlen = 0;
        f->rpos = 0;
        long n = RawRead(f->handle, f->rbuf, sizeof f->rbuf);
        if (n <= 0) {
            if (n < 0) f->error = 1;
            else f->eof = 1;
            return -1;
        }
        f->rlen = static_cast<uint16_t>(n);
    }
    // Through unsigned char, so byte FFh returns 255 and can't be mistaken for the -1 of the end.
    return static_cast<unsigned char>(f->rbuf[f->rpos++]);
}

// Reads one character for CrtRead, CrtGets and CrtGetc, with CR LF turned into one newline in text
// mode. A lone CR is returned as it is.
int Get(CrtFile* f) {
    if (!f || !f->used || !f->canRead || f->eof) return -1;
    int c = RawGet(f);
    if (c < 0 || !TextMode(f->handle)) return c;
    if (c == 0x1A) {   // Ctrl+Z ends the text; stay in front of it
        --f->rpos;
        f->eof = 1;
        return -1;
    }
    if (c == '\r') {
        int d = RawGet(f);
        if (d == '\n') return '\n';
        // The byte after a lone CR was read too early, so it goes back. This works across a refill
        // too: RawGet then leaves rpos at 1, never at 0.
        if (d >= 0) --f->rpos;
        else f->eof = 0;   // look again at the next read
    }
    return c;
}

// Give back what was read ahead, so the handle's position is the stream's.
void DropReadAhead(CrtFile* f) {
    // With 100 bytes in the buffer and 10 taken, the handle is 90 bytes further than the caller
    // believes, so it moves back by 90.
    size_t unread = f->rlen - f->rpos;
    if (unread) {
        long pos;
        Seek(f->handle, -static_cast<long>(unread), 1, pos);
    }
    f->rlen = 0;
    f->rpos = 0;
}

CrtFile* StdFile(int handle) {
    CrtFile& f = Data().std[handle];
    // Set up at the first use, since CrtReset leaves these slots cleared. Handle 0 is for reading,
    // the others for writing.
    if (!f.used) {
        f.used = 1;
        f.handle = static_cast<int16_t>(handle);
        f.canRead = handle == 0;
        f.canWrite = handle != 0;
    }
    return &f;
}

}  // namespace

// ---- streams -------------------------------------------------------------------

void CrtReset(Machine& m) {
    CrtData& d = Data(m);
    d = CrtData{};
    for (uint16_t& mode : d.modes) mode = CrtTextMode;
}

int& CrtErrno() { return Data().errnoValue; }

bool CrtBreakSeen() { return Data().breakSeen != 0; }
void CrtNoteBreak() { Data().breakSeen = 1; }

CrtFile* CrtOpen(const char* name, const char* mode) {
    if (!name || !mode || !*name) { SetErrno(CrtEINVAL); return nullptr; }
    char kind = mode[0];
    if (kind != 'r' && kind != 'w' && kind != 'a') { SetErrno(CrtEINVAL); return nullptr; }
    bool plus = std::strchr(mode, '+') != nullptr;
    bool binary = std::strchr(mode, 'b') != nullptr;
    CrtFile* f = nullptr;
    // The slot is found before DOS is asked, so a full table fails without leaving an open handle
    // behind or, for 'w', a newly created file.
    for (CrtFile& s : Data().files) if (!s.used) { f = &s; break; }
    if (!f) { SetErrno(CrtEMFILE); return nullptr; }
    PutName(name);
    uint16_t handle = 0;
    uint16_t err = kind == 'w' ? DosCreate(NameAt, 0, handle)
                               : DosOpen(NameAt, static_cast<uint8_t>(plus ? 2 : kind == 'a' ? 1 : 0), handle);
    if (err == doserr::FileNotFound && kind == 'a') err = DosCreate(NameAt, 0, handle);
    if (err) { SetErrno(ErrnoOf(err)); return nullptr; }
    *f = CrtFile{};
    f->used = 1;
    f->handle = static_cast<int16_t>(handle);
    f->canRead = kind == 'r' || plus;
    f->canWrite = kind != 'r' || plus;
    f->append = kind == 'a';
    // The mode belongs to the handle number, and DOS reuses numbers, so each open sets it afresh.
    if (f->handle < MaxHandles) Data().modes[f->handle] = binary ? CrtBinaryMode : CrtTextMode;
    return f;
}

int CrtClose(CrtFile* f) {
    if (!f || !f->used) { SetErrno(CrtEBADF); return -1; }
    uint16_t err = DosClose(static_cast<uint16_t>(f->handle));
    if (err) SetErrno(ErrnoOf(err));
    *f = CrtFile{};
    return err ? -1 : 0;
}

size_t CrtWrite(const void* buf, size_t size, size_t count, CrtFile* f) {
    if (!f || !f->used || !f->canWrite) { if (f) f->error = 1; SetErrno(CrtEBADF); return 0; }
    if (size == 0 || count == 0) return 0;
    // Order matters: the read-ahead is given back first, so that a write after a read lands where
    // the caller's reading stopped. An append stream then moves to the end before each write,
    // whatever seeks came before.
    DropReadAhead(f);
    if (f->append) { long pos; Seek(f->handle, 0, 2, pos); }
    size_t n = size * count;
    long w = TranslatedWrite(f->handle, static_cast<const char*>(buf), n);
    if (w < 0 || static_cast<size_t>(w) < n) f->error = 1;
    return w < 0 ? 0 : static_cast<size_t>(w) / size;
}

size_t CrtRead(void* buf, size_t size, size_t count, CrtFile* f) {
    if (!f || size == 0 || count == 0) return 0;
    char* p = static_cast<char*>(buf);
    size_t n = size * count, got = 0;
    while (got < n) {
        int c = Get(f);
        if (c < 0) break;
        p[got++] = static_cast<char>(c);
    }
    return got / size;
}

char* CrtGets(char* buf, int n, CrtFile* f) {
    if (!buf || n <= 0) return nullptr;
    int i = 0;
    // One place stays free for the closing zero. The newline is stored, and nullptr means nothing
    // was read, as at the end of the file or with n = 1.
    while (i < n - 1) {
        int c = Get(f);
        if (c < 0) break;
        buf[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[i] = '\0';
    return i == 0 ? nullptr : buf;
}

int CrtGetc(CrtFile* f) { return Get(f); }

int CrtPutc(int c, CrtFile* f) {
    char ch = static_cast<char>(c);
    return CrtWrite(&ch, 1, 1, f) == 1 ? static_cast<unsigned char>(ch) : -1;
}

int CrtPuts(const char* s, CrtFile* f) {
    size_t n = std::strlen(s);
    return CrtWrite(s, 1, n, f) == n ? 0 : -1;
}

int CrtPrintf(CrtFile* f, const char* fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return -1;
    std::string text;
    // n is the full length without the closing zero, even if small was too short: 511 fits, 512
    // needs the second pass. The first pass used up ap, so the second starts it again.
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        text.resize(static_cast<size_t>(n) + 1);
        va_start(ap, fmt);
        std::vsnprintf(text.data(), text.size(), fmt, ap);
        va_end(ap);
        text.resize(static_cast<size_t>(n));
    }
    return CrtWrite(text.data(), 1, text.size(), f) == text.size() ? n : -1;
}

// Writes go to DOS at once and are never held back, so there is nothing to flush.
int CrtFlush(CrtFile* f) { return f && f->used ? 0 : -1; }

int CrtSeek(CrtFile* f, long offset, int whence) {
    if (!f || !f->used || whence < 0 || whence > 2) { SetErrno(CrtEINVAL); return -1; }
    // The caller counts from what it has taken, but the handle stands after the read-ahead. With
    // 100 bytes buffered from the start of the file, 10 taken and offset 5, the handle moves by 5
    // - 90 = -85, to 15.
    if (whence == 1) offset -= static_cast<long>(f->rlen - f->rpos);
    f->rlen = 0;
    f->rpos = 0;
    long pos;
    if (!Seek(f->handle, offset, static_cast<uint8_t>(whence), pos)) return -1;
    f->eof = 0;
    return 0;
}

long CrtTell(CrtFile* f) {
    if (!f || !f->used) { SetErrno(CrtEBADF); return -1; }
    long pos;
    if (!Seek(f->handle, 0, 1, pos)) return -1;
    // The same correction: a handle at 100 with 90 bytes unread gives 10.
    return pos - static_cast<long>(f->rlen - f->rpos);
}

int CrtEof(CrtFile* f) { return f && f->eof ? 1 : 0; }
int CrtError(CrtFile* f) { return f && f->error ? 1 : 0; }
int CrtFileno(CrtFile* f) { return f ? f->handle : -1; }

CrtFile* CrtStdin() { return StdFile(0); }
CrtFile* CrtStdout() { return StdFile(1); }
CrtFile* CrtStderr() { return StdFile(2); }
CrtFile* CrtStdprn() { return StdFile(4); }

int CrtSetMode(int handle, int mode) {
    if (handle < 0 || handle >= MaxHandles || (mode != CrtTextMode && mode != CrtBinaryMode)) {
        SetErrno(CrtEINVAL);
        return -1;
    }
    uint16_t info = 0;
    // Asking for the device information tests that the handle is open; the mode table alone can't
    // tell.
    if (DosGetDeviceInfo(static_cast<uint16_t>(handle), info)) { SetErrno(CrtEBADF); return -1; }
    int old = Data().modes[handle];
    Data().modes[handle] = static_cast<uint16_t>(mode);
    return old;
}

int CrtIsatty(int handle) {
    uint16_t info = 0;
    return DosGetDeviceInfo(static_cast<uint16_t>(handle), info) == 0 && (info & 0x80) ? 1 : 0;
}

int CrtWriteHandle(int handle, const void* buf, unsigned n) {
    // Goes past the streams: no read-ahead is given back and no append seek happens, but the
    // handle's text mode still applies.
    long w = TranslatedWrite(handle, static_cast<const char*>(buf), n);
    return w < 0 ? -1 : static_cast<int>(w);
}

// ---- environment and programs --------------------------------------------------

const char* CrtGetenv(const char* name) {
    return EnvironmentValue(M(), name);
}

namespace {

// One EXEC of a DOS name; 0 and the exit code, or the DOS error.
uint16_t ExecOnce(const std::string& dosName, const std::vector<std::string>& argv, int& exitCode) {
    // The caller must have put the command tail and the parameter block into model memory already.
    // exitCode is written only on success.
    PutName(dosName.c_str());
    SetExecArguments(M(), FarPtr{Seg, TailOff}, argv);
    if (uint16_t err = DosExec(NameAt, FarPtr{Seg, ParamOff})) return err;
    Regs c;
    // AH = 4Dh fetches the exit code of the child that just ended, so it follows the EXEC
    // directly; AL holds the code.
    c.ah(0x4D);
    Int86(0x21, c);
    exitCode = c.al();
    return 0;
}

std::vector<std::string> PathDirectories(const char* path) {
    std::vector<std::string> dirs;
    if (!path) return dirs;
    std::string p = path;
    bool dosForm = p.find(';') != std::string::npos || (p.size() > 2 && p[1] == ':' && p[2] == '\\');
    char sep = dosForm ? ';' : ':';
    std::string cur;
    // The added separator flushes the last entry. Empty entries are dropped, so CrtSpawn may look
    // at the first and last character of each directory.
    for (char c : p + sep) {
        if (c == sep) {
            if (!cur.empty()) dirs.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return dirs;
}

}  // namespace

int CrtSpawn(const char* path, const char* const* argv) {
    if (!path || !*path) { SetErrno(CrtENOENT); return -1; }
    std::vector<std::string> args;
    std::string tail;
    for (size_t i = 0; argv && argv[i]; ++i) {
        args.emplace_back(argv[i]);
        // argv[0] is not part of the tail: {"p", "a", "b"} gives " a b", 4 bytes long.
        if (i > 0) tail += std::string(" ") + argv[i];
    }
    if (args.empty()) args.emplace_back(path);
    // The 128-byte area holds a count byte, the text and a CR, which leaves 126.
    if (tail.size() > 126) { SetErrno(CrtE2BIG); return -1; }
    Machine& m = M();
    m.Write8(map::Linear(Seg, TailOff), static_cast<uint8_t>(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i)
        m.Write8(map::Linear(Seg, static_cast<uint16_t>(TailOff + 1 + i)), static_cast<uint8_t>(tail[i]));
    m.Write8(map::Linear(Seg, static_cast<uint16_t>(TailOff + 1 + tail.size())), '\r');
    uint32_t pb = map::Linear(Seg, ParamOff);
    m.Write16(pb, 0);   // the child gets a copy of our environment
    // Far pointers, offset before segment: the tail, then the two file control blocks in the
    // current program's PSP.
    m.Write16(pb + 2, TailOff);
    m.Write16(pb + 4, Seg);
    m.Write16(pb + 6, map::PspFcb1);
    m.Write16(pb + 8, CurrentPsp(m));
    m.Write16(pb + 10, map::PspFcb2);
    m.Write16(pb + 12, CurrentPsp(m));

    int code = 0;
    uint16_t err = ExecOnce(path, args, code);
    std::string name = path;
    // PATH is searched only for a bare name that was not found as given; a name with a directory
    // or drive is final.
    if ((err == doserr::FileNotFound || err == doserr::PathNotFound) &&
        name.find_first_of("\\/:") == std::string::npos) {
        for (const std::string& dir : PathDirectories(CrtGetenv("PATH"))) {
            std::string dos = dir[0] == '/' ? host::HostToDos(host::JoinHost(dir, name))
                                            : dir + (dir.back() == '\\' ? "" : "\\") + name;
            if (dos.empty()) continue;
            uint16_t e = ExecOnce(dos, args, code);
            // Success has e = 0 and stops the search too, as does an error such as a bad format.
            // If no directory has the file, err keeps the first attempt's error.
            if (e != doserr::FileNotFound && e != doserr::PathNotFound) { err = e; break; }
        }
    }
    if (err) { SetErrno(ErrnoOf(err)); return -1; }
    return code;
}

}  // namespace pc
