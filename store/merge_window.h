// The window a save opens when this editor and another one changed the same
// fields of the report differently: one line per field with its caption,
// theirs and ours; the user keeps one side per field, or all of one side.
#pragma once
#include "store/report_merge.h"

// Answers every conflict of m into m.merged (theirs or ours per field).
// False when the user left with Esc: nothing is to be saved.
bool AskMergeConflicts(MergeResult& m, const AddendumRecord& ours, const AddendumRecord& theirs);
