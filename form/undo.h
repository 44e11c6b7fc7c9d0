// Undo and redo of the session's field changes (Ctrl+Z, Ctrl+Y). One step
// is what changed in the report from entering a field to entering the next
// one: the field's text and whatever the screen's work after it changed
// (figures, signs, copies), so undoing it puts all of that back. The
// history lives in memory for the whole session, across saves.
#pragma once

struct AddendumRecord;

// Opens the step of the field at this position of this screen; what
// changed since the last one became a step of its own.
void UndoEnterField(int screen, int position);
// Undoes (or redoes) the last step: true when there was one. The report
// is then unsaved, and ScreenNo and StartField name the step's field.
bool UndoStep(bool redo);
// The report changed outside the user's steps (a save took in another
// editor's changes): from before to after. Those bytes are no step's: an
// undo or redo leaves them as they now are, and still undoes the rest.
void UndoTakeOutsideChange(const AddendumRecord& before, const AddendumRecord& after);
