// tui-demo: the toolkit on its own, on the PC model and the terminal back
// end. The user types into a 200-position text that flows over three screen
// rows; Esc asks "Keep the text? (Y/N) Y", and the answer and the text's
// length are shown before the program ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "apps/terminal_run.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "tui/edit_text.h"
#include "tui/state.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

constexpr int FieldRow = 3, FieldCol = 10, FieldLength = 200;

int Run() {
    Settings().PromptAttr = 0x4E;
    Settings().FieldAttr = 0x1F;
    Entry().InsertMode = 1;
    Settings().StayInField = 1;
    VideoInit();
    ClearScreen();
    PutStr(0, 0, 0x70, "tui-demo: type into the field, Esc to finish");
    char text[FieldLength + 1] = {};
    KeyCode k = 0;
    do {
        k = EditText(text, FieldRow, FieldCol, FieldLength, Settings().FieldAttr);
    } while (k != key::Esc);
    char answer = MessagePrompt("Keep the text? (Y/N) Y", Settings().PromptAttr, "YN");
    char line[80];
    std::snprintf(line, sizeof line, "Answer: %c  Length: %zu", answer, std::strlen(text));
    PutStr(20, 0, 0x07, line);
    SetCursor(21, 0);
    pc::M().Render();
    return 0;
}

}  // namespace

namespace {

int Main() {
    host::InstallSignalHandlers();
    host::TerminalOptions options = host::TerminalOptionsFromEnvironment();
    std::unique_ptr<host::TerminalConsole> console = host::TerminalConsole::Open(options);
    if (!console) {
        std::fprintf(stderr, "tui-demo: needs a terminal\n");
        return 1;
    }
    pc::Machine machine(console.get());
    pc::InstallMachine(&machine);
    pc::BootOptions boot;
    boot.mono = !console->HasColour();
    pc::Boot(machine, boot);
    return RunOnTerminal(*console, Run);
}

}  // namespace

// An exception that escapes leaves the terminal restored and exit code 3.
int main() { return host::RunMain("tui-demo", [] { return Main(); }); }
