// The comparable rent schedule's fixed layer. Every position here is
// chosen around the printed values (see the position table): captions go
// in the columns a line leaves free, rules between rows in the strip at the
// top of a line, rules between columns in the column between two values or
// on the edge where a description meets its adjustment. Captions are
// placed with Arial's own widths, the face the printer draws them in.
#include "print/form_sheet.h"

#include <cstring>

#include "form/field_table.h"
#include "print/print_addendum.h"
#include "store/addendum_record.h"

namespace {

constexpr double Text = 7, Head = 8, Heading = 10, Title = 14;   // caption sizes
constexpr double ThinLines = RuleDots / LineDots, ThinColumns = RuleDots / ColumnDots;

constexpr double Columns(const char* text, double points, bool bold) {
    const uint16_t* widths = bold ? pcl::ArialBoldWidths : pcl::ArialWidths;
    double dots = 0;
    for (const char* p = text; *p; ++p) dots += pcl::ResidentWidth(widths, static_cast<uint8_t>(*p), points);
    return dots / ColumnDots;
}

constexpr SheetItem Caption(double line, double column, double points, const char* text, bool bold = false) {
    return {SheetKind::Caption, line, column, 0, 0, points, bold, text};
}
constexpr SheetItem Centred(double line, double centre, double points, const char* text, bool bold = false) {
    return Caption(line, centre - Columns(text, points, bold) / 2, points, text, bold);
}
constexpr SheetItem RightAligned(double line, double right, double points, const char* text, bool bold = false) {
    return Caption(line, right - Columns(text, points, bold), points, text, bold);
}
constexpr SheetItem Fixed(double line, double column, const char* text) {
    return {SheetKind::FixedText, line, column, 0, 0, 0, false, text};
}
// "$" ending a twentieth of a column before the value at column.
constexpr SheetItem Dollar(double line, double column) { return RightAligned(line, column - 0.05, Text, "$"); }
// A rule across the top strip of printed line `line`, from column to column.
constexpr SheetItem HRule(double line, double from, double to) {
    return {SheetKind::Rule, line - 1 + 0.02, from, to - from, ThinLines, 0, false, nullptr};
}
// A rule down column position x, from the top of line `first` to the top
// strip of line `end` (so it meets the rule there).
constexpr SheetItem VRule(double x, double first, double end) {
    return {SheetKind::Rule, first - 1 + 0.02, x - ThinColumns / 2, ThinColumns, end - first + ThinLines, 0, false,
            nullptr};
}
// The box around a one-character mark at line, column: its edges lie in the
// top strips of this line and the next and half a column beside the mark.
constexpr SheetItem MarkBox(double line, double column) {
    return {SheetKind::Box, line - 1 + 0.02, column - 0.4, 1.8, 1 + ThinLines, 0, false, nullptr};
}

// Column bands of the grid: ITEM, SUBJECT, RENTAL #1 to #3.
constexpr double ItemEdge = 13.5, AddressItemEdge = 7.5;
constexpr double SubjectEdge = 27.2, Rental1Edge = 50.2, Rental2Edge = 73.2;
// Description | adjustment: on the adjustment's first cell edge, since the
// room count's baths run up to it (the rule stands in the side bearings of
// the values' digits).
constexpr double Adjust1 = 41, Adjust2 = 64, Adjust3 = 87;

}  // namespace

