// The prepared form file RntHP for a PCL 5 printer, made from the form's
// table: reset, legal paper, portrait, the fixed layer, then the values'
// font assigned the identifier 9210. It ejects no page and leaves the
// margins alone, so the program's page set-up follows it unchanged.
#pragma once
#include <string>

std::string FormPcl();

// The font the values print in: 12 characters per inch, 10 points, PC-8
// (symbol set 10U, so the bytes print as the screen shows them).
extern const char* const ValueFontSelect;
constexpr int ValueFontId = 9210;
