// The printed addendum. Every position is one row of PrintLayout; each
// section walks the rows of its lines, so the page is read off one table.
#include "print/print_addendum.h"

#include <cstdio>
#include <cstring>

#include "form/field_table.h"
#include "pc/crt.h"
#include "pc/image_data.h"
#include "print/printer.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/text.h"

namespace {

constexpr uint8_t S = PrintAsStored, N5 = 5, N6 = 6, W = PrintWrapped;

}  // namespace

// Comparable k's fields are C1's plus 12 entries (grid screen 1), 31 (grid
// screen 2) or 8 (the frame) per step; written out here so that each row
// reads as it stands on the page.
const PrintItem PrintLayout[] = {
    // ---- grid top: lines 3 to 21 --------------------------------------
    {3, 87, FileIdItem, S, 0},
    {8, 8, 26, S, 0}, {8, 28, 36, S, 0}, {8, 51, 48, S, 0}, {8, 74, 60, S, 0},        // address 1
    {9, 8, 27, S, 0}, {9, 28, 37, S, 0}, {9, 51, 49, S, 0}, {9, 74, 61, S, 0},        // address 2
    {10, 28, 38, S, 0}, {10, 51, 50, S, 0}, {10, 74, 62, S, 0},                       // Prox 1
    {11, 28, 39, S, 0}, {11, 51, 51, S, 0}, {11, 74, 63, S, 0},                       // Prox 2
    {12, 14, 28, S, 0}, {12, 28, 40, S, 0}, {12, 51, 52, S, 0}, {12, 74, 64, S, 0},   // DtLB
    {13, 14, 29, S, 0}, {13, 28, 41, S, 0}, {13, 51, 53, S, 0}, {13, 74, 65, S, 0},   // DtLE
    {15, 19, 30, N6, 6}, {15, 28, 42, N6, 22}, {15, 51, 54, N6, 22}, {15, 75, 66, N6, 22},    // M Rt
    {16, 15, 31, N6, 11}, {16, 28, 43, N6, 22}, {16, 51, 55, N6, 22}, {16, 75, 67, N6, 22},   // -Utl
    {17, 15, 32, N6, 11}, {17, 28, 44, N6, 22}, {17, 51, 56, N6, 22}, {17, 75, 68, N6, 22},   // -Frn
    {19, 15, 33, N6, 11}, {19, 28, 45, N6, 22}, {19, 51, 57, N6, 22}, {19, 75, 69, N6, 22},   // Cnsn
    {20, 14, 34, S, 0}, {20, 28, 46, S, 0}, {20, 51, 58, S, 0}, {20, 74, 70, S, 0},   // Sorc 1
    {21, 14, 35, S, 0}, {21, 28, 47, S, 0}, {21, 51, 59, S, 0}, {21, 74, 71, S, 0},   // Sorc 2

    // ---- grid bottom: lines 23 to 40 ----------------------------------
    {23, 28, 86, S, 0}, {23, 41, 87, N5, 7}, {23, 51, 117, S, 0}, {23, 64, 118, N5, 7},
    {23, 74, 148, S, 0}, {23, 87, 149, N5, 7},                                         // Rnt/Conc 1
    {24, 28, 88, S, 0}, {24, 41, 89, N5, 7}, {24, 51, 119, S, 0}, {24, 64, 120, N5, 7},
    {24, 74, 150, S, 0}, {24, 87, 151, N5, 7},                                         // Rnt/Conc 2
    {25, 14, 72, S, 0}, {25, 28, 90, S, 0}, {25, 41, 91, N5, 7}, {25, 51, 121, S, 0},
    {25, 64, 122, N5, 7}, {25, 74, 152, S, 0}, {25, 87, 153, N5, 7},                   // Loc/View 1
    {26, 14, 73, S, 0}, {26, 28, 92, S, 0}, {26, 41, 93, N5, 7}, {26, 51, 123, S, 0},
    {26, 64, 124, N5, 7}, {26, 74, 154, S, 0}, {26, 87, 155, N5, 7},                   // Loc/View 2
    {27, 14, 74, S, 0}, {27, 28, 94, S, 0}, {27, 41, 95, N5, 7}, {27, 51, 125, S, 0},
    {27, 64, 126, N5, 7}, {27, 74, 156, S, 0}, {27, 87, 157, N5, 7},                   // Dsn/Appl 1
    {28, 14, 75, S, 0}, {28, 28, 96, S, 0}, {28, 41, 97, N5, 7}, {28, 51, 127, S, 0},
    {28, 64, 128, N5, 7}, {28, 74, 158, S, 0}, {28, 87, 159, N5, 7},                   // Dsn/Appl 2
    {29, 14, 76, S, 0}, {29, 28, 98, S, 0}, {29, 41, 99, N5, 7}, {29, 51, 129, S, 0},
    {29, 64, 130, N5, 7}, {29, 74, 160, S, 0}, {29, 87, 161, N5, 7},                   // Age/Cond 1
    {30, 14, 77, S, 0}, {30, 28, 100, S, 0}, {30, 41, 101, N5, 7}, {30, 51, 131, S, 0},
    {30, 64, 132, N5, 7}, {30, 74, 162, S, 0}, {30, 87, 163, N5, 7},                   // Age/Cond 2
    {31, 41, 102, N5, 7}, {31, 64, 133, N5, 7}, {31, 87, 164, N5, 7},                  // RmCt adj, upper
    {32, 15, 78, S, 0}, {32, 19, 79, S, 0}, {32, 23, 80, S, 0},                        // RmCt
    {32, 28, 103, S, 0}, {32, 32, 104, S, 0}, {32, 37, 105, S, 0}, {32, 41, 106, N5, 7},
    {32, 51, 134, S, 0}, {32, 56, 135, S, 0}, {32, 59, 136, S, 0}, {32, 64, 137, N5, 7},
    {32, 74, 165, S, 0}, {32, 79, 166, S, 0}, {32, 83, 167, S, 0}, {32, 87, 168, N5, 7},
    {33, 16, 81, N5, 5}, {33, 30, 107, N5, 5}, {33, 41, 108, N5, 7},                   // GLA
    {33, 52, 138, N5, 5}, {33, 64, 139, N5, 7}, {33, 76, 169, N5, 5}, {33, 87, 170, N5, 7},
    {34, 14, 82, S, 0}, {34, 28, 109, S, 0}, {34, 41, 110, N5, 7}, {34, 51, 140, S, 0},
    {34, 64, 141, N5, 7}, {34, 74, 171, S, 0}, {34, 87, 172, N5, 7},                   // Othr 1
    {35, 14, 83, S, 0}, {35, 28, 111, S, 0}, {35, 41, 112, N5, 7}, {35, 51, 142, S, 0},
    {35, 64, 143, N5, 7}, {35, 74, 173, S, 0}, {35, 87, 174, N5, 7},                   // Othr 2
    {36, 14, 84, S, 0}, {36, 28, 113, S, 0}, {36, 41, 114, N5, 7}, {36, 51, 144, S, 0},
    {36, 64, 145, N5, 7}, {36, 74, 175, S, 0}, {36, 87, 176, N5, 7},                   // Othr 3
    {37, 14, 85, S, 0}, {37, 28, 115, S, 0}, {37, 41, 116, N5, 7}, {37, 51, 146, S, 0},
    {37, 64, 147, N5, 7}, {37, 74, 177, S, 0}, {37, 87, 178, N5, 7},                   // Othr 4
    {38, 29, 4, S, 0}, {38, 35, 5, S, 0}, {38, 40, 6, N5, 8},                          // Net Adj, each
    {38, 52, 12, S, 0}, {38, 58, 13, S, 0}, {38, 63, 14, N5, 8},                       // comparable its
    {38, 75, 20, S, 0}, {38, 81, 21, S, 0}, {38, 86, 22, N5, 8},                       // own marks
    {40, 40, 9, N5, 8}, {40, 63, 17, N5, 8}, {40, 86, 25, N5, 8},                      // adjusted rent

    // ---- comments on market data: lines 42 to 58 ----------------------
    {42, 60, CommentField, W, 34},
    {43, 1, CommentField, W, 93}, {44, 1, CommentField, W, 93}, {45, 1, CommentField, W, 93},
    {46, 1, CommentField, W, 93}, {47, 1, CommentField, W, 93}, {48, 1, CommentField, W, 93},
    {49, 1, CommentField, W, 93}, {50, 1, CommentField, W, 93}, {51, 1, CommentField, W, 93},
    {52, 1, CommentField, W, 93}, {53, 1, CommentField, W, 93}, {54, 1, CommentField, W, 93},
    {55, 1, CommentField, W, 93}, {56, 1, CommentField, W, 93}, {57, 1, CommentField, W, 93},
    {58, 1, CommentField, W, 93},

    // ---- final reconciliation: lines 59 to 73 -------------------------
    {59, 20, ReconciliationField, W, 74},
    {60, 1, ReconciliationField, W, 93}, {61, 1, ReconciliationField, W, 93},
    {62, 1, ReconciliationField, W, 93}, {63, 1, ReconciliationField, W, 93},
    {64, 1, ReconciliationField, W, 93}, {65, 1, ReconciliationField, W, 93},
    {66, 1, ReconciliationField, W, 93}, {67, 1, ReconciliationField, W, 93},
    {68, 1, ReconciliationField, W, 93}, {69, 1, ReconciliationField, W, 93},
    {70, 1, ReconciliationField, W, 93}, {71, 1, ReconciliationField, W, 93},
    {72, 1, ReconciliationField, W, 93}, {73, 1, ReconciliationField, W, 93},

    // ---- estimate: lines 75 and 79 ------------------------------------
    {75, 53, 181, S, 0}, {75, 74, 182, S, 0}, {75, 85, 183, N6, 9},
    {79, 7, 184, S, 0}, {79, 52, 185, S, 0},
};
const int PrintLayoutCount = static_cast<int>(sizeof PrintLayout / sizeof PrintLayout[0]);