constexpr SheetItem FormSheet[] = {
    // ---- title and file number ------------------------------------------
    Centred(2, SheetColumns / 2, Title, "COMPARABLE RENT SCHEDULE", true),
    Caption(3, 82.8, Text, "File No."),

    // ---- column heads ---------------------------------------------------------
    HRule(7, 0, SheetColumns),
    Caption(7, 0.4, Head, "ITEM", true),
    Centred(7, (AddressItemEdge + SubjectEdge) / 2, Head, GridHeadings[0], true),
    Centred(7, (SubjectEdge + Rental1Edge) / 2, Head, GridHeadings[1], true),
    Centred(7, (Rental1Edge + Rental2Edge) / 2, Head, GridHeadings[2], true),
    Centred(7, (Rental2Edge + SheetColumns) / 2, Head, GridHeadings[3], true),

    // ---- rules of the grid: between rows, then between columns ------------
    HRule(8, 0, SheetColumns), HRule(10, 0, SheetColumns), HRule(12, 0, SheetColumns),
    HRule(13, 0, SheetColumns), HRule(15, 0, SheetColumns), HRule(16, 0, SheetColumns),
    HRule(17, 0, SheetColumns), HRule(19, 0, SheetColumns), HRule(20, 0, SheetColumns),
    HRule(22, 0, SheetColumns), HRule(23, 0, SheetColumns), HRule(25, 0, SheetColumns),
    HRule(27, 0, SheetColumns), HRule(29, 0, SheetColumns), HRule(31, 0, SheetColumns),
    HRule(33, 0, SheetColumns), HRule(34, 0, SheetColumns), HRule(38, 0, SheetColumns),
    HRule(40, 0, SheetColumns), HRule(41, 0, SheetColumns),
    VRule(AddressItemEdge, 7, 10),   // the subject's address starts further left
    // The indicated rent's caption runs on into the subject's column, which
    // is empty on its line.
    VRule(ItemEdge, 10, 40),
    VRule(SubjectEdge, 7, 41), VRule(Rental1Edge, 7, 41), VRule(Rental2Edge, 7, 41),
    VRule(Adjust1, 22, 38), VRule(Adjust2, 22, 38), VRule(Adjust3, 22, 38),

    // ---- row captions -------------------------------------------------------
    Caption(8, 0.4, Text, "Address"),
    Caption(10, 0.4, Text, "Proximity to subject"),
    Caption(12, 0.4, Text, "Date lease begins"),
    Caption(13, 0.4, Text, "Date lease expires"),
    Caption(15, 0.4, Text, "Monthly rental"),
    Caption(16, 0.4, Text, "Less: Utilities"),
    Caption(17, 0.4, Text, "Furniture"),
    Caption(19, 0.4, Text, "Concessions"),
    Caption(20, 0.4, Text, "Data source"),
    Caption(22, 0.4, Text, "ADJUSTMENTS", true),
    Caption(23, 0.4, Text, "Rent concessions"),
    Caption(25, 0.4, Text, "Location/View"),
    Caption(27, 0.4, Text, "Design and appeal"),
    Caption(29, 0.4, Text, "Age/Condition"),
    Caption(32, 0.4, Text, "Room count"),
    Caption(33, 0.4, Text, "Gross living area"),
    Caption(34, 0.4, Text, "Other items"),
    Caption(38, 0.4, Text, "Net adjustment (total)"),
    Caption(40, 0.4, Text, "Indicated monthly market rent"),

    // ---- the fixed words beside the values ---------------------------------
    // "$" before each rent and amount, right up to it: between the column
    // rule and a comparable's first value there are 0.76 columns.
    Dollar(15, 19), Dollar(15, 28), Dollar(15, 51), Dollar(15, 75),
    Dollar(16, 15), Dollar(16, 28), Dollar(16, 51), Dollar(16, 75),
    Dollar(17, 15), Dollar(17, 28), Dollar(17, 51), Dollar(17, 75),
    Dollar(19, 15), Dollar(19, 28), Dollar(19, 51), Dollar(19, 75),
    // Heads of the adjustment columns.
    Caption(22, 28.3, Text, "Description"), Caption(22, 41.2, Text, "+(-) $ Adjust."),
    Caption(22, 51.3, Text, "Description"), Caption(22, 64.2, Text, "+(-) $ Adjust."),
    Caption(22, 74.3, Text, "Description"), Caption(22, 87.2, Text, "+(-) $ Adjust."),
    // Room count: Total, Bdrms, Baths over their values (C2's bedrooms and
    // baths are three columns apart, so its Bdrms starts left of its value).
    Caption(31, 15, Text, "Total"), Caption(31, 19, Text, "Bdrms"), Caption(31, 23, Text, "Baths"),
    Caption(31, 28.2, Text, "Total"), Caption(31, 32, Text, "Bdrms"), Caption(31, 37, Text, "Baths"),
    Caption(31, 51.2, Text, "Total"), Caption(31, 55.3, Text, "Bdrms"), Caption(31, 59.1, Text, "Baths"),
    Caption(31, 74.2, Text, "Total"), Caption(31, 79, Text, "Bdrms"), Caption(31, 83, Text, "Baths"),
    // Gross living area in square feet.
    Caption(33, 21.2, Text, "Sq.Ft."), Caption(33, 35.2, Text, "Sq.Ft."),
    Caption(33, 57.2, Text, "Sq.Ft."), Caption(33, 81.2, Text, "Sq.Ft."),
    // Net adjustment: the (+) and (-) boxes round each comparable's marks, "$".
    MarkBox(38, 29), Caption(38, 30.55, Text, "(+)"), MarkBox(38, 35), Caption(38, 36.55, Text, "(-)"),
    MarkBox(38, 52), Caption(38, 53.55, Text, "(+)"), MarkBox(38, 58), Caption(38, 59.55, Text, "(-)"),
    MarkBox(38, 75), Caption(38, 76.55, Text, "(+)"), MarkBox(38, 81), Caption(38, 82.55, Text, "(-)"),
    Dollar(38, 40), Dollar(38, 63), Dollar(38, 86),
    Dollar(40, 40), Dollar(40, 63), Dollar(40, 86),

    // ---- comments and reconciliation ---------------------------------------
    Caption(42, 0.4, Heading, "Comments on market data:", true),
    HRule(59, 0, SheetColumns),
    Caption(59, 0.4, Heading, "Final Reconciliation:", true),

    // ---- the estimate and the signatures --------------------------------------
    HRule(74, 0, SheetColumns),
    RightAligned(75, 52.6, Heading, "I ESTIMATE MONTHLY RENT OF SUBJECT AS OF"),
    Fixed(75, 72, "20"),   // the century before the year's two digits
    Caption(75, 76.4, Heading, "TO BE $"),
    HRule(79, 7, 33), HRule(79, 52, 76),   // the lines to sign on
    Caption(79, 0.4, Head, "Appraiser"),
    RightAligned(79, 51.6, Head, "Review Appraiser"),
};
const int FormSheetCount = static_cast<int>(sizeof FormSheet / sizeof FormSheet[0]);

