// The comparables' figures: net adjustment with its (+)/(-) mark, adjusted
// rent, gross and net percentages of the rent, and the two checks made when
// the cursor leaves an adjustment (sign normalisation, tenth of the rent).
#pragma once
#include <cstddef>
#include <cstdint>

#include "store/figures.h"   // CleanNumber, WholeDollars, PercentText

struct FieldDef;

// Recomputes, stores and redraws the six result fields of comparable k (0-2).
void ComputeTotals(int k);

// Sign rules for an adjustment field at position index of grid screen 2,
// then the consistency colouring of its row.
void NormalizeAdjustment(const FieldDef& field, int index);

// True when the adjustment is a tenth of the rent or more.
bool AdjustmentTooLarge(const char* rentText, const char* adjustmentText);
