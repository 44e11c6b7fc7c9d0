// The advance widths of the printer's resident scalable typefaces that a
// form is likely to ask for by number: Arial (16602) and Times New (16901),
// every PCL 5e LaserJet's from the LaserJet 4 on. The numbers are those of
// Liberation Sans and Liberation Serif 2 (fonts-liberation2), made to the
// same metrics, for the characters 32 to 126 in font units (2048 to the
// em); the pcl test compares each with the font files. Arial's italics
// advance as its uprights do, so Arial has two tables and Times New four.
#pragma once
#include <cstdint>

namespace pcl {

constexpr int ArialTypeface = 16602;
constexpr int TimesNewTypeface = 16901;
constexpr double FontUnitsPerEm = 2048;

constexpr uint16_t ArialWidths[95] = {
    569, 569, 727, 1139, 1139, 1821, 1366, 391, 682, 682, 797, 1196, 569, 682, 569, 569,   // 32-47
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 569, 569, 1196, 1196, 1196, 1139,   // 48-63
    2079, 1366, 1366, 1479, 1479, 1366, 1251, 1593, 1479, 569, 1024, 1366, 1139, 1706, 1479, 1593,   // 64-79
    1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 569, 569, 569, 961, 1139,   // 80-95
    682, 1139, 1139, 1024, 1139, 1139, 569, 1139, 1139, 455, 455, 1024, 455, 1706, 1139, 1139,   // 96-111
    1139, 1139, 682, 1024, 569, 1139, 1024, 1479, 1024, 1024, 1024, 684, 532, 684, 1196,   // 112-126
};

constexpr uint16_t ArialBoldWidths[95] = {
    569, 682, 971, 1139, 1139, 1821, 1479, 487, 682, 682, 797, 1196, 569, 682, 569, 569,   // 32-47
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 682, 682, 1196, 1196, 1196, 1251,   // 48-63
    1997, 1479, 1479, 1479, 1479, 1366, 1251, 1593, 1479, 569, 1139, 1479, 1251, 1706, 1479, 1593,   // 64-79
    1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 682, 569, 682, 1196, 1139,   // 80-95
    682, 1139, 1251, 1139, 1251, 1139, 682, 1251, 1251, 569, 569, 1139, 569, 1821, 1251, 1251,   // 96-111
    1251, 1251, 797, 1139, 682, 1251, 1139, 1593, 1139, 1139, 1024, 797, 573, 797, 1196,   // 112-126
};

constexpr uint16_t TimesNewWidths[95] = {
    512, 682, 836, 1024, 1024, 1706, 1593, 369, 682, 682, 1024, 1155, 512, 682, 512, 569,   // 32-47
    1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 569, 569, 1155, 1155, 1155, 909,   // 48-63
    1886, 1479, 1366, 1366, 1479, 1251, 1139, 1479, 1479, 682, 797, 1479, 1251, 1821, 1479, 1479,   // 64-79
    1139, 1479, 1366, 1139, 1251, 1479, 1479, 1933, 1479, 1479, 1251, 682, 569, 682, 961, 1024,   // 80-95
    682, 909, 1024, 909, 1024, 909, 682, 1024, 1024, 569, 569, 1024, 569, 1593, 1024, 1024,   // 96-111
    1024, 1024, 682, 797, 569, 1024, 1024, 1479, 1024, 1024, 909, 983, 410, 983, 1108,   // 112-126
};

constexpr uint16_t TimesNewItalicWidths[95] = {
    512, 682, 860, 1024, 1024, 1706, 1593, 438, 682, 682, 1024, 1382, 512, 682, 512, 569,   // 32-47
    1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 682, 682, 1382, 1382, 1382, 1024,   // 48-63
    1884, 1251, 1251, 1366, 1479, 1251, 1251, 1479, 1479, 682, 909, 1366, 1139, 1706, 1366, 1479,   // 64-79
    1251, 1479, 1251, 1024, 1139, 1479, 1251, 1706, 1251, 1139, 1139, 797, 569, 797, 864, 1024,   // 80-95
    682, 1024, 1024, 909, 1024, 909, 569, 1024, 1024, 569, 569, 909, 569, 1479, 1024, 1024,   // 96-111
    1024, 1024, 797, 797, 569, 1024, 909, 1366, 909, 909, 797, 819, 563, 819, 1108,   // 112-126
};

constexpr uint16_t TimesNewBoldWidths[95] = {
    512, 682, 1137, 1024, 1024, 2048, 1706, 569, 682, 682, 1024, 1167, 512, 682, 512, 569,   // 32-47
    1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 682, 682, 1167, 1167, 1167, 1024,   // 48-63
    1905, 1479, 1366, 1479, 1479, 1366, 1251, 1593, 1593, 797, 1024, 1593, 1366, 1933, 1479, 1593,   // 64-79
    1251, 1593, 1479, 1139, 1366, 1479, 1479, 2048, 1479, 1479, 1366, 682, 569, 682, 1190, 1024,   // 80-95
    682, 1024, 1139, 909, 1139, 909, 682, 1024, 1139, 569, 682, 1139, 569, 1706, 1139, 1024,   // 96-111
    1139, 1139, 909, 797, 682, 1139, 1024, 1479, 1024, 1024, 909, 807, 451, 807, 1065,   // 112-126
};

constexpr uint16_t TimesNewBoldItalicWidths[95] = {
    512, 797, 1137, 1024, 1024, 1706, 1593, 569, 682, 682, 1024, 1167, 512, 682, 512, 569,   // 32-47
    1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 682, 682, 1167, 1167, 1167, 1024,   // 48-63
    1704, 1366, 1366, 1366, 1479, 1366, 1366, 1479, 1593, 797, 1024, 1366, 1251, 1821, 1479, 1479,   // 64-79
    1251, 1479, 1366, 1139, 1251, 1479, 1366, 1821, 1366, 1251, 1251, 682, 569, 682, 1167, 1024,   // 80-95
    682, 1024, 1024, 909, 1024, 909, 682, 1024, 1139, 569, 569, 1024, 569, 1593, 1139, 1024,   // 96-111
    1024, 1024, 797, 797, 569, 1139, 909, 1366, 1024, 909, 797, 713, 451, 713, 1167,   // 112-126
};

// A printer picks the nearest weight it holds: these faces come in medium
// (0) and bold (3), so 2 and more print bold. Posture is the style's low
// two bits (1 italic, 2 alternate italic).
constexpr bool IsBold(int weight) { return weight >= 2; }
constexpr bool IsItalic(int style) { return (style & 3) != 0; }

// The table of a typeface in a weight and style, or nullptr for a typeface
// not listed here.
constexpr const uint16_t* ResidentWidths(int typeface, int weight, int style) {
    const bool bold = IsBold(weight), italic = IsItalic(style);
    if (typeface == ArialTypeface) return bold ? ArialBoldWidths : ArialWidths;
    if (typeface == TimesNewTypeface)
        return bold ? (italic ? TimesNewBoldItalicWidths : TimesNewBoldWidths)
                    : (italic ? TimesNewItalicWidths : TimesNewWidths);
    return nullptr;
}

// Dots (1/300 inch) of one character at a size in points. A code the table
// does not cover advances as a digit does.
constexpr double ResidentWidth(const uint16_t* table, uint8_t code, double points) {
    const uint16_t units = code >= 32 && code <= 126 ? table[code - 32] : table['0' - 32];
    return units / FontUnitsPerEm * points * 300 / 72;
}

}  // namespace pcl
