// ADDM.DAT: creation with its key layout, load, save with its conflict
// retry, the save prompt and the file ID check.
#include "store/addendum_file.h"

#include <cctype>
#include <cstdlib>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "pc/image_data.h"
#include "recmgr/engine.h"
#include "store/comp_library.h"
#include "store/journal_format.h"
#include "store/merge_window.h"
#include "store/recmgr_call.h"
#include "store/report_journal.h"
#include "store/report_merge.h"
#include "store/store_results.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

constexpr uint16_t AddendumFormNumber = 8;

// In the program's data: the ADDM.DAT position block (the file is open
// only inside one load or save), whether the last load met a record
// manager error (a locked or unreadable file: the report in memory is then
// a blank one, and saving it over a stored record of the same file ID would
// wipe that report), how the last save ended, and the base: the stored
// record as this editor last read or wrote it, with the record manager's
// kept current record (its identity and version).
struct StoreData {
    uint8_t posBlock[128];
    uint8_t loadFailed;
    uint8_t saveFailed;
    uint16_t libraryStatus;   // of the library's write after the last save
    uint8_t saveCancelled;
    uint8_t saveMerged;
    uint8_t noQuestions;
    uint8_t baseKind;        // BaseKind
    recmgr::KeptRecord kept;   // of the base; not valid when its version is unknown
    uint8_t mergeNoticeDue;    // the merge's notice waits for the screen drawn again
    uint8_t reserved[176 - 136 - sizeof(recmgr::KeptRecord) - 1];
    AddendumRecord base;
};
static_assert(offsetof(StoreData, loadFailed) == 128 && offsetof(StoreData, kept) == 136);
static_assert(offsetof(StoreData, base) == 176 && sizeof(StoreData) <= pc::map::StoreDataSize);
const StoreData StartStoreData{};
const pc::ImageData StoreStartValues(pc::map::StoreDataOff, &StartStoreData, sizeof StartStoreData);
constexpr StoreResults StartStoreResults{};
const pc::ImageData StoreResultsStartValues(pc::map::StoreResultsOff, &StartStoreResults, sizeof StartStoreResults);
StoreData& Store() { return pc::ImageView<StoreData>(pc::map::StoreDataOff); }

// Key 0: FileId then the form number, as stored (little-endian).
struct AddendumKey {
    char fileId[10];
    uint8_t form[2];
};
static_assert(sizeof(AddendumKey) == 12);

AddendumKey MakeKey() {
    AddendumKey k;
    std::memcpy(k.fileId, Session().FileId, sizeof k.fileId);
    k.form[0] = AddendumFormNumber & 0xFF;
    k.form[1] = AddendumFormNumber >> 8;
    return k;
}

void PutIdentity(AddendumRecord& r) {
    std::memcpy(r.FileId, Session().FileId, sizeof r.FileId);
    r.FormNumber = AddendumFormNumber;
}

constexpr void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

struct SpecBytes {
    uint8_t b[AddendumSpecLength] = {};
    constexpr SpecBytes() {
        // File specification: record length (fixed part), page size, keys,
        // record count (4, unused), file flags, reserved, preallocation.
        Put16(b + 0, 16);
        Put16(b + 2, 1024);
        Put16(b + 4, 2);
        Put16(b + 10, 0x0001);   // variable-length records
        // Key segments: position (1-based), length, flags, 4 reserved,
        // extended type, null value, reserved.
        struct Seg { uint16_t pos, len, flags; uint8_t type; };
        const Seg segs[3] = {
            {1, 10, 0x32, 0},     // FileId: modifiable, segmented, alternate collating
            {11, 2, 0x06, 0},     // FormNumber: modifiable, binary
            {13, 4, 0x103, 3},    // SaveDate: duplicates, modifiable, extended type date
        };
        for (int i = 0; i < 3; ++i) {
            uint8_t* s = b + 16 + 16 * i;
            Put16(s + 0, segs[i].pos);
            Put16(s + 2, segs[i].len);
            Put16(s + 4, segs[i].flags);
            s[10] = segs[i].type;
        }
        // The alternate collating sequence: upper case for a to z.
        uint8_t* acs = b + 64;
        acs[0] = 0xAC;
        for (int i = 0; i < 8; ++i) acs[1 + i] = static_cast<uint8_t>("UPPERALT"[i]);
        for (int i = 0; i < 256; ++i)
            acs[9 + i] = static_cast<uint8_t>(i >= 0x61 && i <= 0x7A ? i - 0x20 : i);
    }
};
static_assert(64 + 1 + 8 + 256 == AddendumSpecBytes);

}  // namespace

