// Small text routines. The C-string results live in buffers of their own
// that the next call overwrites.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

const char* NextLine(const char* text, int width);   // from Entry().EditPos, advancing it
int FindNoCase(const char* text, const char* pattern);
// Letters a to z as A to Z; every other byte as it is.
char UpperLetter(char c);
// Equal texts when only the case of the letters a to z may differ (unlike
// FindNoCase, which folds every byte from 0x61 up).
bool SameNoCase(const char* a, const char* b);
const char* TrimText(const char* text);
const char* SubString(const char* text, int start, int count);
const char* TodayText();
bool FileExists(const char* name);

// A fixed-width field's text as it reads: the bytes of its slot up to the
// first NUL (a field that fills its slot has none).
std::string_view SlotText(const char* text, size_t slot);
// Text without the blanks a fixed-width field or a screen row pads it with:
// spaces before and after it, after it only, or before it only. Only the
// space counts, unlike TrimText.
std::string Trimmed(std::string_view text);
std::string TrimmedEnd(std::string_view text);
std::string TrimmedStart(std::string_view text);
