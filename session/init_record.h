// The init file's one 448-byte record: where each setting lives, and the
// scrambling of the identification lines. Shared by the editor, which reads
// it, and rentsched-init, which writes it.
#pragma once
#include <cstdint>

#include "tui/state.h"

constexpr int InitRecordSize = 448;
// Each identification line character is stored as code + this offset
// (mod 256); the text ends at its first zero byte, stored unchanged.
constexpr uint8_t IdentScrambleOffset = 0x2D;

namespace initrec {
constexpr int StayInField = 2;
constexpr int NoAutoPlus = 3;
constexpr int ScreenAttr = 6;        // one byte
constexpr int PromptAttr = 8;        // one byte
constexpr int FieldAttr = 10;        // words from here
constexpr int MenuTextAttr = 14;
constexpr int WindowAttr = 16;
constexpr int HighlightAttr = 18;
constexpr int MarkChar = 22;
constexpr int DataPath = 24;
constexpr int DataPathSize = 44;
constexpr int IdentLines = 260;
constexpr int IdentLineSize = 40;
constexpr int UpperRatings = 422;
constexpr int GroupDigits = 424;
constexpr int SignAtStart = 426;
constexpr int CheckConsistency = 427;
constexpr int WarnAttr = 432;
constexpr int BiosVideo = 442;
}  // namespace initrec

// Takes every setting of the record into s (one-byte colours widened,
// GroupDigits and SignAtStart as 1 for any non-zero byte, DataPath cut to
// 39 characters, the identification lines unscrambled).
void ApplyInitRecord(const uint8_t* record, InitSettings& s);
// The inverse, for the writer: a record holding exactly these settings.
void BuildInitRecord(const InitSettings& s, uint8_t* record);
