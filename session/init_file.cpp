#include "pc/crt.h"
#include "session/init_record.h"
#include "session/session.h"
#include "tui/state.h"
#include "tui/video.h"

using namespace pc;

int ReadInitFile(const char* path) {
    VideoInit();
    // Opened for writing too, so a read-only init file is refused.
    CrtFile* f = CrtOpen(path, "r+b");
    if (!f) {
        CrtPuts("no open", CrtStdout());
        CrtFlush(CrtStdout());
        return 0;
    }
    uint8_t record[InitRecordSize];
    size_t got = CrtRead(record, 1, InitRecordSize, f);
    CrtClose(f);
    if (got < static_cast<size_t>(InitRecordSize)) {
        CrtPuts("no read", CrtStdout());
        CrtFlush(CrtStdout());
        return 0;
    }
    ApplyInitRecord(record, Settings);
    // Line ends to the printer and to standard output go out as CR LF.
    CrtSetMode(CrtFileno(CrtStdprn()), CrtTextMode);
    CrtSetMode(CrtFileno(CrtStdout()), CrtTextMode);
    SetCursor(22, 0);
    return 1;
}
