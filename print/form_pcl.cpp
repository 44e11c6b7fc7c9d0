// RntHP from the form table. Positions are relative to the top margin of
// the page set-up (8/48 inch), which the form sets first.
#include "print/form_pcl.h"

#include <cmath>
#include <cstdio>

#include "print/form_sheet.h"

const char* const ValueFontSelect = "\x1b(10U\x1b(s0p12.00h10.0v0s0b3T";

namespace {

void Append(std::string& out, const char* format, double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, format, std::lround(a), std::lround(b));
    out += text;
}

void MoveTo(std::string& out, double column, double y) {
    Append(out, "\x1b*p%ldx%ldY", column * ColumnDots, y * LineDots);
}

// Text goes to its baseline in decipoints (1/720 inch), which hold the
// grid's half dots exactly, so a word of the values' font lands just where
// the line printer would put it.
void TextAt(std::string& out, double column, double line) {
    char text[64];
    std::snprintf(text, sizeof text, "\x1b&a%.2fh%.2fV", column * ColumnDots * 2.4, (line - 0.25) * LineDots * 2.4);
    out += text;
}

void Rectangle(std::string& out, double column, double line, double width, double height) {
    MoveTo(out, column, line);
    Append(out, "\x1b*c%lda%ldb0P", width * ColumnDots, height * LineDots);
}

// Captions are in Arial, resident in every PCL 5e printer, selected by its
// typeface number: the table places them with its widths.
void CaptionFont(std::string& out, double points, bool bold) {
    char text[64];
    std::snprintf(text, sizeof text, "\x1b(0U\x1b(s1p%.1fv0s%db%dT", points, bold ? 3 : 0, pcl::ArialTypeface);
    out += text;
}

}  // namespace

std::string FormPcl() {
    std::string out = "\x1b" "E";          // reset
    out += "\x1b&l3A\x1b&l0O";             // legal paper, portrait
    out += "\x1b&l0L";                     // no perforation skip: line feeds never eject
    out += "\x1b&l48d8e6D";                // the program's top margin, 6 lines per inch
    for (int i = 0; i < FormSheetCount; ++i) {
        const SheetItem& item = FormSheet[i];
        switch (item.kind) {
        case SheetKind::Caption:
            CaptionFont(out, item.points, item.bold);
            TextAt(out, item.column, item.line);
            out += item.text;
            break;
        case SheetKind::FixedText:
            out += ValueFontSelect;
            TextAt(out, item.column, item.line);
            out += item.text;
            break;
        case SheetKind::Rule:
            Rectangle(out, item.column, item.line, item.width, item.height);
            break;
        case SheetKind::Box: {
            SheetBox edges[4];
            const int n = SheetItemBoxes(item, edges);
            for (int e = 0; e < n; ++e)
                Rectangle(out, edges[e].x0, edges[e].y0, edges[e].x1 - edges[e].x0, edges[e].y1 - edges[e].y0);
            break;
        }
        }
    }
    // The values' font, assigned 9210 as a temporary font for "\e(9210X".
    out += ValueFontSelect;
    char id[32];
    std::snprintf(id, sizeof id, "\x1b*c%dD\x1b*c6F", ValueFontId);
    out += id;
    out += "\x1b*p0x0Y";                   // the cursor back at the top left
    return out;
}
