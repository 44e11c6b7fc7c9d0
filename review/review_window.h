// The review in the editor (F6): a window of the findings of the report as
// it stands; Enter goes to a finding's field, Esc closes.
#pragma once
#include <vector>

#include "review/review_rules.h"

// The window of these findings over the screen, restored when it closes;
// enterLabel is what Enter does, shown on its bottom border (nullptr: Enter
// closes it, as Esc does). Returns the finding chosen with Enter, or -1.
int FindingsWindow(const std::vector<Finding>& findings, const char* enterLabel);

// Shows the window over the screen and restores what was under it. After
// Enter on a finding ScreenNo and StartField name that finding's field;
// otherwise they are left as they were.
void RunReviewWindow();
