// The far heap: DOS memory blocks (functions 48h and 49h) of the PC model.
#pragma once
#include <cstdint>

#include "pc/machine.h"

// A block of at least bytes bytes, or {0,0} when DOS has no room.
pc::FarPtr FarAlloc(uint32_t bytes);
void FarFree(pc::FarPtr block);
