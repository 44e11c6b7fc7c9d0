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
#include "store/recmgr_call.h"
#include "store/report_journal.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/window.h"

namespace {

constexpr uint16_t AddendumFormNumber = 8;

// In the program's data: the ADDM.DAT position block (the file is open
// only inside one load or save), and whether the last load met a record
// manager error (a locked or unreadable file: the report in memory is then
// a blank one, and saving it over a stored record of the same file ID would
// wipe that report) and the last save failed.
struct StoreData {
    uint8_t posBlock[128];
    uint8_t loadFailed;
    uint8_t saveFailed;
    uint16_t libraryStatus;   // of the library's write after the last save
};
static_assert(offsetof(StoreData, loadFailed) == 128 && sizeof(StoreData) <= pc::map::StoreDataSize);
const StoreData StartStoreData{};
const pc::ImageData StoreStartValues(pc::map::StoreDataOff, &StartStoreData, sizeof StartStoreData);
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

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

struct SpecBytes {
    uint8_t b[AddendumSpecLength] = {};
    SpecBytes() {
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
        std::memcpy(acs + 1, "UPPERALT", 8);
        for (int i = 0; i < 256; ++i)
            acs[9 + i] = static_cast<uint8_t>(i >= 0x61 && i <= 0x7A ? i - 0x20 : i);
    }
};
static_assert(64 + 1 + 8 + 256 == AddendumSpecBytes);

}  // namespace

const uint8_t* AddendumFileSpec() {
    static const SpecBytes spec;
    return spec.b;
}

const char* AddendumFileName() {
    static char name[sizeof Settings().DataPath + 16];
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
    PutIdentity(RecordBuffer());
    return status == recmgr::status::DataBufferLength ? 0 : status;
}

void ResetAddendumFileState() {
    if (!pc::MachineInstalled()) return;   // the next machine loads the start values
    Store().loadFailed = 0;
    Store().saveFailed = 0;
    Store().libraryStatus = 0;
}

int WriteAddendum() {
    int result = 0;
    int duplicates = 0;
    for (;;) {
        AddendumKey key = MakeKey();
        AddendumRecord& r = RecordBuffer();
        PutIdentity(r);
        StoreSaveDate(TodayText(), r.SaveDate);

        // Only looks the record up and makes it current.
        uint8_t probe[16];
        uint16_t len = sizeof probe;
        const char probeAccepted[] = {recmgr::status::KeyNotFound, recmgr::status::EndOfFile,
                                      recmgr::status::DataBufferLength, 0};
        uint16_t status =
            CallRecordManager(recmgr::op::GetEqual, Store().posBlock, probe, &len, &key, 0, probeAccepted);

        bool retry = false;
        if ((status == 0 || status == recmgr::status::DataBufferLength) && Store().loadFailed) {
            // The stored report was never loaded: keep it, say that the
            // record exists, and why it is kept.
            ShowRecordManagerError(recmgr::status::DuplicateKey);
            ShowErrorLine("The stored report could not be read when it was opened; leave and open it again.");
        } else if (status == 0 || status == recmgr::status::DataBufferLength) {
            len = sizeof(AddendumRecord);
            const char accepted[] = {static_cast<char>(recmgr::status::Conflict),
                                     recmgr::status::DataBufferLength, 0};
            status =
                CallRecordManager(recmgr::op::Update, Store().posBlock, RecordBytes(), &len, &key, 0, accepted);
            if (status == 0) result = 1;
            retry = status == recmgr::status::Conflict;
        } else if (status == recmgr::status::KeyNotFound) {
            // Another program may insert the same report between the look-up
            // and this Insert; its duplicate-key answer then means "start
            // again", which finds that record and updates it.
            // A duplicate that the look-up keeps missing is a real error:
            // after a few rounds it is shown like any other.
            len = sizeof(AddendumRecord);
            const char accepted[] = {static_cast<char>(recmgr::status::Conflict), recmgr::status::DataBufferLength,
                                     static_cast<char>(duplicates < 3 ? recmgr::status::DuplicateKey
                                                                      : recmgr::status::DataBufferLength),
                                     0};
            status =
                CallRecordManager(recmgr::op::Insert, Store().posBlock, RecordBytes(), &len, &key, 0, accepted);
            if (status == 0) result = 2;
            if (status == recmgr::status::DuplicateKey) ++duplicates;
            retry = status == recmgr::status::Conflict ||
                    (status == recmgr::status::DuplicateKey && duplicates <= 3);
        }
        if (!retry) break;
    }
    // Refresh from the file only after a write; when the write failed the
    // buffer keeps the user's edits rather than the older stored version.
    if (result != 0) {
        Store().loadFailed = false;   // what is stored now is this report
        AddendumKey key = MakeKey();
        uint16_t len = sizeof(AddendumRecord);
        const char accepted[] = {recmgr::status::DataBufferLength, 0};
        CallRecordManager(recmgr::op::GetEqual, Store().posBlock, RecordBytes(), &len, &key, 0, accepted);
    }
    return result;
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

int SaveReport() {
    PutIdentity(RecordBuffer());
    OpenAddendumFile(0);
    int result = WriteAddendum();
    CloseAddendumFile();
    if (result != 0) {
        JournalClear();   // what the journal held is stored now
        StoreLibraryAfterSave();
    }
    return result;
}


bool LastSaveFailed() { return Store().saveFailed != 0; }

uint16_t LastLibraryWrite() { return Store().libraryStatus; }

int AskSave() {
    Store().saveFailed = false;
    ClearLine(24, Settings().ScreenAttr);
    if (!Entry().RecordChanged) return 0;
    int result = 0;
    char answer = MessagePrompt("Save Report? (Y/N) Y", Settings().FieldAttr, "YN");
    if (std::toupper(static_cast<unsigned char>(answer)) != 'N') {
        PutStr(24, 23, Settings().FieldAttr, "*** Saving Data. Please wait. ***");
        Entry().RecordChanged = 0;
        Entry().FieldModified = 0;
        if (SaveReport() != 0) {
            result = 1;
        } else {
            // The error line has been shown; the edits are still only here.
            Entry().RecordChanged = 1;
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