double CaptionColumns(const char* text, double points, bool bold) { return Columns(text, points, bold); }

int SheetItemBoxes(const SheetItem& item, SheetBox out[4]) {
    switch (item.kind) {
    case SheetKind::Caption:
    case SheetKind::FixedText: {
        const double points = item.kind == SheetKind::Caption ? item.points : 10;
        const double width = item.kind == SheetKind::Caption ? Columns(item.text, points, item.bold)
                                                             : static_cast<double>(std::strlen(item.text));
        const double em = points * 300 / 72 / LineDots;
        const double baseline = item.line - 0.25;
        out[0] = {item.column, baseline - 0.75 * em, item.column + width, baseline + 0.25 * em};
        return 1;
    }
    case SheetKind::Rule:
        out[0] = {item.column, item.line, item.column + item.width, item.line + item.height};
        return 1;
    case SheetKind::Box: {
        const double x0 = item.column, y0 = item.line, x1 = x0 + item.width, y1 = y0 + item.height;
        out[0] = {x0, y0, x1, y0 + ThinLines};
        out[1] = {x0, y1 - ThinLines, x1, y1};
        out[2] = {x0, y0, x0 + ThinColumns, y1};
        out[3] = {x1 - ThinColumns, y0, x1, y1};
        return 4;
    }
    }
    return 0;
}

SheetBox ValueArea(const PrintItem& item) {
    int width = item.width;
    if (item.entry == FileIdItem) width = 9;
    else if (item.kind == PrintAsStored) width = FieldTable[item.entry].length;
    return {static_cast<double>(item.column), item.line - 1 + RuleStrip, static_cast<double>(item.column + width),
            static_cast<double>(item.line)};
}
