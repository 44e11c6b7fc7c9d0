// Code page 437 at the terminal edge: each of the 256 codes as a Unicode
// code point (the PC's glyphs, control range included), the way back for
// typed characters, and ASCII look-alikes for terminals without UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The glyph of a CP437 code. 0x00 maps to U+0000 (shown as a blank) so that
// the mapping stays one to one.
char32_t Cp437ToUnicode(uint8_t code);
// The CP437 code of a code point, or -1 when the code page has none.
int UnicodeToCp437(char32_t cp);
// UTF-8 (a host path, a typed line) in code page 437: each character its
// code, '?' where the code page has none (and for a NUL).
std::string Utf8ToCp437(std::string_view utf8);
// A printable ASCII character that looks like the glyph.
char Cp437ToAscii(uint8_t code);
// UTF-8 of a code point into out (at least 4 bytes); returns the length.
int EncodeUtf8(char32_t cp, char* out);
// Text in code page 437 (from a file, a setting, video memory) as UTF-8 for
// a terminal or a log: every code its PC glyph (0 a blank), so no control
// code ever goes out raw.
std::string Cp437Shown(std::string_view text);

}  // namespace host
