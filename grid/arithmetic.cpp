/*
 * Recomputes a comparable's results and redraws them in colour, and tidies and tests typed
 * adjustments. ComputeTotals first has the figures worked out from the shared record buffer, then
 * draws fields found through the field table. NormalizeAdjustment edits a field's text in place
 * and calls ComputeTotals when it drops a doubled sign.
 */
#include "grid/arithmetic.h"

#include <cstdlib>
#include <cstring>

#include "form/draw_field.h"
#include "form/field_table.h"
#include "grid/ratings.h"
#include "tui/state.h"

bool AdjustmentTooLarge(const char* rentText, const char* adjustmentText) {
    if (adjustmentText[0] == '\0') return false;
    double rent = std::strtod(CleanNumber(rentText), nullptr);
    // A blank or zero rent gives no verdict, and never becomes the divisor below.
    if (rent <= 0.0) return false;
    double adjustment = std::strtod(CleanNumber(adjustmentText), nullptr);
    double ratio = adjustment / rent;
    // The sign is dropped, and the limit sits just under 0.1 so that rounding cannot lose an exact
    // tenth: -150 on 1500 counts.
    return (ratio < 0 ? -ratio : ratio) > 0.0999999;
}

// ---------------------------------------------------------------- figures

void ComputeTotals(int k) {
    const FieldDef* result = &FieldTable[FrameCompResults(k)];   // plus, minus, net, gross %, net %, adjusted
    FigureShares shares = ComputeFigures(RecordBuffer().Comp[k], static_cast<char>(Settings().MarkChar & 0xFF));
    DrawField(result[2], Settings().FieldAttr);
    DrawField(result[0], Settings().FieldAttr);
    DrawField(result[1], Settings().FieldAttr);
    DrawField(result[5], Settings().FieldAttr);
    switch (shares.kind) {
    // Neither percentage is redrawn, so both keep their colour on screen.
    case FigureShares::Kept: break;
    case FigureShares::NoShare:   // nothing warns
        DrawField(result[3], Settings().FieldAttr);
        DrawField(result[4], Settings().FieldAttr);
        break;
    case FigureShares::Computed:
        // The guideline is tested on the signed value: a negative net never warns.
        DrawField(result[4], shares.net >= 15.0 ? Settings().WarnAttr : Settings().FieldAttr);
        DrawField(result[3], shares.gross >= 25.0 ? Settings().WarnAttr : Settings().FieldAttr);
        break;
    }
}

void NormalizeAdjustment(const FieldDef& field, int index) {
    char* text = FieldText(field);
    if (!Settings().NoAutoPlus) {
        if (std::strstr(text, "++") != nullptr || std::strstr(text, "--") != nullptr) {
            SetFieldText(field, text + 1, field.length);
            DrawField(field, Settings().FieldAttr);
            for (int k = 0; k < 3; ++k) ComputeTotals(k);
        }
        size_t length = std::strlen(text);
        // The plus needs one free place, so a full field stays unsigned; "250" becomes "+250".
        if (text[0] >= '1' && text[0] <= '9' && length < field.length) {
            std::memmove(text + 1, text, length + 1);
            text[0] = '+';
            DrawField(field, Settings().FieldAttr);
        }
    }
    // Runs even when NoAutoPlus is set.
    ColourRow(index - 1);
}
