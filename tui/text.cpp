// Small text routines shared by the form, the grid, the clipboard and the
// printed layout. Each result lives in a buffer of its own in the
// program's data (tui/toolkit_data.h).
#include "tui/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/crt.h"
#include "pc/machine.h"
#include "tui/toolkit_data.h"
#include "tui/state.h"

namespace {

constexpr int MaxLine = 2000;   // longer widths are cut to it
static_assert(sizeof ToolkitData::nextLine == MaxLine + 1);

bool White(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes from 0x61 up compare equal to the byte 0x20 below them.
unsigned char Fold(unsigned char c) { return c >= 0x61 ? static_cast<unsigned char>(c - 0x20) : c; }

}  // namespace

const char* NextLine(const char* text, int width) {
    char* line = Toolkit().nextLine;
    if (width > MaxLine) width = MaxLine;
    size_t length = std::strlen(text);
    size_t pos = Entry().EditPos;
    if (width <= 0 || pos >= length) {
        line[0] = '\0';
        return line;
    }
    size_t start = pos, end = pos + static_cast<size_t>(width);
    int n = 0;
    bool blankSeen = false;
    while (text[pos] != '\0' && pos < end) {
        blankSeen |= text[pos] == ' ';
        line[n++] = text[pos++];
    }
    line[n] = '\0';
    if (pos == end) {
        if (text[pos] == ' ') {
            ++pos;   // the blank between this line and the next is dropped
        } else if (line[n - 1] == ' ' || text[pos] == '\0') {
            // the line ends on a word boundary already
        } else if (blankSeen) {
            // The word that did not fit starts the next line.
            int b = n - 1;
            while (line[b] != ' ') --b;
            line[b] = '\0';
            pos = start + static_cast<size_t>(b) + 1;
        }
        // else one word longer than the width: cut at the width
    }
    Entry().EditPos = static_cast<uint16_t>(pos);
    return line;
}

int FindNoCase(const char* text, const char* pattern) {
    size_t n = std::strlen(text), m = std::strlen(pattern);
    if (m > n) return 0;
    for (size_t s = 0; s + m <= n; ++s) {
        size_t i = 0;
        while (i < m && Fold(static_cast<unsigned char>(text[s + i])) ==
                            Fold(static_cast<unsigned char>(pattern[i])))
            ++i;
        if (i == m) return static_cast<int>(s + 1);
    }
    return 0;
}

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNoCase(const char* a, const char* b) {
    for (; *a != '\0' && UpperLetter(*a) == UpperLetter(*b); ++a, ++b) {
    }
    return UpperLetter(*a) == UpperLetter(*b);
}

const char* TrimText(const char* text) {
    char* trimmed = Toolkit().trimmed;
    while (White(*text)) ++text;
    int n = 0;
    for (; n < 299 && text[n] != '\0'; ++n) trimmed[n] = text[n];
    while (n > 0 && White(trimmed[n - 1])) --n;
    trimmed[n] = '\0';
    return trimmed;
}

std::string_view SlotText(const char* text, size_t slot) { return {text, strnlen(text, slot)}; }

std::string Trimmed(std::string_view text) { return TrimmedStart(TrimmedEnd(text)); }

std::string TrimmedEnd(std::string_view text) {
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

std::string TrimmedStart(std::string_view text) {
    return std::string(text.substr(std::min(text.find_first_not_of(' '), text.size())));
}

const char* SubString(const char* text, int start, int count) {
    char* sub = Toolkit().sub;
    if (count > 99) count = 99;
    if (start < 1) start = 1;   // a position before the text means its start
    int n = 0;
    size_t length = std::strlen(text);
    if (static_cast<size_t>(start) <= length) {
        const char* from = text + (start - 1);
        for (; n < count && from[n] != '\0'; ++n) sub[n] = from[n];
    }
    sub[n] = '\0';
    return sub;
}

const char* TodayText() {
    pc::Regs r;
    r.ah(0x2A);
    pc::Int86(0x21, r);
    char year[8];
    std::snprintf(year, sizeof year, "%u", static_cast<unsigned>(r.cx));
    char* today = Toolkit().today;
    std::snprintf(today, sizeof Toolkit().today, "%.4s%02u%02u", year,
                  static_cast<unsigned>(r.dh() % 100), static_cast<unsigned>(r.dl() % 100));
    return today;
}

// Open for reading in text mode and close again, as the run-time library's
// fopen(name, "r") does.
bool FileExists(const char* name) {
    pc::CrtFile* f = pc::CrtOpen(name, "r");
    if (f == nullptr) return false;
    pc::CrtClose(f);
    return true;
}
