// The addendum data file ADDM.DAT: one AddendumRecord per file ID, opened
// and closed around each load and save. No lock is held while editing; a
// save that meets a record changed by another program starts again.
#pragma once
#include <cstdint>

#include "store/addendum_record.h"

// The Create specification: file spec, three key segments and the
// alternate collating sequence "UPPERALT"; 329 bytes, passed as 330.
constexpr int AddendumSpecBytes = 329;
constexpr int AddendumSpecLength = 330;
const uint8_t* AddendumFileSpec();

// DataPath without its last seven characters (the parent's data file
// name), then ADDM.DAT. A DataPath shorter than that keeps its directory
// part (up to the last \, / or :), or none: the current directory.
// One buffer, overwritten by the next call.
const char* AddendumFileName();

uint16_t OpenAddendumFile(int mode);
uint16_t CreateAddendumFile(const char* name);
uint16_t CloseAddendumFile();
// 0 found, 4 not found (RecordBuffer then is a blank report of FileId),
// or another status.
uint16_t ReadAddendum();
// 1 updated, 2 inserted, 0 nothing written.
// noticeLater: a merge's notice is not shown now but kept for
// ShowDueMergeNotice, once the screen shows the merged values.
int WriteAddendum(bool noticeLater = false);

uint16_t LoadReport();
// The result of WriteAddendum: 1 updated, 2 inserted, 0 nothing written.
int SaveReport(bool noticeLater = false);
// The save before a child program: none when RecordBuffer is byte for
// byte the stored record (nothing would change; a journal left is cleared
// all the same), otherwise SaveReport. Its result, 0 when nothing was
// written; LastSaveCancelled and LastSaveMerged tell of this save.
int SaveReportIfChanged();
// 1 when the report was saved. A save that wrote nothing leaves
// RecordChanged set, so the report is not taken for stored.
int AskSave(bool noticeLater = false);
// The notice of a merge kept by a save with noticeLater, shown once (it
// waits for a key); nothing when none is due.
void ShowDueMergeNotice();
// The status of the comparables library's write after the last save that
// stored the report (0 when it was written); the save says a failure once.
uint16_t LastLibraryWrite();
// True when the last AskSave was answered yes but nothing was written
// (a failure, or the user cancelled the save in the merge window).
bool LastSaveFailed();
// True when the last save was cancelled by the user (Esc in the window of
// fields both editors changed): nothing was written.
bool LastSaveCancelled();
// True when the last save took changes another editor had saved since:
// RecordBuffer holds them now, and the screen is to be drawn again.
bool LastSaveMerged();
// For programs that cannot ask (the report tool): a save that meets fields
// both editors changed is cancelled instead of asking, and its notices are
// not shown.
void SaveWithoutQuestions(bool on);

// The base: the stored record as this editor last loaded or saved it, with
// the record manager's note of its version (so a save that nobody came
// between writes with one statement). It answers whether RecordBuffer holds
// anything the file does not, and what a merge at the next save starts from.
enum class BaseKind : uint8_t {
    Unknown = 0,   // nothing loaded yet, or the load failed
    Absent = 1,    // the report was not stored: the base is its blank report
    Stored = 2,    // the base is the stored record's bytes
};
BaseKind ReportBaseKind();
const AddendumRecord& ReportBase();
// RecordBuffer is byte for byte the stored record: a save would change
// nothing.
bool RecordIsAsStored();
// A recovered journal's base (the stored record its changes were made
// against), or nullptr when the journal did not keep one: the next save
// merges against it.
void TakeRecoveredBase(const AddendumRecord* base);
// Digest of the base's bytes (the journal's and the report tool's check).
uint64_t ReportBaseDigest();
// 1 when FileId may be used for the word-processor command.
int CheckFileId();
// YYYYMMDD into the record manager's date.
void StoreSaveDate(const char* text, RecordDate& date);

// Every stored report in key order, for the report tool: each is called
// with the record's header and the subject's first address line (the rest
// is left zero), or with the whole record when wholeRecords is set.
// Returns 0, or the status that stopped the walk.
using AddendumVisitor = void (*)(const AddendumRecord& record, void* context);
uint16_t ListAddenda(AddendumVisitor each, void* context, bool wholeRecords = false);
