// Optional residents that tests install, as a PC would have them loaded
// before the program: a mouse driver (INT 33h: state size, save, restore),
// the vector keeper (multiplex INT 2Fh, function CBh, chaining to what was
// there), a free-space answer of DOS 36h per drive, and the restart entry
// at FFFF:0000, which ends the program as a reboot would. What they keep is
// the machine's: in their own memory, and the free-space answers in DOS.
#pragma once
#include <cstdint>
#include <optional>

#include "pc/machine.h"

namespace pc {

// Residents live below the arena, between DOS's code and the first block.
constexpr uint16_t MouseSeg = 0x0100;      // code, then its state
constexpr uint16_t MouseStateOff = 0x0100;
constexpr uint16_t KeeperSeg = 0x0140;     // code, signature, then its table
constexpr uint16_t KeeperTableOff = 0x0100;   // 256 x (offset, segment)
constexpr FarPtr MouseEntry{MouseSeg, 0x0010};   // offset 0 would read as "no driver"
constexpr FarPtr KeeperEntry{KeeperSeg, 0x0000};
constexpr FarPtr RestartEntry{0xFFFF, 0x0000};

// The mouse driver, with a state of `stateSize` bytes (the kernel saves at
// most 800). Its state bytes are at MouseSeg:MouseStateOff.
void InstallMouseDriver(Machine& m, uint16_t stateSize);
// The vector keeper: its table starts as the vector table at install time.
// The INT 2Fh it replaces is called for every other request.
void InstallVectorKeeper(Machine& m);
// Stop answering (the keeper's code stays; its calls then chain on).
void SilenceVectorKeeper(Machine& m, bool silent);

// DOS 36h answers for the drive letter with these free clusters (of 32 KiB
// unless the sector size and sectors per cluster say otherwise) instead of
// the host's figure; nullopt goes back to the host's figure.
void SetDiskFreeOverride(Machine& m, char letter, std::optional<uint16_t> freeClusters,
                         uint16_t bytesPerSector = 512, uint16_t sectorsPerCluster = 64);
// Used by DOS 36h (drive 0 = A:): true when a test set the drive's answer.
bool DiskFreeOverride(Machine& m, int drive, Regs& r);

// Exit code of the model's restart: the program ends as a reboot ends it.
constexpr int ExitRestart = 2;
// Places the restart entry (Boot does this).
void InstallRestartEntry(Machine& m);

}  // namespace pc
