// rentsched-report check: the review before delivery on stored reports,
// one line per finding (or one JSON document), with an exit code a script
// can act on.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/report_tool.h"
#include "recmgr/engine.h"
#include "review/review_rules.h"
#include "store/addendum_file.h"
#include "store/report_json.h"
#include "tui/state.h"
#include "tui/text.h"

namespace {

// The totals of one run. CheckOne gets it as its void* context from both ListAddenda and the loop
// over file IDs, so --all and named reports fill the same counts and flags, from which
// CheckCommand picks the exit code.
struct CheckRun {
    ReviewLimits limits;
    bool json = false;
    size_t checked = 0;
    bool error = false, warning = false;
    nlohmann::json findings = nlohmann::json::array();
};

std::string ShownId(const AddendumRecord& r) {
    return Trimmed(Cp437ToUtf8(r.FileId, sizeof r.FileId));
}

// Text findings go out as they are found; with --json they gather in run.findings, because the
// document can only be written once the last report is done.
void CheckOne(const AddendumRecord& record, void* context) {
    CheckRun& run = *static_cast<CheckRun*>(context);
    // Counted before the early return, so "checked" includes reports with no findings.
    ++run.checked;
    const std::vector<Finding> findings = ReviewReport(record, run.limits);
    if (findings.empty()) return;
    const std::string id = ShownId(record);
    for (const Finding& f : findings) {
        const bool isError = f.severity() == Severity::Error;
        (isError ? run.error : run.warning) = true;
        const char* severity = isError ? "error" : "warning";
        const std::string text = Cp437ToUtf8(f.text.c_str(), f.text.size());
        if (run.json)
            run.findings.push_back({{"file_id", id},
                                    {"severity", severity},
                                    {"rule", ReviewRules[f.rule].name},
                                    {"text", text},
                                    {"field", FindingKey(f)}});
        else
            std::cout << id << "  " << severity << "  " << ReviewRules[f.rule].name << "  " << text << "\n";
    }
}

}  // namespace

int CheckCommand(ReportTool& tool, std::vector<std::string>& args) {
    CheckRun run;
    std::string why;
    run.limits = ConfiguredReviewLimits(why);
    if (!why.empty()) return tool.Fail(why);
    bool all = false;
    std::vector<std::string> ids;
    for (const std::string& a : args) {
        if (a == "--json") run.json = true;
        else if (a == "--all") all = true;
        else ids.push_back(a);
    }

    bool failed = false;
    if (all) {
        // A failed walk returns before the JSON is written, so no partial document appears; text
        // lines already printed stay.
        uint16_t status = ListAddenda(CheckOne, &run, true);
        if (tool.MessagesShown() || status != 0) return tool.Failed("the reports could not be read");
    }
    for (const std::string& id : ids) {
        SetFileId(id.c_str());
        uint16_t status = LoadReport();
        if (tool.MessagesShown()) return tool.Failed("the report could not be read");
        // A missing ID does not end the run: it is reported, remembered in failed, and the IDs
        // after it are still checked.
        if (status == recmgr::status::KeyNotFound) {
            tool.Fail("no report with the file ID \"" + id + "\"");
            failed = true;
            continue;
        }
        CheckOne(RecordBuffer(), &run);
    }

    // Written even when an ID was missing, and such an ID is not counted: three IDs with one
    // unknown give "checked": 2 and exit code 1, whatever the other two hold.
    if (run.json) std::cout << nlohmann::json{{"checked", run.checked}, {"findings", run.findings}}.dump(2) << "\n";
    // A report that could not be checked counts before what the others hold.
    return failed ? 1 : run.error ? 4 : run.warning ? 3 : 0;
}
