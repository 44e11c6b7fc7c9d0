// The desk's actions: one table for the key bar, the help screen and the
// key loop, and what each action does.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "desk/desk.h"
#include "desk/editor_run.h"
#include "desk/trash.h"
#include "pc/journal.h"
#include "review/review_window.h"
#include "store/addendum_file.h"
#include "store/comp_library.h"
#include "store/report_json.h"
#include "tui/format.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/text.h"

namespace desk {

namespace {

std::string Shown(const char* fileId) { return Trimmed(SlotText(fileId, 10)); }

std::string DateShown(const RecordDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned{d.Year}, unsigned{d.Month}, unsigned{d.Day});
    return buf;
}

const Listed* Selection(Desk& d) {
    const Listed* l = d.list.Selected();
    if (!l) Say(d, d.list.Total() ? "No report matches the filter: Esc clears it." : "No report is stored yet: F2 starts a new one.");
    return l;
}

// The selected report as stored now; a failure is said, and a report gone
// meanwhile leaves the list read again.
bool FetchSelected(Desk& d, const std::string& id, AddendumRecord& record) {
    const uint16_t status = FetchReport(id.c_str(), record);
    if (status == 0) return true;
    Say(d, status == 4 ? "Report " + Shown(id.c_str()) + " is no longer stored." : ToCp437(StoreFailure(status)), true);
    ListAgain(d);
    return false;
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// A file ID as a parent program writes one: at most 9 characters, no
// blanks, letters, digits and a few marks.
bool CheckNewId(const std::string& id, std::string& why) {
    if (id.empty()) {
        why = "A report needs a file ID.";
        return false;
    }
    if (id.find(' ') != std::string::npos) {
        why = "Spaces are not allowed in the File ID.";
        return false;
    }
    if (id.size() > 9) {
        why = "A file ID has at most 9 characters.";
        return false;
    }
    for (char c : id) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-_./", c);
        if (!ok) {
            why = "A file ID holds letters, digits and - _ . / only.";
            return false;
        }
    }
    return true;
}

// Asks a new file ID and reserves it by storing the record under it at
// once, so that no other desk is given the same. False when the user gave
// up (Esc); the report is then not stored.
bool ReserveNewId(Desk& d, AddendumRecord record, std::string& fileId) {
    std::string offered = d.list.NextFreeNumber();
    std::string again;   // what the user typed, offered back after a refusal
    for (;;) {
        std::string typed = again.empty() ? offered : again;
        ShowDesk(d);
        if (!AskText(d, "File ID of the new report (at most 9 characters, no blanks):", typed, 9)) return false;
        d.messages.clear();
        std::string why;
        if (!CheckNewId(typed, why)) {
            Say(d, why, true);
            again = typed;
            continue;
        }
        fileId = FormatImported(typed.c_str(), 9);
        std::memcpy(record.FileId, fileId.c_str(), sizeof record.FileId);
        record.FileId[9] = '\0';
        record.SaveDate = Today();
        uint16_t status = 0;
        Stored s = StoreAsGiven(record, false, status);
        if (s == Stored::Inserted) return true;
        if (s == Stored::Failed) {
            Say(d, "The report could not be stored: " + ToCp437(StoreFailure(status)), true);
            return false;
        }
        AddendumRecord stored;
        std::string what = "File ID " + typed + " is already stored";
        if (FetchReport(fileId.c_str(), stored) == 0)
            what += std::string(" (") + Trimmed(SlotText(stored.Subject.Address1, 22)) +
                    ", saved " + DateShown(stored.SaveDate) + ")";
        Say(d, what + ".", true);
        ListAgain(d);   // another desk may have taken the one offered
        const std::string taken = offered;
        offered = d.list.NextFreeNumber();
        // The number offered went meanwhile: the next free one is offered;
        // a file ID of the user's own comes back to be changed.
        again = typed == taken ? "" : typed;
    }
}

void ReportRun(Desk& d, const std::string& fileId, const EditorRun& run, bool print) {
    if (!run.started) {
        SayUtf8(d, run.startError, true);
        return;
    }
    // What the editor said, each line once: its closing screen's notices
    // and, after them, the standard-error lines that do not repeat one.
    // A notice the editor shortened to fit its row is said as the
    // standard-error line it shortened.
    auto shortens = [](const std::string& cut, const std::string& whole) {
        const size_t dots = cut.find("...");
        if (dots == 0 || dots == std::string::npos || whole.size() <= cut.size()) return false;
        const size_t tail = cut.size() - dots - 3;
        return whole.compare(0, dots, cut, 0, dots) == 0 && whole.compare(whole.size() - tail, tail, cut, dots + 3) == 0;
    };
    // So is a printer command's line, which standard error names as such.
    auto standsFor = [&](const std::string& row, const std::string& line) {
        return shortens(row, line) || line == "Printer command said: " + row;
    };
    std::vector<Message> said;
    for (const std::string& line : run.closing) {
        auto whole = std::find_if(run.errors.begin(), run.errors.end(), [&](const std::string& e) { return standsFor(line, e); });
        said.push_back({ToCp437(whole != run.errors.end() ? *whole : line), false});
    }
    for (const std::string& line : run.errors)
        if (std::find(run.closing.begin(), run.closing.end(), line) == run.closing.end() &&
            std::none_of(run.closing.begin(), run.closing.end(), [&](const std::string& c) { return standsFor(c, line); }))
            said.push_back({ToCp437(line), true});
    if (std::string how = EndedHow(run.exitCode); !how.empty())
        said.push_back({"Report " + Shown(fileId.c_str()) + ": " + how + ".", true});
    else if (said.empty())
        said.push_back({"Report " + Shown(fileId.c_str()) + (print ? " was printed." : " is closed."), false});
    size_t rows = 0;
    for (const Message& m : said) rows += MessageRows(m.text).size();
    // None of it is lost: more than the rows hold is shown whole first.
    if (rows > MessageRowCount) {
        ShowDesk(d);
        ShowMessages(d, "Report " + Shown(fileId.c_str()), said);
    }
    for (const Message& m : said) d.messages = MessageRowsAfter(d.messages, m.text, m.error);
}

void OpenInEditor(Desk& d, const std::string& fileId, const std::string& address) {
    EditorRequest request;
    request.fileId = fileId;
    request.address = address;
    EditorRun run = RunEditor(d.machine, d.setup, request);
    ReportRun(d, fileId, run, false);
    ListAgain(d);
    d.list.Select(fileId);
}

void PrintTo(Desk& d, const Listed& l, const std::string& printer) {
    EditorRequest request;
    request.fileId = l.fileId;
    request.address = l.address1;
    request.printOnly = true;
    request.printer = printer;
    std::string id = l.fileId;
    EditorRun run = RunEditor(d.machine, d.setup, request);
    ReportRun(d, id, run, true);
    ListAgain(d);
    d.list.Select(id);
}

// ---- the actions --------------------------------------------------------

void Open(Desk& d) {
    if (const Listed* l = Selection(d)) {
        std::string id = l->fileId, address = l->address1;
        OpenInEditor(d, id, address);
    }
}

void New(Desk& d) {
    std::string id;
    if (!ReserveNewId(d, BlankReport(""), id)) return;
    ListAgain(d);
    d.list.Select(id);
    OpenInEditor(d, id, "");
}

void Copy(Desk& d) {
    const Listed* l = Selection(d);
    if (!l) return;
    std::string from = l->fileId;
    AddendumRecord record;
    if (!FetchSelected(d, from, record)) return;
    std::string id;
    if (!ReserveNewId(d, record, id)) return;
    ListAgain(d);
    d.list.Select(id);
    Say(d, "Report " + Shown(from.c_str()) + " copied to " + Shown(id.c_str()) + ".");
    ShowDesk(d);
    if (AskYes(d, "Open report " + Shown(id.c_str()) + " now? (Y/N) Y"))
        OpenInEditor(d, id, Trimmed(SlotText(record.Subject.Address1, sizeof record.Subject.Address1)));
}

void Delete(Desk& d) {
    const Listed* l = Selection(d);
    if (!l) return;
    const std::string id = l->fileId, shown = Shown(l->fileId);
    const recmgr::KeptRecord listed = l->kept;
    std::string address = l->address1;
    if (!l->address2.empty()) address += (address.empty() ? "" : ", ") + l->address2;
    std::string question = "Delete report " + shown + " (" + address + ")? (Y/N) N";
    if (question.size() > 79) {
        size_t cut = address.size() - (question.size() - 79) - 3;
        question = "Delete report " + shown + " (" + address.substr(0, cut) + "...)? (Y/N) N";
    }
    if (!AskYes(d, question)) return;

    // Its recovery journal goes aside with it; an editor that holds it
    // is working on the report.
    pc::JournalReport journal = pc::JournalReportOf(AddendumFileName(), id.c_str());
    pc::JournalState js = pc::JournalOpenReport(journal);
    struct Close {
        ~Close() { pc::JournalClose(); }
    } closeJournal;
    if (js == pc::JournalState::Locked) {
        Say(d, "Report " + shown + " is open in an editor; nothing was deleted.", true);
        return;
    }
    std::string why;
    if (!MakeFolder(d.setup.trashDir, why)) {
        SayUtf8(d, "Nothing was deleted: the trash folder cannot be written: " + why, true);
        return;
    }
    std::string trashFile;
    uint16_t status = 0;
    Deleted r = DeleteIfUnchanged(id.c_str(), listed, [&](const AddendumRecord& record) {
        return WriteTrash(d.setup.trashDir, record, std::time(nullptr), trashFile, why);
    }, status);
    switch (r) {
        case Deleted::Done:
            if (js == pc::JournalState::Ready) pc::JournalSetAside("deleted");
            d.lastTrash = trashFile;
            Say(d, "Report " + shown + " deleted; its copy stays in the trash for 90 days (F5 brings it back).");
            break;
        case Deleted::Changed:
            if (!trashFile.empty()) ::unlink(trashFile.c_str());
            Say(d, "Report " + shown + " changed since the list was read; nothing was deleted.", true);
            break;
        case Deleted::Gone: Say(d, "Report " + shown + " is no longer stored.", true); break;
        case Deleted::Kept: SayUtf8(d, "Nothing was deleted: its copy could not be kept: " + why, true); break;
        case Deleted::Failed:
            if (!trashFile.empty()) ::unlink(trashFile.c_str());
            Say(d, "Nothing was deleted: " + ToCp437(StoreFailure(status)), true);
            break;
    }
    ListAgain(d);
}

void UndoDelete(Desk& d) {
    if (d.lastTrash.empty()) {
        SayUtf8(d, "No report was deleted here since the desk started; rentsched-report import --keep-date "
                   "brings back any in " + d.setup.trashDir + ".");
        return;
    }
    std::string text, why;
    AddendumRecord record;
    if (!ReadSmallFile(d.lastTrash, text, why) || !ReportFromJson(text, record, why)) {
        SayUtf8(d, "The deleted report cannot be read back: " + why, true);
        return;
    }
    std::memset(&record.SaveDate, 0, sizeof record.SaveDate);
    SaveDateOfJson(text, record.SaveDate);
    uint16_t status = 0;
    Stored s = StoreAsGiven(record, false, status);
    const std::string shown = Shown(record.FileId);
    if (s == Stored::Exists) {
        SayUtf8(d, "A report " + shown + " is stored again; the deleted one stays in " + d.lastTrash + ".", true);
        return;
    }
    if (s != Stored::Inserted) {
        Say(d, "The report could not be stored: " + ToCp437(StoreFailure(status)), true);
        return;
    }
    ::unlink(d.lastTrash.c_str());
    d.lastTrash.clear();
    Say(d, "Report " + shown + " is back, saved " + DateShown(record.SaveDate) + ".");
    ListAgain(d);
    d.list.Select(std::string(SlotText(record.FileId, 10)));
}

void Print(Desk& d) {
    const Listed* l = Selection(d);
    if (!l) return;
    // RENTSCHED_PRN is the office's choice; the desk's own setting is used
    // only where it is not set.
    const char* prn = std::getenv("RENTSCHED_PRN");
    Listed copy = *l;
    PrintTo(d, copy, prn && *prn ? std::string() : d.setup.conf.printer);
}

void Pdf(Desk& d) {
    const Listed* l = Selection(d);
    if (!l) return;
    Listed copy = *l;
    // Asked once, and again when the folder chosen is gone (moved, or on a
    // share not mounted): there is no other way to choose another.
    struct stat st{};
    const bool gone = !d.setup.conf.pdfDir.empty() &&
                      (::stat(d.setup.conf.pdfDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode));
    if (d.setup.conf.pdfDir.empty() || gone) {
        const char* home = std::getenv("HOME");
        std::string dir = ToCp437(gone ? d.setup.conf.pdfDir : home ? home : ".");
        ShowDesk(d);
        if (!AskText(d, gone ? "The folder for the PDF files is gone; the folder to use now:"
                             : "Folder for the PDF files (asked once):",
                     dir, std::max(PathMost, dir.size())))
            return;
        std::string folder = Absolute(ToUtf8(dir)), why;
        if (!MakeFolder(folder, why)) {
            SayUtf8(d, "No PDF was written: " + why, true);
            return;
        }
        d.setup.conf.pdfDir = folder;
        if (!WriteConf(d.setup.confFile, d.setup.conf, why)) SayUtf8(d, "The folder is not remembered: " + why, true);
    }
    std::string path = d.setup.conf.pdfDir + "/" + SafeFileName(copy.fileId) + ".pdf";
    if (Exists(path) && !AskYes(d, "Replace " + ToCp437(SafeFileName(copy.fileId)) + ".pdf? (Y/N) Y")) return;
    PrintTo(d, copy, path);
}

void Export(Desk& d) {
    const Listed* l = Selection(d);
    if (!l) return;
    std::string id = l->fileId;
    std::string name = SafeFileName(l->fileId) + ".json";
    ShowDesk(d);
    if (!AskText(d, "Write the report to the file:", name, PathMost) || name.empty()) return;
    // Said and asked with the whole path: the desk's own folder is none the
    // user chose. A folder takes the file under the report's name.
    std::string path = Absolute(ToUtf8(name));
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) path += "/" + SafeFileName(id.c_str()) + ".json";
    // A long path keeps its end in the question: the file's own name.
    std::string shownPath = ToCp437(path);
    if (shownPath.size() > 60) shownPath = "..." + shownPath.substr(shownPath.size() - 57);
    if (Exists(path) && !AskYes(d, "Replace " + shownPath + "? (Y/N) N")) return;
    AddendumRecord record;
    if (!FetchSelected(d, id, record)) return;
    std::string why;
    if (!WriteFileDurably(path, ReportToJson(record), why)) {
        SayUtf8(d, "Nothing was written: " + why, true);
        return;
    }
    SayUtf8(d, "Report " + ToUtf8(Shown(id.c_str())) + " written to " + path + ".");
}

