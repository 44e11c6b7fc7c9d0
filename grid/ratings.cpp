/*
 * Works on positions of grid screen 2, where a comparable's description at p has its adjustment at
 * p + 1 and the same row of the next comparable lies Grid2CompStride further on. Copy commands
 * rewrite the record's texts first, then redraw them, recompute the comparable's figures and move
 * the cursor on. Rating expansion ends by colouring the row, which compares the texts as they then
 * stand.
 */
#include "grid/ratings.h"

#include <cstring>

#include "form/draw_field.h"
#include "form/field_table.h"
#include "grid/arithmetic.h"
#include "grid/grid_screen.h"
#include "tui/state.h"
#include "tui/text.h"

namespace {

struct Rating {
    char letter;
    const char* word;
};
constexpr Rating Ratings[] = {
    {'A', "Average"}, {'C', "Comparable"}, {'E', "Equal"}, {'F', "Fair"}, {'G', "Good"},
    {'I', "Inferior"}, {'N', "None"}, {'P', "Poor"}, {'S', "Superior"}, {'T', "Typical"},
};

// Rows where a subject description stands beside the comparables': the
// subject's position and comparable 1's (the others' are Grid2CompStride
// and twice that further on).
struct Pair {
    int subject;
    int comparable;
};
// The copy loops leave the typed "=" text in place when a position has no pair here.
constexpr Pair Pairs[] = {
    {0, 18}, {1, 20}, {2, 22}, {3, 24}, {4, 26}, {5, 28}, {10, 37}, {11, 39}, {12, 41}, {13, 43},
};

const FieldDef& Field(int p) { return ScreenField(2, p); }
char* Text(int p) { return FieldText(Field(p)); }

void CopyText(int to, int from, size_t max) { SetFieldText(Field(to), Text(from), max); }

// After a copy has filled the field after p, the cursor skips it.
void SkipFilledField(int p) {
    // Any other destination, such as a move upwards, is left alone.
    if (Session().NextField == p + 1) Session().NextField = static_cast<int16_t>(p + 2);
}

}  // namespace

bool ExpandRating(char* text, int p) {
    bool changed = true;
    if (std::strlen(text) == 1) {
        changed = false;
        for (const Rating& rating : Ratings) {
            if (UpperLetter(text[0]) != rating.letter) continue;
            std::strcpy(text, rating.word);   // every word fits a 12-character field
            if (Settings().UpperRatings)
                for (char* c = text; *c != '\0'; ++c) *c = UpperLetter(*c);
            changed = true;
            break;
        }
    }
    // ColourRow returns early for a subject position, so an expanded subject word is shown by this
    // draw.
    if (changed) DrawField(Field(p), Settings().FieldAttr);
    ColourRow(p);
    return changed;
}

void ColourRow(int p) {
    // ScreenNo may already name another screen when a screen key ended the field; nothing may be
    // drawn then.
    if (Session().ScreenNo != 2 || p < GridColumns[1].first2 || p > GridColumns[3].last2) return;
    p -= (GridColumnOf(2, p) - 1) * Grid2CompStride;   // comparable 1's row
    const int d[3] = {p, p + Grid2CompStride, p + 2 * Grid2CompStride};
    bool warn[3] = {false, false, false};
    if (Settings().CheckConsistency) {
        // "Good" with 50 and "good" with 75 mark both rows, while a third comparable with "Fair"
        // keeps the normal colour.
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                if (SameNoCase(Text(d[i]), Text(d[j])) && !SameNoCase(Text(d[i] + 1), Text(d[j] + 1)))
                    warn[i] = warn[j] = true;
    }
    for (int i = 0; i < 3; ++i) DrawField(Field(d[i]), warn[i] ? Settings().WarnAttr : Settings().FieldAttr);
}

void CopyCommand(int p) {
    char n = Text(p)[1];
    if (p >= GridColumns[1].first2) {
        const int k = GridColumnOf(2, p) - 1;
        const int base = k * Grid2CompStride;
        if (n >= '1' && n <= '3') {
            // In comparable 2, "=3" gives p - stride + 2 * stride, the same row one comparable on.
            int from = p - base + Grid2CompStride * (n - '1');
            CopyText(p, from, Field(p).length);
            CopyText(p + 1, from + 1, Field(p + 1).length);
            DrawField(Field(p), Settings().FieldAttr);
            DrawField(Field(p + 1), Settings().FieldAttr);
            ComputeTotals(k);
            SkipFilledField(p);
        } else if (n == '0') {
            // If the prompt is declined, "=0" stays in the field.
            EraseComparable(k);
        } else {
            // A bare "=" has n as the terminator and lands here, copying the subject's
            // description.
            for (const Pair& pair : Pairs) {
                if (pair.comparable != p - base) continue;
                CopyText(p, pair.subject, Field(p).length);
                DrawField(Field(p), Settings().FieldAttr);
                // Clearing comes before ComputeTotals, so the figures are worked out without the
                // old adjustment.
                if (Field(p).length <= 12) {
                    SetFieldText(Field(p + 1), "", 0);
                    DrawField(Field(p + 1), Settings().FieldAttr);
                }
                ComputeTotals(k);
                SkipFilledField(p);
                break;
            }
        }
        return;
    }
    if (n < '1' || n > '3') return;
    for (const Pair& pair : Pairs) {
        if (pair.subject != p) continue;
        CopyText(p, pair.comparable + Grid2CompStride * (n - '1'), 11);
        DrawField(Field(p), Settings().FieldAttr);
        break;
    }
}
