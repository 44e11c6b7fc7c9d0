// rentsched-report export, import and list: one stored report as JSON and
// back, and one line per stored report.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "apps/report_tool.h"
#include "desk/reports.h"
#include "desk/trash.h"
#include "recmgr/engine.h"
#include "session/session.h"
#include "store/addendum_file.h"
#include "store/comp_library.h"
#include "store/report_json.h"
#include "tui/state.h"

namespace {

// Far above any report written out (every character escaped, every key, any
// indentation), so only a file that is no report, or never ends, meets it.
constexpr size_t MaxImportBytes = 1 << 20;

// The list's lines, written out in large pieces: a list of thousands of
// reports is mostly output.
struct ListOutput {
    std::string text;
    void Flush() {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    }
};

// value in decimal, at least minDigits long (zeros before), as %0Nu writes it.
void AppendNumber(std::string& out, unsigned value, int minDigits) {
    char d[12];
    char* p = d + sizeof d;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || d + sizeof d - p < minDigits);
    out.append(p, static_cast<size_t>(d + sizeof d - p));
}

// "<file ID>"  YYYY-MM-DD  "<subject address line 1>", both texts JSON-quoted:
// stored text may hold control characters, shown escaped.
void PrintOne(const AddendumRecord& r, void* context) {
    auto& out = *static_cast<ListOutput*>(context);
    AppendJsonText(out.text, r.FileId, sizeof r.FileId);
    out.text += "  ";
    if (r.SaveDate.Year || r.SaveDate.Month || r.SaveDate.Day) {
        AppendNumber(out.text, r.SaveDate.Year, 4);
        out.text += '-';
        AppendNumber(out.text, r.SaveDate.Month, 2);
        out.text += '-';
        AppendNumber(out.text, r.SaveDate.Day, 2);
    }
    out.text += "  ";
    size_t end = strnlen(r.Subject.Address1, sizeof r.Subject.Address1);
    while (end > 0 && r.Subject.Address1[end - 1] == ' ') --end;
    AppendJsonText(out.text, r.Subject.Address1, end);
    out.text += '\n';
    if (out.text.size() >= 1 << 16) out.Flush();
}

}  // namespace

bool ReadToolFile(const std::string& name, size_t limit, std::string& text, std::string& why) {
    errno = 0;
    std::ifstream in(name, std::ios::binary);
    text.clear();
    if (in) {
        std::error_code ec;
        auto size = std::filesystem::file_size(name, ec);
        if (!ec && size <= limit) text.reserve(static_cast<size_t>(size) + 1);
        char piece[1 << 16];
        while (text.size() <= limit && in.read(piece, sizeof piece).gcount() > 0)
            text.append(piece, static_cast<size_t>(in.gcount()));
        if (!in.bad()) return true;   // a directory opens, but reads fail
    }
    why = "cannot read " + name + (errno ? ": " + std::string(std::strerror(errno)) : "");
    return false;
}

int ExportCommand(ReportTool& tool, std::vector<std::string>& args) {
    SetFileId(args[0].c_str());
    uint16_t status = LoadReport();
    if (tool.MessagesShown()) return tool.Failed("the report could not be read");
    if (status == recmgr::status::KeyNotFound) return tool.Fail("no report with the file ID \"" + args[0] + "\"");
    const uint64_t base = ReportBaseDigest();
    std::cout << ReportToJson(RecordBuffer(), &base);
    return 0;
}

int ImportCommand(ReportTool& tool, std::vector<std::string>& args) {
    auto flag = std::find(args.begin(), args.end(), "--replace");
    bool replace = flag != args.end();
    if (replace) args.erase(flag);
    auto keep = std::find(args.begin(), args.end(), "--keep-date");
    bool keepDate = keep != args.end();
    if (keepDate) args.erase(keep);
    std::string text, why;
    if (!ReadToolFile(args[0], MaxImportBytes, text, why)) return tool.Fail(why);
    if (text.size() > MaxImportBytes) return tool.Fail(args[0] + ": longer than any report");
    AddendumRecord record;
    std::string error;
    std::optional<uint64_t> exportedFrom;
    if (!ReportFromJson(text, record, error, &exportedFrom)) return tool.Fail(args[0] + ": " + error);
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
    // An export says what it was read from: a stored report saved again
    // since is never replaced by it, so nobody's later save is undone.
    if (found == 0 && exportedFrom && *exportedFrom != ReportBaseDigest())
        return tool.Fail("the report with the file ID " + shownId + " was saved again since " + args[0] +
                         " was exported (its base_digest); nothing was stored");
    if (keepDate) {
        // A report brought back keeps the date of its last save.
        if (!desk::SaveDateOfJson(text, record.SaveDate))
            return tool.Fail(args[0] + ": key \"save_date\": no date YYYY-MM-DD to keep");
        uint16_t status = 0;
        desk::Stored kept = desk::StoreAsGiven(record, replace, status);
        if (kept == desk::Stored::Exists)
            return tool.Fail("a report with the file ID " + shownId + " is already stored (--replace replaces it)");
        if (kept == desk::Stored::Failed) return tool.Fail("the report could not be stored: " + desk::StoreFailure(status));
        // Its rentals go into the library as a save's do, stamped with the
        // date it keeps, as a rebuild would stamp them.
        if (uint16_t library = StoreReportComps(record, CompStampOfDate(record.SaveDate)); library != 0)
            std::cerr << "rentsched-report: the report is stored, but the comparables library could not be written "
                         "(status " << library << "); rentsched-report comps rebuild mends it\n";
        std::cout << "stored file ID " << shownId << (kept == desk::Stored::Replaced ? ", replacing the stored report" : "") << "\n";
        return 0;
    }
    RecordBuffer() = record;
    int saved = SaveReport();
    if (LastSaveCancelled())
        return tool.Fail("the report with the file ID " + shownId +
                         " was saved by another program while it was being imported; nothing was stored");
    // The library's notice after a save that stored the report is no
    // failure of it: said as what it is.
    if (saved != 0 && LastLibraryWrite() != 0 && !tool.messages.empty()) {
        tool.messages.pop_back();
        std::cerr << "rentsched-report: the report is stored, but the comparables library could not be written "
                     "(status " << LastLibraryWrite() << "); rentsched-report comps rebuild mends it\n";
    }
    if (tool.MessagesShown() || saved == 0) return tool.Failed("the report could not be stored");
    std::cout << "stored file ID " << shownId << (saved == 1 ? ", replacing the stored report" : "") << "\n";
    return 0;
}

int ListCommand(ReportTool& tool, std::vector<std::string>&) {
    ListOutput out;
    uint16_t status = ListAddenda(PrintOne, &out);
    out.Flush();
    if (tool.MessagesShown() || status != 0) return tool.Failed("the reports could not be listed");
    return 0;
}
