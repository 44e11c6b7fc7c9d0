// DOS memory: the arena of 16-byte block headers (MCBs) in model memory and
// the services 48h (allocate), 49h (free), 4Ah (resize) and 58h (strategy).
// An MCB is: byte 0 'M' (more follow) or 'Z' (last), word 1 the owner's PSP
// (0 = free), word 3 the size in paragraphs, not counting the header.
#pragma once
#include <cstdint>
#include <functional>

#include "pc/machine.h"

namespace pc {

constexpr uint8_t McbMore = 'M';
constexpr uint8_t McbLast = 'Z';

struct ArenaBlock {
    uint16_t mcb;     // paragraph of the header; the block starts at mcb + 1
    uint8_t type;     // 'M' or 'Z'
    uint16_t owner;   // PSP segment, 0 when free
    uint16_t paras;   // size in paragraphs
};

// Lay out the arena at boot: the block kept for a resident loaded before
// the program (owned by DOS), the environment block and the program block,
// both owned by the program's PSP, then one free block up to map::ArenaEnd.
void InitArena(Machine& m);

// Walk the chain from map::FirstMcb, calling visit for every block. Returns
// false when the chain is damaged (a bad signature or a block running past
// the end of the arena), true when it ends on a 'Z' exactly at ArenaEnd.
bool WalkArena(const Machine& m, const std::function<void(const ArenaBlock&)>& visit);

// The PSP that new blocks belong to (the running program; a child while it
// runs). Starts as map::PspSeg.
void SetAllocOwner(Machine& m, uint16_t psp);
uint16_t AllocOwner(const Machine& m);

void RegisterMemoryServices(Machine& m);    // 48h 49h 4Ah 58h

}  // namespace pc
