/*
 * Converts the init file's fixed-size byte record to InitSettings and back, using the offsets in
 * initrec. ApplyInitRecord reads what BuildInitRecord writes, so a change of offset, width or
 * scrambling in one needs the same change in the other. Neither checks a length: the caller must
 * supply a buffer of InitRecordSize bytes.
 */
#include "session/init_record.h"

#include <cstring>

namespace {

// Low byte first, whatever the host's byte order: bytes 0x34, 0x12 give 0x1234.
uint16_t Word(const uint8_t* r, int off) {
    return static_cast<uint16_t>(r[off] | (r[off + 1] << 8));
}

void PutWord(uint8_t* r, int off, uint16_t v) {
    r[off] = static_cast<uint8_t>(v & 0xFF);
    r[off + 1] = static_cast<uint8_t>(v >> 8);
}

// Copies a NUL-terminated text of at most max characters out of a fixed
// slot that may hold no NUL at all.
void CopySlot(char* to, const uint8_t* from, int slotSize, int max) {
    int n = 0;
    while (n < slotSize && n < max && from[n] != 0) {
        to[n] = static_cast<char>(from[n]);
        ++n;
    }
    // n can reach max, so the destination needs max + 1 bytes.
    to[n] = '\0';
}

}  // namespace

void ApplyInitRecord(const uint8_t* r, InitSettings& s) {
    using namespace initrec;
    s.StayInField = r[StayInField];
    s.NoAutoPlus = r[NoAutoPlus];
    s.ScreenAttr = r[ScreenAttr];
    s.PromptAttr = r[PromptAttr];
    s.FieldAttr = Word(r, FieldAttr);
    s.MenuTextAttr = Word(r, MenuTextAttr);
    s.WindowAttr = Word(r, WindowAttr);
    s.HighlightAttr = Word(r, HighlightAttr);
    s.MarkChar = Word(r, MarkChar);
    s.UpperRatings = r[UpperRatings];
    // Any nonzero byte becomes 1, so a stored 5 is written back as 1.
    s.GroupDigits = r[GroupDigits] ? 1 : 0;
    s.SignAtStart = r[SignAtStart] ? 1 : 0;
    s.CheckConsistency = r[CheckConsistency];
    s.WarnAttr = Word(r, WarnAttr);
    s.BiosVideo = r[BiosVideo];
    CopySlot(s.DataPath, r + DataPath, DataPathSize, sizeof s.DataPath - 1);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* line = r + IdentLines + i * IdentLineSize;
        char* out = s.IdentLines[i];
        // The loop below writes no terminator; these zeros supply it and clear the tail of a
        // longer earlier text.
        std::memset(out, 0, sizeof s.IdentLines[i]);
        // Never past the line's 40 bytes; the text keeps at most 39.
        for (int j = 0; j < IdentLineSize - 1 && line[j] != 0; ++j)
            out[j] = static_cast<char>(static_cast<uint8_t>(line[j] - IdentScrambleOffset));
    }
}

void BuildInitRecord(const InitSettings& s, uint8_t* r) {
    using namespace initrec;
    // Identification lines get their ending NUL from these zeros, as only their characters are
    // stored below.
    std::memset(r, 0, InitRecordSize);
    r[StayInField] = static_cast<uint8_t>(s.StayInField);
    r[NoAutoPlus] = s.NoAutoPlus;
    r[ScreenAttr] = static_cast<uint8_t>(s.ScreenAttr);
    r[PromptAttr] = static_cast<uint8_t>(s.PromptAttr);
    PutWord(r, FieldAttr, s.FieldAttr);
    PutWord(r, MenuTextAttr, s.MenuTextAttr);
    PutWord(r, WindowAttr, s.WindowAttr);
    PutWord(r, HighlightAttr, s.HighlightAttr);
    PutWord(r, MarkChar, s.MarkChar);
    r[UpperRatings] = s.UpperRatings;
    r[GroupDigits] = s.GroupDigits;
    r[SignAtStart] = s.SignAtStart;
    r[CheckConsistency] = s.CheckConsistency;
    PutWord(r, WarnAttr, s.WarnAttr);
    r[BiosVideo] = s.BiosVideo;
    std::strncpy(reinterpret_cast<char*>(r + DataPath), s.DataPath, 39);
    for (int i = 0; i < 4; ++i) {
        uint8_t* line = r + IdentLines + i * IdentLineSize;
        for (int j = 0; j < IdentLineSize - 1 && s.IdentLines[i][j] != 0; ++j) {
            // The sum wraps at 256 and the subtraction on reading wraps back, so characters
            // survive the round trip, except one whose sum is exactly 256: it returns as a space.
            uint8_t stored = static_cast<uint8_t>(static_cast<uint8_t>(s.IdentLines[i][j]) + IdentScrambleOffset);
            // A character that would scramble to zero would end the line early.
            line[j] = stored ? stored : static_cast<uint8_t>(' ' + IdentScrambleOffset);
        }
    }
}
