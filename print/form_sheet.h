// The prepared form's fixed layer as data: the captions, rules and boxes of
// the comparable rent schedule, placed in the units of the printed grid, so
// that they sit around the values that the position table prints.
//
// Grid units: a column is 1/12 inch and column c's cell starts at c (the
// line printer's leading blank puts column 1 one column in from the left
// edge); a line is 1/6 inch and printed line L's cell spans L-1 to L, from
// the 8/48-inch top margin. A value's baseline lies at L - 0.25.
#pragma once
#include <cstdint>

#include "pcl/resident_fonts.h"

struct PrintItem;

enum class SheetKind : uint8_t {
    Caption,     // Arial (the printer's resident typeface 16602) at `points`
    FixedText,   // the values' own 12-per-inch font
    Rule,        // a filled rectangle
    Box,         // a rectangle's four edges
};

struct SheetItem {
    SheetKind kind;
    double line;      // text: its printed line (baseline at line - 0.25); rule, box: top edge
    double column;    // left edge
    double width;     // rule, box: size in columns and lines
    double height;
    double points;    // caption size
    bool bold;
    const char* text;
};

extern const SheetItem FormSheet[];
extern const int FormSheetCount;

// Page geometry in printer dots (1/300 inch).
constexpr double ColumnDots = 25;
constexpr double LineDots = 50;
constexpr double TopMarginDots = 50;      // 8/48 inch, as the page set-up sends it
constexpr double RuleDots = 2;            // thickness of every rule and box edge
constexpr double SheetColumns = 96;       // the logical page of legal paper: 8 inches
constexpr double SheetLines = 83;         // 14 inches less the top margin

// What an item covers, in grid units. A caption or text is its ink (its
// width from the font's metrics, three quarters of an em above the
// baseline, a quarter below); a box is its four edges.
struct SheetBox {
    double x0, y0, x1, y1;
};
int SheetItemBoxes(const SheetItem& item, SheetBox out[4]);
// A caption's width in columns, with Arial's widths.
double CaptionColumns(const char* text, double points, bool bold);

// Where the printing puts a value: its line's cell less the strip at the
// top that the rules between rows use, from its column over its width.
SheetBox ValueArea(const PrintItem& item);
constexpr double RuleStrip = 0.08;        // lines
