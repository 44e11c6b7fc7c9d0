// DOS file, directory and disk services over the host file mapping:
// handles (3Ch-44h, 5Bh), find first/next with the DTA (4Eh, 4Fh, 1Ah, 2Fh),
// drives and directories (0Eh, 19h, 36h, 47h) and disk reset (0Dh). Every
// failure answers with carry and DOS's own error code.
#include "pc/dos_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/memory_image.h"
#include "host/printer.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/residents.h"
#include "pc/process.h"

namespace pc {

namespace {

// ---- the system file table ----------------------------------------------

using Kind = FileKind;

// Bit 7 of these words marks a device. DeviceIoctl tests it before it lets a mode be changed.
constexpr uint16_t DevCon = 0x80D3;   // device, console in/out, special, not EOF
constexpr uint16_t DevPrn = 0xA0C0;
constexpr uint16_t DevAux = 0x80C0;
constexpr uint16_t DevNul = 0x80C4;
// Raw mode: DeviceIoctl sets or clears this bit and ConsoleRead chooses between keys and lines by
// it.
constexpr uint16_t DevRaw = 0x0020;
constexpr uint16_t SeekError = 25;
constexpr uint16_t InvalidDrive = 15;
constexpr uint16_t WriteFault = 29;

// The resources are released before the assignment, which wipes the kind and descriptor that say
// what there is to release.
void CloseEntry(SystemFile& f) {
    if (f.kind == Kind::File && f.fd >= 0) host::CloseHost(f.fd);
    if (f.kind == Kind::Prn) host::PrinterFlush();
    f = SystemFile{};
}

// Overwrites the slot without closing what it held, so the caller must have closed it first, as
// ResetFileTable does. The stream matters only for console output while the screen is not in use.
void SetDevice(Machine& m, uint8_t slot, Kind kind, uint16_t info, int stream = 1) {
    SystemFile& f = m.Dos().sft[slot];
    f = SystemFile{};
    f.kind = kind;
    f.refs = 1;
    f.info = info;
    f.stream = stream;
}

// ---- model memory ------------------------------------------------------------

std::string ReadAsciiz(const Machine& m, uint16_t seg, uint16_t off, size_t limit = 260) {
    // The offset wraps at 16 bits, as on the real machine: after FFFFh comes 0000h of the same
    // segment. An empty result means either an empty name or no NUL within the limit; callers
    // treat both alike.
    std::string s;
    for (size_t i = 0; i < limit; ++i) {
        char c = static_cast<char>(m.Read8(map::Linear(seg, static_cast<uint16_t>(off + i))));
        if (c == '\0') return s;
        s += c;
    }
    return {};   // no terminator: no usable name
}

// True when seg:off and the n bytes after it lie one after another in the
// address space (no wrap at the segment's or the memory's end).
bool Contiguous(uint16_t seg, uint16_t off, size_t n) {
    return off + n <= 0x10000 && map::Linear(seg, off) + n <= map::MemorySize;
}

void CopyOut(Machine& m, uint16_t seg, uint16_t off, const char* src, size_t n) {
    if (Contiguous(seg, off, n)) {
        std::memcpy(m.Ptr(seg, off), src, n);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        m.Write8(map::Linear(seg, static_cast<uint16_t>(off + i)), static_cast<uint8_t>(src[i]));
}

void CopyIn(const Machine& m, uint16_t seg, uint16_t off, char* dst, size_t n) {
    if (Contiguous(seg, off, n)) {
        std::memcpy(dst, m.Mem() + map::Linear(seg, off), n);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        dst[i] = static_cast<char>(m.Read8(map::Linear(seg, static_cast<uint16_t>(off + i))));
}

// ---- handles -------------------------------------------------------------------

struct Jft {
    // The number of handles the process may use; a handle is valid only below it.
    uint16_t count;
    FarPtr table;
};

// Read anew from the current PSP on each call, so handles follow a change of process. The table
// pointer is stored offset first, segment 2 bytes later.
Jft CurrentJft(const Machine& m) {
    uint16_t psp = CurrentPsp(m);
    Jft j;
    j.count = m.Read16(map::Linear(psp, map::PspHandleCount));
    j.table = FarPtr{m.Read16(map::Linear(psp, map::PspHandleTable + 2)),
                     m.Read16(map::Linear(psp, map::PspHandleTable))};
    return j;
}

// Each handle has one byte in the table, holding its slot number in the system file table. The
// caller checks the handle against the count first.
uint32_t JftEntry(const Jft& j, uint16_t handle) {
    return map::Linear(j.table.seg, static_cast<uint16_t>(j.table.off + handle));
}

// The system file of a handle, or nullptr (error 6).
SystemFile* FileOf(Machine& m, uint16_t handle) {
    // Two steps: the process's table turns the handle into a slot, and the slot names the system
    // file. A handle past the count, a slot outside the table and a free slot all give nullptr.
    Jft j = CurrentJft(m);
    if (handle >= j.count) return nullptr;
    uint8_t slot = m.Read8(JftEntry(j, handle));
    if (slot >= SftSize || m.Dos().sft[slot].kind == Kind::Free) return nullptr;
    return &m.Dos().sft[slot];
}

// A new handle for a fresh system file; false when either table is full.
bool NewHandle(Machine& m, SystemFile& f, uint16_t& handle) {
    Jft j = CurrentJft(m);
    int h = -1;
    for (uint16_t i = 0; i < j.count; ++i)
        if (m.Read8(JftEntry(j, i)) == SftUnused) { h = i; break; }
    if (h < 0) return false;
    int slot = -1;
    std::array<SystemFile, SftSize>& sft = m.Dos().sft;
    for (int i = 0; i < SftSize; ++i)
        if (sft[i].kind == Kind::Free) { slot = i; break; }
    if (slot < 0) return false;
    sft[slot] = std::move(f);   // a checked reader's bytes move, not copied
    sft[slot].refs = 1;
    m.Write8(JftEntry(j, static_cast<uint16_t>(h)), static_cast<uint8_t>(slot));
    handle = static_cast<uint16_t>(h);
    return true;
}

// Takes the host layer's negative result as it is: -ENOENT becomes FileNotFound. A code without a
// case of its own ends as AccessDenied.
uint16_t DosErrorOf(long negErrno) {
    switch (-negErrno) {
        case ENOENT: return doserr::FileNotFound;
        case ENOTDIR: return doserr::PathNotFound;
        case EMFILE: case ENFILE: return doserr::TooManyOpenFiles;
        case EEXIST: return doserr::FileExists;
        case ENOSPC: return WriteFault;
        default: return doserr::AccessDenied;   // EACCES EPERM EISDIR EROFS ...
    }
}

// A DOS device name in any directory, with or without an extension.
Kind DeviceOf(const std::string& name) {
    // Only the base name counts: "C:\DIR\con.txt" is cut to "con.txt", then to "con", and upper
    // case makes it CON. Kind::Free means that the name is no device.
    size_t cut = name.find_last_of("\\/:");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.erase(dot);
    for (char& c : base) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (base == "CON") return Kind::Con;
    if (base == "PRN" || base == "LPT1") return Kind::Prn;
    if (base == "AUX" || base == "COM1") return Kind::Aux;
    if (base == "NUL") return Kind::Nul;
    return Kind::Free;
}

// The result is true even when no handle was free; success or failure is told by the carry and AX
// in r.
bool OpenDevice(Machine& m, Regs& r, Kind kind, uint8_t access) {
    SystemFile f;
    f.kind = kind;
    f.access = access;
    f.info = kind == Kind::Con ? DevCon : kind == Kind::Prn ? DevPrn : kind == Kind::Aux ? DevAux : DevNul;
    uint16_t h;
    if (!NewHandle(m, f, h)) { DosFail(r, doserr::TooManyOpenFiles); return true; }
    r.ax = h;
    DosOk(r);
    return true;
}

// A host FIFO, socket or device is no disk file: DOS sees a character
// device (bit 7), so a program that wants a file can tell.
uint16_t DriveInfoBits(int fd) {
    if (!host::HostIsRegularFd(fd)) return 0x80 | 0x40;
    // Bit 7 stays clear, which marks a disk file. With drive C (number 2) current the word is
    // 0042h, and the first write turns it into 0002h.
    return static_cast<uint16_t>(host::CurrentDrive() & 0x1F) | 0x40;   // not written yet
}

// Resolve DS:DX; false (with the error set) when it cannot be mapped.
bool ResolveArg(Machine& m, Regs& r, host::Resolved& res, std::string& dosName) {
    // Success means only that the name maps to a host path. The file may still be missing, so
    // callers that need it test res.exists themselves.
    dosName = ReadAsciiz(m, r.ds, r.dx);
    if (dosName.empty()) { DosFail(r, doserr::PathNotFound); return false; }
    int err = host::ResolveDosName(dosName.c_str(), res);
    if (err) { DosFail(r, doserr::PathNotFound); return false; }
    return true;
}

void CreateCommon(Machine& m, Regs& r, bool exclusive) {
    std::string name;
    host::Resolved res;
    std::string raw = ReadAsciiz(m, r.ds, r.dx);
    if (Kind k = DeviceOf(raw); k != Kind::Free && !raw.empty()) { OpenDevice(m, r, k, 2); return; }
    if (!ResolveArg(m, r, res, name)) return;
    if (res.isDir) { DosFail(r, doserr::AccessDenied); return; }
    uint16_t attr = r.cx;
    // A new system file is private to the user (the swap kernel's memory
    // file). Before one is made, the user's memory files that editors which
    // no longer run left behind go: each holds a report.
    const bool priv = exclusive && (attr & host::AttrSystem);
    if (priv) host::RemoveStaleImages();
    int fd = host::CreateHost(res.host, exclusive, priv);
    if (fd < 0) { DosFail(r, DosErrorOf(fd)); return; }
    SystemFile f;
    f.kind = Kind::File;
    f.fd = fd;
    f.access = 2;   // a read-only attribute applies to later opens, not this handle
    f.info = DriveInfoBits(fd);
    PrivateFile pf;
    if (priv) {
        if (!host::IdentityOf(fd, pf.identity)) {
            host::CloseHost(fd);
            host::DeleteHost(res.host);
            DosFail(r, doserr::AccessDenied);
            return;
        }
        f.privatePath = res.host;
        f.digest.emplace();
    }
    uint16_t h;
    if (!NewHandle(m, f, h)) {
        host::CloseHost(fd);
        host::DeleteHost(res.host);
        DosFail(r, doserr::TooManyOpenFiles);
        return;
    }
    if (priv) {
        host::RecordImage(res.host, pf.identity);
        m.Dos().privateFiles[res.host] = pf;
    }
    if (attr & host::AttrReadOnly) host::SetHostReadOnly(res.host, true);
    r.ax = h;
    DosOk(r);
}

void CreateFile(Machine& m, Regs& r) { CreateCommon(m, r, false); }     // 3Ch
void CreateNewFile(Machine& m, Regs& r) { CreateCommon(m, r, true); }   // 5Bh

// The private file opened again, as the descriptor has it: true, with its
// bytes, when it is the very file that was written (device, inode, owner,
// size) and holds exactly the bytes written (their digest).
bool CheckPrivate(int fd, const PrivateFile& pf, std::vector<char>& bytes) {
    host::FileIdentity now;
    if (!pf.sealed || !host::IdentityOf(fd, now) || !(now == pf.identity)) return false;
    bytes.resize(pf.identity.size);
    size_t got = 0;
    while (got < bytes.size()) {
        long n = host::ReadHost(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    host::ImageDigest d;
    d.Add(bytes.data(), bytes.size());
    return d.Value() == pf.digest;
}

void OpenFile(Machine& m, Regs& r) {                                     // 3Dh
    uint8_t access = r.al() & 0x07;
    if (access > 2) { DosFail(r, doserr::InvalidAccess); return; }
    std::string raw = ReadAsciiz(m, r.ds, r.dx);
    if (Kind k = DeviceOf(raw); k != Kind::Free && !raw.empty()) { OpenDevice(m, r, k, access); return; }
    std::string name;
    host::Resolved res;
    if (!ResolveArg(m, r, res, name)) return;
    if (!res.exists) { DosFail(r, doserr::FileNotFound); return; }
    if (res.isDir) { DosFail(r, doserr::AccessDenied); return; }
    auto priv = m.Dos().privateFiles.find(res.host);
    // A private file is written once, by the handle that made it.
    if (priv != m.Dos().privateFiles.end() && access != 0) { DosFail(r, doserr::AccessDenied); return; }
    int fd = host::OpenHost(res.host, access != 1, access != 0);
    if (fd < 0) { DosFail(r, DosErrorOf(fd)); return; }
    SystemFile f;
    f.kind = Kind::File;
    f.fd = fd;
    f.access = access;
    f.info = DriveInfoBits(fd);
    if (priv != m.Dos().privateFiles.end()) {
        // Another file in its place, or this one changed: it is not there.
        // The buffer is the one the last reader gave back, so a read-back
        // does not take fresh memory pages each time.
        f.checked = std::move(m.Dos().spareBytes);
        if (!CheckPrivate(fd, priv->second, f.checked)) {
            m.Dos().spareBytes = std::move(f.checked);
            host::CloseHost(fd);
            DosFail(r, doserr::FileNotFound);
            return;
        }
        f.privatePath = res.host;
    }
    uint16_t h;
    if (!NewHandle(m, f, h)) { host::CloseHost(fd); DosFail(r, doserr::TooManyOpenFiles); return; }
    r.ax = h;
    DosOk(r);
}

void CloseFile(Machine& m, Regs& r) {                                    // 3Eh
    // Looks the handle up itself instead of calling FileOf, because it needs the slot number and
    // the table byte, not only the entry.
    Jft j = CurrentJft(m);
    if (r.bx >= j.count) { DosFail(r, doserr::InvalidHandle); return; }
    uint8_t slot = m.Read8(JftEntry(j, r.bx));
    if (slot >= SftSize || m.Dos().sft[slot].kind == Kind::Free) { DosFail(r, doserr::InvalidHandle); return; }
    // The handle is free at once, but the system file stays open while another handle still refers
    // to it; ReleaseSystemFile counts that.
    m.Write8(JftEntry(j, r.bx), SftUnused);
    ReleaseSystemFile(m, slot);
    DosOk(r);
}

// ---- the console device ------------------------------------------------------

uint8_t ConsoleKey(Machine& m) {
    // Function 00h of INT 16h waits until a key is there. Only the character in AL is kept, so an
    // extended key comes back as 0 and its scan code is lost.
    Regs k;
    k.ah(0x00);
    m.Int(0x16, k);
    return k.al();
}

}  // namespace

void ConsoleWrite(Machine& m, int stream, const char* bytes, size_t n) {
    // With the screen in use each byte goes through the BIOS teletype call, so it lands at the
    // cursor of the emulated screen, and the stream number is ignored. Otherwise the bytes go to
    // the host stream in one piece.
    if (m.Console().ScreenInUse()) {
        for (size_t i = 0; i < n; ++i) {
            Regs t;
            t.ah(0x0E);
            t.al(static_cast<uint8_t>(bytes[i]));
            // BH is the display page, so the text goes to page 0.
            t.bx = 0;
            m.Int(0x10, t);
        }
    } else {
        m.Console().WriteStream(stream, bytes, n);
    }
}

namespace {

void ConsoleOut(Machine& m, int stream, const char* bytes, size_t n) { ConsoleWrite(m, stream, bytes, n); }

// Cooked input: one line with echo and backspace, ended by CR (given as
// CR LF); raw input: the keys as they come.
size_t ConsoleRead(Machine& m, SystemFile& f, char* buf, size_t n) {
    // Raw mode returns only after n keys have arrived. There is no echo, and CR and backspace are
    // stored like other characters.
    if (f.info & DevRaw) {
        for (size_t i = 0; i < n; ++i) buf[i] = static_cast<char>(ConsoleKey(m));
        return n;
    }
    std::string line;
    for (;;) {
        char c = static_cast<char>(ConsoleKey(m));
        if (c == '\r') break;
        if (c == '\b') {
            // Steps back, overwrites the character with a blank and steps back again. On an empty
            // line nothing is sent, so backspace can't eat into a prompt before it.
            if (!line.empty()) { line.pop_back(); ConsoleOut(m, 1, "\b \b", 3); }
            continue;
        }
        if (c == 0) continue;   // an extended key has no place in a line
        // Keeps two bytes for CR LF: with n = 10 the ninth character is dropped without echo, and
        // the line waits for CR or backspace.
        if (line.size() + 2 >= n && n >= 2) continue;
        line += c;
        ConsoleOut(m, 1, &c, 1);
    }
    ConsoleOut(m, 1, "\r\n", 2);
    line += "\r\n";
    size_t k = std::min(n, line.size());
    std::copy(line.begin(), line.begin() + static_cast<long>(k), buf);
    return k;
}

void ReadFile(Machine& m, Regs& r) {                                     // 3Fh
    SystemFile* f = FileOf(m, r.bx);
    if (!f) { DosFail(r, doserr::InvalidHandle); return; }
    if (f->access == 1) { DosFail(r, doserr::AccessDenied); return; }
    if (f->kind == Kind::File && !f->privatePath.empty()) {   // what was checked at the open
        size_t n = std::min<size_t>(r.cx, f->checked.size() - std::min(f->checkedAt, f->checked.size()));
        CopyOut(m, r.ds, r.dx, f->checked.data() + f->checkedAt, n);
        f->checkedAt += n;
        r.ax = static_cast<uint16_t>(n);
        DosOk(r);
        return;
    }
    if (f->kind == Kind::File && Contiguous(r.ds, r.dx, r.cx)) {   // straight into memory
        long n = host::ReadHost(f->fd, m.Ptr(r.ds, r.dx), r.cx);
        if (n < 0) { DosFail(r, doserr::AccessDenied); return; }
        r.ax = static_cast<uint16_t>(n);
        DosOk(r);
        return;
    }
    std::vector<char> buf(r.cx);
    size_t got = 0;
    switch (f->kind) {
        case Kind::File: {
            long n = host::ReadHost(f->fd, buf.data(), buf.size());
            if (n < 0) { DosFail(r, doserr::AccessDenied); return; }
            got = static_cast<size_t>(n);
            break;
        }
        case Kind::Con: got = buf.empty() ? 0 : ConsoleRead(m, *f, buf.data(), buf.size()); break;
        default: got = 0; break;   // PRN, AUX and NUL have nothing to read
    }
    CopyOut(m, r.ds, r.dx, buf.data(), got);
    r.ax = static_cast<uint16_t>(got);
    DosOk(r);
}

void WriteFile(Machine& m, Regs& r) {                                    // 40h
    SystemFile* f = FileOf(m, r.bx);
    if (!f) { DosFail(r, doserr::InvalidHandle); return; }
    if (f->access == 0) { DosFail(r, doserr::AccessDenied); return; }
    // A disk file takes its bytes straight from memory.
    const bool direct = f->kind == Kind::File && Contiguous(r.ds, r.dx, r.cx);
    std::vector<char> buf(direct ? 0 : r.cx);
    if (!direct) CopyIn(m, r.ds, r.dx, buf.data(), buf.size());
    const char* bytes = direct ? reinterpret_cast<const char*>(m.Ptr(r.ds, r.dx)) : buf.data();
    switch (f->kind) {
        case Kind::File: {
            if (r.cx == 0) {   // a write of 0 bytes sets the file's end here
                long long pos = host::SeekHost(f->fd, 0, SEEK_CUR);
                if (pos < 0 || host::TruncateHost(f->fd, pos) < 0) { DosFail(r, doserr::AccessDenied); return; }
                f->digest.reset();
                r.ax = 0;
                break;
            }
            long n = host::WriteHost(f->fd, bytes, r.cx);
            if (n < 0) { DosFail(r, DosErrorOf(n)); return; }
            if (f->digest) f->digest->Add(bytes, static_cast<size_t>(n));
            f->written = true;
            f->info &= static_cast<uint16_t>(~0x40);
            r.ax = static_cast<uint16_t>(n);   // fewer than asked: the disk is full
            break;
        }
        case Kind::Con:
            ConsoleOut(m, f->stream, bytes, r.cx);
            r.ax = r.cx;
            break;
        case Kind::Prn:
            m.RenderIfChanged();   // the printer may keep us waiting
            if (r.cx != 0 && !host::PrinterWrite(bytes, r.cx)) {
                DosFail(r, doserr::AccessDenied);
                return;
            }
            r.ax = r.cx;
            break;
        default:
            r.ax = r.cx;
            break;
    }
    DosOk(r);
}

// Deleting a private file forgets it, and deletes the name only while it
// is still the file that was made: another user's file renamed over it in
// a folder open to all is theirs to keep.
bool ForgetPrivate(Machine& m, const std::string& host) {
    auto it = m.Dos().privateFiles.find(host);
    if (it == m.Dos().privateFiles.end()) return true;
    PrivateFile pf = it->second;
    m.Dos().privateFiles.erase(it);
    host::DropImageRecord(pf.identity);
    int fd = host::OpenHost(host, true, false);
    host::FileIdentity now;
    bool same = fd >= 0 && host::IdentityOf(fd, now) && now.device == pf.identity.device &&
                now.inode == pf.identity.inode && now.owner == pf.identity.owner;
    if (fd >= 0) host::CloseHost(fd);
    return same;
}

void DeleteFile(Machine& m, Regs& r) {                                   // 41h
    std::string name;
    host::Resolved res;
    if (!ResolveArg(m, r, res, name)) return;
    if (!res.exists) { ForgetPrivate(m, res.host); DosFail(r, doserr::FileNotFound); return; }
    if (!ForgetPrivate(m, res.host)) { DosFail(r, doserr::FileNotFound); return; }
    int e = host::DeleteHost(res.host);
    if (e < 0) { DosFail(r, DosErrorOf(e)); return; }
    DosOk(r);
}

void SeekFile(Machine& m, Regs& r) {                                     // 42h
    SystemFile* f = FileOf(m, r.bx);
    if (!f) { DosFail(r, doserr::InvalidHandle); return; }
    if (r.al() > 2) { DosFail(r, doserr::InvalidFunction); return; }
    if (f->kind != Kind::File) { r.ax = 0; r.dx = 0; DosOk(r); return; }
    f->digest.reset();   // a private file's writer no longer writes front to back
    uint32_t raw = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    if (!f->privatePath.empty() && f->access == 0) {   // a checked reader moves in what it holds
        long long base = r.al() == 0 ? 0 : r.al() == 1 ? static_cast<long long>(f->checkedAt)
                                                       : static_cast<long long>(f->checked.size());
        long long target = r.al() == 0 ? static_cast<long long>(raw) : base + static_cast<int32_t>(raw);
        if (target < 0) { DosFail(r, SeekError); return; }
        f->checkedAt = static_cast<size_t>(target);
        r.ax = static_cast<uint16_t>(target & 0xFFFF);
        r.dx = static_cast<uint16_t>((target >> 16) & 0xFFFF);
        DosOk(r);
        return;
    }
    long long target = raw;   // from the start: unsigned
    if (r.al() != 0) {        // from here or the end: signed
        long long base = host::SeekHost(f->fd, 0, r.al() == 1 ? SEEK_CUR : SEEK_END);
        if (base < 0) { DosFail(r, SeekError); return; }
        target = base + static_cast<int32_t>(raw);
    }
    if (target < 0 || host::SeekHost(f->fd, target, SEEK_SET) < 0) { DosFail(r, SeekError); return; }
    r.ax = static_cast<uint16_t>(target & 0xFFFF);
    r.dx = static_cast<uint16_t>((target >> 16) & 0xFFFF);
    DosOk(r);
}

void FileAttributes(Machine& m, Regs& r) {                               // 43h
    // AL=0 reads the attributes and AL=1 sets them.
    if (r.al() > 1) { DosFail(r, doserr::InvalidFunction); return; }
    std::string name;
    host::Resolved res;
    if (!ResolveArg(m, r, res, name)) return;
    if (!res.exists) { DosFail(r, doserr::FileNotFound); return; }
    if (r.al() == 0) {
        host::HostEntry e;
        if (host::StatHost(res.host, e) < 0) { DosFail(r, doserr::FileNotFound); return; }
        r.cx = e.attr;
        DosOk(r);
        return;
    }
    // The directory bit and bit 08h can't be given to an existing file, so a request with either
    // fails before anything changes.
    if (r.cx & (host::AttrDirectory | 0x08)) { DosFail(r, doserr::AccessDenied); return; }
    // Only the read-only bit reaches the host. Hidden, system and archive bits are accepted
    // without effect, and CX=0 makes the file writable again.
    int e = host::SetHostReadOnly(res.host, (r.cx & host::AttrReadOnly) != 0);
    if (e < 0) { DosFail(r, DosErrorOf(e)); return; }
    DosOk(r);
}

void DeviceIoctl(Machine& m, Regs& r) {                                  // 44h
    SystemFile* f = FileOf(m, r.bx);
    // The function is checked before the handle, so an unsupported AL answers InvalidFunction even
    // with a bad handle in BX.
    if (r.al() > 1) { DosFail(r, doserr::InvalidFunction); return; }
    if (!f) { DosFail(r, doserr::InvalidHandle); return; }
    if (r.al() == 0) {
        r.dx = f->info;
        r.ax = f->info;
        DosOk(r);
        return;
    }
    // Only a device has modes to set; DH must be 0.
    if (!(f->info & 0x80) || r.dh() != 0) { DosFail(r, doserr::InvalidFunction); return; }
    // Only the raw bit is taken from DL and the other bits keep their values: the console's 80D3h
    // with DL=20h becomes 80F3h.
    f->info = static_cast<uint16_t>((f->info & ~DevRaw) | (r.dl() & DevRaw));
    DosOk(r);
}

// ---- drives and directories ------------------------------------------------

void DiskReset(Machine& m, Regs& r) {                                    // 0Dh
    // Goes through the whole system table, so files held by other processes are synced too, not
    // only those of the current PSP.
    for (SystemFile& f : m.Dos().sft) if (f.kind == Kind::File && f.fd >= 0) host::SyncHost(f.fd);
    if (host::PrinterUsed()) host::PrinterFlush();
    DosOk(r);
}

// Like function 19h below, it leaves the carry flag alone; AL gives the number of drives.
void SelectDrive(Machine&, Regs& r) {                                    // 0Eh
    host::SetCurrentDrive(r.dl());
    r.al(static_cast<uint8_t>(host::DriveCount()));
}

void CurrentDriveService(Machine&, Regs& r) {                            // 19h
    r.al(static_cast<uint8_t>(host::CurrentDrive()));
}

// Only the address is kept. FindFirst and FindNext read and write whatever lies there when they
// are called.
void SetDtaService(Machine& m, Regs& r) { m.Dos().dta = FarPtr{r.ds, r.dx}; }   // 1Ah

void GetDtaService(Machine& m, Regs& r) {                                // 2Fh
    r.es = m.Dos().dta.seg;
    r.bx = m.Dos().dta.off;
}

// DL counts from 1 for drive A, with 0 for the current drive; the host layer counts from 0. So
// DL=3 becomes 2, drive C.
int DriveArg(uint8_t dl) { return dl == 0 ? host::CurrentDrive() : dl - 1; }

void DiskFree(Machine& m, Regs& r) {                                     // 36h
    int drive = DriveArg(r.dl());
    if (host::DriveValid(drive) && DiskFreeOverride(m, drive, r)) return;
    uint64_t freeBytes = 0, totalBytes = 0;
    if (!host::DriveValid(drive) || !host::DiskSpace(host::DriveRoot(drive), freeBytes, totalBytes)) {
        r.ax = 0xFFFF;
        return;
    }
    // 32 KiB clusters of 512-byte sectors; the counts stop at what 16 bits hold.
    constexpr uint64_t cluster = 64 * 512;
    r.ax = 64;
    r.cx = 512;
    r.bx = static_cast<uint16_t>(std::min<uint64_t>(freeBytes / cluster, 0xFFFF));
    r.dx = static_cast<uint16_t>(std::min<uint64_t>(totalBytes / cluster, 0xFFFF));
}

void CurrentDirectory(Machine& m, Regs& r) {                             // 47h
    int drive = DriveArg(r.dl());
    if (!host::DriveValid(drive)) { DosFail(r, InvalidDrive); return; }
    std::string dir = host::CurrentDir(drive);
    if (dir.size() > 63) dir.resize(63);   // the caller's buffer is 64 bytes
    // One byte more than the length, so the closing NUL is copied too; 63 characters and the NUL
    // fill the 64 bytes exactly.
    CopyOut(m, r.ds, r.si, dir.c_str(), dir.size() + 1);
    r.ax = 0x0100;
    DosOk(r);
}

// ---- find first / next -------------------------------------------------------

// DTA layout: 00h drive, 01h template (11), 0Ch search attributes, 0Dh search
// id, 0Fh next match, 11h marker; 15h attribute, 16h time, 18h date, 1Ah
// size, 1Eh name (13 bytes).
constexpr uint16_t DtaMarker = 0x5253;
using Search = FileSearch;

// Changes ASCII letters only, so bytes above 7Fh compare as they are, whatever the host's locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// '*' any run, '?' one character or none at the end of the name part.
bool Glob(const std::string& p, size_t pi, const std::string& s, size_t si) {
    while (pi < p.size()) {
        char c = p[pi];
        if (c == '*') {
            // Tries the rest of the pattern at each position, including the very end, so '*' may
            // match nothing. For "A*C" and "ABC" the try at B fails and the one at C succeeds.
            for (size_t k = si; k <= s.size(); ++k)
                if (Glob(p, pi + 1, s, k)) return true;
            return false;
        }
        if (si >= s.size()) {
            if (c != '?') return false;
            ++pi;
            continue;
        }
        if (c != '?' && Upper(c) != Upper(s[si])) return false;
        ++pi;
        ++si;
    }
    // Characters left over mean no match: "AB" does not accept "ABC".
    return si == s.size();
}

bool NameMatches(const std::string& pattern, const std::string& name) {
    // "*.*" takes each name, even one without a dot, while "*" has no extension part and so takes
    // only names without a dot.
    if (pattern == "*.*" || pattern == "*") return pattern == "*.*" || name.find('.') == std::string::npos;
    // Base and extension are split at the last dot and matched apart: "*.CPP" against "main.cpp"
    // compares "*" with "main" and "CPP" with "cpp". Without a dot the whole text is the base and
    // the extension is empty.
    size_t pd = pattern.rfind('.'), nd = name.rfind('.');
    std::string pb = pattern.substr(0, pd), pe = pd == std::string::npos ? "" : pattern.substr(pd + 1);
    std::string nb = name.substr(0, nd), ne = nd == std::string::npos ? "" : name.substr(nd + 1);
    // So "*.PROFILE" does not find ".profile", but "*." does.
    if (nd == 0) { nb = name; ne = ""; }   // a dot name has no extension
    return Glob(pb, 0, nb, 0) && Glob(pe, 0, ne, 0);
}

// The index must be below the number of matches; both callers check that first.
void FillDta(Machine& m, const Search& s, uint16_t index) {
    uint32_t d = m.Dos().dta.Linear();
    const host::HostEntry& e = s.matches[index];
    m.Write8(d + 0x15, e.attr);
    m.Write16(d + 0x16, e.dosTime);
    m.Write16(d + 0x18, e.dosDate);
    m.Write32(d + 0x1A, e.size);
    std::string n = e.name.substr(0, 12);   // the field holds 12 characters and a NUL
    // All 13 bytes are written, so a short name leaves nothing behind from a longer one found
    // before.
    for (int i = 0; i < 13; ++i)
        m.Write8(d + 0x1E + static_cast<uint32_t>(i), i < static_cast<int>(n.size()) ? static_cast<uint8_t>(n[static_cast<size_t>(i)]) : 0);
    // The position is kept in the DTA and not in the Search, so each DTA carries its own place in
    // the list and a program may switch between DTAs.
    m.Write16(d + 0x0F, static_cast<uint16_t>(index + 1));
}

void FindFirst(Machine& m, Regs& r) {                                    // 4Eh
    std::string spec = ReadAsciiz(m, r.ds, r.dx);
    if (spec.empty()) { DosFail(r, doserr::PathNotFound); return; }
    size_t cut = spec.find_last_of("\\/:");
    std::string dirPart = cut == std::string::npos ? "" : spec.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? spec : spec.substr(cut + 1);
    if (pattern.empty()) { DosFail(r, doserr::NoMoreFiles); return; }
    host::Resolved dir;
    std::string dirName = dirPart.empty() ? "." : dirPart;
    if (!dirPart.empty() && dirPart.back() == ':') dirName = dirPart + ".";
    if (host::ResolveDosName(dirName.c_str(), dir) != 0 || !dir.exists || !dir.isDir) {
        DosFail(r, doserr::PathNotFound);
        return;
    }
    uint8_t allowed = static_cast<uint8_t>(r.cx & (host::AttrHidden | host::AttrSystem | host::AttrDirectory));
    auto wanted = [&](const host::HostEntry& e) {
        return e.name != "." && e.name != ".." && !(e.attr & (host::AttrHidden | host::AttrSystem | host::AttrDirectory) & ~allowed) &&
               NameMatches(pattern, e.name);
    };
    Search s;
    // A name without wildcards that is there as written is the one found,
    // without listing its folder (a command processor in /bin, among
    // a thousand others); another spelling of it in case is then not
    // offered to Find Next. Otherwise the folder is listed.
    host::HostEntry exact;
    if (pattern.find_first_of("*?") == std::string::npos && host::StatHost(host::JoinHost(dir.host, pattern), exact) == 0 &&
        wanted(exact)) {
        s.matches.push_back(exact);
    } else {
        std::vector<host::HostEntry> all;
        if (host::ListHostDir(dir.host, all) < 0) { DosFail(r, doserr::PathNotFound); return; }
        for (const host::HostEntry& e : all)
            if (wanted(e)) s.matches.push_back(e);
    }
    if (s.matches.empty()) { DosFail(r, doserr::FileNotFound); return; }
    std::sort(s.matches.begin(), s.matches.end(),
              [](const host::HostEntry& a, const host::HostEntry& b) { return a.name < b.name; });
    DosState& dos = m.Dos();
    s.id = dos.nextSearchId++;
    if (dos.nextSearchId == 0) dos.nextSearchId = 1;
    Search& slot = dos.searches[s.id % SearchSlots];
    slot = std::move(s);
    uint32_t d = dos.dta.Linear();
    m.Write8(d, static_cast<uint8_t>(host::CurrentDrive() + 1));
    for (uint32_t i = 0; i < 11; ++i)
        m.Write8(d + 1 + i, i < pattern.size() ? static_cast<uint8_t>(Upper(pattern[i])) : ' ');
    m.Write8(d + 0x0C, static_cast<uint8_t>(r.cx));
    m.Write16(d + 0x0D, slot.id);
    m.Write16(d + 0x11, DtaMarker);
    FillDta(m, slot, 0);
    DosOk(r);
}

void FindNext(Machine& m, Regs& r) {                                     // 4Fh
    // The DTA is the only link to the search, so a program can save it, run another search and put
    // it back to continue.
    uint32_t d = m.Dos().dta.Linear();
    uint16_t id = m.Read16(d + 0x0D);
    uint16_t next = m.Read16(d + 0x0F);
    const Search& s = m.Dos().searches[id % SearchSlots];
    // A DTA without the marker, an id of 0, a displaced search and the end of the list get the
    // same answer, so a program's search loop simply stops.
    if (m.Read16(d + 0x11) != DtaMarker || id == 0 || s.id != id || next >= s.matches.size()) {
        DosFail(r, doserr::NoMoreFiles);
        return;
    }
    FillDta(m, s, next);
    DosOk(r);
}

}  // namespace

void RetainSystemFile(Machine& m, uint8_t slot) {
    // Each call needs its own ReleaseSystemFile later, or the file stays open. Slots that are free
    // or out of range are ignored.
    std::array<SystemFile, SftSize>& sft = m.Dos().sft;
    if (slot < SftSize && sft[slot].kind != Kind::Free) ++sft[slot].refs;
}

void ReleaseSystemFile(Machine& m, uint8_t slot) {
    std::array<SystemFile, SftSize>& sft = m.Dos().sft;
    if (slot >= SftSize || sft[slot].kind == Kind::Free) return;
    if (--sft[slot].refs > 0) return;
    SystemFile& f = sft[slot];
    // The writer of a private file closes: what the file must hold from now
    // on is known (a writer that did not go front to back leaves it unsealed,
    // and it never opens again).
    if (!f.privatePath.empty() && f.access == 2) {
        auto it = m.Dos().privateFiles.find(f.privatePath);
        host::FileIdentity now;
        if (it != m.Dos().privateFiles.end() && f.digest && host::IdentityOf(f.fd, now) &&
            now.device == it->second.identity.device && now.inode == it->second.identity.inode) {
            it->second.identity = now;
            it->second.digest = f.digest->Value();
            it->second.sealed = true;
        }
    }
    if (f.checked.capacity() > m.Dos().spareBytes.capacity()) m.Dos().spareBytes = std::move(f.checked);
    CloseEntry(f);
}

void ResetFileTable(Machine& m) {
    // Everything is closed first, whatever its reference count, because SetDevice would overwrite
    // an open entry and lose its descriptor.
    for (SystemFile& f : m.Dos().sft) CloseEntry(f);
    SetDevice(m, SftAux, Kind::Aux, DevAux);
    SetDevice(m, SftCon, Kind::Con, DevCon, 1);
    SetDevice(m, SftPrn, Kind::Prn, DevPrn);
    // A second console entry with stream 2, so that error output goes to the host's standard error
    // while the screen is not in use.
    SetDevice(m, SftConErr, Kind::Con, DevCon, 2);
    for (Search& s : m.Dos().searches) s = Search{};
    // Offset 80h of the PSP is the DTA that DOS gives a program at its start; it shares that space
    // with the command tail.
    m.Dos().dta = FarPtr{map::PspSeg, 0x80};
}

void SetDta(Machine& m, FarPtr dta) { m.Dos().dta = dta; }
FarPtr GetDta(const Machine& m) { return m.Dos().dta; }

// The number is the function in AH. 3Ch and 5Bh differ only in the exclusive flag they hand to
// CreateCommon.
void RegisterFileServices(Machine& m) {
    RegisterDosService(m, 0x0D, DiskReset);
    RegisterDosService(m, 0x0E, SelectDrive);
    RegisterDosService(m, 0x19, CurrentDriveService);
    RegisterDosService(m, 0x1A, SetDtaService);
    RegisterDosService(m, 0x2F, GetDtaService);
    RegisterDosService(m, 0x36, DiskFree);
    RegisterDosService(m, 0x3C, CreateFile);
    RegisterDosService(m, 0x3D, OpenFile);
    RegisterDosService(m, 0x3E, CloseFile);
    RegisterDosService(m, 0x3F, ReadFile);
    RegisterDosService(m, 0x40, WriteFile);
    RegisterDosService(m, 0x41, DeleteFile);
    RegisterDosService(m, 0x42, SeekFile);
    RegisterDosService(m, 0x43, FileAttributes);
    RegisterDosService(m, 0x44, DeviceIoctl);
    RegisterDosService(m, 0x47, CurrentDirectory);
    RegisterDosService(m, 0x4E, FindFirst);
    RegisterDosService(m, 0x4F, FindNext);
    RegisterDosService(m, 0x5B, CreateNewFile);
}

}  // namespace pc
