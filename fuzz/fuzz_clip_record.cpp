// Clipboard records of any content and length: the input, cut into pieces
// at 0xFF bytes, becomes the records of the current field (the first four
// bytes of each are set to that field, so the list reaches them). The list is
// walked, each entry previewed, the last one inserted: the field never grows
// past its length and nothing reads outside its buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clip/clipboard.h"
#include "host/files.h"
#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "store/recmgr_call.h"
#include "tui/state.h"
#include "tui/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char tmpl[] = "/tmp/rsclipfuzzXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    host::FilesConfigure({{'C', "/"}}, dir);
    pc::testing::TestMachine tm;
    ResetProgramState();
    ResetClipboardState();
    ResetRecordManagerCall();
    recmgr::ResetRecordManager();
    recmgr::InstallRecordManager(tm.machine);
    VideoInit();
    Session().ScreenNo = 3;
    Session().NextField = 0;

    uint8_t pb[128] = {};
    if (OpenClipFile(pb, 0) != 0) abort();
    size_t start = 0;
    int records = 0;
    for (size_t i = 0; i <= size && records < 40; ++i) {
        if (i < size && data[i] != 0xFF) continue;
        std::vector<uint8_t> rec(data + start, data + i);
        start = i + 1;
        if (rec.size() < 26) rec.resize(26, 0);
        if (rec.size() > 4000) rec.resize(4000);
        rec[0] = 3;
        rec[1] = rec[2] = rec[3] = 0;
        uint8_t key[26];
        std::memcpy(key, rec.data(), 26);
        uint16_t len = static_cast<uint16_t>(rec.size());
        CallRecordManagerQuiet(2, pb, rec.data(), &len, key, 0);
        ++records;
    }
    CloseClipFile(pb);

    // Down through the list, then Enter; a key for every error line too.
    for (int i = 0; i < 45; ++i) tm.console.Push(0x5000);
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
    recmgr::ResetRecordManager();
    host::FilesReset();
    std::filesystem::remove_all(dir);
    return 0;
}
