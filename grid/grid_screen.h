// The two grid screens of the rent schedule: the shared frame (headings,
// addresses, the two total rows), grid screen 1 (rental data) and grid
// screen 2 (descriptions and adjustments), with the hand-over between them.
#pragma once

// Draws the frame: headings, address lines and the figures, rows 0 to 23.
void DrawFrame();

// Draw a grid screen and run its fields until NextField is 1000 or more.
void RunGridScreen1();
void RunGridScreen2();

// Asks for confirmation, then clears comparable k (0-2) and redraws it.
void EraseComparable(int k);
