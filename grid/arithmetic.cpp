#include "grid/arithmetic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
