// The swap kernel's resident data area: at the start of the load image,
// right after the PSP, in this order, read and written in model memory.
// Everything here stays in memory while the child runs. The resident code
// area follows it (KernelCodeOff); the first swappable paragraph lies just
// above the resident code.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace kd {

using pc::FarPtr;
namespace map = pc::map;

// One field after the other, each at the end of the one before.
constexpr uint16_t VectorsReplaced = map::KernelDataOff;     // 1
constexpr uint16_t LookupResult = VectorsReplaced + 1;       // 2 + 2: segment, offset
constexpr uint16_t SavedMask = LookupResult + 4;             // 1
constexpr uint16_t SavedVectors = SavedMask + 1;             // 256 x 4: offset, segment
constexpr uint16_t FlagTable = SavedVectors + 256 * 4;       // 256 x 2
constexpr uint16_t Signature = FlagTable + 256 * 2;          // 6: "Zedozu"
constexpr uint16_t SavedKeyboard = Signature + 6;            // 4
constexpr uint16_t ExecBlock = SavedKeyboard + 4;            // 14
constexpr uint16_t Messages = ExecBlock + 14;                // '$'-terminated texts
constexpr char SignatureText[] = "Zedozu";
constexpr uint16_t SignatureSize = sizeof SignatureText - 1;
static_assert(SignatureSize == SavedKeyboard - Signature, "the signature fills its field");
constexpr char FatalPrefixText[] = "\r\nFATAL ERROR: $";
constexpr char MissingText[] = "The memory file is missing!$";
constexpr char InsertDiskText[] =
    "\r\nPlease insert the disk with the memory file in drive  :\r\n"
    "Press ESCape to abort, or any other key to retry$";
constexpr char NewLineText[] = "\r\n$";
constexpr char RebootText[] = "\r\nDo you want to R)eboot, or F)lush the application (risking lockup)? $";
constexpr uint16_t FatalPrefixMsg = Messages;
constexpr uint16_t MissingMsg = FatalPrefixMsg + sizeof FatalPrefixText - 1;
constexpr uint16_t InsertDiskMsg = MissingMsg + sizeof MissingText - 1;
constexpr uint16_t InsertDiskDrive = InsertDiskMsg + 55;     // the second blank before the colon
constexpr uint16_t NewLineMsg = InsertDiskMsg + sizeof InsertDiskText - 1;
constexpr uint16_t RebootMsg = NewLineMsg + sizeof NewLineText - 1;
constexpr uint16_t InDosPtr = RebootMsg + sizeof RebootText - 1;   // 4
constexpr uint16_t SavedCursor = InDosPtr + 4;               // 2 + 2: position, shape
constexpr uint16_t NamePos = SavedCursor + 4;                // 2
constexpr uint16_t CallerDs = NamePos + 2;                   // 2
constexpr uint16_t SavedDta = CallerDs + 2;                  // 4
constexpr uint16_t ChainTable = SavedDta + 4;                // 80 x 8: MCB, size, flags, owner
constexpr uint16_t ChainEntries = 80;
constexpr uint16_t ChainEntrySize = 8;
constexpr uint16_t BlockCount = ChainTable + ChainEntries * ChainEntrySize;   // 2
constexpr uint16_t ParasToWrite = BlockCount + 2;            // 2
constexpr uint16_t SavedPsp2E = ParasToWrite + 2;            // 4
constexpr uint16_t SavedHandlePtr = SavedPsp2E + 4;          // 4
constexpr uint16_t SavedHandleCount = SavedHandlePtr + 4;    // 2
constexpr uint16_t HandleCopy = SavedHandleCount + 2;        // 255
constexpr uint16_t SwapFirst = HandleCopy + 255;             // 2: first swapped paragraph
constexpr uint16_t SwapParas = SwapFirst + 2;                // 2
constexpr uint16_t SwapPsp = SwapParas + 2;                  // 2
constexpr uint16_t SwapNewSize = SwapPsp + 2;                // 2
constexpr uint16_t ComspecName = SwapNewSize + 2;            // 9: "COMSPEC="
constexpr uint16_t ComspecPath = ComspecName + 9;            // 80
constexpr uint16_t ComspecPathSize = 80;
constexpr uint16_t ImageWritten = ComspecPath + ComspecPathSize;   // 1
constexpr uint16_t CommandTail = ImageWritten + 1;           // 128
constexpr uint16_t MemFilePath = CommandTail + 128;          // 131
constexpr uint16_t MemFilePathSize = 131;
constexpr uint16_t SavedStack = MemFilePath + MemFilePathSize;   // 4
constexpr uint16_t KernelDta = SavedStack + 4;               // 43
constexpr uint16_t KernelStack = KernelDta + 43;             // the rest, about 480
constexpr uint16_t DosMajor = map::KernelDataOff + map::KernelDataSize - 1;   // top of the stack
constexpr uint16_t KernelStackSize = DosMajor - KernelStack;
static_assert(KernelStackSize >= 400 && KernelStackSize <= 600, "the kernel stack is about 480 bytes");

