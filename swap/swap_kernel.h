// The swap-and-exec kernel: writes nearly all of the program's memory to a
// memory file, keeps the interrupt vectors safe, runs the command processor
// named by COMSPEC interactively, and reads the image back when the user
// leaves it. Its resident data and code sit at the start of the load image.
#pragma once
#include <cstdint>

namespace swap {

// Result codes: 0 when the command processor ran; otherwise the failure
// (13 carries the vector number in its high byte). The fatal failure (2)
// ends the program and never returns.
constexpr uint16_t SwapRan = 0;
constexpr uint16_t SwapNoCommandProcessor = 6;
constexpr uint16_t SwapTooManyHandles = 14;
constexpr uint16_t SwapExecNoMemory = 19;

// `locations`: the memory-file location list, entries separated by ";"
// (at most 255 characters are used).
uint16_t SwapExec(const char* locations);

}  // namespace swap
