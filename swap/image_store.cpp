#include "swap/image_store.h"

#include <cstring>
#include <string>

#include "pc/dos_calls.h"
#include "pc/dos.h"
#include "pc/dos_memory.h"
#include "swap/kernel_data.h"
#include "swap/kernel_upper.h"
#include "swap/vector_policy.h"

using pc::FarPtr;

namespace swap {

namespace {

constexpr uint16_t PieceParas = 0xFC0;   // 64,512 bytes per DOS transfer
constexpr uint16_t FindAttrs = 0x27;     // read-only, hidden, system, archive
constexpr uint16_t FindDirAttrs = 0x17;  // read-only, hidden, system, directory
constexpr uint16_t DtaAttr = 0x15;
// Created as a system file: the model makes it private to the user.
constexpr uint16_t MemFileAttr = 0x04;

uint8_t McbType(uint16_t mcb) { return pc::M().Read8(pc::map::Linear(mcb, 0)); }
uint16_t McbOwner(uint16_t mcb) { return pc::M().Read16(pc::map::Linear(mcb, 1)); }
uint16_t McbSize(uint16_t mcb) { return pc::M().Read16(pc::map::Linear(mcb, 3)); }
void PutMcb(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size) {
    pc::Machine& m = pc::M();
    m.Write8(pc::map::Linear(mcb, 0), type);
    m.Write16(pc::map::Linear(mcb, 1), owner);
    m.Write16(pc::map::Linear(mcb, 3), size);
}

// ---- the memory-file path, built in the kernel's path buffer --------------

// The path is assembled in a host string, then written to the buffer.
bool StorePath(const std::string& path) {
    if (path.size() + 1 > kd::MemFilePathSize) return false;
    kd::PutString(kd::MemFilePath, path.c_str());
    return true;
}

uint16_t FindFirst(uint16_t attrs) { return pc::DosFindFirst(kd::At(kd::MemFilePath), attrs); }

// Eight hex digits from the DOS clock: seconds, hundredths, hours, minutes.
std::string ClockName() {
    pc::DosTime t = pc::DosGetTime();
    char name[9];
    std::snprintf(name, sizeof name, "%02X%02X%02X%02X", t.seconds, t.hundredths, t.hours, t.minutes);
    return name;
}

enum class Kind { Directory, NamedFile, NamedFileNew, Exists, Unusable };

// What an entry's path names (the path given; a directory gets its "\").
Kind KindOf(std::string& path) {
    if (path.size() == 3 && path[2] == '\\') return Kind::Directory;   // the root
    bool trailing = path.back() == '\\';
    if (trailing) path.pop_back();
    if (!StorePath(path)) return Kind::Unusable;
    uint16_t err = FindFirst(FindDirAttrs);
    if (err == 0) {
        bool dir = kd::Get8(kd::KernelDta + DtaAttr) & 0x10;
        if (!dir) return Kind::Exists;
        path += '\\';
        return Kind::Directory;
    }
    if (trailing) return Kind::Unusable;
    if (err == pc::doserr::FileNotFound) return Kind::NamedFileNew;
    if (err == pc::doserr::NoMoreFiles) return Kind::NamedFile;
    return Kind::Unusable;
}

// The entry's full path with its drive; false when it is longer than 64.
bool BuildPath(const std::string& entry, char& drive, std::string& path) {
    std::string rest = entry;
    if (entry.size() >= 2 && entry[1] == ':') {
        drive = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])));
        rest = entry.substr(2);
    } else {
        drive = static_cast<char>('A' + pc::DosCurrentDrive());
    }
    if (rest.size() > 64) return false;
    path = std::string(1, drive) + ":";
    if (!rest.empty() && rest[0] == '\\') {
        path += rest;
        return true;
    }
    uint16_t dirBuf = kd::KernelStack;   // 64 bytes of scratch: the stack is not in use yet
    char dir[65] = {};
    if (pc::DosCurrentDir(static_cast<uint8_t>(drive - 'A' + 1), kd::At(dirBuf)) == 0) {
        for (uint16_t i = 0; i < 64; ++i) dir[i] = static_cast<char>(kd::Get8(static_cast<uint16_t>(dirBuf + i)));
    }
    path += "\\";
    path += dir;
    if (dir[0]) path += "\\";
    path += rest;
    return true;
}

