// Clipboard records of any content and length: the input, cut into pieces
// at 0xFF bytes, becomes the records of the current field (the first four
// bytes of each are set to that field, so the list reaches them). The list is
// walked and paged, the highlighted entries previewed, one inserted: the
// field never grows past its length and nothing reads outside its buffer. A
// few more records than the list shows are enough to make it scroll; more
// would only slow every input down.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clip/clipboard.h"
#include "fuzz/scratch_dir.h"
#include "host/files.h"
#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "recmgr/sqlite_engine.h"
#include "store/recmgr_call.h"
#include "tui/state.h"
#include "tui/video.h"

namespace {

// One machine with the record manager resident for the whole process, on a
// scratch directory: the engine keeps its connection and statements from
// input to input, so an input costs what the program does with it, not the
// start of a machine and a database. Each input works in a field of its own
// (the list shows only that field's entries), so the file need not be
// emptied between inputs, only now and then.
struct Rig {
    std::string dir = fuzzing::MakeScratchDir("rsclipfuzz");
    std::string clipPath = dir + "/RNTCLIP.DAT";
    std::string emptyFile;   // the clipboard file as created, without records
    pc::testing::TestMachine tm;
    Rig() {
        KeepSqliteMemoryBetweenInputs();
        host::FilesConfigure({{'C', "/"}}, dir);
        recmgr::KeepFilesLockedWhileConnected(true);   // nothing else uses the scratch files
        recmgr::InstallRecordManager(tm.machine);
    }
    // SQLite's page cache in one block taken at its start, and room in each
    // connection for its small allocations: a file that grows from input to
    // input then takes no new heap blocks, and libFuzzer does not take the
    // growth for a leak and search the whole heap after the input.
    static void KeepSqliteMemoryBetweenInputs() {
        int header = 0;
        if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK) abort();
        if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 4096 + header, 1024) != SQLITE_OK) abort();
        if (sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 1024, 1024) != SQLITE_OK) abort();
    }
    static constexpr uint16_t FieldsPerFile = 256;
    uint16_t inputs = 0;

    // The field this input's records go to; the file is back to empty
    // before the first field comes round again.
    uint16_t NextInputField() {
        const uint16_t field = static_cast<uint16_t>(inputs++ % FieldsPerFile);
        if (field == 0) StartFromEmptyFile();
        return field;
    }

    // The first input creates the file; later it gets a copy of it back as
    // it was then (the engine sees another file at the next Open and reads
    // it afresh).
    void StartFromEmptyFile() {
        if (emptyFile.empty()) {
            uint8_t pb[128] = {};
            if (OpenClipFile(pb, 0) != 0) abort();
            CloseClipFile(pb);
            std::ifstream in(clipPath, std::ios::binary);
            emptyFile.assign(std::istreambuf_iterator<char>(in), {});
            if (emptyFile.empty()) abort();
            return;
        }
        ::unlink((clipPath + "-journal").c_str());
        std::ofstream(clipPath, std::ios::binary | std::ios::trunc) << emptyFile;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    pc::testing::TestMachine& tm = rig.tm;
    tm.FreshProgram();
    VideoInit();
    tm.console.Clear();
    Session().ScreenNo = 3;
    const uint16_t slot = rig.NextInputField();
    Session().NextField = static_cast<int16_t>(slot);

    uint8_t pb[128] = {};
    if (OpenClipFile(pb, 0) != 0) abort();
    size_t start = 0;
    int records = 0;
    constexpr int MaxRecords = 17;   // the list shows 15
    for (size_t i = 0; i <= size && records < MaxRecords; ++i) {
        if (i < size && data[i] != 0xFF) continue;
        std::vector<uint8_t> rec(data + start, data + i);
        start = i + 1;
        if (rec.size() < 26) rec.resize(26, 0);
        if (rec.size() > 4000) rec.resize(4000);
        rec[0] = 3;   // screen 3, this input's field
        rec[1] = 0;
        rec[2] = static_cast<uint8_t>(slot & 0xFF);
        rec[3] = static_cast<uint8_t>(slot >> 8);
        uint8_t key[26];
        std::memcpy(key, rec.data(), 26);
        uint16_t len = static_cast<uint16_t>(rec.size());
        CallRecordManagerQuiet(2, pb, rec.data(), &len, key, 0);
        ++records;
    }
    CloseClipFile(pb);

    // A few entries down (each one previewed), a page down (the list
    // scrolls, or stops at its end), one back up, then Enter; a key for
    // every error line too.
    for (int i = 0; i <= records && i < 3; ++i) tm.console.Push(0x5000);
    tm.console.Push(0x5100);
    tm.console.Push(0x4800);
    tm.console.Push(0x000D);
    tm.console.refill = [](host::HeadlessConsole& c) {
        c.Push(0x011B);
        return true;
    };
    static char field[41];
    std::memset(field, 0, sizeof field);
    std::memcpy(field, "abc", 3);
    ClipboardMenu(field, 40, 'R');
    if (std::strlen(field) > 40) abort();
    return 0;
}
