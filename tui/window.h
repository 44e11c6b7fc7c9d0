// Windows, prompts and menus: the layer the rest of the program draws with.
// Every screen call picks the output path from Settings().BiosVideo each time.
#pragma once
#include <cstdint>

#include "pc/machine.h"
#include "tui/keys.h"

// The 4,000-byte screen image (25 x 80 cells) in model memory.
uint8_t* ScreenImage();

void PutStr(int row, int col, uint16_t attr, const char* text);
void PutStrn(int row, int col, uint16_t attr, const char* text, int maxLength);
void SaveRect(uint8_t* buffer, int row, int col, int rows, int cols);
void RestoreRect(const uint8_t* buffer, int row, int col, int rows, int cols);
void ClearLine(int row, uint16_t attr);
void ShowFieldText(const char* text, int row, int col, int length, uint16_t attr);
void ClearScreen();
void PutStrImage(uint8_t* image, int row, int col, uint16_t attr, const char* text);
void FillImage(uint8_t* image, uint16_t attr);

// The block an open window owns on the far heap: four 16-bit words, then
// the rows x cols saved cells. These are its byte offsets.
struct WindowSave {
    static constexpr uint16_t TopRow = 0, LeftCol = 2, Rows = 4, Cols = 6, Cells = 8;
};

// A window handle is a far pointer to its WindowSave block; {0,0} is null.
using WindowHandle = pc::FarPtr;
WindowHandle OpenWindow(int style, int row, int col, int height, int width,
                        uint16_t frameAttr, uint16_t insideAttr, int shadow);
void CloseWindow(WindowHandle handle);

char MessagePrompt(const char* text, uint16_t attr, const char* acceptedKeys);
KeyCode PromptEntry(char* text, int row, int col, int length, uint16_t attr,
                    int stayFlag, const uint8_t* exitScanCodes);

// items: pointers to item texts ended by nullptr, then one more: the title.
int MenuSelect(int row, int col, const char* const* items, int* selection, int mode,
               WindowHandle* window, const KeyCode* extraKeys, int shadow);
void PutMenuItem(int row, int col, int highlighted, const char* line);
