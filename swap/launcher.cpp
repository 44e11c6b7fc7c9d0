#include "swap/launcher.h"

#include <cstdio>
#include <cstring>

#include "pc/crt.h"
#include "store/addendum_file.h"
#include "store/report_journal.h"
#include "swap/swap_kernel.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/video.h"
#include "tui/window.h"

using namespace pc;

uint16_t RunSwapped() {
    char buffer[100];
    const char* tmp = CrtGetenv("TMP");
    // A value too long for the buffer is cut, leaving room for the ";".
    std::snprintf(buffer, sizeof buffer - 1, "%s", tmp ? tmp : "");
    size_t n = std::strlen(buffer);
    // An unset or empty TMP stays empty, with no lone ";" added.
    if (n > 0 && buffer[n - 1] != ';') std::strcat(buffer, ";");
    PutStr(24, 0, Settings().FieldAttr, FormatValue("Saving Process...", 80, FmtLeft, ' '));
    uint16_t result = swap::SwapExec(buffer);
    if (result != 0) {
        // Codes from 255 up carry an interrupt number in the high byte: 0x210D prints 33.
        if (result >= 255) std::snprintf(buffer, sizeof buffer, "Zedozu error with itnterupt, # %d ", result >> 8);
        else std::snprintf(buffer, sizeof buffer, "Zedozu error = %d ", result);
        MessagePrompt(buffer, Settings().PromptAttr, "YN\x1b");
    }
    return result;
}

bool RunSwappedKeepingRecord() {
    SetCursor(22, 0);
    // A save that stores the record clears the journal; the user may
    // cancel it in the window of fields another editor changed too, and
    // the shell with it.
    SaveReportIfChanged();
    if (LastSaveCancelled()) return false;
    JournalPause();   // synced; the swap's fill and read-back are not edits
    RunSwapped();
    JournalResume();
    SetCursor(22, 0);
    return true;
}

int RunProgram(const char* path, const char* const* argv) {
    int result = CrtSpawn(path, argv);
    if (result != -1) return result;
    static const char Suffix[] = ".  Press <ENTER>";
    char message[200];
    switch (CrtErrno()) {
        case CrtE2BIG: std::snprintf(message, sizeof message, "Argument list exceeds 128 bytes%s", Suffix); break;
        case CrtENOENT: std::snprintf(message, sizeof message, "%.80s not found%s", path, Suffix); break;
        // The 80-character cap on path keeps this, the longest message, to 116 characters.
        case CrtENOEXEC: std::snprintf(message, sizeof message, "%.80s not executable file%s", path, Suffix); break;
        case CrtENOMEM: std::snprintf(message, sizeof message, "Not enough memory%s", Suffix); break;
        default: return result;   // no message for other failures
    }
    MessagePrompt(message, Settings().PromptAttr, "\x1b");
    return result;
}
