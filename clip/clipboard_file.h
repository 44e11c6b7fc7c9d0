// RNTCLIP.DAT: named comment texts, one list of names per field of the
// form. The key is (screen, field, name), so each field's entries form one
// contiguous run in key order.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// One record of the file. The first 26 bytes are the fixed part (and the
// whole key); the text is the variable part, stored with its NUL.
struct ClipEntry {
    uint16_t Screen;   // ScreenNo of the field
    uint16_t Field;    // the field's slot number on that screen (NextField)
    char Name[22];     // at most 21 characters, NUL-filled
    char Text[1400];   // NUL-terminated, at most 1399 characters
};
static_assert(std::endian::native == std::endian::little, "stored numbers are little-endian");
static_assert(offsetof(ClipEntry, Screen) == 0);
static_assert(offsetof(ClipEntry, Field) == 2);
static_assert(offsetof(ClipEntry, Name) == 4);
static_assert(offsetof(ClipEntry, Text) == 26);
static_assert(sizeof(ClipEntry) == 1426);

constexpr int ClipFixedLength = 26;
constexpr int ClipKeyLength = 26;
constexpr int ClipNameChars = 21;
constexpr int ClipTextChars = 1399;

// The Create specification: file spec and three key segments, 64 bytes.
constexpr int ClipSpecLength = 64;
const uint8_t* ClipFileSpec();

// Opens RNTCLIP.DAT (the user's own when it exists, else the one in the
// current directory), creating it when missing. Returns the status; on
// failure the error line has been shown and answered.
uint16_t OpenClipFile(uint8_t* posBlock, int mode);
uint16_t CreateClipFile(uint8_t* posBlock, const char* name);
// Never shows a message.
uint16_t CloseClipFile(uint8_t* posBlock);
