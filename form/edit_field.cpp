#include "form/edit_field.h"

#include <cstdio>
#include <cstring>

#include "clip/clipboard.h"
#include "form/help.h"
#include "form/undo.h"
#include "pc/crt.h"
#include "store/addendum_file.h"
#include "store/report_journal.h"
#include "swap/launcher.h"
#include "tui/edit_text.h"
#include "tui/format.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/user_path.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

// A longer field gets the clipboard line on row 24, a shorter one the key bar.
constexpr int ShortFieldMax = 10;

bool IsBlank(char c) { return c == ' '; }

void WordRight(const char* text) {
    uint16_t& p = Entry().EditPos;
    while (text[p] != '\0' && !IsBlank(text[p])) ++p;
    if (IsBlank(text[p])) ++p;
}

void WordLeft(const char* text) {
    uint16_t& p = Entry().EditPos;
    if (p > 0) --p;
    while (p > 0 && IsBlank(text[p])) --p;
    while (p > 0 && !IsBlank(text[p])) --p;
    if (text[0] == '\0') return;
    if (p > 0) ++p;   // it stands on the blank before the word
}

// The clipboard dialog of a field.
void OpenClipboard(char* text, int length) { ClipboardMenu(text, length, 0); }

// Ctrl+F9: the interactive command shell through the swap kernel. The
// screen is the child's afterwards, so the driver rebuilds it; a save
// before it that the user cancelled brings the screen back at this field.
void RunCommandShell(int position) {
    ClearScreen();
    JournalSync();   // the save clears it; should the save fail, it is on disk
    const AddendumRecord before = RecordBuffer();
    if (!RunSwappedKeepingRecord()) Session().StartField = static_cast<int16_t>(position);
    if (LastSaveMerged()) UndoTakeOutsideChange(before, RecordBuffer());
}

// The per-user exchange file of the word processor, in its plain form: the
// user's directory whenever a user number is set, without looking at the disk.
void WordProcessorExchangeName(char (&name)[160]) {
    std::snprintf(name, sizeof name, "%s", UserPath("ADDENDUM.TMP", false));
}

// Ctrl+F7: the parent suite's word processor, run twice and waited for; the
// editor stays in memory and the report is not saved for it.
void RunWordProcessor() {
    ClearScreen();
    if (!CheckFileId()) return;
    char address[sizeof(RecordBuffer().Subject.Address2)];
    std::memcpy(address, FieldText(FieldTable[Grid1First + 1]), sizeof address);
    address[sizeof address - 1] = '\0';
    char exchange[160];
    WordProcessorExchangeName(exchange);
    JournalSync();   // a child program may take the machine down with it
    for (const char* mode : {"2", "1"}) {
        const char* argv[] = {"ADDENDUM.EXE", mode, address, exchange, Settings().DataPath, nullptr};
        pc::CrtSpawn("ADDENDUM.EXE", argv);   // a program that cannot start is passed over
    }
}

}  // namespace

void ShowInsertIndicator() {
    PutStr(23, 72, Settings().ScreenAttr, Entry().InsertMode ? "  Insert" : "Typeover");
}

