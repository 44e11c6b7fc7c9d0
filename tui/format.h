// Value formatting: every value shown or printed becomes a fixed-width text.
#pragma once

constexpr int FmtLeft = 1;
constexpr int FmtRight = 2;
constexpr int FmtCentre = 3;
constexpr int FmtNumber = 5;
constexpr int FmtNumberLeft = 6;

// Results live in buffers of their own that the next call overwrites.
const char* FormatValue(const char* value, int width, int kind, char fill);
const char* FormatImported(const char* text, int width);
const char* FormatListLine(const char* text, int width);
