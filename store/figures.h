// A comparable's computed figures over the record layout: the net adjustment
// with its (+)/(-) mark, the adjusted rent and the gross and net adjustments
// as percentages of the rent. The grid shows them after a change; a save
// that merges another editor's changes computes them again the same way.
#pragma once
#include <cstddef>
#include <cstdint>

#include "store/addendum_record.h"

// The numeric part of a field text ("$1,250" gives "1250"), in a buffer of
// its own that the next call overwrites.
const char* CleanNumber(const char* text);

// A cleaned text read as whole dollars: up to the point, the empty text and
// a lone sign are 0. Values are held in 64 bits (saturating far beyond any
// field) so that rents and sums past the 32-bit range stay exact; such
// results are longer than 8 characters and show as asterisks.
int64_t WholeDollars(const char* cleaned);

// The two-character percentage text of a ratio already multiplied by 100:
// "%.3f" cut to two characters, the point dropped ("12", "7", "0").
// A value that formats as 100 or more gives "**".
void PercentText(double value, char out[3]);

// What the percentages became, for the colours the grid draws them in.
struct FigureShares {
    enum Kind {
        Kept,      // a rent of 0: the percentage texts were left as they were
        NoShare,   // a negative rent: both say "**"
        Computed,  // net and gross below, already multiplied by 100
    } kind = Kept;
    double net = 0, gross = 0;
};

// The fifteen adjustments the figures add up, grid screen 2's rows 3 to 17
// in order, as offsets in ComparableBlock.
inline constexpr size_t AdjustmentOffsets[15] = {
    offsetof(ComparableBlock, RentConc1Adj), offsetof(ComparableBlock, RentConc2Adj),
    offsetof(ComparableBlock, LocView1Adj),  offsetof(ComparableBlock, LocView2Adj),
    offsetof(ComparableBlock, Design1Adj),   offsetof(ComparableBlock, Design2Adj),
    offsetof(ComparableBlock, AgeCond1Adj),  offsetof(ComparableBlock, AgeCond2Adj),
    offsetof(ComparableBlock, RoomsAdj1),    offsetof(ComparableBlock, RoomsAdj2),
    offsetof(ComparableBlock, GlaAdj),       offsetof(ComparableBlock, Other1Adj),
    offsetof(ComparableBlock, Other2Adj),    offsetof(ComparableBlock, Other3Adj),
    offsetof(ComparableBlock, Other4Adj)};

// Computes and stores the six figures of one comparable from its rent and
// its fifteen adjustments; mark is the character of the (+) or (-) box.
FigureShares ComputeFigures(ComparableBlock& comp, char mark);
