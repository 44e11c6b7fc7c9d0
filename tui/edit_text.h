// The one text entry routine: edits a NUL-terminated text in place over a
// screen area that flows across rows, returning the key that ended it
// (0 when the last position was typed and StayInField is off).
#pragma once
#include <cstdint>

#include "tui/keys.h"

KeyCode EditText(char* text, int row, int col, int length, uint16_t attr);