void Import(Desk& d) {
    std::string name;
    ShowDesk(d);
    if (!AskText(d, "Import a report from the file:", name, PathMost) || name.empty()) return;
    std::string path = ToUtf8(name), text, why;
    AddendumRecord record;
    if (!ReadSmallFile(path, text, why) || !ReportFromJson(text, record, why)) {
        SayUtf8(d, "Nothing was stored: " + (why.rfind(path, 0) == 0 ? why : path + ": " + why), true);
        return;
    }
    const std::string shown = Shown(record.FileId);
    if (shown.empty()) {
        SayUtf8(d, "Nothing was stored: " + path + " names no file ID.", true);
        return;
    }
    AddendumRecord stored;
    bool replace = FetchReport(record.FileId, stored) == 0;
    if (replace && !AskYes(d, "Report " + shown + " is stored; replace it? (Y/N) N")) return;
    // The report replaced goes to the trash first, as a deleted one does:
    // a replace is never the end of a report either.
    std::string trashFile;
    if (replace && (!MakeFolder(d.setup.trashDir, why) ||
                    !WriteTrash(d.setup.trashDir, stored, std::time(nullptr), trashFile, why))) {
        SayUtf8(d, "Nothing was replaced: the stored report's copy could not be kept: " + why, true);
        return;
    }
    record.SaveDate = Today();   // as the report tool's import: stored today
    uint16_t status = 0;
    Stored s = StoreAsGiven(record, replace, status);
    if (s != Stored::Replaced && !trashFile.empty()) ::unlink(trashFile.c_str());
    if (s == Stored::Exists) Say(d, "Report " + shown + " was stored meanwhile; nothing was replaced.", true);
    else if (s == Stored::Failed) Say(d, "Nothing was stored: " + ToCp437(StoreFailure(status)), true);
    else if (s == Stored::Replaced) Say(d, "Report " + shown + " replaced; the one it replaced stays in the trash for 90 days.");
    else Say(d, "Report " + shown + " stored.");
    // Its rentals go into the comparables library, as every save's do; the
    // library is derived data, so a failure there is said and undoes nothing.
    if (s == Stored::Inserted || s == Stored::Replaced) {
        if (uint16_t library = StoreReportComps(record, CompStampNow()); library != 0)
            Say(d, "The comparables library was not written (status " + std::to_string(library) +
                       "); rentsched-report comps rebuild mends it.", true);
    }
    ListAgain(d);
    d.list.Select(std::string(SlotText(record.FileId, 10)));
}

