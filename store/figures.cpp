#include "store/figures.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "store/store_results.h"

// ---------------------------------------------------------------- numbers

const char* CleanNumber(const char* text) {
    char* result = StoreResultBuffers().cleanNumber;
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

// ---------------------------------------------------------------- figures

namespace {

// The characters each figure's field holds; its text and NUL are written,
// the reserved bytes after them are left alone, as the field editor does.
constexpr size_t AmountLength = 8, BoxLength = 1, PercentLength = 2;

void PutText(char* slot, size_t length, const char* text) {
    size_t n = std::strlen(text);
    if (n > length) n = length;
    char copy[32];
    std::memcpy(copy, text, n);
    std::memset(slot, 0, length + 1);
    std::memcpy(slot, copy, n);
}

// Whole dollars as text; past 8 characters the field shows asterisks.
void PutAmount(char* slot, int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    PutText(slot, AmountLength, std::strlen(text) > AmountLength ? "********" : text);
}

}  // namespace

FigureShares ComputeFigures(ComparableBlock& c, char mark) {
    int64_t rent = WholeDollars(CleanNumber(c.Rent));
    int64_t net = 0, gross = 0;
    for (size_t at : AdjustmentOffsets) {
        int64_t v = WholeDollars(CleanNumber(reinterpret_cast<const char*>(&c) + at));
        net += v;
        gross += v < 0 ? -v : v;
    }

    PutAmount(c.NetAdj, net < 0 ? -net : net);
    const char box[2] = {mark, '\0'};
    PutText(c.Plus, BoxLength, net < 0 ? "" : box);
    PutText(c.Minus, BoxLength, net < 0 ? box : "");
    PutAmount(c.AdjustedRent, rent + net);

    FigureShares shares;
    // A rent of 0 leaves the percentages as they were.
    if (rent == 0) return shares;
    // A share of a negative rent means nothing and would show a cut sign:
    // both fields say "**", as for 100 or more.
    if (rent < 0) {
        PutText(c.GrossPct, PercentLength, "**");
        PutText(c.NetPct, PercentLength, "**");
        shares.kind = FigureShares::NoShare;
        return shares;
    }
    shares.kind = FigureShares::Computed;
    shares.net = static_cast<double>(net) / static_cast<double>(rent) * 100.0;
    shares.gross = static_cast<double>(gross) / static_cast<double>(rent) * 100.0;
    char percent[3];
    PercentText(std::fabs(shares.net), percent);
    PutText(c.NetPct, PercentLength, percent);
    PercentText(shares.gross, percent);
    PutText(c.GrossPct, PercentLength, percent);
    return shares;
}