enum class Space { Enough, NoDrive, TooLittle };

Space FreeSpace(char drive) {
    pc::DiskFreeAnswer a = pc::DosDiskFree(static_cast<uint8_t>(drive - 0x40));
    if (a.sectorsPerCluster == 0xFFFF) return Space::NoDrive;
    uint32_t paras = static_cast<uint32_t>(a.bytesPerSector / 16) * a.sectorsPerCluster * a.freeClusters;
    if (paras >= 0x10000) return Space::Enough;
    return paras < kd::Get16(kd::ParasToWrite) ? Space::TooLittle : Space::Enough;
}

// Create the file named by the path buffer; DOS's error or 0.
uint16_t Create(uint16_t& handle) {
    return pc::DosCreateNew(kd::At(kd::MemFilePath), MemFileAttr, handle);
}

// A fresh name in the directory of the path, then the file. Names planted at
// the clock's next values must not keep the shell waiting: after this many
// taken names the directory is one where the file cannot be created.
constexpr int NameTries = 64;
// Readings of the clock that may give the name just tried (the clock has not
// moved yet) before the search gives up all the same: a clock that never
// moves must not hold the program.
constexpr long ClockReadings = NameTries * 20000L;

uint16_t CreateInDirectory(const std::string& dir, uint16_t& handle) {
    kd::Put16(kd::NamePos, static_cast<uint16_t>(kd::MemFilePath + dir.size()));
    std::string tried;
    int tries = 0;
    for (long readings = 0; tries < NameTries && readings < ClockReadings; ++readings) {
        std::string name = ClockName();
        if (name == tried) continue;   // the same hundredth: wait for the clock
        tried = name;
        ++tries;
        if (!StorePath(dir + name)) return pc::doserr::PathNotFound;
        if (FindFirst(FindAttrs) == 0) continue;   // taken: the clock moves on
        uint16_t err = Create(handle);
        if (err != pc::doserr::FileExists) return err;
    }
    return pc::doserr::AccessDenied;
}

// The next entry of the working copy (at `pos`), its separator made NUL.
// False when the list holds no more.
bool NextEntry(uint16_t& pos, std::string& entry, bool& last) {
    uint16_t list = kd::UpperList;
    while (pos < kd::UpperListSize && (kd::UGet8(list + pos) == '\r' || kd::UGet8(list + pos) == '\n')) ++pos;
    if (pos >= kd::UpperListSize) return false;
    entry.clear();
    uint8_t c;
    while (pos < kd::UpperListSize && (c = kd::UGet8(list + pos)) != 0 && c != ';' && c != '\r' && c != '\n') {
        entry += static_cast<char>(c);
        ++pos;
    }
    last = pos >= kd::UpperListSize || kd::UGet8(list + pos) == 0;
    if (!last) {
        kd::UPut8(list + pos, 0);
        ++pos;
        last = pos >= kd::UpperListSize || kd::UGet8(list + pos) == 0;
    }
    return true;
}

