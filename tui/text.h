// Small text routines. Results live in buffers of their own that the next
// call overwrites.
#pragma once

const char* NextLine(const char* text, int width);   // from Entry.EditPos, advancing it
int FindNoCase(const char* text, const char* pattern);
const char* TrimText(const char* text);
const char* SubString(const char* text, int start, int count);
const char* TodayText();
bool FileExists(const char* name);
