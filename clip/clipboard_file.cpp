// RNTCLIP.DAT: its file definition, and the open that creates it on first use.
#include "clip/clipboard_file.h"

#include <cstdio>
#include <cstring>

#include "recmgr/engine.h"
#include "store/recmgr_call.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/user_path.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

constexpr void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

struct SpecBytes {
    uint8_t b[ClipSpecLength] = {};
    constexpr SpecBytes() {
        // File specification: record length (the fixed part), page size,
        // number of keys, record count (unused), file flags, reserved,
        // preallocation (none).
        Put16(b + 0, ClipFixedLength);
        Put16(b + 2, 512);
        Put16(b + 4, 1);
        Put16(b + 10, 0x0001);   // variable-length records
        // Key segments: position (1-based), length, flags.
        struct Seg { uint16_t pos, len, flags; };
        const Seg segs[3] = {
            {1, 2, 0x16},    // screen: modifiable, binary, segmented
            {3, 2, 0x16},    // field: modifiable, binary, segmented
            {5, 22, 0x02},   // name: modifiable string, case kept
        };
        for (int i = 0; i < 3; ++i) {
            uint8_t* s = b + 16 + 16 * i;
            Put16(s + 0, segs[i].pos);
            Put16(s + 2, segs[i].len);
            Put16(s + 4, segs[i].flags);
        }
    }
};

}  // namespace

const uint8_t* ClipFileSpec() {
    static constexpr SpecBytes spec;
    return spec.b;
}

uint16_t CreateClipFile(uint8_t* posBlock, const char* name) {
    uint8_t spec[ClipSpecLength];
    std::memcpy(spec, ClipFileSpec(), sizeof spec);
    char key[160] = {};
    std::snprintf(key, sizeof key, "%s", name);
    uint16_t len = ClipSpecLength;
    // Key number -1: never replace a file that exists. Another program may
    // have created it since our open found none; wiping it would lose its
    // texts, and "it exists now" is as good as "created".
    const char accepted[] = {static_cast<char>(recmgr::status::FileExists), 0};
    uint16_t status = CallRecordManager(recmgr::op::Create, posBlock, spec, &len, key, -1, accepted);
    return status == recmgr::status::FileExists ? 0 : status;
}

uint16_t OpenClipFile(uint8_t* posBlock, int mode) {
    SetCursor(24, 0);
    char name[160];
    std::snprintf(name, sizeof name, "%s", UserPath("RNTCLIP.DAT", true));
    char key[160];
    std::snprintf(key, sizeof key, "%s", name);
    char owner[2] = {};   // no owner name
    uint16_t len = sizeof owner;
    const char accepted[] = {static_cast<char>(recmgr::status::FileNotFound), 0};
    uint16_t status = CallRecordManager(recmgr::op::Open, posBlock, owner, &len, key, mode, accepted);
    if (status == recmgr::status::FileNotFound) {
        status = CreateClipFile(posBlock, name);
        if (status == 0) {
            std::snprintf(key, sizeof key, "%s", name);
            len = sizeof owner;
            status = CallRecordManagerQuiet(recmgr::op::Open, posBlock, owner, &len, key, mode);
        }
    }
    if (status != 0) {
        ClearLine(24, Settings().ScreenAttr);
        char line[81];
        std::snprintf(line, sizeof line, "Error opening Text Comments file Error = %d  Press any key...", status);
        PutStr(24, 0, Settings().FieldAttr, line);
        GetKey();
        ClearLine(24, Settings().ScreenAttr);
    }
    return status;
}

uint16_t CloseClipFile(uint8_t* posBlock) {
    char none[1] = {};
    uint16_t len = 0;
    char key[64] = {};   // as long as the open file's key may be
    return CallRecordManagerQuiet(recmgr::op::Close, posBlock, none, &len, key, 0);
}
