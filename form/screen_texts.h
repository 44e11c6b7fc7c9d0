// The screen text table: every fixed text of the five edit screens with its
// place. A screen draws a contiguous run of entries in ScreenAttr.
#pragma once
#include <cstdint>

struct ScreenText {
    uint8_t row;
    uint8_t col;
    const char* text;   // NUL-terminated CP437
};

constexpr int ScreenTextCount = 46;
extern const ScreenText ScreenTexts[ScreenTextCount];

// Runs of entries: [first, first + count).
constexpr int FrameTextFirst = 0, FrameTextCount = 6;        // rows 0-2, 18-20
constexpr int Grid1TextFirst = 6, Grid2TextFirst = 21;        // bodies, rows 3-17
constexpr int GridBodyTextCount = 15;
constexpr int CommentTextFirst = 36, CommentTextCount = 3;
constexpr int ReconciliationTextFirst = 39, ReconciliationTextCount = 3;
constexpr int EstimateTextFirst = 42, EstimateTextCount = 4;
