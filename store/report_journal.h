// The recovery journal of the report being edited. Every change the editor
// makes to RecordBuffer is written to it before the next key is read, so a
// killed process, a closed terminal or a power cut loses (at most) the field
// being typed; the stored report still changes only through a save.
//
// The journal holds what RecordBuffer held when the changes began and each
// change since; it is cleared by a save that stores the record and when the
// user leaves discarding the changes. The next start on a report whose
// journal holds changes offers to recover them.
#pragma once

#include <string>

#include "store/journal_format.h"

// After LoadReport, before the first screen: opens the report's journal
// (a line on row 24 when another editor holds it or it cannot be kept) and
// asks whether to recover changes a previous run left.
void StartJournal();
// The end of the run: the lock is given back; the journal stays.
void StopJournal();

// The field being edited (its slot in RecordBuffer), so a keystroke is
// written as a small edit of it.
void JournalEnterField(const char* text, int length);
// Appends whatever changed in RecordBuffer since the last entry.
void JournalChanges(journal::Kind why);
// Leaving the field: its whole text when it changed. Not yet synced.
void JournalLeaveField();
// After a screen's work on the field just left (figures, checks, a screen
// change): records that work and makes the journal durable.
void JournalFieldDone();
// Before a child program: what is written reaches the disk.
void JournalSync();
// The report was stored, or its changes discarded: nothing left to recover.
void JournalClear();
// The user discarded the changes: the journal is removed, durably, so that
// they are not offered again.
void JournalDiscard();
// Around the swap of a child program: nothing the swap does to memory is
// an edit. Resuming takes RecordBuffer as it then stands.
void JournalPause();
void JournalResume();

// The print-only run's notice that unsaved changes exist, when the
// report's journal holds some; empty when it holds none.
std::string UnsavedJournalNotice();