namespace {
constexpr PrintLeftOver StartPrintLeft{};
const pc::ImageData PrintLeftStartValues(pc::map::PrintLayoutOff, &StartPrintLeft, sizeof StartPrintLeft);
}  // namespace
PrintLeftOver& PrintLeft() { return pc::ImageView<PrintLeftOver>(pc::map::PrintLayoutOff); }

namespace {

// The rows of lines first to last, in table order. Long texts start their
// pieces from the beginning in each section.
void PrintLines(int first, int last) {
    Entry().EditPos = 0;
    for (const PrintItem& item : PrintLayout) {
        if (item.line < first || item.line > last) continue;
        const char* value = item.entry == FileIdItem ? Session().FileId : FieldText(FieldTable[item.entry]);
        switch (item.kind) {
        case FmtNumber:
        case FmtNumberLeft:
            value = FormatValue(value, item.width, item.kind, ' ');
            break;
        case PrintWrapped:
            value = NextLine(value, item.width);
            break;
        default:
            break;
        }
        PrintText(item.line, item.column, value);
    }
}

// What is left of a long text after its section's last piece: the page
// prints only what fits. Blanks alone are not text left over.
int LeftOver(int field) {
    const char* text = FieldText(FieldTable[field]);
    const size_t length = std::strlen(text);
    size_t at = Entry().EditPos;
    while (at < length && text[at] == ' ') ++at;
    return at < length ? static_cast<int>(length - at) : 0;
}

void Characters(char* out, size_t size, int count) {
    if (count == 1) std::snprintf(out, size, "the last character");
    else std::snprintf(out, size, "the last %d characters", count);
}

}  // namespace

