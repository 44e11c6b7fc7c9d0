#include "swap/launcher.h"

#include <cstdio>

#include "pc/crt.h"
#include "tui/state.h"
#include "tui/window.h"

using namespace pc;

int RunProgram(const char* path, const char* const* argv) {
    int result = CrtSpawn(path, argv);
    if (result != -1) return result;
    static const char Suffix[] = ".  Press <ENTER>";
    char message[200];
    switch (CrtErrno()) {
        case CrtE2BIG: std::snprintf(message, sizeof message, "Argument list exceeds 128 bytes%s", Suffix); break;
        case CrtENOENT: std::snprintf(message, sizeof message, "%.80s not found%s", path, Suffix); break;
        case CrtENOEXEC: std::snprintf(message, sizeof message, "%.80s not executable file%s", path, Suffix); break;
        case CrtENOMEM: std::snprintf(message, sizeof message, "Not enough memory%s", Suffix); break;
        default: return result;   // no message for other failures
    }
    MessagePrompt(message, Settings.PromptAttr, "\x1b");
    return result;
}
