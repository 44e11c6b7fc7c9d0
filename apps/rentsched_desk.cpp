// rentsched-desk: the report desk, the parent program's part played by a
// program of our own. Sets up the host side as the editor does (terminal,
// signals, the PC model with the record manager resident), then runs the
// desk; every way out comes back here, where the terminal is restored.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "apps/version.h"
#include "desk/desk.h"
#include "desk/first_run.h"
#include "desk/trash.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "pc/process.h"
#include "recmgr/resident.h"
#include "tui/state.h"
#include "tui/window.h"

namespace {

// Takes the desk from its command line to a running screen and back down again. Checks that need
// no screen come first: the options, the engine and the host half of the set-up, so their errors
// print as ordinary lines. Then the console is opened, the PC model is built on it, and the set-up
// is completed inside that model before the desk runs. Both a normal return and a SessionEnd leave
// through the same closing steps, which hold any message back until the console is shut down.
const char* const HelpText =
    "usage: rentsched-desk [--data DIR] [--init FILE] [--printer DEST]\n"
    "       rentsched-desk --help | --version\n"
    "The report desk: every stored report on one line, and the editor started on\n"
    "the one chosen, as a parent appraisal program starts it.\n"
    "  --data DIR      the data folder (ADDM.DAT and trash/), e.g. an office's shared\n"
    "                  folder; remembered in $XDG_CONFIG_HOME/rentsched/desk.conf.\n"
    "                  Default: $XDG_DATA_HOME/rentsched (~/.local/share/rentsched)\n"
    "  --init FILE     take over an office's existing init file (its colours and\n"
    "                  settings; the data path becomes the desk's)\n"
    "  --printer DEST  the printer destination when RENTSCHED_PRN is not set, as\n"
    "                  RENTSCHED_PRN takes it (a file, a device or |command); remembered\n"
    "Keys: F1 help, Enter open, F2 new, F3 copy, F4 delete, F5 undo delete, F6 print,\n"
    "  F7 PDF, F8 export, F9 import, F10 refresh, Alt+C check, Tab order, typing\n"
    "  filters, Esc leave.\n"
    "Deleted reports are kept as JSON in trash/ of the data folder for 90 days.\n"
    "exit codes: 0 done; 1 the set-up failed (the message says why), no terminal, or\n"
    "  the PostgreSQL engine cannot be loaded; 2 a wrong command line; 3 internal\n"
    "  error of the PC model; 4 the terminal hung up.\n";

void Usage(std::FILE* to) { std::fputs(HelpText, to); }

// Each option takes the next word as its value, whatever that word looks like, and a repeated
// option keeps the last one. A missing or empty value, or an unknown word, gives false: with
// "--data /srv/x --init", i is 3 and argc 4, so the test i + 1 >= argc rejects the line.
bool ParseArgs(int argc, char** argv, desk::StartOptions& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string* into = a == "--data" ? &o.data : a == "--init" ? &o.init : a == "--printer" ? &o.printer : nullptr;
        if (!into || i + 1 >= argc || !*argv[i + 1]) return false;
        *into = argv[++i];
    }
    return true;
}

int Main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    // Answered before anything is checked or opened, so help works without a terminal or the
    // engine.
    if (AnsweredHelpOrVersion(argc, argv, "rentsched-desk", Usage)) return 0;
    desk::StartOptions options;
    if (!ParseArgs(argc, argv, options)) {
        Usage(stderr);
        return 2;
    }
    if (std::string why = recmgr::EngineUnavailable(); !why.empty()) {
        std::fprintf(stderr, "rentsched-desk: %s\n", why.c_str());
        return 1;
    }
    host::InstallSignalHandlers();
    desk::Setup setup;
    std::string why;
    if (!desk::PrepareSetup(options, setup, why)) {
        std::fprintf(stderr, "rentsched-desk: %s\n", why.c_str());
        return 1;
    }
    // There is no headless fallback as in the editor: without a terminal the desk does not start.
    std::unique_ptr<host::TerminalConsole> console = host::TerminalConsole::Open(host::TerminalOptionsFromEnvironment());
    if (!console) {
        const char* term = std::getenv("TERM");
        // With both ends on a terminal, the failure is put down to the terminal's type; otherwise
        // a redirected stream is reported.
        if (::isatty(0) && ::isatty(1))
            std::fprintf(stderr, "rentsched-desk: %s\n", host::UnusableTerminalMessage(term ? term : "").c_str());
        else
            std::fprintf(stderr, "rentsched-desk: needs a terminal on standard input and output\n");
        return 1;
    }
    pc::Machine machine(console.get());
    pc::InstallMachine(&machine);
    pc::Boot(machine, pc::BootOptions{!console->HasColour()});
    // The args stay at their default: the desk's own options travel in setup, not in the modelled
    // process.
    pc::ProcessOptions process;
    pc::InitProcess(machine, process);
    recmgr::InstallRecordManager(machine);

    // Declared outside the try so that the closing steps see the result of either way out.
    int code = 0;
    std::string message;
    try {
        if (desk::CompleteSetup(machine, setup, why)) {
            desk::CleanTrash(setup.trashDir, std::time(nullptr));
            desk::Desk d{machine, setup, {}, 0, {}, {}, false};
            desk::ListAgain(d);
            desk::RunDesk(d);
            ClearScreen();
            machine.Render();
        } else if (!why.empty()) {
            // When CompleteSetup returns false and why is empty, the run ends quietly with code 0.
            message = "rentsched-desk: " + why;
            code = 1;
        }
    } catch (const pc::SessionEnd& end) {
        code = end.exitCode;
        message = end.message;
    }
    // The console goes first, so the message below lands on the restored terminal; the machine is
    // uninstalled last, before this local object is destroyed.
    console->Shutdown();
    recmgr::CloseRecordManager(machine);
    pc::InstallMachine(nullptr);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    return host::RunMain("rentsched-desk", [&] { return Main(argc, argv); });
}
