// rentsched-report: a stored report as JSON and back, the list of stored
// reports, and their copy to another engine. Runs the program's own load and
// save on a headless machine, so the file is read and written exactly as the
// editor does it. Each command is one entry of the table below.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/report_copy.h"
#include "apps/report_tool.h"
#include "desk/setup.h"
#include "apps/version.h"
#include "host/signals.h"
#include "host/files.h"
#include "host/headless.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "recmgr/status_text.h"
#include "session/session.h"
#include "tui/user_path.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "store/report_json.h"
#include "tui/state.h"
#include "tui/text.h"

namespace {

int Fail(const std::string& message) {
    std::cerr << "rentsched-report: " << message << "\n";
    return 1;
}

void Usage(std::FILE* to) {
    std::fputs("usage: rentsched-report [-Rdir] [-Unumber] export FILEID   write a report as JSON\n"
           "       rentsched-report [-Rdir] [-Unumber] import [--replace] [--keep-date] FILE.json\n"
           "                 store a report; one already stored under its file ID is\n"
           "                 replaced only with --replace; --keep-date keeps the file's\n"
           "                 save_date (a report brought back from the desk's trash); a file\n"
           "                 whose base_digest (written by export) shows that the report\n"
           "                 was saved again since replaces nothing\n"
           "       rentsched-report [-Rdir] [-Unumber] list             list the stored reports\n"
           "       rentsched-report [-Rdir] [-Unumber] check [--json] FILEID... | --all\n"
           "                 review reports before delivery: one line per finding\n"
           "                 (FILEID  error|warning  RULE  text), or one JSON document\n"
           "       rentsched-report [-Rdir] [-Unumber] copy --from ENGINE --to ENGINE\n"
           "                 copy every report and clipboard entry to another engine\n"
           "                 (sqlite, or a PostgreSQL connection string without a password)\n"
           "       rentsched-report [-Rdir] [-Unumber] comps list | export | rebuild\n"
           "       rentsched-report [-Rdir] [-Unumber] comps delete ADDRESS\n"
           "       rentsched-report [-Rdir] [-Unumber] comps import FILE.csv [--map MAP.json]\n"
           "                 the comparables library RNTCOMP.DAT: its entries newest first,\n"
           "                 as JSON, filled again from every stored report, one address's\n"
           "                 entries deleted, an MLS export stored (all rows or none)\n"
           "       rentsched-report --help | --version\n"
           "-R and -U as the editor takes them: the init file is <dir>init.dat (or\n"
           "<number>\\<dir>init.dat), and its data path names the ADDM.DAT to use.\n"
           "Without -R and RENTSCHED_DRIVE_ settings, where rentsched-desk is set up\n"
           "(desk.conf), the desk's reports are used, as the desk maps them.\n"
           "exit codes: 0 done (check: nothing found); 1 the operation failed (the\n"
           "  message says why); 2 a wrong command line; 3 internal error (one line on\n"
           "  standard error says so), check: only warnings found; 4 check: an error\n"
           "  found\n", to);
}

std::string Row24(pc::Machine& m) {
    std::string s;
    for (int c = 0; c < 80; ++c)
        s += static_cast<char>(m.Read8(pc::map::Linear(m.VideoSeg(), static_cast<uint16_t>((24 * 80 + c) * 2))));
    const std::string shown = TrimmedEnd(s);
    return Cp437ToUtf8(shown.c_str(), shown.size());
}

int CopyCommand(ReportTool&, std::vector<std::string>& args) {
    return CopyReports(args[1], args[3], std::cout, std::cerr);
}

using Words = std::vector<std::string>;

// check FILEID... or check --all, either with --json.
bool CheckWords(const Words& w) {
    const auto all = std::count(w.begin(), w.end(), "--all"), json = std::count(w.begin(), w.end(), "--json");
    const auto ids = static_cast<std::ptrdiff_t>(w.size()) - all - json;
    return all <= 1 && json <= 1 && (all == 1) != (ids > 0) &&
           std::none_of(w.begin(), w.end(), [](const std::string& a) { return a.rfind("--", 0) == 0 && a != "--all" && a != "--json"; });
}

// The commands by name, each with the check of its words (after the name)
// made before any file is read.
constexpr struct {
    const char* name;
    bool (*wellFormed)(const Words&);
    ReportCommand run;
} Commands[] = {
    {"export", [](const Words& w) { return w.size() == 1; }, ExportCommand},
    {"import",
     [](const Words& w) {
         // One file name, and each flag at most once.
         size_t flags = static_cast<size_t>(std::count(w.begin(), w.end(), "--replace") > 0) +
                        static_cast<size_t>(std::count(w.begin(), w.end(), "--keep-date") > 0);
         return w.size() == flags + 1 && std::count(w.begin(), w.end(), "--replace") <= 1 &&
                std::count(w.begin(), w.end(), "--keep-date") <= 1;
     },
     ImportCommand},
    {"list", [](const Words& w) { return w.empty(); }, ListCommand},
    {"check", CheckWords, CheckCommand},
    {"copy", [](const Words& w) { return w.size() == 4 && w[0] == "--from" && w[2] == "--to"; }, CopyCommand},
    {"comps", CompsWellFormed, CompsCommand},
};

// Reads the init file the options name and checks that its data path can
// be reached; 0 when it can, else the exit code.
int OpenData() {
    char initName[128];
    std::snprintf(initName, sizeof initName, "%sinit.dat", Session().InitDir);
    const char* initPath = UserPath(initName, true);
    // A drive letter no host directory stands for explains itself; the
    // record manager would only answer a status for it.
    if (std::string why = host::UnmappedDriveText(initPath); !why.empty()) return Fail(why);
    if (!ReadInitDataPath(initPath)) return Fail(std::string("cannot read the init file ") + initPath);
    if (std::string why = host::UnmappedDriveText(AddendumFileName()); !why.empty()) return Fail(why);
    return 0;
}

}  // namespace

