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

// Where the field opens again after a key left it. A key that went past the
// end of the text (Enter or Down on its last line, Right or End at its end,
// or typing into the last position) brings the cursor back to that end, so
// typing goes on there instead of over the text's first words; any other
// key opens the field at its start.
int ReopenPosition(const FieldDef& field) {
    switch (Session().LastKey) {
    case 0:   // the last position was typed
    case key::Enter:
    case key::Down:
    case key::Right:
    case key::CtrlRight:
    case key::End:
        return TextEnd(field);
    default:
        return 0;
    }
}

// Where the field opens when its screen is entered: at its start, except
// after an undo or redo that came to it, or a child program run from it,
// which open it at the end of its text, for the same reason.
int EntryPosition(const FieldDef& field) {
    switch (Session().LastKey) {
    case key::CtrlZ:
    case key::CtrlY:
    case key::CtrlF7:
    case key::CtrlF9:
        return TextEnd(field);
    default:
        return 0;
    }
}

// One long field: every move inside the screen comes back to it; only the
// screen-changing codes leave.
void RunSingleFieldScreen(int field) {
    int16_t& next = Session().NextField;
    next = 0;
    int start = EntryPosition(FieldTable[field]);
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
