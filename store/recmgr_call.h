// The program's one way to the record manager: the resident's interrupt
// interface, with an error line for the statuses a caller does not handle.
#pragma once
#include <cstdint>
#include <string>

#include "pc/loadmap.h"

// Scratch area in the program's data for arguments that do not already lie
// in model memory: they are copied in before the call and back after it.
namespace recmgr_scratch {
constexpr uint16_t Seg = pc::map::ImageSeg;
constexpr uint16_t ParamOff = pc::map::RecmgrScratchOff;   // 28-byte parameter block
constexpr uint16_t StatusOff = ParamOff + 28;         // status word
constexpr uint16_t PosOff = StatusOff + 4;            // 128-byte position block
constexpr uint16_t KeyOff = PosOff + 128;             // 256-byte key buffer
constexpr uint16_t DataOff = KeyOff + 256;            // data buffer
constexpr uint16_t DataSize = 5120;
constexpr uint16_t End = DataOff + DataSize;          // first byte past the area
static_assert(End == pc::map::RecmgrScratchOff + pc::map::RecmgrScratchSize, "the load map's scratch area");
}  // namespace recmgr_scratch

// Returns the record manager's status (0 = success); 20 when no record
// manager is resident. dataLen holds the returned length afterwards.
uint16_t CallRecordManagerQuiet(int op, uint8_t* posBlock, void* data, uint16_t* dataLen,
                                void* key, int keyNum);

// The same call; a status that is neither 0 nor one of the bytes of
// acceptedStatuses (NUL-terminated) is shown on row 24 until a key is
// pressed. Row 24 is restored before return. The status is returned.
uint16_t CallRecordManager(int op, uint8_t* posBlock, void* data, uint16_t* dataLen,
                           void* key, int keyNum, const char* acceptedStatuses);

// The error line alone, for a status the caller decided to refuse itself:
// shown on row 24 until a key is pressed, row 24 restored.
void ShowRecordManagerError(uint16_t status);
// Any text shown the way of the error line.
void ShowErrorLine(const char* text);

// The status of the first error line shown since the start (or the last
// reset), 0 when none was: the cause that the tools explain in words (the
// errors after it follow from it, e.g. 3 after a failed Open).
uint16_t FirstRecordManagerError();
// That error's line in words: "<file>: <cause> (status N)", "" when none was
// shown, and the cause alone in *cause. The program keeps it in host
// memory, not in its image.
std::string FirstRecordManagerErrorLine(std::string* cause = nullptr);
// A cause, which may hold the host's UTF-8, as the screen can show it:
// nothing its code page would show as another character.
std::string OnScreen(std::string text);
