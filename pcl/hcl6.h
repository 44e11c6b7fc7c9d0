// The proportional font of the footer and of the form's captions: the
// printer dots (1/300 inch) of the characters 32 to 127 at 6 points, and
// the string that selects it. A size other than 6 points scales the widths.
#pragma once
#include <cstdint>

namespace pcl {

constexpr uint8_t Hcl6Widths[96] = {
    7, 6, 9, 12, 12, 20, 16, 5, 8, 8, 11, 12, 6, 9, 6, 8,           // 32-47
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 6, 6, 12, 12, 12, 11,   // 48-63
    21, 13, 13, 15, 15, 12, 12, 15, 15, 6, 11, 13, 12, 19, 15, 15,  // 64-79
    13, 15, 13, 13, 12, 15, 13, 19, 13, 13, 12, 8, 6, 8, 12, 13,    // 80-95
    5, 11, 12, 11, 12, 11, 6, 12, 12, 6, 6, 11, 6, 18, 12, 12,      // 96-111
    12, 12, 8, 11, 6, 12, 11, 15, 11, 11, 9, 10, 6, 10, 12, 0,      // 112-127
};
constexpr double Hcl6Points = 6.0;
constexpr int Hcl6Typeface = 125;
constexpr const char* Hcl6Select = "\x1b&l0O\x1b(0U\x1b(s1p6.0v0s0b125T";

// Dots of one character of that font at the given size; codes outside
// 32 to 127 have no width.
inline double Hcl6Width(uint8_t code, double points) {
    if (code < 32 || code > 127) return 0;
    return Hcl6Widths[code - 32] * points / Hcl6Points;
}

}  // namespace pcl