void Refresh(Desk& d) {
    ListAgain(d);
    if (!d.listStatus) Say(d, std::to_string(d.list.Total()) + (d.list.Total() == 1 ? " report" : " reports") + " read.");
}

void Sort(Desk& d) { d.list.SetOrder(NextOrder(d.list.GetOrder())); }

// The review of the report as stored, in the editor's window of findings.
void Check(Desk& d) {
    const Listed* l = Selection(d);
    if (!l) return;
    const std::string id = l->fileId;
    AddendumRecord record;
    if (!FetchSelected(d, id, record)) return;
    std::string why;
    const ReviewLimits limits = ConfiguredReviewLimits(why);
    if (!why.empty()) Say(d, ToCp437(why) + "; the default limits are used.", true);
    const std::vector<Finding> findings = ReviewReport(record, limits);
    ShowDesk(d);
    FindingsWindow(findings, nullptr);
    size_t errors = 0;
    for (const Finding& f : findings) errors += f.severity() == Severity::Error;
    const size_t warnings = findings.size() - errors;
    Say(d, "Report " + Shown(id.c_str()) + ": " +
               (findings.empty() ? std::string("the review finds nothing.")
                                 : std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                                       std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                                       " (rentsched-report check lists them too)."),
        errors > 0);
}

void Help(Desk& d) { ShowDeskHelp(d); }

