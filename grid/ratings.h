// Aids for the description columns of grid screen 2: rating letters
// expanded into words, rows coloured when two comparables share a
// description but not an adjustment, and the "=" copy commands.
#pragma once

// Expands a one-letter rating in the description at position p, redraws the
// field when it changed (or is not one character long) and colours its row.
// True when the field was redrawn.
bool ExpandRating(char* text, int p);

// Colours the three comparables' descriptions of the row of position p.
void ColourRow(int p);

// Runs the "=" command typed into the kind-1 field at position p.
void CopyCommand(int p);
