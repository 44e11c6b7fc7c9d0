// Any bytes as a record of RNTCOMP.DAT: the check of a record read from the
// file, the preview's texts and the filter never read outside a slot; and
// the bytes, made a record's length with its format byte set, are stored in
// a library file and chosen in the F4 window, which fills comparable 2 of
// the report with them: no field of the report grows past its length.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comps/library_window.h"
#include "form/field_table.h"
#include "fuzz/scratch_dir.h"
#include "grid/library_fill.h"
#include "host/files.h"
#include "pc/test_support.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "recmgr/sqlite_engine.h"
#include "store/comp_library.h"
#include "store/recmgr_call.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/video.h"

namespace {

// One machine with the record manager resident for the whole process, on
// a scratch directory whose data path names the library's file.
struct Rig {
    std::string dir = fuzzing::MakeScratchDir("rscompfuzz");
    pc::testing::TestMachine tm;
    Rig() {
        host::FilesConfigure({{'C', "/"}}, dir);
        recmgr::KeepFilesLockedWhileConnected(true);   // nothing else uses the scratch files
        recmgr::InstallRecordManager(tm.machine);
    }
};

void CheckPreview(const CompEntry& e) {
    for (bool subject : {false, true}) {
        LibraryTarget t{subject, 1};
        for (int i = 0; i < CompFieldCount; ++i) {
            const CompField& f = CompFields[i];
            if (TargetText(e, f, t).size() > (subject ? f.subjectLength : f.length)) std::abort();
        }
    }
    AddressFilter("main st").Matches(e.AddressKey);
    AddressFilter(std::string(e.Address1, strnlen(e.Address1, sizeof e.Address1))).Matches(e.AddressKey);
    CompEntry again = e;
    SetEntryKeys(again);
    if (strnlen(again.AddressKey, sizeof again.AddressKey) >= sizeof again.AddressKey) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CompEntry e;
    if (EntryFromRecord(data, size, e)) {
        for (int i = 0; i < CompFieldCount; ++i)
            if (strnlen(CompText(e, CompFields[i]), CompFields[i].length + 1u) > CompFields[i].length) std::abort();
        CheckPreview(e);
    } else if (size == sizeof(CompEntry) && data[offsetof(CompEntry, Format)] == CompFormat) {
        std::abort();   // a record of ours is never refused
    }

    static Rig rig;
    rig.tm.FreshProgram();
    VideoInit();
    rig.tm.console.Clear();
    std::string dp = "C:" + rig.dir + "/ABC.DAT";
    std::strncpy(Settings().DataPath, dp.c_str(), sizeof Settings().DataPath - 1);
    std::memset(&RecordBuffer(), 0, sizeof(AddendumRecord));
    Session().ScreenNo = 2;

    // The bytes as stored, the only entry of the file.
    uint8_t pos[128] = {};
    if (OpenCompLibrary(pos, true) != 0) std::abort();
    uint8_t record[sizeof(CompEntry)] = {};
    std::memcpy(record, data, std::min(size, sizeof record));
    record[offsetof(CompEntry, Format)] = CompFormat;
    uint8_t stored[sizeof record];
    std::memcpy(stored, record, sizeof record);
    uint16_t len = sizeof record;
    char key[256] = {};
    uint16_t st = CallRecordManagerQuiet(recmgr::op::Insert, pos, record, &len, key, 0);
    CloseCompLibrary(pos);
    if (st != 0) return 0;

    rig.tm.Keys({key::Enter, key::Enter});
    FillFromLibrary(2, 45);
    for (int i = 0; i < FieldCount; ++i)
        if (strnlen(FieldText(FieldTable[i]), FieldTable[i].length + 1u) > FieldTable[i].length) std::abort();

    // Gone again, for the next input.
    if (OpenCompLibrary(pos, true) != 0) std::abort();
    len = sizeof record;
    std::memcpy(key, stored, 56);
    if (CallRecordManagerQuiet(recmgr::op::GetEqual, pos, record, &len, key, 0) == 0) {
        len = 0;
        CallRecordManagerQuiet(recmgr::op::Delete, pos, record, &len, key, 0);
    }
    CloseCompLibrary(pos);
    return 0;
}
