// The field editor: the one place where the user works on a field of the
// form. It leaves its decision in Session().NextField: a position of the same
// screen, or a navigation code for the screen driver.
#pragma once

#include "form/field_table.h"

// NextField codes that are not positions of the screen.
constexpr int NavLastField = -1;       // F9 on position 0
constexpr int NavFirstOfScreen = 998;  // Home
constexpr int NavLastOfScreen = 999;   // End
constexpr int NavPrevScreen = 1000;    // PgUp (ScreenNo already lowered)
constexpr int NavNextScreen = 2000;    // PgDn or a screen key (ScreenNo set)
constexpr int NavAltS = 2001;          // Alt+S (ScreenNo 0)
constexpr int NavEsc = 3000;           // leave the session
constexpr int NavReview = 4000;        // F6: the session shows the review (StartField set)
constexpr int NavRedraw = 9999;        // after a child program

// Edits the field in place in its buffer, starting with the cursor on
// startPos. Returns Session().NextField.
int EditField(const FieldDef& field, int startPos);

// Row 23, column 72: "  Insert" or "Typeover" by InsertMode.
void ShowInsertIndicator();