const uint8_t* AddendumFileSpec() {
    static constexpr SpecBytes spec;
    return spec.b;
}

StoreResults& StoreResultBuffers() { return pc::ImageView<StoreResults>(pc::map::StoreResultsOff); }

const char* AddendumFileName() {
    char* name = StoreResultBuffers().addendumFileName;
    static_assert(sizeof StoreResults::addendumFileName >= sizeof Settings().DataPath + 16);
    size_t n = strnlen(Settings().DataPath, sizeof Settings().DataPath - 1);
    if (n >= 7) {
        n -= 7;
    } else {
        // Too short to hold a seven-character file name: keep whatever
        // directory it names, else the current directory.
        while (n > 0 && Settings().DataPath[n - 1] != '\\' && Settings().DataPath[n - 1] != '/' &&
               Settings().DataPath[n - 1] != ':')
            --n;
    }
    std::memcpy(name, Settings().DataPath, n);
    std::strcpy(name + n, "ADDM.DAT");
    return name;
}

uint16_t CreateAddendumFile(const char* name) {
    uint8_t spec[AddendumSpecLength];
    std::memcpy(spec, AddendumFileSpec(), sizeof spec);
    char key[64] = {};
    std::strncpy(key, name, sizeof key - 1);
    uint16_t len = AddendumSpecLength;
    // Key number -1: never replace an existing file. Two programs that both
    // found no file would otherwise both create it, the second wiping what
    // the first had stored; "it exists now" is as good as "created".
    const char accepted[] = {static_cast<char>(recmgr::status::FileExists), 0};
    uint16_t status = CallRecordManager(recmgr::op::Create, Store().posBlock, spec, &len, key, -1, accepted);
    return status == recmgr::status::FileExists ? 0 : status;
}

uint16_t OpenAddendumFile(int mode) {
    const char* name = AddendumFileName();
    char key[64] = {};
    std::strncpy(key, name, sizeof key - 1);
    uint8_t none[1] = {};
    uint16_t len = 0;
    const char accepted[] = {static_cast<char>(recmgr::status::FileNotFound), 0};
    uint16_t status = CallRecordManager(recmgr::op::Open, Store().posBlock, none, &len, key, mode, accepted);
    if (status == recmgr::status::FileNotFound && CreateAddendumFile(name) == 0) {
        std::strncpy(key, name, sizeof key - 1);
        len = 0;
        status = CallRecordManager(recmgr::op::Open, Store().posBlock, none, &len, key, mode, "");
    }
    return status;
}

uint16_t CloseAddendumFile() {
    uint8_t none[1] = {};
    uint16_t len = 0;
    // The call passes as many key bytes as the open file's key has.
    char key[64] = {};
    return CallRecordManager(recmgr::op::Close, Store().posBlock, none, &len, key, 0, "");
}

uint16_t ReadAddendum() {
    AddendumKey key = MakeKey();
    std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
    uint16_t len = sizeof(AddendumRecord);
    const char accepted[] = {recmgr::status::KeyNotFound, recmgr::status::DataBufferLength, 0};
    uint16_t status =
        CallRecordManager(recmgr::op::GetEqual, Store().posBlock, RecordBytes(), &len, &key, 0, accepted);
    // The base is the stored bytes as read (or the blank report of a file ID
    // not stored), before the session's own spelling of the file ID goes in.
    Store().base = RecordBuffer();
    if (status == 0 || status == recmgr::status::DataBufferLength) {
        Store().baseKind = static_cast<uint8_t>(BaseKind::Stored);
        Store().kept = recmgr::KeepCurrentRecord(Store().posBlock);
    } else {
        Store().baseKind = static_cast<uint8_t>(status == recmgr::status::KeyNotFound ? BaseKind::Absent
                                                                                       : BaseKind::Unknown);
        Store().kept = recmgr::KeptRecord{};
        PutIdentity(Store().base);   // the blank report of this file ID
    }
    PutIdentity(RecordBuffer());
    return status == recmgr::status::DataBufferLength ? 0 : status;
}

BaseKind ReportBaseKind() { return static_cast<BaseKind>(Store().baseKind); }
const AddendumRecord& ReportBase() { return Store().base; }
uint64_t ReportBaseDigest() { return journal::RecordDigest(Store().base); }

