// The merge a save makes when another editor saved the report since this
// one loaded it: field by field over the record layout, three ways: the
// base (the stored record as this editor last read or wrote it), ours (the
// report being edited) and theirs (the stored record now).
//
// One unit is one field's slot as the record layout has it, its text
// compared up to its end: every field of the form, each long text as a
// whole, the estimate and the names. The computed figures (net adjustment,
// its (+)/(-) mark, adjusted rent, the two percentages) are no units: they
// are computed again from the merged values, and the file ID, form number
// and save date belong to the save.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/addendum_record.h"

struct MergeUnit {
    const char* heading;   // the form's column: "SUBJECT", "RENTAL #2"; empty for the texts
    const char* label;     // the form's label of the field: "Loc/View 1 adj"
    uint16_t offset;       // record offset of the slot
    uint16_t slot;         // bytes up to the next field
    uint16_t length;       // characters the field may hold
    // As the form shows the field: "RENTAL #2 Loc/View 1 adj".
    std::string Caption() const;
};
// Every unit, in the order of the record (a constant table).
std::span<const MergeUnit> MergeUnits();

// The unit's text in a record (at most its length, without the NUL).
std::string UnitText(const AddendumRecord& r, const MergeUnit& u);

struct MergeResult {
    // Ours, with theirs in every unit only they changed; a conflict holds
    // ours until it is answered (TakeTheirs).
    AddendumRecord merged{};
    std::vector<size_t> conflicts;   // indices into MergeUnits()
};
// base nullptr: nothing is known of what this editor loaded, so every unit
// in which ours and theirs differ is a conflict.
void MergeReports(const AddendumRecord* base, const AddendumRecord& ours, const AddendumRecord& theirs,
                  MergeResult& out);
// An answer: the unit of theirs in the merged record.
void TakeTheirs(AddendumRecord& merged, const AddendumRecord& theirs, const MergeUnit& u);
// The computed figures of each comparable whose rent or adjustments in
// merged are no longer those of ours, computed again (mark: the (+)/(-)
// box's character); the others keep ours.
void ComputeMergedFigures(AddendumRecord& merged, const AddendumRecord& ours, char mark);
// Some unit of merged holds what ours did not: another editor's change was
// taken.
bool TookTheirs(const AddendumRecord& merged, const AddendumRecord& ours);
