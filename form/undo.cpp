#include "form/undo.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "store/addendum_record.h"
#include "store/editor_memory.h"
#include "store/figures.h"
#include "store/report_journal.h"
#include "tui/state.h"

namespace {

// At least this many steps are kept; the oldest go first.
constexpr size_t StepsKept = 5000;
// The file ID, form number and save date are the save's, not the user's.
constexpr size_t UserBytesStart = offsetof(AddendumRecord, Subject);
constexpr size_t RecordSize = sizeof(AddendumRecord);
constexpr size_t SpanGap = 8;

using Span = UndoSpan;
using Step = UndoStepRecord;
using Merge = UndoMerge;

const uint8_t* Bytes(const AddendumRecord& r) { return reinterpret_cast<const uint8_t*>(&r); }

Step Diff(const AddendumRecord& before, const AddendumRecord& after, int screen, int position) {
    Step s;
    s.screen = screen;
    s.position = position;
    const uint8_t* a = Bytes(before);
    const uint8_t* b = Bytes(after);
    for (size_t i = UserBytesStart; i < RecordSize;) {
        if (a[i] == b[i]) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        for (size_t j = end; j < RecordSize && j < end + SpanGap; ++j)
            if (a[j] != b[j]) end = j + 1;
        s.spans.push_back({i, std::string(reinterpret_cast<const char*>(a + i), end - i),
                           std::string(reinterpret_cast<const char*>(b + i), end - i)});
        i = end;
    }
    return s;
}

void Apply(const Step& s, AddendumRecord& r, bool after) {
    uint8_t* p = reinterpret_cast<uint8_t*>(&r);
    for (const Span& sp : s.spans) {
        const std::string& bytes = after ? sp.after : sp.before;
        std::memcpy(p + sp.offset, bytes.data(), bytes.size());
    }
}

// A step that moves a comparable's rent or adjustments moves its figures
// with them. Its own spans hold the figures the grid computed then; after
// another editor's changes were merged in (UndoTakeOutsideChange), those
// are computed from the merged values instead, so they are computed again.
void FollowFigures(const Step& s, AddendumRecord& r) {
    for (int k = 0; k < 3; ++k) {
        const size_t from = offsetof(AddendumRecord, Comp) + k * sizeof(ComparableBlock);
        const size_t inputs[2] = {from + offsetof(ComparableBlock, Rent), from + offsetof(ComparableBlock, Plus)};
        bool touched = false;
        for (const Span& sp : s.spans)
            if (sp.offset < inputs[1] && sp.offset + sp.before.size() > inputs[0]) touched = true;
        if (touched) ComputeFigures(r.Comp[k], static_cast<char>(Settings().MarkChar & 0xFF));
    }
}

bool SameUserBytes(const AddendumRecord& a, const AddendumRecord& b) {
    return std::memcmp(Bytes(a) + UserBytesStart, Bytes(b) + UserBytesStart, RecordSize - UserBytesStart) == 0;
}

// What changed since the step opened becomes a step (or joins the one an
// undo or redo just moved).
void CloseStep() {
    UndoHistory& H = Memory().undo;
    if (!H.open) return;
    const AddendumRecord& now = RecordBuffer();
    if (!SameUserBytes(H.base, now)) {
        if (H.merge == Merge::IntoRedo && !H.redo.empty()) {
            Step& s = H.redo.back();
            AddendumRecord redone = H.base;
            Apply(s, redone, true);
            s = Diff(now, redone, s.screen, s.position);
        } else if (H.merge == Merge::IntoUndo && !H.undo.empty()) {
            Step& s = H.undo.back();
            AddendumRecord undone = H.base;
            Apply(s, undone, false);
            s = Diff(undone, now, s.screen, s.position);
        } else {
            H.undo.push_back(Diff(H.base, now, H.screen, H.position));
            if (H.undo.size() > StepsKept) H.undo.pop_front();
            H.redo.clear();
        }
    }
    H.base = now;
    H.merge = Merge::None;
}

}  // namespace

void UndoEnterField(int screen, int position) {
    UndoHistory& H = Memory().undo;
    CloseStep();
    H.base = RecordBuffer();
    H.open = true;
    H.screen = screen;
    H.position = position;
}

bool UndoStep(bool redo) {
    UndoHistory& H = Memory().undo;
    CloseStep();
    if (redo ? H.redo.empty() : H.undo.empty()) return false;
    Step s;
    if (redo) {
        s = std::move(H.redo.back());
        H.redo.pop_back();
    } else {
        s = std::move(H.undo.back());
        H.undo.pop_back();
    }
    Apply(s, RecordBuffer(), redo);
    if (H.merged) FollowFigures(s, RecordBuffer());
    Session().ScreenNo = static_cast<int16_t>(s.screen);
    Session().StartField = static_cast<int16_t>(s.position);
    if (redo) H.undo.push_back(std::move(s));
    else H.redo.push_back(std::move(s));
    H.base = RecordBuffer();
    H.open = true;
    H.merge = redo ? Merge::IntoUndo : Merge::IntoRedo;
    Entry().RecordChanged = 1;
    Entry().FieldModified = 0;
    JournalChanges(journal::Undo);
    return true;
}

void UndoTakeOutsideChange(const AddendumRecord& before, const AddendumRecord& after) {
    UndoHistory& H = Memory().undo;
    const uint8_t* a = Bytes(before);
    const uint8_t* b = Bytes(after);
    // Within every step the changed bytes become the same before and after
    // the step, at their new value; the step's other bytes stay its own.
    auto rebase = [&](Step& s) {
        for (Span& sp : s.spans)
            for (size_t i = 0; i < sp.before.size(); ++i)
                if (a[sp.offset + i] != b[sp.offset + i])
                    sp.before[i] = sp.after[i] = static_cast<char>(b[sp.offset + i]);
    };
    auto empty = [](const Step& s) {
        for (const Span& sp : s.spans)
            if (sp.before != sp.after) return false;
        return true;
    };
    H.merged = true;
    for (Step& s : H.undo) rebase(s);
    for (Step& s : H.redo) rebase(s);
    // A step that was nothing but such bytes is no step of the user's.
    std::erase_if(H.undo, empty);
    std::erase_if(H.redo, empty);
    uint8_t* base = reinterpret_cast<uint8_t*>(&H.base);
    for (size_t i = UserBytesStart; i < RecordSize; ++i)
        if (a[i] != b[i]) base[i] = b[i];
}

