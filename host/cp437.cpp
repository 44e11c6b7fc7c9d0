/*
 * Converts between the 256 codes of code page 437, Unicode code points and UTF-8. Two glyph tables
 * give the forward direction through Cp437ToUnicode; UnicodeToCp437 builds its reverse table from
 * that same function, so the two directions cannot drift apart. Utf8ToCp437 decodes a string and
 * looks each character up there, while Cp437Shown goes the other way through EncodeUtf8.
 * Cp437ToAscii has strings of its own and falls back on the glyph for the drawing codes.
 */
#include "host/cp437.h"

#include <array>
#include <cstddef>
#include <utility>

namespace host {

namespace {

// The PC's glyphs for 0x00-0x1F, 0x7F and 0x80-0xFF; 0x20-0x7E are ASCII.
constexpr char16_t Low[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// Indexed by code minus 0x80: 0x82 is entry 2, U+00E9. A code point may not appear twice here or
// in Low, or the reverse lookup would find just one of its codes.
constexpr char16_t High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Look-alikes for the control range, 0x80-0xAF and 0xE0-0xFF; the box,
// shade and block codes between are worked out from their glyphs.
constexpr char AsciiLow[33] = " oo****.ooomfdd*><|!PS_|^v><L-^v";
// 48 characters for 0x80 to 0xAF plus the closing NUL; a character dropped from the string would
// shift every look-alike after it.
constexpr char AsciiHigh[49] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>";
constexpr char AsciiTop[33] = "aBGpSsutFTOd8fen=+><()/~o..Vn2# ";

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) {
    if (code < 0x20) return Low[code];
    if (code < 0x7F) return code;
    if (code == 0x7F) return 0x2302;
    return High[code - 0x80];
}

// Outside ASCII this is a binary search for the first entry not below cp. U+0000 is found as code
// 0, so callers must tell 0 from -1.
int UnicodeToCp437(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
    static const std::array<std::pair<char32_t, uint8_t>, 256> sorted = [] {
        std::array<std::pair<char32_t, uint8_t>, 256> t{};
        for (int c = 0; c < 256; ++c) t[c] = {Cp437ToUnicode(static_cast<uint8_t>(c)), static_cast<uint8_t>(c)};
        for (std::size_t i = 1; i < t.size(); ++i)   // insertion sort: once, 256 entries
            for (std::size_t j = i; j > 0 && t[j - 1].first > t[j].first; --j) std::swap(t[j - 1], t[j]);
        return t;
    }();
    std::size_t lo = 0, hi = sorted.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (sorted[mid].first < cp) lo = mid + 1; else hi = mid;
    }
    // lo is 256 when cp lies above every glyph, so the bound is tested before the entry is read.
    return lo < sorted.size() && sorted[lo].first == cp ? sorted[lo].second : -1;
}

std::string Utf8ToCp437(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (n > 1 && i + n <= utf8.size()) {
            // The mask keeps the payload bits of the lead byte: for C3 A9, n is 2, 0xC3 & 0x1F is
            // 3, and 3 << 6 | 0x29 gives U+00E9, code 0x82.
            cp = c & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        int code = UnicodeToCp437(cp);
        out += code > 0 ? static_cast<char>(code) : '?';
        i += n;
    }
    return out;
}

char Cp437ToAscii(uint8_t code) {
    if (code < 0x20) return AsciiLow[code];
    if (code < 0x7F) return static_cast<char>(code);
    if (code == 0x7F) return '^';
    if (code < 0xB0) return AsciiHigh[code - 0x80];
    if (code >= 0xE0) return AsciiTop[code - 0xE0];
    // Only 0xB0 to 0xDF get here: 0xB0 is U+2591 and gives '#', 0xBA is U+2551 and gives '|', 0xDA
    // is U+250C and gives '+'.
    char32_t g = Cp437ToUnicode(code);
    if (g >= 0x2580) return '#';              // shades and blocks
    if (g == 0x2502 || g == 0x2551) return '|';
    if (g == 0x2500) return '-';
    if (g == 0x2550) return '=';
    return '+';                               // corners and junctions
}

// No NUL is written, so the caller needs the returned length. U+2591 takes the three-byte branch
// and gives E2 96 91.
int EncodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) { out[0] = static_cast<char>(cp); return 1; }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

std::string Cp437Shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto code = static_cast<uint8_t>(c);
        char utf8[4];
        // A newline becomes a glyph like the other control codes (U+25D9), so a caller has to add
        // its line end after the conversion.
        out.append(utf8, static_cast<size_t>(EncodeUtf8(code ? Cp437ToUnicode(code) : U' ', utf8)));
    }
    return out;
}

}  // namespace host
