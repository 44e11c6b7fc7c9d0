#include "grid/library_fill.h"

#include <cstring>

#include "comps/library_window.h"
#include "form/draw_field.h"
#include "form/field_table.h"
#include "form/undo.h"
#include "grid/arithmetic.h"
#include "grid/ratings.h"
#include "store/addendum_record.h"
#include "store/report_journal.h"
#include "tui/state.h"
#include "tui/window.h"

namespace {

// The fifteen adjustments of a comparable lie together, 8 bytes each.
constexpr size_t AdjustmentBytes = offsetof(ComparableBlock, Plus) - offsetof(ComparableBlock, RentConc1Adj);
static_assert(AdjustmentBytes == 15 * 8);

bool HoldsAdjustments(const ComparableBlock& c) {
    const char* a = c.RentConc1Adj;
    for (size_t slot = 0; slot < AdjustmentBytes; slot += 8)
        for (size_t i = slot; i < slot + 8 && a[i] != '\0'; ++i)
            if (a[i] != ' ') return true;
    return false;
}

// The entry's texts into the column's slots, each cut to its field; the
// text is only copied, so a library text such as "=1" is never run.
void WriteColumn(const CompEntry& e, const LibraryTarget& t) {
    AddendumRecord& r = RecordBuffer();
    for (int i = 0; i < CompFieldCount; ++i) {
        const CompField& f = CompFields[i];
        if (t.subject && f.subjectOffset < 0) continue;
        std::string text = TargetText(e, f, t);
        char* slot = t.subject ? reinterpret_cast<char*>(&r.Subject) + f.subjectOffset
                               : reinterpret_cast<char*>(&r.Comp[t.comp]) + f.compOffset;
        const size_t length = t.subject ? f.subjectLength : f.length;
        std::memset(slot, 0, length + 1);
        std::memcpy(slot, text.data(), text.size());
    }
}

// The column's fields on this screen and the frame, as they now stand;
// then, for a comparable, its figures and on grid screen 2 the row colours
// and the tenth-of-rent warning, as after a changed field.
void ShowColumn(int screen, const LibraryTarget& t) {
    for (int i = FrameFirst; i < FrameFirst + FrameCount; ++i) DrawField(FieldTable[i], Settings().FieldAttr);
    const GridColumn& column = GridColumns[t.subject ? 0 : t.comp + 1];
    const int first = screen == 1 ? column.first1 : column.first2;
    const int last = screen == 1 ? column.last1 : column.last2;
    for (int p = first; p <= last; ++p) DrawField(ScreenField(screen, p), Settings().FieldAttr);
    if (t.subject) return;
    ComputeTotals(t.comp);
    if (screen != 2) return;
    const char* rent = RecordBuffer().Comp[t.comp].Rent;
    for (int p = first; p <= last; ++p) {
        const FieldDef& f = ScreenField(2, p);
        if (f.length != 7) continue;   // the adjustments
        ColourRow(p - 1);
        if (AdjustmentTooLarge(rent, FieldText(f))) DrawField(f, Settings().WarnAttr);
    }
}

}  // namespace

void FillFromLibrary(int screen, int p) {
    LibraryTarget t;
    const int column = GridColumnOf(screen, p);
    t.subject = column == 0;
    t.comp = t.subject ? 0 : column - 1;
    CompEntry e;
    if (!ChooseFromLibrary(t, e)) return;
    bool keep = true;
    if (!t.subject && HoldsAdjustments(RecordBuffer().Comp[t.comp])) {
        // The adjustments were typed for the comparable that stood here.
        char answer = MessagePrompt("Keep the adjustments typed for this column? (Y/N) N", Settings().PromptAttr,
                                    "YN\x1B");
        if (answer == 0x1B) return;
        keep = answer == 'Y';
    }
    // What the field saw before is a step of its own, so one Ctrl+Z undoes
    // the fill whole.
    UndoEnterField(Session().ScreenNo, p);
    WriteColumn(e, t);
    if (!keep) std::memset(RecordBuffer().Comp[t.comp].RentConc1Adj, 0, AdjustmentBytes);
    Entry().RecordChanged = 1;
    JournalChanges(journal::Library);
    ShowColumn(screen, t);
}
