// The toolkit's own data in the program's memory: the buffers that
// FormatValue, NextLine, TrimText and the rest return (each result stays
// until the next call of the routine that made it), and the routine the
// field editor calls before each key read. Like the program's other data,
// it lives in the load image, so a swap carries it out and back.
#pragma once
#include <cstddef>

#include "pc/image_data.h"
#include "tui/edit_text.h"

struct ToolkitData {
    char formatted[2002];   // FormatValue, FormatImported: widths up to 2,000
    char listLine[2006];    // FormatListLine: "│ " text " │"
    char nextLine[2001];    // NextLine
    char trimmed[300];      // TrimText
    char sub[100];          // SubString
    char today[16];         // TodayText
    char userPath[160];     // UserPath
    BeforeKeyReadHook beforeKeyRead;   // a routine of the program, or null
};
static_assert(offsetof(ToolkitData, listLine) == 2002 && offsetof(ToolkitData, nextLine) == 4008 &&
              offsetof(ToolkitData, trimmed) == 6009 && offsetof(ToolkitData, sub) == 6309 &&
              offsetof(ToolkitData, today) == 6409 && offsetof(ToolkitData, userPath) == 6425 &&
              offsetof(ToolkitData, beforeKeyRead) == 6592);
static_assert(sizeof(ToolkitData) <= pc::map::ToolkitDataSize, "the toolkit's data fits its block");

ToolkitData& Toolkit();
