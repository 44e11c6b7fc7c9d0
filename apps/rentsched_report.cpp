// rentsched-report: a stored report as JSON and back, and the list of
// stored reports. Runs the program's own load and save on a headless
// machine, so the file is read and written exactly as the editor does it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/signals.h"
#include "apps/report_copy.h"
#include "apps/version.h"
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
#include "store/data_drive.h"
#include "store/recmgr_call.h"
#include "store/report_json.h"
#include "tui/state.h"

namespace {

void Usage(std::ostream& out) {
    out << "usage: rentsched-report [-Rdir] [-Unumber] export FILEID   write a report as JSON\n"
           "       rentsched-report [-Rdir] [-Unumber] import [--replace] FILE.json\n"
           "                 store a report; one already stored under its file ID is\n"
           "                 replaced only with --replace\n"
           "       rentsched-report [-Rdir] [-Unumber] list             list the stored reports\n"
           "       rentsched-report [-Rdir] [-Unumber] copy --from ENGINE --to ENGINE\n"
           "                 copy every report and clipboard entry to another engine\n"
           "                 (sqlite, or a PostgreSQL connection string without a password)\n"
           "       rentsched-report --help | --version\n"
           "-R and -U as the editor takes them: the init file is <dir>init.dat (or\n"
           "<number>\\<dir>init.dat), and its data path names the ADDM.DAT to use.\n"
           "exit codes: 0 done; 1 the operation failed (the message says why);\n"
           "  2 a wrong command line\n";
}

// Record manager messages on row 24 that the program would wait on: kept
// for the report and answered with Enter so the operation can go on.
struct MessageLog {
    std::vector<std::string> lines;
};

std::string Row24(pc::Machine& m) {
    std::string s;
    for (int c = 0; c < 80; ++c)
        s += static_cast<char>(m.Read8(pc::map::Linear(m.VideoSeg(), static_cast<uint16_t>((24 * 80 + c) * 2))));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return Cp437ToUtf8(s.c_str(), s.size());
}

struct ListContext {
    int count = 0;
};

void PrintOne(const AddendumRecord& r, void* context) {
    static_cast<ListContext*>(context)->count++;
    std::string id = Cp437ToUtf8(r.FileId, sizeof r.FileId);
    char date[16] = "";
    if (r.SaveDate.Year || r.SaveDate.Month || r.SaveDate.Day)
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", unsigned{r.SaveDate.Year},
                      unsigned{r.SaveDate.Month}, unsigned{r.SaveDate.Day});
    std::string address = Cp437ToUtf8(r.Subject.Address1, sizeof r.Subject.Address1);
    address.erase(address.find_last_not_of(' ') + 1);
    // Quoted as JSON: stored text may hold control characters, shown escaped.
    std::cout << nlohmann::json(id).dump() << "  " << date << "  " << nlohmann::json(address).dump() << "\n";
}

// Far above any report written out (every character escaped, every key, any
// indentation), so only a file that is no report, or never ends, meets it.
constexpr size_t MaxImportBytes = 1 << 20;

int Fail(const std::string& message) {
    std::cerr << "rentsched-report: " << message << "\n";
    return 1;
}

// "<host path>: <cause> (status N)" for the record manager's last error.
std::string RecordManagerFailure(uint16_t status) {
    std::string path;
    if (!host::MapDosPath(AddendumFileName(), path)) path = AddendumFileName();
    return path + ": " + recmgr::StatusText(status) + " (status " + std::to_string(status) + ")";
}

