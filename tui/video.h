// Video and keyboard primitives: two output paths with the same arguments,
// straight into text video memory or through the BIOS video services.
// Cell buffers are row-major (character, attribute) byte pairs.
#pragma once
#include <cstdint>

#include "tui/keys.h"

// One screen cell: the code page 437 character, then its attribute byte.
// Cell buffers are arrays of these, row-major with no gap between rows.
struct Cell {
    uint8_t ch;
    uint8_t attr;
};
static_assert(sizeof(Cell) == 2);

uint16_t& VideoSegment();   // in the program's data

void VideoInit();
void PutStrDirect(int row, int col, uint16_t attr, const char* text);
void PutStrnDirect(int row, int col, uint16_t attr, const char* text, int maxLength);
void PutStrBios(int row, int col, uint16_t attr, const char* text);
void PutStrnBios(int row, int col, uint16_t attr, const char* text, int maxLength);
void SaveRectDirect(uint8_t* buffer, int row, int col, int rows, int cols);
void RestoreRectDirect(const uint8_t* buffer, int row, int col, int rows, int cols);
void GetRowBios(uint8_t* buffer, int row, int col, int cols);
void PutRowBios(const uint8_t* buffer, int row, int col, int cols);
void ScrollRegion(int top, int left, int rowsBelow, int colsRight, uint16_t attr, int lines, int direction);
void DrawBox(int style, int row, int col, int height, int width, uint16_t attr);
void SetCursor(int row, int col);
// The BIOS cursor at (row, col), a column past 79 carried into the following
// rows; false, and the cursor left alone, for a place off the screen.
bool BiosCursorAt(int row, int col);
KeyCode GetKey();
int KeyWaiting();
