// What the editor keeps in C++ memory on purpose, outside the PC's memory:
// the undo history and the recovery journal's session. Both describe how
// the report in RecordBuffer came to be, and both must come through a
// child program's swap as they were, while the program's memory is written
// out, poisoned and read back (the journal is paused around it; the
// history is never touched by it); the history's 5,000 steps are also far
// more than a real-mode data segment could hold. One object, the loaded
// program's: made at its first use, gone when the program is loaded afresh
// or its machine goes, so no test or second machine sees another's.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "pc/journal.h"
#include "pc/machine.h"
#include "store/addendum_record.h"
#include "store/journal_format.h"

// ---- undo (form/undo.cpp) ---------------------------------------------------
struct UndoSpan {
    size_t offset;
    std::string before, after;
};
struct UndoStepRecord {
    int screen = 1, position = 0;
    std::vector<UndoSpan> spans;
};
enum class UndoMerge { None, IntoRedo, IntoUndo };
struct UndoHistory {
    std::deque<UndoStepRecord> undo;
    std::vector<UndoStepRecord> redo;
    AddendumRecord base{};   // the report when the current step opened
    bool open = false;
    int screen = 1, position = 0;
    // Right after an undo or redo, the screen's work on the field that was
    // open belongs to the step just moved, not to a new one.
    UndoMerge merge = UndoMerge::None;
    // Another editor's changes came in: the figures a step holds may no
    // longer be those of its values.
    bool merged = false;
};

// ---- the journal's session (store/report_journal.cpp) ----------------------
struct JournalSession {
    bool active = false;    // open and locked: changes are written
    bool started = false;   // the file holds a header and the record the changes start from
    bool paused = false;
    pc::JournalReport report;
    journal::HeaderInfo header;
    AddendumRecord shadow{};     // RecordBuffer as the journal has it
    long fieldOffset = -1;       // the slot of the field being edited
    size_t fieldSize = 0;
    bool fieldChanged = false;
};

struct EditorMemory : pc::Machine::ResidentPart {
    UndoHistory undo;
    JournalSession journal;
};

// The running program's.
EditorMemory& Memory();