int Run(int argc, char** argv, pc::Machine& m, host::HeadlessConsole& console) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        }
        if (a == "--version") {
            PrintVersion("rentsched-report");
            return 0;
        }
        if (a.rfind("-R", 0) == 0 || a.rfind("-U", 0) == 0)
            ParseOption(argv[i]);
        else
            words.push_back(a);
    }
    bool replace = false;
    if (!words.empty() && words[0] == "import") {
        auto flag = std::find(words.begin() + 1, words.end(), "--replace");
        replace = flag != words.end();
        if (replace) words.erase(flag);
    }
    bool ok = (words.size() == 2 && (words[0] == "export" || words[0] == "import")) ||
              (words.size() == 1 && words[0] == "list") ||
              (words.size() == 5 && words[0] == "copy" && words[1] == "--from" && words[3] == "--to");
    if (!ok) {
        Usage(std::cerr);
        return 2;
    }

    char initName[128];
    std::snprintf(initName, sizeof initName, "%sinit.dat", Session().InitDir);
    const char* initPath = UserPath(initName, true);
    // A drive letter no host directory stands for explains itself; the
    // record manager would only answer a status for it.
    if (std::string why = UnmappedDriveText(initPath); !why.empty()) return Fail(why);
    if (!ReadInitDataPath(initPath)) return Fail(std::string("cannot read the init file ") + initPath);
    if (std::string why = UnmappedDriveText(AddendumFileName()); !why.empty()) return Fail(why);

    if (words[0] == "copy") return CopyReports(words[2], words[4], std::cout, std::cerr);

    MessageLog log;
    console.refill = [&](host::HeadlessConsole& c) {
        log.lines.push_back(Row24(m));
        if (log.lines.size() > 50) return false;   // a loop of errors: give up
        c.Push(0x1C0D);
        return true;
    };
    auto failed = [&](const std::string& what) {
        if (uint16_t status = FirstRecordManagerError()) return Fail(what + ": " + RecordManagerFailure(status));
        for (const std::string& l : log.lines) std::cerr << "rentsched-report: " << l << "\n";
        return Fail(what + " (" + AddendumFileName() + ")");
    };

    if (words[0] == "export") {
        SetFileId(words[1].c_str());
        uint16_t status = LoadReport();
        if (!log.lines.empty()) return failed("the report could not be read");
        if (status == recmgr::status::KeyNotFound) return Fail("no report with the file ID \"" + words[1] + "\"");
        std::cout << ReportToJson(RecordBuffer());
        return 0;
    }
    if (words[0] == "import") {
        // The host's reason is said: a missing file and a directory differ.
        auto cannotRead = [&] { return Fail("cannot read " + words[1] + (errno ? ": " + std::string(std::strerror(errno)) : "")); };
        errno = 0;
        std::ifstream in(words[1], std::ios::binary);
        if (!in) return cannotRead();
        std::string text(MaxImportBytes + 1, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
        if (in.bad()) return cannotRead();   // a directory opens, but reads fail
        if (text.size() > MaxImportBytes) return Fail(words[1] + ": longer than any report");
        AddendumRecord record;
        std::string error;
        if (!ReportFromJson(text, record, error)) return Fail(words[1] + ": " + error);
        // As the editor's own check: a report nothing could reach again is
        // never stored.
        if (std::string_view(record.FileId, strnlen(record.FileId, sizeof record.FileId))
                .find_first_not_of(' ') == std::string_view::npos)
            return Fail(words[1] + ": key \"file_id\": empty (a report needs a file ID)");
        std::memcpy(Session().FileId, record.FileId, sizeof Session().FileId);
        Session().FileId[sizeof Session().FileId - 1] = '\0';
        std::string shownId = nlohmann::json(Cp437ToUtf8(record.FileId, sizeof record.FileId)).dump();
        uint16_t found = LoadReport();
        if (!log.lines.empty()) return failed("the report could not be stored");
        if (found == 0 && !replace)
            return Fail("a report with the file ID " + shownId + " is already stored (--replace replaces it)");
        RecordBuffer() = record;
        int saved = SaveReport();
        if (!log.lines.empty() || saved == 0) return failed("the report could not be stored");
        std::cout << "stored file ID " << shownId << (saved == 1 ? ", replacing the stored report" : "") << "\n";
        return 0;
    }
    ListContext ctx;
    uint16_t status = ListAddenda(PrintOne, &ctx);
    if (!log.lines.empty() || status != 0) return failed("the reports could not be listed");
    return 0;
}

}  // namespace

namespace {

int Main(int argc, char** argv) {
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
        ResetProgramState();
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
