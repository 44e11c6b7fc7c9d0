// Texts put straight into a record's fixed character slots, as a stored
// record holds them: cut to the slot and NUL-filled to its end.
#pragma once
#include <cstddef>
#include <cstring>

namespace rstest {

template <size_t N>
void SetSlot(char (&slot)[N], const char* text) {
    std::memset(slot, 0, N);
    std::strncpy(slot, text, N - 1);
}

}  // namespace rstest
