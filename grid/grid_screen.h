// The two grid screens of the rent schedule: the shared frame (headings,
// addresses, the two total rows), grid screen 1 (rental data) and grid
// screen 2 (descriptions and adjustments), with the hand-over between them.
#pragma once

// Draws the frame: headings, address lines and the figures, rows 0 to 23.
void DrawFrame();

// Draw a grid screen and run its fields until NextField is 1000 or more.
void RunGridScreen1();
void RunGridScreen2();

// After recovered changes replaced the report (before: the report as it
// was read): the work after a field, for every grid field whose text they
// changed, as if it had just been left. A field the editor was stopped in
// never had it, and what is stored and printed must agree with the
// adjustments.
struct AddendumRecord;
void RedoGridWork(const AddendumRecord& before);

// Asks for confirmation, then clears comparable k (0-2) and redraws it.
void EraseComparable(int k);
