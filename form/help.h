// The help screen over the lower half of the screen, and the function-key
// bar on row 24 that the field editor shows for short fields.
#pragma once

// Saves rows 13 to 24, shows the help, waits for one key (swallowed) and
// puts the rows back exactly.
void ShowHelp();
// Alt+F1: the same kind of page for the keys this editor adds (undo,
// redo, the comparables library, the review), one line each from a table.
void ShowAddedKeysHelp();
// Draws the key bar on row 24 and parks the cursor off the screen.
void ShowKeyBar();
