// The keyboard's make code (what port 60h shows) for a BIOS keystroke word.
// Most words carry it as their high byte; the words the BIOS makes for
// Shift, Ctrl and Alt with function, editing and digit keys carry a code of
// their own, and the keyboard sent the plain key's make code for them.
#pragma once
#include <cstdint>

namespace pc {

uint8_t MakeCodeOf(uint16_t keyWord);

}  // namespace pc
