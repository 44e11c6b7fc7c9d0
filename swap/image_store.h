// The memory image store of the swap kernel: which of the program's memory
// goes out of the child's way, the memory file that holds it, the DOS
// memory chain the child sees, and the read-back afterwards. Its state is
// the kernel's data area (chain table, swap region, paths).
#pragma once
#include <cstdint>

namespace swap {

// Results (see the kernel's result codes).
constexpr uint16_t FatalMissing = 2;

// Fill the chain table from the block of the PSP in the kernel data (the
// program's own, recorded by the caller): 0, 7 or 18.
uint16_t WalkChain();
// Mark the blocks, run the replace pass, place the memory file and write
// it. `locations` is the memory-file location list (at most 255 bytes).
uint16_t PlanAndWrite(const char* locations);
// Make the swapped space one free block for the child.
void RebuildChain();
// Put every recorded block header back.
void RestoreChain();
// Read the image back: 0, or FatalMissing (the file is gone, unreadable).
uint16_t ReadBack();
// Delete the memory file.
void DeleteMemoryFile();

}  // namespace swap
