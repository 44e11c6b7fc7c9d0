// Small text routines. Results live in buffers of their own that the next
// call overwrites.
#pragma once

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
