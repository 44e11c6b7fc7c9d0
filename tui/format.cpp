// Value formatting. Runs for every field of every screen draw, so it works
// in its own result buffers (tui/toolkit_data.h) with plain loops and allocates
// nothing.
#include "tui/format.h"

#include <cstring>

#include "tui/toolkit_data.h"
#include "tui/state.h"
#include "tui/text.h"

namespace {

// Widths beyond this are cut to it; the longest field is 1,399 columns.
constexpr int MaxWidth = 2000;

static_assert(sizeof ToolkitData::formatted == MaxWidth + 2);
static_assert(sizeof ToolkitData::listLine == MaxWidth + 6);

int ClampWidth(int w) { return w < 0 ? 0 : (w > MaxWidth ? MaxWidth : w); }

// Length of t, but stop counting once it is known to exceed limit.
int BoundedLength(const char* t, int limit) {
    int n = 0;
    while (n <= limit && t[n] != '\0') ++n;
    return n;
}

void Fill(char* out, int from, int to, char fill) {
    for (int i = from; i < to; ++i) out[i] = fill;
}

void PlaceLeft(char* out, const char* t, int w, char fill) {
    int i = 0;
    for (; i < w && t[i] != '\0'; ++i) out[i] = t[i];
    Fill(out, i, w, fill);
    out[w] = '\0';
}

// A text longer than the field is cut to its first w characters, as the
// left placement does; the program never passes one.
void PlaceRight(char* out, const char* t, int n, int w, char fill) {
    if (n > w) { PlaceLeft(out, t, w, fill); return; }
    Fill(out, 0, w - n, fill);
    std::memcpy(out + (w - n), t, static_cast<size_t>(n));
    out[w] = '\0';
}

void PlaceCentre(char* out, const char* t, int n, int w, char fill) {
    if (n > w) { PlaceLeft(out, t, w, fill); return; }
    int after = (w - n) / 2;
    int before = w - n - after;
    Fill(out, 0, before, fill);
    std::memcpy(out + before, t, static_cast<size_t>(n));
    Fill(out, before + n, w, fill);
    out[w] = '\0';
}

bool AllOf(const char* t, int n, const char* set) {
    for (int i = 0; i < n; ++i)
        if (t[i] == '\0' || std::strchr(set, t[i]) == nullptr) return false;
    return true;
}

// Commas after every third digit of the integer part, counted from the
// right; the last point and what follows stay as they are.
int Group(const char* t, int n, char* out) {
    int intLen = n;
    for (int i = n - 1; i >= 0; --i)
        if (t[i] == '.') { intLen = i; break; }
    int o = 0;
    for (int i = 0; i < intLen; ++i) {
        out[o++] = t[i];
        int left = intLen - 1 - i;   // digits still to come
        if (left > 0 && left % 3 == 0) out[o++] = ',';
    }
    for (int i = intLen; i < n; ++i) out[o++] = t[i];
    out[o] = '\0';
    return o;
}

void PlaceNumber(char* out, const char* value, int w, char fill) {
    char sign = 0;
    const char* t = value;
    if (t[0] == '-' || t[0] == '+') sign = *t++;
    int n = BoundedLength(t, w);
    const char* shown = t;
    int avail = sign ? w - 1 : w;
    char grouped[MaxWidth + MaxWidth / 3 + 2];
    if (n > 3 && n <= w && Settings().GroupDigits && AllOf(t, n, "0123456789.")) {
        int g = Group(t, n, grouped);
        if (g <= avail) { shown = grouped; n = g; }
    }
    if (n > avail) {
        // No room for the figure and its sign: the overflow mark, never
        // a number with digits or the sign lost.
        Fill(out, 0, w, '*');
        out[w] = '\0';
        return;
    }
    PlaceRight(out, shown, n, w, fill);
    if (!sign) return;
    if (Settings().SignAtStart) {
        out[0] = sign;
        return;
    }
    int first = 0;
    while (first < w && out[first] == fill) ++first;
    if (first > 0) out[first - 1] = sign;
}

}  // namespace

const char* FormatValue(const char* value, int width, int kind, char fill) {
    char* result = Toolkit().formatted;
    int w = ClampWidth(width);
    if (value == nullptr) value = "";
    switch (kind) {
        case FmtRight: PlaceRight(result, value, BoundedLength(value, w), w, fill); break;
        case FmtCentre: PlaceCentre(result, value, BoundedLength(value, w), w, fill); break;
        case FmtNumber: PlaceNumber(result, value, w, fill); break;
        case FmtNumberLeft: {
            PlaceNumber(result, value, w, fill);
            int skip = 0;
            while (skip < w && result[skip] == fill) ++skip;
            std::memmove(result, result + skip, static_cast<size_t>(w - skip));
            Fill(result, w - skip, w, fill);
            result[w] = '\0';
            break;
        }
        default: PlaceLeft(result, value, w, fill); break;   // kind 1, and any unknown kind
    }
    return result;
}

const char* FormatImported(const char* text, int width) {
    char kept[100];
    const char* trimmed = TrimText(text);
    int n = 0;
    for (; n < 99 && trimmed[n] != '\0'; ++n) kept[n] = trimmed[n];
    kept[n] = '\0';
    bool digits = AllOf(kept, n, "0123456789");
    return FormatValue(kept, width, digits ? FmtRight : FmtLeft, ' ');
}

const char* FormatListLine(const char* text, int width) {
    int w = ClampWidth(width);
    const char* body = FormatValue(text, w, FmtLeft, ' ');
    char* line = Toolkit().listLine;
    line[0] = static_cast<char>(0xB3);
    line[1] = ' ';
    std::memcpy(line + 2, body, static_cast<size_t>(w));
    line[w + 2] = ' ';
    line[w + 3] = static_cast<char>(0xB3);
    line[w + 4] = '\0';
    return line;
}
