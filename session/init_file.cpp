#include <cstring>
#include <string>

#include "pc/crt.h"
#include "pc/machine.h"
#include "session/init_record.h"
#include "session/session.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"

using namespace pc;

namespace {

enum class InitRead { Ok, NoOpen, NoRead };

InitRead ReadInitRecord(const char* path, const char* mode, uint8_t* record) {
    CrtFile* f = CrtOpen(path, mode);
    if (!f) return InitRead::NoOpen;
    // Only a disk file is an init file: a FIFO or a device could never end.
    if (CrtIsatty(CrtFileno(f))) {
        CrtClose(f);
        return InitRead::NoRead;
    }
    size_t got = CrtRead(record, 1, InitRecordSize, f);
    CrtClose(f);
    return got < static_cast<size_t>(InitRecordSize) ? InitRead::NoRead : InitRead::Ok;
}

// The word on standard output is for a parent program; whoever started
// the editor by hand learns on standard error which file it looked for
// and how one is made (said at the end, after the word).
void ExplainInitFailure(const char* path, InitRead read) {
    std::string name = pc::HostShown(path);
    std::string host = pc::HostPathOf(path);
    if (!host.empty() && host != name) name += " (" + host + ")";
    std::string line;
    if (read == InitRead::NoRead)
        line = "the init file " + name + " is not one: shorter than its 448 bytes, or not a file";
    else if (FileExists(path))
        line = "the init file " + name + " cannot be opened for reading and writing";
    else
        line = "no init file " + name +
               "; write one with rentsched-init, or start the editor from the report desk, rentsched-desk";
    pc::M().NoteAtEnd(line);
}

}  // namespace

int ReadInitFile(const char* path) {
    VideoInit();
    uint8_t record[InitRecordSize];
    // Opened for writing too, so a read-only init file is refused.
    InitRead read = ReadInitRecord(path, "r+b", record);
    if (read != InitRead::Ok) {
        CrtPuts(read == InitRead::NoOpen ? "no open" : "no read", CrtStdout());
        CrtFlush(CrtStdout());
        ExplainInitFailure(path, read);
        return 0;
    }
    ApplyInitRecord(record, Settings());
    // Line ends to the printer and to standard output go out as CR LF.
    CrtSetMode(CrtFileno(CrtStdprn()), CrtTextMode);
    CrtSetMode(CrtFileno(CrtStdout()), CrtTextMode);
    SetCursor(22, 0);
    return 1;
}

int ReadInitDataPath(const char* path) {
    uint8_t record[InitRecordSize];
    if (ReadInitRecord(path, "rb", record) != InitRead::Ok) return 0;
    InitSettings fromFile;
    ApplyInitRecord(record, fromFile);
    std::memcpy(Settings().DataPath, fromFile.DataPath, sizeof Settings().DataPath);
    return 1;
}
