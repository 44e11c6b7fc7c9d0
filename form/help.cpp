#include "form/help.h"

#include "tui/state.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

constexpr int HelpTop = 13;
constexpr int HelpRows = 12;   // rows 13 to 24

struct HelpText {
    int row;
    int col;
    bool keyName;   // key names in FieldAttr, descriptions in ScreenAttr
    const char* text;
};

// The title shares row 14 with the top border of the box, so these texts have to be drawn after
// it.
const HelpText HelpTexts[] = {
    {14, 1, true, " Help Screen "},
    {15, 1, true, "HOME"},
    {15, 11, false, "- move to beginning of entry"},
    {16, 1, true, "HOME HOME"},
    {16, 11, false, "- move to first entry on screen"},
    {17, 1, true, "END"},
    {17, 11, false, "- move to end of entry"},
    {18, 1, true, "END END"},
    {18, 11, false, "- move to last entry on screen"},
    {19, 1, true, "\x11\xD9"},
    {19, 11, false, "- move to next entry"},
    {20, 1, true, "\x18"},
    {20, 3, true, "\x19"},
    {20, 5, true, "\x1B"},
    {20, 7, true, "\x1A"},
    {20, 11, false, "- move cursor up, down, left, or right"},
    {21, 1, true, "Ctrl"},
    {21, 6, true, "\x1B"},
    {21, 8, true, "\x1A"},
    {21, 11, false, "- move to left or right entry"},
    {22, 1, true, "ESC"},
    {22, 11, false, "- save appraisal and return to Edit Menu"},
    {15, 45, true, "PgUp,PgDn"},
    {15, 55, false, "- page up or page down"},
    {16, 45, true, "BACKSPACE"},
    {16, 55, false, "- delete last character"},
    {17, 45, true, "INSERT"},
    {17, 55, false, "- toggle insert off/on"},
    {18, 45, true, "DELETE"},
    {18, 55, false, "- delete character"},
};

// The keys added to the editor, one line of the Alt+F1 page each (at most
// eight, rows 15 to 22).
struct AddedKey {
    const char* key;
    const char* action;
};
const AddedKey AddedKeys[] = {
    {"Ctrl+Z", "- undo the last change of a field, with the figures it changed"},
    {"Ctrl+Y", "- redo what Ctrl+Z undid"},
    {"F4", "- fill this column from the comparables library (grid screens)"},
    {"F6", "- the review before delivery: the report's findings"},
};
static_assert(sizeof AddedKeys / sizeof AddedKeys[0] <= 8, "the page holds eight lines");

// Rows 13 to 24 as both help pages leave them: saved into the screen
// image before, given back after one key.
void SaveHelpRows() { SaveRect(ScreenImage() + HelpTop * 160, HelpTop, 0, HelpRows, 80); }
void RestoreHelpRows() { RestoreRect(ScreenImage() + HelpTop * 160, HelpTop, 0, HelpRows, 80); }

void DrawHelpFrame(const char* title) {
    DrawBox(1, 15, 1, 8, 78, Settings().FieldAttr);
    PutStr(13, 0, Settings().ScreenAttr,
           "                                                                                ");
    PutStr(14, 1, Settings().FieldAttr, title);
    PutStr(24, 0, Settings().ScreenAttr, " ");
    PutStr(24, 1, Settings().PromptAttr, "ESC");
    PutStr(24, 4, Settings().ScreenAttr,
           " to return                                                                  ");
}

}  // namespace

void ShowAddedKeysHelp() {
    SaveHelpRows();
    DrawHelpFrame(" Added Keys ");
    int row = 15;
    for (const AddedKey& k : AddedKeys) {
        PutStr(row, 1, Settings().FieldAttr, k.key);
        PutStr(row, 11, Settings().ScreenAttr, k.action);
        ++row;
    }
    SetCursor(26, 0);
    GetKey();   // any key closes the page and goes no further
    RestoreHelpRows();
}

void ShowHelp() {
    // The screen image is the save area; screens that compose in it draw
    // it again before they use it.
    uint8_t* save = ScreenImage() + HelpTop * 160;
    // A row takes 160 bytes, 80 cells of character and attribute, so the save area starts at byte
    // 2080 of the image.
    SaveRect(save, HelpTop, 0, HelpRows, 80);

    DrawBox(1, 15, 1, 8, 78, Settings().FieldAttr);
    PutStr(13, 0, Settings().ScreenAttr,
           "                                                                                ");
    for (const HelpText& t : HelpTexts) {
        PutStr(t.row, t.col, t.keyName ? Settings().FieldAttr : Settings().ScreenAttr, t.text);
    }
    // Row 24 is written in three pieces that meet at columns 1 and 4 and together cover the old
    // line.
    PutStr(24, 0, Settings().ScreenAttr, " ");
    PutStr(24, 1, Settings().PromptAttr, "ESC");
    PutStr(24, 4, Settings().ScreenAttr,
           " to return                                                                  ");

    SetCursor(26, 0);
    GetKey();   // any key closes the help and goes no further
    RestoreRect(save, HelpTop, 0, HelpRows, 80);
}

void ShowKeyBar() {
    // The descriptions go first, with blanks where the key names belong; drawn later, those blanks
    // would wipe the names out. PgDn, for example, fills columns 30 to 33, just before the dash at
    // 34.
    PutStr(24, 2, Settings().ScreenAttr,
           "-Help    -  -  -Move Cursor     -    -Next/Prev Sect.     -Save               ");
    const uint16_t a = Settings().PromptAttr;
    PutStr(24, 0, a, "F1");
    PutStr(24, 9, a, "\x1B\x1A");
    PutStr(24, 12, a, "\x18\x19");
    PutStr(24, 15, a, "\x11\xD9");
    PutStr(24, 30, a, "PgDn");
    PutStr(24, 35, a, "PgUp");
    PutStr(24, 57, a, "ESC");
    SetCursor(26, 0);
}
