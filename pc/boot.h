// Start-up of the modelled PC: BIOS, DOS, the memory arena, the environment
// block and PSP of the program, and the run-time library's hooks.
#pragma once
#include "pc/machine.h"

namespace pc {

struct BootOptions {
    bool mono = false;   // mode 7 (a terminal without colours)
};

void Boot(Machine& m, const BootOptions& options);

}  // namespace pc