// Place and create the memory file: 0 and the handle, or the result code.
uint16_t PlaceMemoryFile(uint16_t& handle) {
    uint16_t pos = 0;
    bool fallback = kd::UGet8(kd::UpperList) == 0;   // an empty list: the current directory
    for (;;) {
        std::string entry;
        bool last = true;
        if (!fallback && !NextEntry(pos, entry, last)) return 15;
        if (fallback) entry.clear();
        char drive = 'C';
        std::string path;
        if (!BuildPath(entry, drive, path)) return 15;
        Kind kind = KindOf(path);
        uint16_t failure = 0;
        // In this order: the kind of entry, the drive's free space, a file
        // that exists.
        if (kind == Kind::Unusable) failure = 15;
        else if (Space s = FreeSpace(drive); s != Space::Enough) failure = s == Space::NoDrive ? 11 : 10;
        else if (kind == Kind::Exists) failure = 16;
        if (!failure) {
            kd::Put8(kd::InsertDiskDrive, static_cast<uint8_t>(drive));
            if (kind == Kind::Directory) return StorePath(path) ? CreateInDirectory(path, handle) : 15;
            if (!StorePath(path)) return 15;
            uint16_t err = Create(handle);
            if (err == 0) return 0;
            if (kind == Kind::NamedFileNew && err != pc::doserr::FileExists) return err;
            if (last && !fallback) {   // as if an empty entry followed
                fallback = true;
                continue;
            }
            failure = err;
        }
        if (last || fallback) return failure;
    }
}

// ---- moving the pieces ------------------------------------------------------

using Transfer = uint16_t (*)(uint16_t, FarPtr, uint16_t, uint16_t&);

// Each piece of the image in chain order, in transfers of at most 0xFC0
// paragraphs from offset 0 of the segment that holds them.
bool MovePieces(uint16_t handle, Transfer move) {
    uint16_t count = kd::Get16(kd::BlockCount);
    for (uint16_t i = 0; i < count; ++i) {
        kd::ChainEntry e = kd::GetEntry(i);
        uint16_t seg, paras;
        if (e.flags & kd::BlockWhole) {
            seg = static_cast<uint16_t>(e.mcb + 1);
            paras = e.paras;
        } else if (e.flags & kd::BlockCut) {
            seg = kd::Get16(kd::SwapFirst);
            paras = kd::Get16(kd::SwapParas);
        } else {
            continue;
        }
        while (paras > 0) {
            uint16_t n = paras < PieceParas ? paras : PieceParas;
            uint16_t done = 0;
            if (move(handle, FarPtr{seg, 0}, static_cast<uint16_t>(n * 16), done) != 0 || done != n * 16) return false;
            seg = static_cast<uint16_t>(seg + n);
            paras = static_cast<uint16_t>(paras - n);
        }
    }
    return true;
}

void Plan() {
    uint16_t count = kd::Get16(kd::BlockCount);
    uint32_t toWrite = 0;
    for (int i = count - 1; i >= 0; --i) {
        kd::ChainEntry e = kd::GetEntry(static_cast<uint16_t>(i));
        if (e.paras == 0) continue;
        if (i > 0) {
            if (!(e.flags & kd::BlockFree)) {
                toWrite += e.paras;
                e.flags |= kd::BlockWhole;
                kd::PutEntry(static_cast<uint16_t>(i), e);
            }
            continue;
        }
        uint32_t end = static_cast<uint32_t>(e.mcb) + e.paras + 1;
        uint16_t first = kd::Get16(kd::SwapFirst);
        uint16_t swapped = end > first ? static_cast<uint16_t>(end - first) : 0;
        uint16_t newSize = static_cast<uint16_t>(e.paras - swapped);
        toWrite += swapped;
        kd::Put16(kd::SwapParas, swapped);
        kd::Put16(kd::SwapNewSize, newSize);
        kd::Put16(kd::SwapFirst, static_cast<uint16_t>(e.mcb + newSize + 1));
        e.flags |= kd::BlockCut;
        kd::PutEntry(0, e);
    }
    kd::Put16(kd::ParasToWrite, static_cast<uint16_t>(toWrite));
}

}  // namespace

