// rentsched-report export, import and list: one stored report as JSON and
// back, and one line per stored report.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "apps/report_tool.h"
#include "recmgr/engine.h"
#include "session/session.h"
#include "store/addendum_file.h"
#include "store/report_json.h"
#include "tui/state.h"

namespace {

// Far above any report written out (every character escaped, every key, any
// indentation), so only a file that is no report, or never ends, meets it.
constexpr size_t MaxImportBytes = 1 << 20;

void PrintOne(const AddendumRecord& r, void*) {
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

// The file's text, at most MaxImportBytes + 1 of it; false with the reason.
bool ReadImportFile(ReportTool& tool, const std::string& name, std::string& text, int& rc) {
    // The host's reason is said: a missing file and a directory differ.
    auto cannotRead = [&] {
        rc = tool.Fail("cannot read " + name + (errno ? ": " + std::string(std::strerror(errno)) : ""));
        return false;
    };
    errno = 0;
    std::ifstream in(name, std::ios::binary);
    if (!in) return cannotRead();
    text.assign(MaxImportBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return cannotRead();   // a directory opens, but reads fail
    if (text.size() > MaxImportBytes) {
        rc = tool.Fail(name + ": longer than any report");
        return false;
    }
    return true;
}

}  // namespace

int ExportCommand(ReportTool& tool, std::vector<std::string>& args) {
    SetFileId(args[0].c_str());
    uint16_t status = LoadReport();
    if (tool.MessagesShown()) return tool.Failed("the report could not be read");
    if (status == recmgr::status::KeyNotFound) return tool.Fail("no report with the file ID \"" + args[0] + "\"");
    std::cout << ReportToJson(RecordBuffer());
    return 0;
}

int ImportCommand(ReportTool& tool, std::vector<std::string>& args) {
    auto flag = std::find(args.begin(), args.end(), "--replace");
    bool replace = flag != args.end();
    if (replace) args.erase(flag);
    std::string text;
    int rc = 0;
    if (!ReadImportFile(tool, args[0], text, rc)) return rc;
    AddendumRecord record;
    std::string error;
    if (!ReportFromJson(text, record, error)) return tool.Fail(args[0] + ": " + error);
    // As the editor's own check: a report nothing could reach again is
    // never stored.
    if (std::string_view(record.FileId, strnlen(record.FileId, sizeof record.FileId))
            .find_first_not_of(' ') == std::string_view::npos)
        return tool.Fail(args[0] + ": key \"file_id\": empty (a report needs a file ID)");
    std::memcpy(Session().FileId, record.FileId, sizeof Session().FileId);
    Session().FileId[sizeof Session().FileId - 1] = '\0';
    std::string shownId = nlohmann::json(Cp437ToUtf8(record.FileId, sizeof record.FileId)).dump();
    uint16_t found = LoadReport();
    if (tool.MessagesShown()) return tool.Failed("the report could not be stored");
    if (found == 0 && !replace)
        return tool.Fail("a report with the file ID " + shownId + " is already stored (--replace replaces it)");
    RecordBuffer() = record;
    int saved = SaveReport();
    if (tool.MessagesShown() || saved == 0) return tool.Failed("the report could not be stored");
    std::cout << "stored file ID " << shownId << (saved == 1 ? ", replacing the stored report" : "") << "\n";
    return 0;
}

int ListCommand(ReportTool& tool, std::vector<std::string>&) {
    uint16_t status = ListAddenda(PrintOne, nullptr);
    if (tool.MessagesShown() || status != 0) return tool.Failed("the reports could not be listed");
    return 0;
}