const char* NotFitNotice() {
    char* notice = PrintLeft().notice;
    constexpr size_t size = sizeof PrintLeft().notice;
    // A cancelled print stopped short: what it left out is not the page's fault.
    if (PrintRunState() == PrintCancelled) return "";
    char comments[40], reconciliation[40];
    Characters(comments, sizeof comments, PrintLeft().comments);
    Characters(reconciliation, sizeof reconciliation, PrintLeft().reconciliation);
    if (PrintLeft().comments && PrintLeft().reconciliation)
        std::snprintf(notice, size, "Comments and reconciliation: the last %d and %d characters did not fit.",
                      PrintLeft().comments, PrintLeft().reconciliation);
    else if (PrintLeft().comments)
        std::snprintf(notice, size, "Comments: %s did not fit on the page.", comments);
    else if (PrintLeft().reconciliation)
        std::snprintf(notice, size, "Reconciliation: %s did not fit on the page.", reconciliation);
    else
        notice[0] = '\0';
    return notice;
}

void PrintGridTop() { PrintLines(3, 21); }
void PrintGridBottom() { PrintLines(23, 40); }
void PrintComments() {
    PrintLines(42, 58);
    PrintLeft().comments = LeftOver(CommentField);
}

void PrintReconciliation() {
    PrintLines(59, 73);
    PrintLeft().reconciliation = LeftOver(ReconciliationField);
}

void PrintEstimate() {
    PrintLines(75, 79);
    PrintText(EndOfPage, 20, "");
}

void PrintAddendum() {
    PrintLeft() = PrintLeftOver{};
    SpoolFileRaw("RntHP");
    ResetLineBuffer();
    CurrentLine() = 1;
    PrinterSend("\x1b(9210X");
    SetTopMargin("8");
    PrinterSend("\x1b&k10.0H\x1b&a0c0R");
    PrintGridTop();
    PrintGridBottom();
    PrintComments();
    PrintReconciliation();
    PrintEstimate();
    PrinterFinishPage();
    // Said once on standard error too, for a run without a screen.
    const char* notice = NotFitNotice();
    if (notice[0]) NoticeOnStandardError(notice);
}
