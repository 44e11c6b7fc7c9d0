// The field definition table: 186 fixed entries, one per field of the form.
// Each points into RecordBuffer by its offset in the AddendumRecord.
#pragma once
#include <cstddef>
#include <cstdint>

struct FieldDef {
    uint16_t buffer;   // offset of the field's text in the AddendumRecord
    uint8_t row;       // screen row of the first character
    uint8_t col;       // screen column of the first character
    uint16_t length;   // character positions; the slot holds length + 1
    uint8_t up;        // links followed by the arrow keys
    uint8_t down;
    uint8_t left;      // also Ctrl+Left and Backspace at position 0
    uint8_t right;     // also Ctrl+Right
    uint8_t kind;      // FormatValue kind: 1, 5 or 6
    uint8_t reserved;  // 0 in every entry
};
static_assert(sizeof(FieldDef) == 12);

constexpr int FieldCount = 186;
extern const FieldDef FieldTable[FieldCount];

// Groups of entries.
constexpr int FrameFirst = 0, FrameCount = 26;       // shown, never edited
// The frame's entries of comparable k (0 to 2), after the subject's two
// address lines: its two address lines, then its six results ((+), (-),
// net, gross %, net %, adjusted rent).
constexpr int FrameCompFirst(int k) { return FrameFirst + 2 + 8 * k; }
constexpr int FrameCompResults(int k) { return FrameCompFirst(k) + 2; }
static_assert(FrameCompFirst(3) == FrameFirst + FrameCount);
constexpr int Grid1First = 26, Grid1Count = 46;      // grid screen 1
constexpr int Grid2First = 72, Grid2Count = 107;     // grid screen 2
constexpr int CommentField = 179;                    // screen 3
constexpr int ReconciliationField = 180;             // screen 4
constexpr int EstimateFirst = 181, EstimateCount = 5;  // screen 5

// A link of 110 or more leads to the other grid screen, position value - 110.
constexpr int OtherGridLink = 110;

// The grid's four columns (the subject, then comparables 1 to 3): the first
// and last position of each on grid screen 1 and on grid screen 2. The last
// field of a column on screen 1 links down to the same column's first
// field on screen 2 (OtherGridLink + first2).
struct GridColumn {
    int first1, last1, first2, last2;
};
constexpr GridColumn GridColumns[4] = {{0, 9, 0, 13}, {10, 21, 14, 44}, {22, 33, 45, 75}, {34, 45, 76, 106}};
static_assert(GridColumns[3].last1 + 1 == Grid1Count && GridColumns[3].last2 + 1 == Grid2Count);
// The comparables' columns of grid screen 2 are alike and follow each
// other: comparable k's position is comparable 1's + k * Grid2CompStride.
constexpr int Grid2CompStride = GridColumns[2].first2 - GridColumns[1].first2;
static_assert(GridColumns[3].first2 - GridColumns[2].first2 == Grid2CompStride &&
              GridColumns[2].last2 - GridColumns[1].last2 == Grid2CompStride &&
              GridColumns[3].last2 - GridColumns[2].last2 == Grid2CompStride);
// The column of a position on grid screen 1 or 2.
constexpr int GridColumnOf(int screen, int position) {
    int c = 0;
    while (c < 3 && position > (screen == 1 ? GridColumns[c].last1 : GridColumns[c].last2)) ++c;
    return c;
}

// The field's text: a view into RecordBuffer in model memory.
char* FieldText(const FieldDef& field);
// Stores at most count characters of text (and the field's length) as the
// field's text; the rest of its slot is zeroed, as the record keeps it.
void SetFieldText(const FieldDef& field, const char* text, size_t count);

// Screens 1 to 5: the table entry of position 0 and the number of positions
// (-1 and 0 for any other screen number).
int ScreenFirstField(int screen);
int ScreenFieldCount(int screen);
// The field of a position on a screen (entry = first of the group + position).
const FieldDef& ScreenField(int screen, int position);
