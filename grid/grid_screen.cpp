#include "grid/grid_screen.h"

#include <cstddef>
#include <cstring>

#include "form/draw_field.h"
#include "form/edit_field.h"
#include "form/field_table.h"
#include "form/screen_texts.h"
#include "grid/arithmetic.h"
#include "grid/library_fill.h"
#include "grid/ratings.h"
#include "pc/image_data.h"
#include "store/addendum_file.h"
#include "store/addendum_record.h"
#include "store/report_journal.h"
#include "tui/format.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/window.h"

namespace {

constexpr int BodyTop = 3, BodyRows = 15;
constexpr int GridFieldMax = 20;   // the longest field of the grid screens
constexpr int FirstLeaveCode = NavPrevScreen;   // every code from 1000 on ends a screen's loop
constexpr int OtherGridLinkLast = 220;

// The grid screens' state in the program's data. frameStillShown is set
// when a grid screen leaves for the other one: only then is the frame still
// on the screen (the codes alone cannot tell, since a screen key on screens
// 3 to 5 arrives with the same code as PgDn from grid screen 1).
// savedInField is set when a save from inside the last field stored the
// record, while the work after that field may still change it.
struct GridData {
    uint8_t savedInField;
    uint8_t frameStillShown;
};
static_assert(sizeof(GridData) <= pc::map::GridDataSize);
const GridData StartGridData{};
const pc::ImageData GridStartValues(pc::map::GridDataOff, &StartGridData, sizeof StartGridData);
GridData& Grid() { return pc::ImageView<GridData>(pc::map::GridDataOff); }

// Composes the body of a grid screen in the screen image and shows it at
// row 3: its fifteen texts, then its fields of rows 3 to 17.
void DrawBody(int screen, int firstText) {
    uint8_t* image = ScreenImage();
    FillImage(image, Settings().ScreenAttr);
    for (int i = 0; i < GridBodyTextCount; ++i) {
        const ScreenText& t = ScreenTexts[firstText + i];
        PutStrImage(image, t.row - BodyTop, t.col, Settings().ScreenAttr, t.text);
    }
    for (int p = 0; p < ScreenFieldCount(screen); ++p) {
        const FieldDef& f = ScreenField(screen, p);
        if (f.row < BodyTop || f.row >= BodyTop + BodyRows) continue;
        PutStrImage(image, f.row - BodyTop, f.col, Settings().FieldAttr,
                    FormatValue(FieldText(f), f.length, f.kind, Settings().FieldFill));
    }
    RestoreRect(image, BodyTop, 0, BodyRows, 80);
}

// Steps 1 to 3 of both screens: frame unless it is still valid, body, and
// the first field to edit.
void DrawGridScreen(int screen, int firstText, int arrivalCode) {
    bool keepFrame = Grid().frameStillShown && Session().NextField == arrivalCode;
    Grid().frameStillShown = false;
    if (!keepFrame) DrawFrame();
    DrawBody(screen, firstText);
    Session().NextField = Session().StartField;
    Session().StartField = 0;
}

// The comparable (0 to 2) whose figures a position's change touches; the
// subject's column counts with the first comparable's.
int Comparable(int screen, int p) {
    int column = GridColumnOf(screen, p);
    return column == 0 ? 0 : column - 1;
}

// Edits one grid field; afterwards FieldModified tells whether its text
// changed. A save from inside the field (Alt+F10) clears the flag, so the
// text is compared too, and the work after the field (figures, signs,
// copies) still runs; whether that work changes the record as saved is
// told by the store's base (the stored record as this editor saved it).
void EditGridField(const FieldDef& field) {
    char before[GridFieldMax + 1];
    std::memcpy(before, FieldText(field), sizeof before);
    Grid().savedInField = false;
    EditField(field, 0);
    if (!Entry().FieldModified && std::memcmp(before, FieldText(field), field.length + 1u) != 0) {
        Entry().FieldModified = 1;
        Grid().savedInField = true;
    }
}

// After the work that follows a grid field: the report counts as unsaved
// again only when that work changed the record after a save in the field.
void EndGridField() {
    if (Grid().savedInField && !Entry().RecordChanged && !RecordIsAsStored()) Entry().RecordChanged = 1;
    Grid().savedInField = false;
    JournalFieldDone();
}

// A NextField from a link to the other grid screen opens that screen at the
// linked position; the screen that is left sets it up.
void HandOverToOtherGrid(int screenStep, int leaveCode) {
    int16_t& next = Session().NextField;
    if (next < OtherGridLink || next > OtherGridLinkLast) return;
    Session().ScreenNo = static_cast<int16_t>(Session().ScreenNo + screenStep);
    Session().StartField = static_cast<int16_t>(next - OtherGridLink);
    next = static_cast<int16_t>(leaveCode);
}

// A comparable's position on grid screen 2 past its first (the first
// concession's text): its adjustments and the descriptions between them.
bool IsAdjustment2(int p) {
    const int column = GridColumnOf(2, p);
    return column > 0 && p > GridColumns[column].first2 && p <= GridColumns[column].last2;
}

// The work after field p of a grid screen (changed: its text changed in
// the field): the comparable's figures after a rent or an adjustment, a
// copy command, the rating words, the sign rules of an adjustment with
// the row's colours and the tenth-of-rent warning.
void WorkAfterField(int screen, int p, bool changed) {
    if (screen == 1) {
        const int k = Comparable(1, p);
        if (changed && FieldText(ScreenField(1, p)) == RecordBuffer().Comp[k].Rent) ComputeTotals(k);
        return;
    }
    const FieldDef& field = ScreenField(2, p);
    if (field.length == 7 && changed) ComputeTotals(Comparable(2, p));
    char* text = FieldText(field);
    if (field.kind == FmtLeft && text[0] == '=' && changed) CopyCommand(p);
    if (field.kind == FmtLeft && field.length == 12) ExpandRating(text, p);
    if (field.kind == FmtNumber && field.length == 7 && IsAdjustment2(p)) {
        NormalizeAdjustment(field, p);
        if (AdjustmentTooLarge(RecordBuffer().Comp[Comparable(2, p)].Rent, text)) DrawField(field, Settings().WarnAttr);
    }
}

}  // namespace

