#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "grid/grid_screen.h"
#include "host/cp437.h"
#include "pc/crt.h"
#include "pc/image_data.h"
#include "pc/printer_info.h"
#include "print/print_addendum.h"
#include "print/printer.h"
#include "recmgr/engine.h"
#include "review/review_rules.h"
#include "session/session.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "store/report_journal.h"
#include "swap/launcher.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {
// Start-up's flags, in the program's data.
struct StartUpData {
    uint8_t loadedRecordManager;   // start-up ran btrieve.exe: stop it at the end
    uint8_t closingScreenShown;
};
static_assert(sizeof(StartUpData) <= pc::map::StartUpDataSize);
const StartUpData StartStartUp{};
const pc::ImageData StartUpStartValues(pc::map::StartUpDataOff, &StartStartUp, sizeof StartStartUp);
StartUpData& StartUp() { return pc::ImageView<StartUpData>(pc::map::StartUpDataOff); }
}  // namespace

uint8_t& LoadedRecordManager() { return StartUp().loadedRecordManager; }
uint8_t& ClosingScreenShown() { return StartUp().closingScreenShown; }

namespace {

// Makes sure the record manager is resident, loading it when it is not.
void EnsureRecordManager() {
    uint8_t position[128] = {};
    uint8_t version[8] = {};
    uint16_t length = sizeof version;
    uint8_t key[4] = {};
    uint16_t status = CallRecordManagerQuiet(recmgr::op::Version, position, version, &length, key, 0);
    if (status == recmgr::status::NotLoaded) {
        const char* args[] = {"btrieve", "/i:4410 /B", nullptr};
        RunProgram("btrieve.exe", args);
        LoadedRecordManager() = true;
    }
}

// One notice of the closing screen, centred on its row.
void ClosingRow(int row, const char* text) {
    PutStr(row, 0, Settings().WindowAttr, FormatValue(text, 80, FmtCentre, ' '));
}

// A print of a report with an error of the review says so; it has printed
// all the same. Empty when there is none.
std::string ReviewNotice() {
    std::string why;
    const std::vector<Finding> findings = ReviewReport(RecordBuffer(), ConfiguredReviewLimits(why));
    size_t errors = 0;
    for (const Finding& f : findings) errors += f.severity() == Severity::Error;
    if (errors == 0) return "";
    const std::string id = Trimmed(SlotText(Session().FileId, sizeof Session().FileId));
    return "The review found " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
           ": rentsched-report check " + id + " lists them";
}

// What the print-only job says on row 13 instead of where the page went,
// or "": a print refused, or a blank form for a report not stored (then
// "Printed to …" moves up to row 12).
struct PrintNotice {
    std::string text;
};

// reviewed: the report was stored, so what the review finds is the report's.
void ShowClosingScreen(const PrintNotice& printNotice, bool reviewed) {
    ClosingScreenShown() = true;
    SetCursor(24, 0);
    ScrollRegion(0, 0, 24, 79, Settings().WindowAttr, 0, 0);
    ClosingRow(11, "Processing Please Wait...");
    if (!printNotice.text.empty()) ClosingRow(13, printNotice.text.c_str());
    if (pc::PrinterWasUsed()) {
        // The host's name as the screen shows it; one too long for the row
        // keeps its end, the file's own name, and standard error says it
        // whole.
        const std::string where = pc::PrinterDestination();
        const std::string shown = host::Utf8ToCp437(where);
        std::string line = "Printed to " + shown;
        if (line.size() > 80) {
            line = "Printed to ..." + shown.substr(shown.size() - (80 - 14));
            NoticeOnStandardError("Printed to " + where);
        }
        ClosingRow(printNotice.text.empty() ? 13 : 12, line.c_str());
        // What of the long texts the page had no room for.
        const char* notFit = NotFitNotice();
        if (notFit[0]) ClosingRow(14, notFit);
    }
    // What a printer command said ("request id is …"), off the screen
    // while it printed.
    if (std::string said = pc::PrinterCommandNotice(); !said.empty()) ClosingRow(16, said.c_str());
    // A print that failed keeps its one message in sight.
    if (PrinterFailed()) PutStr(24, 0, Settings().WindowAttr, PrinterFailureMessage());
    if (Session().PrintOnly && reviewed) {
        const std::string notice = ReviewNotice();
        if (!notice.empty()) {
            ClosingRow(17, notice.c_str());
            NoticeOnStandardError(notice);
        }
    }
    // Unsaved changes the print left out, said on standard error too.
    if (Session().PrintOnly) {
        const std::string unsaved = UnsavedJournalNotice();
        if (!unsaved.empty()) {
            ClosingRow(15, unsaved.c_str());
            NoticeOnStandardError(unsaved);
        }
    }
}

// The print-only job, on the report as it loaded (LoadReport's status). A
// report that could not be read is not printed: its blank form would pass
// for it. A report not stored prints as a blank form, which an office may
// fill in by hand, and says so. Returns the exit code.
int PrintOnlyJob(uint16_t loaded, PrintNotice& notice) {
    const std::string trimmed = TrimText(Session().FileId);
    const std::string id = trimmed.empty() ? "\"\"" : trimmed;
    if (loaded != 0 && loaded != recmgr::status::KeyNotFound) {
        std::string cause;
        const std::string why = FirstRecordManagerErrorLine(&cause);
        notice.text = "Not printed: file ID " + id + " could not be read";
        // The cause as far as row 13 holds it; standard error says it whole.
        const size_t room = notice.text.size() + 3 < 80 ? 80 - 3 - notice.text.size() : 0;
        if (!cause.empty() && room > 0) notice.text += " (" + OnScreen(cause.substr(0, room)) + ")";
        pc::M().NoteAtEnd("not printed: the report with file ID " + pc::HostShown(id.c_str()) +
                          " could not be read" + (why.empty() ? "" : ": " + why));
        return 1;
    }
    PrintAddendum();
    // Without a file ID a blank form is what was asked for.
    if (loaded == recmgr::status::KeyNotFound && !trimmed.empty() && pc::PrinterWasUsed()) {
        notice.text = "No report with file ID " + id + " is stored; a blank form was printed.";
        pc::M().NoteAtEnd(pc::HostShown(notice.text.c_str()), pc::Machine::NoteKind::Plain);
    }
    return 0;
}

void StopRecordManager() {
    uint8_t position[128] = {};
    uint8_t data[4] = {};
    uint16_t length = 0;
    uint8_t key[4] = {};
    CallRecordManagerQuiet(recmgr::op::Stop, position, data, &length, key, 0);
}

}  // namespace

int ProgramMain(int argc, const char* const* argv) {
    VideoInit();
    EnsureRecordManager();
    for (int i = 1; i < argc; ++i) ParseOption(argv[i]);
    char initName[sizeof Session().InitDir + 16];
    std::snprintf(initName, sizeof initName, "%sinit.dat", Session().InitDir);
    if (!ReadInitFile(UserPath(initName, true))) return 0;
    const uint16_t loaded = LoadReport();
    int code = 0;
    PrintNotice notice;
    if (Session().PrintOnly) {
        code = PrintOnlyJob(loaded, notice);
    } else {
        // Changes recovered from the journal may end in a field the editor
        // was stopped in, before the work after it ran.
        const AddendumRecord asRead = RecordBuffer();
        StartJournal();
        if (std::memcmp(&asRead, &RecordBuffer(), sizeof asRead) != 0) RedoGridWork(asRead);
        EditSession();
        StopJournal();
    }
    ShowClosingScreen(notice, loaded == 0);
    if (LoadedRecordManager()) StopRecordManager();
    return code;
}