// The resident code area: two variables, then the code of the handlers
// and of the steps that run while the image is away.
constexpr uint16_t EndOfMemory = map::KernelCodeOff;         // 2
constexpr uint16_t KeeperName = EndOfMemory + 2;             // 8: "TSRINT()", not terminated
constexpr uint16_t NullHandler = KeeperName + 8;             // IRET
constexpr uint16_t CriticalHandler = NullHandler + 0x10;
constexpr uint16_t KillKeyHandler = CriticalHandler + 0x10;
constexpr uint16_t ResidentRun = KillKeyHandler + 0x40;      // steps 13 to 27
constexpr uint16_t FatalExit = ResidentRun + 0x200;
// After the code, the kernel's own variables, resident as well: what the
// steps that run while the image is away hand back (written then, so they
// may not lie in the image, which the read-back would set back), and what
// the run keeps to restore at its end.
constexpr uint16_t OutcomeFailure = FatalExit + 0x100;     // 2: 0, or the failure code (14)
constexpr uint16_t OutcomeExecError = OutcomeFailure + 2;  // 2: EXEC's error code
constexpr uint16_t SavedVideoMode = OutcomeExecError + 2;  // 1: the mode and columns of step 7
constexpr uint16_t SavedColumns = SavedVideoMode + 1;      // 1
constexpr uint16_t ReplacePassOff = SavedColumns + 1;      // 1: tests only, 1 leaves every vector as it is
static_assert(ReplacePassOff + 1 <= map::ResidentEnd, "the resident code and variables fit their area");

// Chain table flags.
constexpr uint16_t BlockFree = 1, BlockWhole = 2, BlockCut = 4;

// Vector flags.
constexpr uint16_t ReplaceIfSwapped = 0x01;
constexpr uint16_t AlwaysReplace = 0x04;
constexpr uint16_t RestoreAfter = 0x10;
constexpr uint16_t KeeperOnly = 0x20;
constexpr uint16_t FromKeeper = 0x40;
constexpr uint16_t Replaced = 0x80;

// ---- access in model memory (the kernel's code segment is ImageSeg) -------
inline FarPtr At(uint16_t off) { return FarPtr{map::ImageSeg, off}; }
inline uint32_t Lin(uint16_t off) { return map::Linear(map::ImageSeg, off); }
inline uint8_t Get8(uint16_t off) { return pc::M().Read8(Lin(off)); }
inline uint16_t Get16(uint16_t off) { return pc::M().Read16(Lin(off)); }
inline void Put8(uint16_t off, uint8_t v) { pc::M().Write8(Lin(off), v); }
inline void Put16(uint16_t off, uint16_t v) { pc::M().Write16(Lin(off), v); }
inline FarPtr GetFar(uint16_t off) { return FarPtr{Get16(off + 2), Get16(off)}; }   // offset first
inline void PutFar(uint16_t off, FarPtr p) { Put16(off, p.off); Put16(off + 2, p.seg); }
void PutText(uint16_t off, const char* text, uint16_t n);   // n bytes
void PutString(uint16_t off, const char* text);            // with its NUL
// A NUL-terminated text of at most max bytes.
uint16_t TextLength(uint16_t off, uint16_t max);

// Chain table entries.
struct ChainEntry {
    uint16_t mcb, paras, flags, owner;
};
ChainEntry GetEntry(uint16_t i);
void PutEntry(uint16_t i, const ChainEntry& e);

inline uint16_t VectorFlags(uint8_t v) { return Get16(FlagTable + v * 2); }
inline void SetVectorFlags(uint8_t v, uint16_t f) { Put16(FlagTable + v * 2, f); }
inline FarPtr SavedVector(uint8_t v) { return GetFar(SavedVectors + v * 4); }

// The fixed contents: signature, texts, the flag table, the initial paths.
// Run once before the first SwapExec (and again by tests).
void InitKernelData();

}  // namespace kd
