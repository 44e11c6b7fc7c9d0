#include "grid/comment_screens.h"

#include <cstring>

#include "form/draw_field.h"
#include "form/edit_field.h"
#include "form/field_table.h"
#include "form/screen_texts.h"
#include "store/report_journal.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

// Composes the screen in the image, clears the screen and shows image rows
// 0 to 21; rows 23 and 24 belong to the field editor.
void DrawTextScreen(int firstText, int textCount, int firstField, int fieldCount) {
    uint8_t* image = ScreenImage();
    FillImage(image, Settings().ScreenAttr);
    for (int e = firstText; e < firstText + textCount; ++e) {
        PutStrImage(image, ScreenTexts[e].row, ScreenTexts[e].col, Settings().ScreenAttr, ScreenTexts[e].text);
    }
    for (int f = firstField; f < firstField + fieldCount; ++f) DrawFieldImage(FieldTable[f], Settings().FieldAttr);
    ScrollRegion(0, 0, 24, 79, Settings().ScreenAttr, 0, 0);
    RestoreRect(image, 0, 0, 22, 80);
}

// After the text's last character; at the last position when it is full.
int TextEnd(const FieldDef& field) {
    const int length = static_cast<int>(strnlen(FieldText(field), field.length));
    return length < field.length ? length : field.length - 1;
}

// Where the comment opens when the editor comes back to it, one rule for
// every way back. At its start only when the user asked for the start, or
// for this screen anew: Up from the first row, Left, Ctrl+Left or
// Backspace at the start and Home at the start (the cursor was there
// already, and the key points back), F9 (the field before), and a screen
// change (a screen opens at its first character, as every screen does).
// Every other way back opens it at the end of its text (on the last
// position when it is full), so that typing goes on there instead of over
// its first words: a move past the end (Enter, Down, Right, Ctrl+Right,
// End, the last position typed), the work after a field (F2, F5, F10), and
// whatever rebuilt the screen around it: a child program, an undo or redo,
// another editor's changes taken in by a save (the field editor ends the
// field with the redraw code for all of them), the review (F6), and a save
// at Esc that did not end the session.
bool BackToTheStart(KeyCode k) {
    switch (k) {
    case key::Up:
    case key::Left:
    case key::CtrlLeft:
    case key::Backspace:
    case key::Home:
    case key::F9:
        return true;
    default:
        return false;
    }
}

// Coming back after the field editor returned on this screen.
int ReopenPosition(const FieldDef& field) { return BackToTheStart(Session().LastKey) ? 0 : TextEnd(field); }

// Entering the screen: the code that left it (or the screen before) tells
// whether the editor only went away from this field and came back.
int EntryPosition(const FieldDef& field) {
    const int16_t left = Session().NextField;
    return left == NavRedraw || left == NavReview || left == NavEsc ? TextEnd(field) : 0;
}

// One long field: every move inside the screen comes back to it; only the
// screen-changing codes leave.
void RunSingleFieldScreen(int field) {
    int16_t& next = Session().NextField;
    int start = EntryPosition(FieldTable[field]);
    next = 0;
    while (next < 1000) {
        Entry().FieldModified = 0;
        if (next == 0) {
            EditField(FieldTable[field], start);
            JournalFieldDone();
            start = ReopenPosition(FieldTable[field]);
        } else {
            next = 0;
        }
    }
}

}  // namespace

void RunCommentScreen() {
    DrawTextScreen(CommentTextFirst, CommentTextCount, CommentField, 1);
    RunSingleFieldScreen(CommentField);
}

void RunReconciliationScreen() {
    DrawTextScreen(ReconciliationTextFirst, ReconciliationTextCount, ReconciliationField, 1);
    RunSingleFieldScreen(ReconciliationField);
}

void RunEstimateScreen() {
    DrawTextScreen(EstimateTextFirst, EstimateTextCount, EstimateFirst, EstimateCount);
    int16_t& next = Session().NextField;
    next = Session().StartField;   // 0, or the field an undo goes back to
    Session().StartField = 0;
    while (next < 1000) {
        Entry().FieldModified = 0;
        if (next >= 0 && next < EstimateCount) {
            EditField(FieldTable[EstimateFirst + next], 0);
            JournalFieldDone();
        } else if (next == NavLastField || next == NavLastOfScreen) {
            next = EstimateCount - 1;
        } else {
            next = 0;   // Home (998), Enter past the last field and anything else
        }
    }
}
