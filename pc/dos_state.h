// The state of the model's DOS that does not live in model memory because
// it holds host things (open host files, directory listings, a running host
// child) or C++ code (the service table, the built-in programs). One object,
// owned by the Machine, so that a new machine starts with a clean DOS and a
// reader finds DOS's state in one place. What DOS keeps in its own data
// area (the InDOS flag) stays in model memory.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/memory_image.h"
#include "pc/builtin.h"
#include "pc/machine.h"

namespace host { struct ChildProcess; }

namespace pc {

using DosService = void (*)(Machine&, Regs&);

// ---- the system file table ----------------------------------------------
enum class FileKind : uint8_t { Free, File, Con, Prn, Aux, Nul };

struct SystemFile {
    FileKind kind = FileKind::Free;
    int refs = 0;
    int fd = -1;
    uint8_t access = 2;       // 0 read, 1 write, 2 both
    uint16_t info = 0;        // device information word (44h)
    int stream = 1;           // CON: the host stream its output reaches
    bool written = false;
    // A handle of a private file (DosState::privateFiles, by host path).
    std::string privatePath;
    // Its writer: the digest of every byte written, front to back; empty
    // once a seek or a cut breaks that order (the file then never checks).
    std::optional<host::ImageDigest> digest;
    // Its reader: the file's whole bytes, read and checked at the open,
    // which every read then takes from, so what reaches memory is what was
    // checked.
    std::vector<char> checked;
    size_t checkedAt = 0;
};
constexpr int SftSize = 40;   // FILES=40

// A file this DOS created new with the system attribute (the swap kernel's
// memory file): private to the user, and opened again only while it is
// what was written. What it must be is kept here, outside the file and
// outside model memory: the swap writes that memory out, and a child may
// change the file or put another in its place while it runs.
struct PrivateFile {
    host::FileIdentity identity;   // the size once its writer closed it
    uint64_t digest = 0;
    bool sealed = false;           // closed after writing, its digest known
};

// A find-first search in progress, named by its id in the DTA.
struct FileSearch {
    uint16_t id = 0;
    std::vector<host::HostEntry> matches;
};
constexpr int SearchSlots = 32;

// The argument vector that the run-time library's spawn hands EXEC.
struct PendingArgs {
    FarPtr tail;
    std::vector<std::string> argv;
};

struct DosState {
    DosState() = default;
    DosState(const DosState&) = delete;
    DosState& operator=(const DosState&) = delete;
    // Host files still open when the machine goes are closed with it, so a
    // process that runs machine after machine never runs out of descriptors.
    ~DosState() {
        for (SystemFile& f : sft)
            if (f.kind == FileKind::File && f.fd >= 0) host::CloseHost(f.fd);
    }

    std::array<DosService, 256> services{};           // INT 21h by function number
    std::map<std::string, BuiltinMain> builtins;       // by lower-case base name

    // Console input: the scan code of an extended key owed to the next read.
    uint8_t pendingScan = 0;
    bool hasPendingScan = false;

    // Memory: the owner of new blocks and the allocation strategy.
    uint16_t allocOwner = map::PspSeg;
    uint8_t allocStrategy = 0;   // 0 first fit, 1 best fit, 2 last fit

    // Files.
    std::array<SystemFile, SftSize> sft;
    // 36h's answer per drive (0 = A:) that a test set.
    struct DiskFreeAnswer {
        uint16_t freeClusters, bytesPerSector, sectorsPerCluster;
    };
    std::map<int, DiskFreeAnswer> diskFree;
    std::map<std::string, PrivateFile> privateFiles;   // by host path
    std::vector<char> spareBytes;                       // a checked reader's buffer, kept for the next
    FarPtr dta{map::PspSeg, 0x80};
    std::array<FileSearch, SearchSlots> searches;
    uint16_t nextSearchId = 1;

    // Processes.
    uint16_t currentPsp = map::PspSeg;
    uint16_t lastExit = 0;               // for 4Dh
    int builtinDepth = 0;                // built-in children running now
    host::ChildProcess* hostChild = nullptr;
    bool childKilled = false;
    uint8_t killCode = 0;
    std::optional<PendingArgs> pendingArgs;
};

}  // namespace pc
