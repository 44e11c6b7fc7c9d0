// F4 on a grid screen: the comparables library's window for the column of
// the field being edited, and on Enter that column filled from the chosen
// entry, with the grid's work after a changed field run once for it.
#pragma once

// screen 1 or 2, p the position of the field F4 was pressed in.
void FillFromLibrary(int screen, int p);
