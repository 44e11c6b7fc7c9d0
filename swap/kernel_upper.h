// The part of the kernel's data above the cut: it travels out and back
// with the image. It sits at the top of the program's block, clear of the
// program's own data that fills the block from below.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace kd {

constexpr uint16_t UpperSeg = pc::map::PspSeg + pc::map::ProgParas - 0x48;
constexpr uint16_t MouseState = 0x0000;                  // 800 bytes
constexpr uint16_t MouseStateSize = 800;
constexpr uint16_t MouseSaved = MouseState + MouseStateSize;   // 1
constexpr uint16_t UpperList = MouseSaved + 2;           // 256: the location list's working copy
constexpr uint16_t UpperListSize = 256;
static_assert(UpperList + UpperListSize <= 0x480, "the upper part fits its paragraphs");

inline pc::FarPtr UAt(uint16_t off) { return pc::FarPtr{UpperSeg, off}; }
inline uint8_t UGet8(uint16_t off) { return pc::M().Read8(pc::map::Linear(UpperSeg, off)); }
inline void UPut8(uint16_t off, uint8_t v) { pc::M().Write8(pc::map::Linear(UpperSeg, off), v); }

}  // namespace kd
