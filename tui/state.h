// The program's shared state: plain structs with one instance each, in the
// program's data in model memory (at the load map's offsets), reachable by
// name and reset by tests. Settings are set once from the init file; the
// session and text entry values change as the user works. Texts are
// NUL-terminated code page 437 bytes held in char arrays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/loadmap.h"

// Settings taken from the init record (names as in its layout).
struct InitSettings {
    uint16_t StayInField = 0;
    uint8_t NoAutoPlus = 0;
    uint16_t ScreenAttr = 0;
    uint16_t PromptAttr = 0;
    uint16_t FieldAttr = 0;
    uint16_t MenuTextAttr = 0;
    uint16_t WindowAttr = 0;
    uint16_t HighlightAttr = 0;
    uint16_t MarkChar = 0;
    char DataPath[40] = {};
    char IdentLines[4][40] = {};
    uint8_t UpperRatings = 0;
    uint8_t GroupDigits = 0;     // 1 for any non-zero byte
    uint8_t SignAtStart = 0;     // 1 for any non-zero byte
    uint8_t CheckConsistency = 0;
    uint16_t WarnAttr = 0;
    uint8_t BiosVideo = 0;
    char FieldFill = ' ';        // "_" while the screens are edited
};
static_assert(sizeof(InitSettings) == 226 && sizeof(InitSettings) <= pc::map::SettingsSize);
static_assert(offsetof(InitSettings, DataPath) == 18 && offsetof(InitSettings, IdentLines) == 58);
InitSettings& Settings();

// Session values of the start-up and the screen loop.
struct SessionState {
    int32_t UserNumber = 0;
    char FileId[10] = {};
    char InitDir[100] = {};
    uint8_t PrintOnly = 0;
    int16_t ScreenNo = 0;
    int16_t NextField = 0;
    int16_t StartField = 0;
    uint16_t LastKey = 0;
    uint8_t KeyBarShown = 0;
    char ExchangeLines[5][98] = {};   // exchange lines 3 to 7, kept unused
};
static_assert(sizeof(SessionState) == 616 && sizeof(SessionState) <= pc::map::SessionSize);
static_assert(offsetof(SessionState, InitDir) == 14 && offsetof(SessionState, ExchangeLines) == 125);
SessionState& Session();

// The file ID as every source gives it (-I, the exchange file, the report
// tool): trimmed, a number right-aligned, in 9 places.
void SetFileId(const char* text);

// Text entry state, read and set by the callers around each EditText.
struct EntryState {
    uint16_t EditPos = 0;
    uint16_t InsertMode = 0;
    uint16_t FieldModified = 0;
    uint16_t RecordChanged = 0;
};
static_assert(sizeof(EntryState) == 8 && sizeof(EntryState) <= pc::map::EntrySize);
EntryState& Entry();
