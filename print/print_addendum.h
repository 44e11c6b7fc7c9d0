// The printed addendum: the prepared form file, the page set-up, and every
// value of the report at its line and column of the 93-column page grid.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/loadmap.h"

// How an item is printed.
constexpr uint8_t PrintAsStored = 0;   // the field's text unchanged
constexpr uint8_t PrintWrapped = 9;    // the next NextLine piece of the long text
// FmtNumber (5) and FmtNumberLeft (6) go through FormatValue, blank-filled.

constexpr int16_t FileIdItem = -1;     // the item is the session's FileId

// One printed position. Items are listed in the order they are printed:
// by line, and within a line subject, C1, C2, C3, each description before
// its adjustment.
struct PrintItem {
    int16_t line;
    int16_t column;
    int16_t entry;     // field table entry, or FileIdItem
    uint8_t kind;      // PrintAsStored, FmtNumber, FmtNumberLeft or PrintWrapped
    uint8_t width;     // formatted width, or the piece width when wrapped
};

extern const PrintItem PrintLayout[];
extern const int PrintLayoutCount;

void PrintAddendum();

// The characters of each long text that the page had no room for (0 when
// it all fit), as the last print left them, and the one-line notice that
// says so ("" when everything fit, or when the print was cancelled).
// Kept in the program's data in model memory.
struct PrintLeftOver {
    int32_t comments;
    int32_t reconciliation;
    char notice[120];   // NotFitNotice's text
};
static_assert(offsetof(PrintLeftOver, notice) == 8 && sizeof(PrintLeftOver) <= pc::map::PrintLayoutSize);
PrintLeftOver& PrintLeft();
const char* NotFitNotice();
void PrintGridTop();
void PrintGridBottom();
void PrintComments();
void PrintReconciliation();
void PrintEstimate();
