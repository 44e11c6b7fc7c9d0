// The review in the editor (F6): a window of the findings of the report as
// it stands; Enter goes to a finding's field, Esc closes.
#pragma once

// Shows the window over the screen and restores what was under it. After
// Enter on a finding ScreenNo and StartField name that finding's field;
// otherwise they are left as they were.
void RunReviewWindow();