bool RecordIsAsStored() {
    return ReportBaseKind() == BaseKind::Stored &&
           std::memcmp(&Store().base, RecordBytes(), sizeof(AddendumRecord)) == 0;
}

void TakeRecoveredBase(const AddendumRecord* base) {
    if (base && std::memcmp(base, &Store().base, sizeof *base) == 0) return;   // not saved since
    // The version of these bytes is not known: the next save reads the
    // stored record and merges against them.
    Store().kept = recmgr::KeptRecord{};
    if (!base) {
        Store().baseKind = static_cast<uint8_t>(BaseKind::Unknown);
        return;
    }
    Store().base = *base;
    Store().baseKind = static_cast<uint8_t>(BaseKind::Stored);
}

void SaveWithoutQuestions(bool on) { Store().noQuestions = on; }
bool LastSaveCancelled() { return Store().saveCancelled != 0; }
bool LastSaveMerged() { return Store().saveMerged != 0; }

namespace {

// A notice of the save that waits for any key; rows 23 and 24 are restored.
// A text longer than row 24 begins on row 23.
void SaveNotice(const char* first, const char* second) {
    if (Store().noQuestions) return;
    uint8_t saved[2 * 80 * 2];
    SaveRect(saved, 23, 0, 2, 80);
    ClearLine(23, Settings().PromptAttr);
    ClearLine(24, Settings().PromptAttr);
    if (first) PutStr(23, 0, Settings().PromptAttr, first);
    PutStr(24, 0, Settings().PromptAttr, second);
    GetKey();
    RestoreRect(saved, 23, 0, 2, 80);
}

void ShowMergeNotice() {
    SaveNotice("Merged with changes saved by another editor since this report was opened.", "Press any key...");
}

// File IDs as key 0 compares them: letters without regard to case.
bool SameFileId(const char* a, const char* b) {
    for (size_t i = 0; i < sizeof(AddendumRecord::FileId); ++i) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

enum class Step { Written, Again, Stop };

// One write of the record: Update of the current record (the one a Get
// just read, or the kept one given back), or Insert of a new one.
Step Write(bool update, AddendumRecord& record, int& result, int& duplicates) {
    AddendumKey key = MakeKey();
    uint16_t len = sizeof(AddendumRecord);
    if (update) {
        const char accepted[] = {static_cast<char>(recmgr::status::Conflict), recmgr::status::DataBufferLength, 0};
        uint16_t status = CallRecordManager(recmgr::op::Update, Store().posBlock, &record, &len, &key, 0, accepted);
        if (status == 0) result = 1;
        return status == 0 ? Step::Written : status == recmgr::status::Conflict ? Step::Again : Step::Stop;
    }
    // Another program may insert the same report between the look-up and
    // this Insert; its duplicate-key answer then means "start again", which
    // finds that record and merges with it. A duplicate that the look-up
    // keeps missing is a real error: after a few rounds it is shown like any
    // other.
    const char accepted[] = {static_cast<char>(recmgr::status::Conflict), recmgr::status::DataBufferLength,
                             static_cast<char>(duplicates < 3 ? recmgr::status::DuplicateKey
                                                              : recmgr::status::DataBufferLength),
                             0};
    uint16_t status = CallRecordManager(recmgr::op::Insert, Store().posBlock, &record, &len, &key, 0, accepted);
    if (status == 0) result = 2;
    if (status == recmgr::status::DuplicateKey) ++duplicates;
    if (status == 0) return Step::Written;
    return status == recmgr::status::Conflict || (status == recmgr::status::DuplicateKey && duplicates <= 3)
               ? Step::Again
               : Step::Stop;
}

}  // namespace

// The save never undoes what another editor saved since this one loaded
// the report: when the stored record is no longer the base, the two are
// merged field by field (report_merge.h), and fields both changed
// differently are asked in a window. Nobody in between is the usual case:
// then the kept current record is given back and written with one Update,
// whose version check is the same guard a Get just before would give.
int WriteAddendum(bool noticeLater) {
    Store().saveCancelled = 0;
    Store().saveMerged = 0;
    Store().mergeNoticeDue = 0;
    AddendumRecord ours = RecordBuffer();
    PutIdentity(ours);
    // What the merge starts from; after a merge whose write met a newer
    // record (80), the record merged with and the result of that merge.
    AddendumRecord base = Store().base;
    // The base is of the report this session loaded or saved; a program
    // that saves another file ID (a tool, a test) has none for it.
    const BaseKind kind = SameFileId(base.FileId, ours.FileId) ? ReportBaseKind() : BaseKind::Unknown;
    bool baseKnown = kind != BaseKind::Unknown;
    bool storedBefore = kind == BaseKind::Stored;
    bool shortcut = !Store().loadFailed && ((storedBefore && Store().kept.Valid()) || kind == BaseKind::Absent);
    AddendumRecord record{}, theirs{};
    MergeResult merge;
    int result = 0;
    int duplicates = 0;
    for (;;) {
        record = ours;
        StoreSaveDate(TodayText(), record.SaveDate);
        Step step;
        if (shortcut) {
            // The first round writes as if nobody came between; 80 or a
            // duplicate key says somebody did, and the next round reads.
            shortcut = false;
            if (storedBefore) recmgr::GiveBackCurrentRecord(Store().posBlock, Store().kept);
            step = Write(storedBefore, record, result, duplicates);
            if (step != Step::Again) break;
            continue;
        }
        AddendumKey key = MakeKey();
        uint16_t len = sizeof theirs;
        std::memset(&theirs, 0, sizeof theirs);
        const char probeAccepted[] = {recmgr::status::KeyNotFound, recmgr::status::EndOfFile,
                                      recmgr::status::DataBufferLength, 0};
        uint16_t status =
            CallRecordManager(recmgr::op::GetEqual, Store().posBlock, &theirs, &len, &key, 0, probeAccepted);
        const bool found = status == 0 || status == recmgr::status::DataBufferLength;
        if (found && Store().loadFailed) {
            // The stored report was never loaded: keep it, say that the
            // record exists, and why it is kept.
            ShowRecordManagerError(recmgr::status::DuplicateKey);
            ShowErrorLine("The stored report could not be read when it was opened; leave and open it again.");
            break;
        }
        if (found) {
            if (!baseKnown || std::memcmp(&theirs, &base, sizeof base) != 0) {
                MergeReports(baseKnown ? &base : nullptr, ours, theirs, merge);
                if (!merge.conflicts.empty() && (Store().noQuestions || !AskMergeConflicts(merge, ours, theirs))) {
                    Store().saveCancelled = 1;
                    break;
                }
                ComputeMergedFigures(merge.merged, ours, static_cast<char>(Settings().MarkChar & 0xFF));
                if (TookTheirs(merge.merged, RecordBuffer())) Store().saveMerged = 1;
                // Should the write meet a newer record still, the next merge
                // is between what this one settled and that record.
                base = theirs;
                baseKnown = true;
                ours = merge.merged;
                record = ours;
                StoreSaveDate(TodayText(), record.SaveDate);
            }
            step = Write(true, record, result, duplicates);
        } else if (status == recmgr::status::KeyNotFound) {
            if (storedBefore) {
                // Deleted by another editor since it was loaded: stored again.
                SaveNotice(nullptr, "Another editor deleted this report; it is stored again as new.  Press any key...");
                storedBefore = false;
            }
            base = ours;   // nothing stored to merge with
            std::memset(reinterpret_cast<uint8_t*>(&base) + offsetof(AddendumRecord, Subject), 0,
                        sizeof base - offsetof(AddendumRecord, Subject));
            baseKnown = true;
            step = Write(false, record, result, duplicates);
        } else {
            break;   // shown by the call
        }
        if (step != Step::Again) break;
    }
    if (result != 0) {
        // What is stored now is this record: it is the new base, and what
        // the buffer holds (with another editor's changes, when merged).
        Store().loadFailed = false;
        Store().base = record;
        Store().baseKind = static_cast<uint8_t>(BaseKind::Stored);
        Store().kept = recmgr::KeepCurrentRecord(Store().posBlock);
        RecordBuffer() = record;
        if (Store().saveMerged) {
            if (noticeLater && !Store().noQuestions) Store().mergeNoticeDue = 1;
            else ShowMergeNotice();
        }
    }
    return result;
}

void ShowDueMergeNotice() {
    if (!Store().mergeNoticeDue) return;
    Store().mergeNoticeDue = 0;
    ShowMergeNotice();
}

void StoreSaveDate(const char* text, RecordDate& date) {
    date.Year = static_cast<uint16_t>(std::strtol(SubString(text, 1, 4), nullptr, 10));
    date.Month = static_cast<uint8_t>(std::strtol(SubString(text, 5, 2), nullptr, 10));
    date.Day = static_cast<uint8_t>(std::strtol(SubString(text, 7, 2), nullptr, 10));
}

uint16_t LoadReport() {
    OpenAddendumFile(0);
    uint16_t status = ReadAddendum();
    CloseAddendumFile();
    Store().loadFailed = status != 0 && status != recmgr::status::KeyNotFound;
    return status;
}

// The report's comparables into the comparables library, once its own
// record is safe. The library is derived data: a failure is said once and
// never undoes the save; rentsched-report comps rebuild mends it.
void StoreLibraryAfterSave() {
    Store().libraryStatus = StoreReportComps(RecordBuffer(), CompStampNow());
    if (Store().libraryStatus == 0) return;
    char text[90];
    std::snprintf(text, sizeof text, "Report saved; the comparables library was not (error = %d).  Press <Enter>...",
                  Store().libraryStatus);
    MessagePrompt(text, Settings().PromptAttr, "YN\x1B");
}

int SaveReport(bool noticeLater) {
    PutIdentity(RecordBuffer());
    OpenAddendumFile(0);
    int result = WriteAddendum(noticeLater);
    CloseAddendumFile();
    if (result != 0) {
        JournalClear();   // what the journal held is stored now
        StoreLibraryAfterSave();
    }
    return result;
}

bool LastSaveFailed() { return Store().saveFailed != 0; }

uint16_t LastLibraryWrite() { return Store().libraryStatus; }
int SaveReportIfChanged() {
    if (!RecordIsAsStored()) return SaveReport();
    Store().saveCancelled = 0;
    Store().saveMerged = 0;
    JournalClear();   // what it holds ends where the stored record is
    return 0;
}

int AskSave(bool noticeLater) {
    Store().saveFailed = false;
    ClearLine(24, Settings().ScreenAttr);
    if (!Entry().RecordChanged) return 0;
    int result = 0;
    char answer = MessagePrompt("Save Report? (Y/N) Y", Settings().FieldAttr, "YN");
    if (std::toupper(static_cast<unsigned char>(answer)) != 'N') {
        PutStr(24, 23, Settings().FieldAttr, "*** Saving Data. Please wait. ***");
        const uint8_t fieldModified = Entry().FieldModified;
        Entry().RecordChanged = 0;
        Entry().FieldModified = 0;
        if (SaveReport(noticeLater) != 0) {
            result = 1;
        } else {
            // The error line has been shown, or the user cancelled: the
            // edits are still only here.
            Entry().RecordChanged = 1;
            if (LastSaveCancelled()) Entry().FieldModified = fieldModified;
            Store().saveFailed = true;
        }
    }
    ClearLine(24, Settings().ScreenAttr);
    return result;
}

int CheckFileId() {
    const char* t = TrimText(Session().FileId);
    if (std::strchr(t, ' ')) {
        MessagePrompt("Spaces are not allowed in the File ID.   Press <Enter> to continue... ",
                      Settings().PromptAttr, "YN\x1B");
        return 0;
    }
    if (*t == '\0') {
        MessagePrompt("This Proccess requires a unique File ID.   Press <Enter> to continue... ",
                      Settings().PromptAttr, "YN\x1B");
        return 0;
    }
    return 1;
}

uint16_t ListAddenda(AddendumVisitor each, void* context, bool wholeRecords) {
    uint16_t status = OpenAddendumFile(0);
    if (status != 0) return status;
    AddendumRecord header{};
    AddendumKey key = MakeKey();
    const char accepted[] = {recmgr::status::EndOfFile, recmgr::status::DataBufferLength, 0};
    // Unless whole records are asked for, only what a list shows is read:
    // the header and the subject's first address line.
    const uint16_t shown = wholeRecords ? sizeof header : offsetof(AddendumRecord, Subject) + sizeof header.Subject.Address1;
    for (int op = recmgr::op::GetFirst;; op = recmgr::op::GetNext) {
        std::memset(&header, 0, shown);
        uint16_t len = shown;
        status = CallRecordManager(op, Store().posBlock, &header, &len, &key, 0, accepted);
        if (status != 0 && status != recmgr::status::DataBufferLength) break;
        if (header.FormNumber == AddendumFormNumber) each(header, context);
    }
    CloseAddendumFile();
    return status == recmgr::status::EndOfFile ? 0 : status;
}
