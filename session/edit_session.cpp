#include "grid/comment_screens.h"
#include "form/edit_field.h"
#include "grid/grid_screen.h"
#include "review/review_window.h"
#include "session/session.h"
#include "store/addendum_file.h"
#include "store/report_journal.h"
#include "tui/state.h"

namespace {

// Runs the screen of ScreenNo; PgUp on the first screen wraps to the last,
// PgDn on the last to the first; any other number shows no screen this pass.
void RunScreen() {
    switch (Session().ScreenNo) {
        case 0: Session().ScreenNo = 5; RunEstimateScreen(); break;
        case 1: RunGridScreen1(); break;
        case 2: RunGridScreen2(); break;
        case 3: RunCommentScreen(); break;
        case 4: RunReconciliationScreen(); break;
        case 5: RunEstimateScreen(); break;
        case 6: Session().ScreenNo = 1; RunGridScreen1(); break;
        default: Session().ScreenNo = 1; break;
    }
}

}  // namespace

void EditSession() {
    Session().ScreenNo = 1;
    Entry().InsertMode = 0;     // every session starts in typeover
    Settings().FieldFill = '_';
    for (;;) {
        RunScreen();
        JournalSync();   // a screen change
        // F6: the review over the screen as the field left it; then the
        // screen of ScreenNo opens again at StartField.
        if (Session().NextField == NavReview) {
            RunReviewWindow();
            continue;
        }
        if (Session().NextField == NavEsc) {
            AskSave();
            // A save that stored nothing must not end the session with the
            // report only in memory: back to the screen, where Esc asks again.
            if (LastSaveFailed()) continue;
            // Stored (the save cleared it), or the user chose to discard the
            // changes: they are not offered again.
            JournalDiscard();
            return;
        }
    }
}
