// The one text entry routine: edits a NUL-terminated text in place over a
// screen area that flows across rows, returning the key that ended it
// (0 when the last position was typed and StayInField is off).
#pragma once
#include <cstdint>

#include "tui/keys.h"

KeyCode EditText(char* text, int row, int col, int length, uint16_t attr);

// Called before each key EditText reads, so that what the last key changed
// is recorded before the next one is read (the recovery journal sets it);
// handled is the key EditText took inside the field just before (a typed
// character, or a move that stayed in a long text), 0 before the first.
using BeforeKeyReadHook = void (*)(KeyCode handled);
void SetBeforeKeyRead(BeforeKeyReadHook hook);