void RedoGridWork(const AddendumRecord& before) {
    const auto* was = reinterpret_cast<const uint8_t*>(&before);
    for (int screen : {1, 2}) {
        for (int p = 0; p < ScreenFieldCount(screen); ++p) {
            const FieldDef& field = ScreenField(screen, p);
            const auto offset = static_cast<size_t>(reinterpret_cast<const uint8_t*>(FieldText(field)) - RecordBytes());
            if (std::memcmp(RecordBytes() + offset, was + offset, field.length + 1u) != 0)
                WorkAfterField(screen, p, true);
        }
    }
    JournalFieldDone();   // what it changed is kept as a field's work is
}

void DrawFrame() {
    uint8_t* image = ScreenImage();
    FillImage(image, Settings().ScreenAttr);
    for (int i = FrameTextFirst; i < FrameTextFirst + FrameTextCount; ++i)
        PutStrImage(image, ScreenTexts[i].row, ScreenTexts[i].col, Settings().ScreenAttr, ScreenTexts[i].text);
    for (int i = FrameFirst; i < FrameFirst + FrameCount; ++i) DrawFieldImage(FieldTable[i], Settings().FieldAttr);
    RestoreRect(image, 0, 0, 24, 80);
}

void RunGridScreen1() {
    DrawGridScreen(1, Grid1TextFirst, NavPrevScreen);
    while (Session().NextField < FirstLeaveCode) {
        Entry().FieldModified = 0;
        int p = Session().NextField;
        if (p >= 0 && p <= 45) {
            EditGridField(ScreenField(1, p));
            WorkAfterField(1, p, Entry().FieldModified);
        } else {
            Session().NextField = (p == NavLastField || p == NavLastOfScreen) ? 45 : 0;
            continue;
        }
        if (Session().LastKey == key::F4) FillFromLibrary(1, p);
        // PgDn opens grid screen 2 in the same column. A screen key leaves
        // the same code for another screen and must leave nothing behind.
        if (Session().NextField == NavNextScreen && Session().ScreenNo == 2)
            Session().StartField = static_cast<int16_t>(GridColumns[GridColumnOf(1, p)].first2);
        // Enter at the end of a column goes on in the same column of screen 2.
        if (Session().LastKey == key::Enter && p == GridColumns[GridColumnOf(1, p)].last1)
            Session().NextField = static_cast<int16_t>(OtherGridLink + GridColumns[GridColumnOf(1, p)].first2);
        EndGridField();
        HandOverToOtherGrid(+1, NavNextScreen);
    }
    if (Session().ScreenNo == 2 && Session().NextField == NavNextScreen) Grid().frameStillShown = true;
}

void RunGridScreen2() {
    DrawGridScreen(2, Grid2TextFirst, NavNextScreen);
    while (Session().NextField < FirstLeaveCode) {
        Entry().FieldModified = 0;
        int p = Session().NextField;
        if (p < 0 || p > 106) {
            Session().NextField = (p == NavLastField || p == NavLastOfScreen) ? 106 : 0;
            continue;
        }
        EditGridField(ScreenField(2, p));
        WorkAfterField(2, p, Entry().FieldModified);
        if (Session().LastKey == key::F4) FillFromLibrary(2, p);

        if (Session().NextField == NavPrevScreen)
            Session().StartField = static_cast<int16_t>(GridColumns[GridColumnOf(2, p)].first1);
        // Enter at the end of a column goes on at the top of the next column
        // of screen 1; after the last, one past that screen's last field,
        // which screen 1 takes as its first.
        if (Session().LastKey == key::Enter && p == GridColumns[GridColumnOf(2, p)].last2) {
            const int column = GridColumnOf(2, p);
            Session().NextField =
                static_cast<int16_t>(OtherGridLink + (column < 3 ? GridColumns[column + 1].first1 : Grid1Count));
        }
        EndGridField();
        HandOverToOtherGrid(-1, NavPrevScreen);
    }
    if (Session().ScreenNo == 1 && Session().NextField == NavPrevScreen) Grid().frameStillShown = true;
}

void EraseComparable(int k) {
    if (MessagePrompt("Do you want to erase this Comp (Y/N) ? Y", Settings().PromptAttr, "YN\x1b") != 'Y') return;
    std::memset(&RecordBuffer().Comp[k], 0, sizeof(ComparableBlock));
    JournalChanges(journal::Erase);
    for (int i = FrameFirst; i < FrameFirst + FrameCount; ++i) DrawField(FieldTable[i], Settings().FieldAttr);
    for (int p = GridColumns[k + 1].first2; p <= GridColumns[k + 1].last2; ++p)
        DrawField(ScreenField(2, p), Settings().FieldAttr);
}
