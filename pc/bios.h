// The BIOS services of the modelled PC: video (INT 10h), keyboard (INT 16h)
// and the keyboard hardware interrupt (INT 09h), installed in the ROM segment.
#pragma once
#include "pc/machine.h"

namespace pc {

// Entry points in the F000h segment.
constexpr FarPtr BiosInt09{map::BiosSeg, 0xE987};
constexpr FarPtr BiosInt10{map::BiosSeg, 0xF065};
constexpr FarPtr BiosInt16{map::BiosSeg, 0xE82E};
constexpr FarPtr BiosDummyIret{map::BiosSeg, 0xFF53};

// Installs the BIOS handlers and sets the video mode (3, or 7 for a
// monochrome console) with a cleared screen.
void InstallBios(Machine& m, bool mono);

}  // namespace pc