int EditField(const FieldDef& field, int startPos) {
    char* text = FieldText(field);
    const int length = field.length;
    int16_t& next = Session().NextField;
    const int16_t position = next;   // of this field on its screen

    UndoEnterField(Session().ScreenNo, next);
    JournalEnterField(text, length);
    ShowInsertIndicator();
    Entry().EditPos = static_cast<uint16_t>(startPos);
    if (length > ShortFieldMax) {
        PutStr(24, 0, Settings().FieldAttr, FormatValue("F3-Clipboard", 80, FmtCentre, ' '));
    } else if (!Session().KeyBarShown) {
        ShowKeyBar();
        Session().KeyBarShown = true;
    }

    // A save from inside a field that took another editor's changes says
    // so here, over the screen drawn again with them.
    ShowDueMergeNotice();

    for (bool leave = false; !leave;) {
        if (Entry().EditPos >= length) Entry().EditPos = static_cast<uint16_t>(length - 1);
        if (text[0] == '\0') text[1] = '\0';
        const KeyCode k = EditText(text, field.row, field.col, length, Settings().PromptAttr);
        Session().LastKey = k;

        if (k >= key::ShiftF1 && k <= key::CtrlF2) {   // screens 1 to 12 by key
            Session().ScreenNo = static_cast<int16_t>((k >> 8) - 0x53);
            next = NavNextScreen;
            Session().KeyBarShown = false;
            break;
        }
        leave = true;
        switch (k) {
        case key::Enter:
        case 0:   // the last position was typed
            ++next;
            break;
        case key::Backspace:   // only returned at position 0
        case key::Left:
        case key::CtrlLeft:
            next = field.left;
            break;
        case key::Right:
        case key::CtrlRight:
            next = field.right;
            break;
        case key::Up:
            next = field.up;
            break;
        case key::Down:
            next = field.down;
            break;
        case key::Home:
            next = NavFirstOfScreen;
            break;
        case key::End:
            next = NavLastOfScreen;
            break;
        case key::Esc:
            Session().KeyBarShown = false;
            // Should the save at the end not be made (cancelled, failed),
            // the screen comes back to this field.
            Session().StartField = position;
            next = NavEsc;
            break;
        case key::PgUp:
            next = NavPrevScreen;
            --Session().ScreenNo;
            Session().KeyBarShown = false;
            break;
        case key::PgDn:
            next = NavNextScreen;
            ++Session().ScreenNo;
            Session().KeyBarShown = false;
            break;
        case key::AltS:
            Session().ScreenNo = 0;
            next = NavAltS;
            break;
        case key::F2:
        case key::F5:
        case key::F10:
            break;   // the driver does its after-field work and reopens the field
        case key::F9:
            --next;
            break;
        case key::F4:
            // On a grid screen the driver does its after-field work, as for
            // F2, and opens the comparables library for this field's column.
            if (Session().ScreenNo != 1 && Session().ScreenNo != 2) leave = false;
            break;
        case key::F6:
            // The driver does its after-field work, as for a move, and the
            // session shows the review; the field opens again after it.
            Session().StartField = next;
            next = NavReview;
            break;
        case key::CtrlF7:
            RunWordProcessor();
            next = NavRedraw;
            break;
        case key::CtrlZ:
        case key::CtrlY:
            // The step's field opens on a screen drawn again from the record.
            if (UndoStep(k == key::CtrlY)) {
                next = NavRedraw;
            } else {
                leave = false;
            }
            break;
        case key::CtrlF9:
            RunCommandShell(position);
            next = NavRedraw;
            break;

        // Keys that act inside the field and stay in it.
        case key::Tab:
            WordRight(text);
            leave = false;
            break;
        case key::ShiftTab:
            WordLeft(text);
            leave = false;
            break;
        case key::F1:
            ShowHelp();
            leave = false;
            break;
        case key::AltF1:
            ShowAddedKeysHelp();
            leave = false;
            break;
        case key::F3:
            if (length >= 3 && length <= ShortFieldMax) {
                SetFieldText(field, "N/A", 3);
                Entry().EditPos = 0;
                Entry().FieldModified = 1;
                Entry().RecordChanged = 1;
            } else if (length > ShortFieldMax) {
                OpenClipboard(text, length);
            }
            leave = false;
            break;
        case key::AltC:
            OpenClipboard(text, length);
            leave = false;
            break;
        case key::Ins:
            ShowInsertIndicator();   // text entry has switched the mode already
            leave = false;
            break;
        case key::CtrlEnd:
            std::memset(text + Entry().EditPos, 0, static_cast<size_t>(length - Entry().EditPos) + 1);
            Entry().RecordChanged = 1;
            Entry().FieldModified = 1;
            leave = false;
            break;
        case key::AltF10: {
            const AddendumRecord before = RecordBuffer();
            AskSave(true);   // a merge's notice comes once the screen shows it
            Session().KeyBarShown = false;
            if (LastSaveMerged()) {
                UndoTakeOutsideChange(before, RecordBuffer());
                // Another editor's changes came in: the screen shows them,
                // back in this field.
                Session().StartField = position;
                next = NavRedraw;
            } else {
                leave = false;
            }
            break;
        }
        default:   // no meaning here
            leave = false;
            break;
        }
    }

    JournalLeaveField();
    // Field moves, Home, End, the screen keys and the review show the field
    // formatted again; the other codes above them leave or rebuild the screen.
    if (next <= NavNextScreen || next == NavReview) {
        ShowFieldText(FormatValue(text, length, field.kind, Settings().FieldFill), field.row, field.col, length,
                      Settings().FieldAttr);
    }
    return next;
}
