// The clipboard dialogs: store the current field's text under a name, or
// insert a stored text of this very field, chosen from a list with a
// preview. Every key holds ScreenNo and NextField of the field being edited.
#pragma once
#include <cstddef>
#include <cstdint>

#include "clip/clipboard_file.h"
#include "pc/loadmap.h"

// The name last inserted into a field, offered when saving from that field
// again; the field of the last clipboard use; and the text saved without a
// name. They live for the whole run, in the program's data in model memory.
struct ClipData {
    char lastName[22];
    int16_t lastScreen;
    int16_t lastField;
    char memoryText[1400];
};
static_assert(offsetof(ClipData, lastScreen) == 22 && offsetof(ClipData, memoryText) == 26);
static_assert(sizeof(ClipData) == 1426 && sizeof(ClipData) <= pc::map::ClipDataSize);
char (&LastClipName())[22];
int16_t& LastClipScreen();
int16_t& LastClipField();
char (&MemoryClipText())[1400];

// 1 when the clipboard ran, 0 when there was no memory for its working
// buffer. preset 'R' or 'S' skips the menu.
int ClipboardMenu(char* text, int length, int preset);
void SaveClip(const char* text);
// Status of the last record manager call, 0 when nothing was stored.
uint16_t StoreClip(uint8_t* posBlock);
// Appends a chosen text to the field, never past length characters.
void RetrieveClip(char* text, int length);

using ClipLineRoutine = void (*)(int row, int col, uint16_t attr, int current);
// 1 when an entry was chosen (the working buffer then holds it whole).
int BrowseClip(char* typedName, int row, int col, int width, int rows, ClipLineRoutine drawLine,
               uint8_t* posBlock);
// One list line from the working buffer; the current one also fills the preview.
void DrawClipLine(int row, int col, uint16_t attr, int current);

// The working buffer while the clipboard runs, else nullptr.
ClipEntry* ClipWork();
