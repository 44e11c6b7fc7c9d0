// rentsched: the editor. Sets up the host side (terminal or headless
// console, signals), boots the PC model, makes the record manager resident
// and hands the command line to the program's entry. Every way out comes
// back here, where the terminal is restored.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "apps/version.h"
#include "host/files.h"
#include "host/headless.h"
#include "host/signals.h"
#include "host/stdin_keys.h"
#include "host/terminal.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "pc/printer_info.h"
#include "pc/process.h"
#include "recmgr/resident.h"
#include "session/session.h"

namespace {

const char* const HelpText =
    "usage: rentsched [-U<user>] [-F<exchange file>] [-I<file id>] [-P] [-R<init dir>]\n"
    "       rentsched --help | --version\n"
    "  -U  user number (per-user files in a subdirectory of that name)\n"
    "  -F  the parent program's exchange file\n"
    "  -I  the report's file ID\n"
    "  -P  print the addendum instead of editing it\n"
    "  -R  prefix of the init file name (-RC:\\APPR\\ reads C:\\APPR\\init.dat)\n"
    "In a field, Ctrl+Z undoes the last field change and Ctrl+Y redoes it; on a grid\n"
    "  screen F4 fills the field's column from the comparables library (RNTCOMP.DAT);\n"
    "  F6 lists the review's findings in the report, Enter going to one's field;\n"
    "  Alt+F1 lists the keys added to the original ones.\n"
    "Typing not yet saved is kept in a recovery journal under\n"
    "  $XDG_STATE_HOME/rentsched/journal (~/.local/state/...) and offered back at the next start.\n"
    "A save merges what another editor saved since the report was opened; fields both\n"
    "  changed are asked in a window (T theirs, O ours, F5 all theirs, F6 all ours,\n"
    "  Enter saves, Esc cancels the save).\n"
    "Settings are RENTSCHED_ environment variables; see rentsched(1).\n"
    "Record manager errors show their cause on row 23 and again on standard error\n"
    "  at the end.\n"
    "exit codes: 0 done; 1 the terminal's type has no terminfo entry, the PostgreSQL\n"
    "  engine cannot be loaded, or -P could not read the report and printed nothing;\n"
    "  2 the command shell's memory file was missing when the editor came back and R\n"
    "  restarted the modelled PC; 3 internal error of the PC model; 4 standard input\n"
    "  ended or the terminal hung up.\n";

std::unique_ptr<host::Console> MakeConsole() {
    host::TerminalOptions options = host::TerminalOptionsFromEnvironment();
    // A parent program may read standard output through a pipe ("no open"
    // is for it); the screen then goes to the terminal on standard error.
    if (!::isatty(1) && ::isatty(0) && ::isatty(2)) options.outFd = 2;
    if (auto terminal = host::TerminalConsole::Open(options)) return terminal;
    // A terminal of a type without a terminfo entry can be neither drawn on
    // nor read from; running headless there would leave a blank screen.
    if (::isatty(0) && ::isatty(options.outFd)) return nullptr;
    // No terminal: keys come from standard input, row-24 messages also go
    // to standard error, console output straight to the host streams.
    auto headless = std::make_unique<host::HeadlessConsole>();
    host::AttachStdinKeys(*headless, 0);
    headless->echoMessageLine = true;
    headless->passThrough = true;
    return headless;
}

// What the program asked to be said at the end, from host memory: the
// program's image may be swapped out and overwritten by now. The program's
// own lines (each error line's cause) follow the program's name; a row-24
// notice is repeated as it stood, and only after a terminal, since without
// one row 24 already went to standard error.
void SayEndNotes(const pc::Machine& machine, bool terminal, bool afterWord) {
    using Kind = pc::Machine::NoteKind;
    // "no open" ends without a line end; on one terminal with it, the
    // lines start below it.
    if (afterWord && !machine.EndNotes().empty() && ::isatty(1) && ::isatty(2)) std::fputc('\n', stderr);
    for (const pc::Machine::EndNote& n : machine.EndNotes()) {
        if (n.kind == Kind::Screen && !terminal) continue;
        std::string line = n.kind == Kind::Program ? "rentsched: " + n.line : n.line;
        if (n.times > 1) line += " (shown " + std::to_string(n.times) + " times)";
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace

namespace {

int Main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");   // characters only: numbers keep the C format
    if (AnsweredHelpOrVersion(argc, argv, "rentsched", [](std::FILE* to) { std::fputs(HelpText, to); })) return 0;

    if (std::string why = recmgr::EngineUnavailable(); !why.empty()) {
        std::fprintf(stderr, "rentsched: %s\n", why.c_str());
        return 1;
    }
    host::InstallSignalHandlers();
    std::unique_ptr<host::Console> console = MakeConsole();
    if (!console) {
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "rentsched: %s\n", host::UnusableTerminalMessage(term ? term : "").c_str());
        return 1;
    }
    auto* terminal = dynamic_cast<host::TerminalConsole*>(console.get());
    pc::Machine machine(console.get());
    pc::InstallMachine(&machine);
    pc::Boot(machine, pc::BootOptions{terminal && !terminal->HasColour()});
    pc::ProcessOptions process;
    process.args.assign(argv + 1, argv + argc);
    pc::InitProcess(machine, process);
    recmgr::InstallRecordManager(machine);

    std::vector<const char*> dosArgv{"RENTSCHED.EXE"};
    for (int i = 1; i < argc; ++i) dosArgv.push_back(argv[i]);
    dosArgv.push_back(nullptr);

    int code = 0;
    std::string message;
    try {
        code = ProgramMain(argc, dosArgv.data());
        // A run that ended before drawing (no open, no read) leaves the
        // terminal untouched.
        if (ClosingScreenShown() || console->ScreenInUse()) machine.Render();
    } catch (const pc::SessionEnd& end) {
        code = end.exitCode;
        message = end.message;
    }
    const bool drew = console->ScreenInUse();
    console->Shutdown();
    recmgr::CloseRecordManager(machine);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    SayEndNotes(machine, terminal != nullptr, !drew);
    if (pc::PrinterCommandStopped())
        std::fprintf(stderr, "%s\n", pc::PrinterCommandNotice().c_str());
    else if (std::string said = pc::PrinterCommandSaid(); !said.empty())
        std::fprintf(stderr, "Printer command said: %s\n", said.c_str());
    pc::InstallMachine(nullptr);
    return code;
}

}  // namespace

// An exception that escapes leaves the terminal restored and exit code 3.
int main(int argc, char** argv) {
    return host::RunMain("rentsched", [&] { return Main(argc, argv); });
}