uint16_t WalkChain() {
    uint16_t mcb = static_cast<uint16_t>(kd::Get16(kd::SwapPsp) - 1);
    uint16_t count = 0;
    kd::Put16(kd::BlockCount, 0);
    for (;;) {
        uint8_t type = McbType(mcb);
        if (type != pc::McbMore && type != pc::McbLast) return 7;
        kd::ChainEntry e{mcb, McbSize(mcb), 0, McbOwner(mcb)};
        if (e.owner == 0) e.flags = kd::BlockFree;
        kd::PutEntry(count, e);
        kd::Put16(kd::BlockCount, ++count);
        if (count >= kd::ChainEntries) return 18;
        if (type == pc::McbLast) return 0;
        mcb = static_cast<uint16_t>(mcb + e.paras + 1);
    }
}

uint16_t PlanAndWrite(const char* locations) {
    size_t n = std::strlen(locations);
    if (n > 255) n = 255;
    for (size_t i = 0; i < kd::UpperListSize; ++i)
        kd::UPut8(static_cast<uint16_t>(kd::UpperList + i), i < n ? static_cast<uint8_t>(locations[i]) : 0);
    Plan();
    if (uint16_t r = ReplacePass()) return r;
    if (kd::Get16(kd::ParasToWrite) == 0) return 0;   // nothing to store
    kd::Put8(kd::ImageWritten, 1);
    uint16_t handle = 0;
    if (uint16_t r = PlaceMemoryFile(handle)) {
        kd::Put8(kd::ImageWritten, 0);   // nothing was created
        return r;
    }
    bool ok = MovePieces(handle, pc::DosWrite);
    ok = pc::DosClose(handle) == 0 && ok;
    if (!ok) {
        DeleteMemoryFile();
        kd::Put8(kd::ImageWritten, 0);
        return 12;
    }
    return 0;
}

void RebuildChain() {
    uint16_t count = kd::Get16(kd::BlockCount);
    kd::ChainEntry lastEntry = kd::GetEntry(static_cast<uint16_t>(count - 1));
    uint16_t end = static_cast<uint16_t>(lastEntry.mcb + lastEntry.paras);
    kd::Put16(kd::EndOfMemory, end);
    for (uint16_t i = 0; i < count; ++i) {
        kd::ChainEntry e = kd::GetEntry(i);
        uint16_t header;
        if (e.flags & kd::BlockCut) {
            PutMcb(e.mcb, pc::McbMore, e.owner, kd::Get16(kd::SwapNewSize));
            header = static_cast<uint16_t>(e.mcb + kd::Get16(kd::SwapNewSize) + 1);
        } else if (e.flags & kd::BlockWhole) {
            header = e.mcb;
        } else {
            continue;
        }
        PutMcb(header, pc::McbLast, 0, static_cast<uint16_t>(end - header));
        return;
    }
}

void RestoreChain() {
    uint16_t count = kd::Get16(kd::BlockCount);
    bool written = false;
    for (uint16_t i = 0; i < count; ++i) {
        kd::ChainEntry e = kd::GetEntry(i);
        PutMcb(e.mcb, i + 1 == count ? pc::McbLast : pc::McbMore, e.owner, e.paras);
        if (e.flags & (kd::BlockWhole | kd::BlockCut)) written = true;
    }
    kd::Put8(kd::ImageWritten, written ? 1 : 0);
}

uint16_t ReadBack() {
    if (!kd::Get8(kd::ImageWritten)) return 0;
    uint16_t handle = 0;
    while (pc::DosOpen(kd::At(kd::MemFilePath), 0x00, handle) != 0) {
        pc::DosPrintString(kd::At(kd::InsertDiskMsg));
        pc::Regs r;
        r.ah(0x00);
        pc::Int86(0x16, r);
        pc::DosPrintString(kd::At(kd::NewLineMsg));
        if (r.ah() == 0x01) return FatalMissing;   // Esc
    }
    // A file shorter than the image is as bad as a failing read.
    bool ok = MovePieces(handle, pc::DosRead);
    ok = pc::DosClose(handle) == 0 && ok;
    return ok ? 0 : FatalMissing;
}

void DeleteMemoryFile() { pc::DosDelete(kd::At(kd::MemFilePath)); }

}  // namespace swap
