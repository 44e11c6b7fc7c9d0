// The comparables' figures: net adjustment with its (+)/(-) mark, adjusted
// rent, gross and net percentages of the rent, and the two checks made when
// the cursor leaves an adjustment (sign normalisation, tenth of the rent).
#pragma once
#include <cstddef>
#include <cstdint>

struct FieldDef;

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

// Recomputes, stores and redraws the six result fields of comparable k (0-2).
void ComputeTotals(int k);

// Sign rules for an adjustment field at position index of grid screen 2,
// then the consistency colouring of its row.
void NormalizeAdjustment(const FieldDef& field, int index);

// True when the adjustment is a tenth of the rent or more.
bool AdjustmentTooLarge(const char* rentText, const char* adjustmentText);