void Leave(Desk& d) {
    if (AskYes(d, "Leave the report desk? (Y/N) Y")) d.leave = true;
}

constexpr Action DeskActions[] = {
    {key::F1, "F1", "Help", "- this help", 23, Help},
    {key::Enter, "\x11\xD9", "Open", "- open the report in the editor", 23, Open},
    {key::F2, "F2", "New", "- a new report (the next free file ID is offered)", 23, New},
    {key::F3, "F3", "Copy", "- copy the report to a new file ID, as a template", 23, Copy},
    {key::F4, "F4", "Delete", "- delete the report (a copy goes to the trash)", 23, Delete},
    {key::F5, "F5", "Undo delete", "- bring back the report deleted last, as it was", 23, UndoDelete},
    {key::Tab, "Tab", "Sort", "- order by date, by file ID or by address", 23, Sort},
    {key::F6, "F6", "Print", "- print the report to the office's printer", 24, Print},
    {key::F7, "F7", "PDF", "- write the report as a PDF file", 24, Pdf},
    {key::F8, "F8", "Export", "- write the report to a JSON file", 24, Export},
    {key::F9, "F9", "Import", "- store a report from a JSON file", 24, Import},
    {key::F10, "F10", "Refresh", "- read the list again (what others stored appears)", 24, Refresh},
    {key::AltC, "Alt+C", "Check", "- the review's findings in the report", 24, Check},
    {key::Esc, "ESC", "Leave", "- clear the filter; with none, leave the desk", 24, Leave},
};

}  // namespace

const Action* Actions(size_t& count) {
    count = sizeof DeskActions / sizeof DeskActions[0];
    return DeskActions;
}

}  // namespace desk