int ReportTool::Fail(const std::string& message) const { return ::Fail(message); }

int ReportTool::Failed(const std::string& what) const {
    // The first error line's file and cause ("<file>: <cause> (status N)"),
    // as the program noted it; the errors after it follow from it.
    if (std::string line = FirstRecordManagerErrorLine(); !line.empty()) return Fail(what + ": " + line);
    for (const std::string& l : messages) std::cerr << "rentsched-report: " << l << "\n";
    return Fail(what + " (" + AddendumFileName() + ")");
}

namespace {

int Run(int argc, char** argv, pc::Machine& m, host::HeadlessConsole& console) {
    std::vector<std::string> words;
    bool initDirGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("-R", 0) == 0 || a.rfind("-U", 0) == 0) {
            ParseOption(argv[i]);
            initDirGiven = initDirGiven || a.rfind("-R", 0) == 0;
        } else {
            words.push_back(a);
        }
    }
    const auto* command = std::find_if(std::begin(Commands), std::end(Commands),
                                       [&](const auto& c) { return !words.empty() && words[0] == c.name; });
    if (command != std::end(Commands)) words.erase(words.begin());
    if (command == std::end(Commands) || !command->wellFormed(words)) {
        Usage(stderr);
        return 2;
    }
    // A user's scripts reach the reports the desk shows.
    if (desk::Setup desk; !initDirGiven && desk::FollowDeskSetup(desk))
        std::snprintf(Session().InitDir, sizeof Session().InitDir, "%s", desk.initDos.c_str());
    if (int rc = OpenData()) return rc;

    ReportTool tool{m, console, {}};
    // Nobody is there to answer a question: a save that meets fields
    // another program changed too stores nothing instead.
    SaveWithoutQuestions(true);
    console.refill = [&](host::HeadlessConsole& c) {
        tool.messages.push_back(Row24(m));
        if (tool.messages.size() > 50) return false;   // a loop of errors: give up
        c.Push(0x1C0D);
        return true;
    };
    return command->run(tool, words);
}

}  // namespace

namespace {

int Main(int argc, char** argv) {
    if (AnsweredHelpOrVersion(argc, argv, "rentsched-report", Usage)) return 0;
    if (std::string why = recmgr::EngineUnavailable(); !why.empty()) {
        std::cerr << "rentsched-report: " << why << "\n";
        return 1;
    }
    host::HeadlessConsole console;
    pc::Machine machine(&console);
    try {
        pc::Boot(machine, {});
        pc::InstallMachine(&machine);
        recmgr::InstallRecordManager(machine);
        int rc = Run(argc, argv, machine, console);
        std::cout.flush();
        return rc;
    } catch (const pc::SessionEnd& end) {
        if (!end.message.empty()) std::cerr << end.message << "\n";
        return end.exitCode == 0 ? 1 : end.exitCode;
    }
}

}  // namespace

// An exception that escapes leaves the terminal restored and exit code 3.
int main(int argc, char** argv) {
    return host::RunMain("rentsched-report", [&] { return Main(argc, argv); });
}
