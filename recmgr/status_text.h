// What a record manager status means, in words, for the messages of the
// command-line tools (the editor itself shows only the number, as it did).
#pragma once
#include <cstdint>

namespace recmgr {

// A short lower-case phrase, e.g. "not a file of the record manager"; a
// status without a phrase gives "record manager error".
const char* StatusText(uint16_t status);

}  // namespace recmgr
