#include "grid/arithmetic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "form/draw_field.h"
#include "form/field_table.h"
#include "grid/ratings.h"
#include "tui/state.h"

// ---------------------------------------------------------------- numbers

const char* CleanNumber(const char* text) {
    static char result[33];
    int n = 0;
    bool sign = false, point = false, digit = false;
    for (int i = 0; i < 32 && text[i] != '\0'; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            result[n++] = c;
            digit = true;
        } else if (c == '-' || c == '+') {
            if (sign) break;
            sign = true;
            result[n++] = c;
        } else if (c == '.') {
            if (point) break;
            point = true;
            result[n++] = c;
        } else if (c == ',') {
            continue;
        } else if (c == '$' || c == ' ' || c == '_') {
            if (digit) break;
        } else {
            break;
        }
    }
    result[n] = '\0';
    return result;
}

int64_t WholeDollars(const char* cleaned) {
    // Far beyond any field's reach, and far from overflow when fifteen
    // adjustments and a rent are added.
    constexpr int64_t Limit = INT64_C(1) << 56;
    const char* s = cleaned;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = (*s++ == '-');
    int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10 + (*s - '0');
        if (value > Limit) value = Limit;
    }
    return negative ? -value : value;
}

void PercentText(double value, char out[3]) {
    if (value == 0.0) value = 0.0;   // no "-0" for a negative zero
    // "%.3f" of any double fits here; the text is cut to two characters.
    char text[400];
    std::snprintf(text, sizeof text, "%.3f", value);
    const char* dot = std::strchr(text, '.');
    if (value >= 0.0 && dot != nullptr && dot - text > 2) {
        std::strcpy(out, "**");
        return;
    }
    out[0] = text[0];
    out[1] = text[1] == '.' ? '\0' : text[1];
    out[2] = '\0';
}

bool AdjustmentTooLarge(const char* rentText, const char* adjustmentText) {
    if (adjustmentText[0] == '\0') return false;
    double rent = std::strtod(CleanNumber(rentText), nullptr);
    if (rent <= 0.0) return false;
    double adjustment = std::strtod(CleanNumber(adjustmentText), nullptr);
    double ratio = adjustment / rent;
    return (ratio < 0 ? -ratio : ratio) > 0.0999999;
}

// ---------------------------------------------------------------- figures

namespace {

// Grid screen 2 positions of comparable 1's fifteen adjustments, rows 3 to 17.
constexpr int AdjustmentPositions[15] = {15, 17, 19, 21, 23, 25, 27, 29, 30, 34, 36, 38, 40, 42, 44};

// Whole dollars as text; past 8 characters the field shows asterisks.
void StoreAmount(const FieldDef& field, int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    SetFieldText(field, std::strlen(text) > 8 ? "********" : text, 8);
}

}  // namespace


void ComputeTotals(int k) {
    const FieldDef* result = &FieldTable[4 + 8 * k];   // plus, minus, net, gross %, net %, adjusted
    int64_t rent = WholeDollars(CleanNumber(FieldText(FieldTable[Grid1First + 16 + 12 * k])));
    int64_t net = 0, gross = 0;
    for (int position : AdjustmentPositions) {
        int64_t v = WholeDollars(CleanNumber(FieldText(ScreenField(2, position + 31 * k))));
        net += v;
        gross += v < 0 ? -v : v;
    }

    StoreAmount(result[2], net < 0 ? -net : net);
    DrawField(result[2], Settings().FieldAttr);
    const char mark[2] = {static_cast<char>(Settings().MarkChar & 0xFF), '\0'};
    SetFieldText(result[0], net < 0 ? "" : mark, 1);
    SetFieldText(result[1], net < 0 ? mark : "", 1);
    DrawField(result[0], Settings().FieldAttr);
    DrawField(result[1], Settings().FieldAttr);
    StoreAmount(result[5], rent + net);
    DrawField(result[5], Settings().FieldAttr);

    // A rent of 0 leaves the percentages as they were.
    if (rent == 0) return;
    // A share of a negative rent means nothing and would show a cut sign:
    // both fields say "**", as for 100 or more, without a warning.
    if (rent < 0) {
        for (const FieldDef* percent : {&result[3], &result[4]}) {
            SetFieldText(*percent, "**", 2);
            DrawField(*percent, Settings().FieldAttr);
        }
        return;
    }
    double x = static_cast<double>(net) / static_cast<double>(rent) * 100.0;
    char percent[3];
    PercentText(std::fabs(x), percent);
    SetFieldText(result[4], percent, 2);
    // The guideline is tested on the signed value: a negative net never warns.
    DrawField(result[4], x >= 15.0 ? Settings().WarnAttr : Settings().FieldAttr);
    double y = static_cast<double>(gross) / static_cast<double>(rent) * 100.0;
    PercentText(y, percent);
    SetFieldText(result[3], percent, 2);
    DrawField(result[3], y >= 25.0 ? Settings().WarnAttr : Settings().FieldAttr);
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
        if (text[0] >= '1' && text[0] <= '9' && length < field.length) {
            std::memmove(text + 1, text, length + 1);
            text[0] = '+';
            DrawField(field, Settings().FieldAttr);
        }
    }
    ColourRow(index - 1);
}
