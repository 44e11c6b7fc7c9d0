// rentsched-report comps: the comparables library RNTCOMP.DAT on the
// command line: list, export (JSON), delete an address, rebuild from the
// stored reports, and import an MLS export.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/report_tool.h"
#include "comps/mls_import.h"
#include "host/files.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "recmgr/status_text.h"
#include "store/comp_library.h"
#include "store/report_json.h"

namespace {

// The library's host path for messages; when the DOS name cannot be mapped, the DOS name itself is
// shown, so a message still names the file.
std::string LibraryPath() {
    std::string path;
    if (!host::MapDosPath(CompFileName(), path)) path = CompFileName();
    return path;
}

// "<host path>: <cause> (status N)"; a file that is not the library says
// how to get one back.
int LibraryFailed(ReportTool& tool, const std::string& what, uint16_t st) {
    std::string text = what + ": " + LibraryPath() + ": ";
    if (st == recmgr::status::NotOurFile)
        text += "not a comparables library (status 30); it is left as it is: move it away, then "
                "comps rebuild fills a new one from the stored reports";
    else   // the engine's own cause when it gave one ("permission denied")
        text += recmgr::Explain(tool.machine, st).cause + " (status " + std::to_string(st) + ")";
    return tool.Fail(text);
}

std::string Shown(const char* text, size_t slot) { return Cp437ToUtf8(text, slot); }

// "YYYY-MM-DD hh:mm:ss" of a stamp.
std::string StampShown(const CompEntry& e) {
    const char* s = e.Stored;
    // A stamp shorter than CompStampChars is shown as stored, since the fixed offsets below would
    // read past its end. A full one is cut by position: 20240131094500 becomes 2024-01-31
    // 09:45:00.
    if (strnlen(s, sizeof e.Stored) < CompStampChars) return Shown(s, sizeof e.Stored);
    char t[24];
    std::snprintf(t, sizeof t, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s", s, s + 4, s + 6, s + 8, s + 10, s + 12);
    return t;
}

// The name is JSON-quoted, so control characters or quotes stored in it cannot break up the
// one-line listing.
std::string OriginShown(const CompEntry& e) {
    std::string name = nlohmann::json(Shown(e.OriginName, sizeof e.OriginName)).dump();
    if (e.OriginKind == CompFromReport) return "report " + name + " column " + std::to_string(e.OriginColumn);
    if (e.OriginKind == CompFromImport) return "import " + name + " line " + std::to_string(e.OriginLine);
    return "unknown origin";
}

// Holds the library open for one command. The destructor closes it on each return path, but only
// after an open that succeeded; callers therefore test open or status first and pass pos to the
// library calls.
struct Opened {
    uint8_t pos[recmgr::PositionBlockSize] = {};
    uint16_t status = 0;
    bool open = false;
    explicit Opened(bool create, int mode = 0) {
        status = OpenCompLibrary(pos, create, mode);
        open = status == 0;
    }
    ~Opened() {
        if (open) CloseCompLibrary(pos);
    }
};

int List(ReportTool& tool) {
    Opened lib(false);
    // A library not made yet counts as an empty one: exit code 0, with the note on standard error
    // so that standard output holds entries only.
    if (lib.status == recmgr::status::FileNotFound) {
        std::cerr << "rentsched-report: the comparables library is empty (" << LibraryPath() << " not made yet)\n";
        return 0;
    }
    if (!lib.open) return LibraryFailed(tool, "the library cannot be read", lib.status);
    struct Out {
        std::string text;
        int count = 0;
    } out;
    int damaged = 0;
    // The callback captures nothing and reaches its state through the void* argument, which is why
    // the text and the count travel together in Out.
    uint16_t st = WalkCompEntries(lib.pos, [](const CompEntry& e, void* c) {
        auto& o = *static_cast<Out*>(c);
        o.text += StampShown(e) + "  " + nlohmann::json(Shown(e.Address1, sizeof e.Address1)).dump() + "  " +
                  nlohmann::json(Shown(e.Address2, sizeof e.Address2)).dump() + "  rent " +
                  nlohmann::json(Shown(e.Rent, sizeof e.Rent)).dump() + "  lease " +
                  nlohmann::json(Shown(e.LeaseBegin, sizeof e.LeaseBegin)).dump() + "  " + OriginShown(e) + "\n";
        ++o.count;
        // Keeps the buffer near 64 KB however large the library is; the remainder is written after
        // the walk.
        if (o.text.size() > 1 << 16) {
            std::cout << o.text;
            o.text.clear();
        }
        return true;
    }, &out, &damaged);
    // Written before the status is looked at, so entries read ahead of a failure are still shown,
    // followed by the error.
    std::cout << out.text;
    if (st != 0) return LibraryFailed(tool, "the library could not be read to its end", st);
    if (damaged) std::cerr << "rentsched-report: " << damaged << " damaged entries passed over\n";
    if (out.count == 0 && damaged == 0) std::cerr << "rentsched-report: the comparables library is empty\n";
    return 0;
}

// Unlike List, this prints nothing until the whole walk has succeeded, so a read error leaves no
// half-written JSON on standard output. A library not made yet skips the walk and gives an empty
// array.
int Export(ReportTool& tool) {
    Opened lib(false);
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    if (lib.status != recmgr::status::FileNotFound) {
        if (!lib.open) return LibraryFailed(tool, "the library cannot be read", lib.status);
        int damaged = 0;
        uint16_t st = WalkCompEntries(lib.pos, [](const CompEntry& e, void* c) {
            nlohmann::ordered_json o;
            for (int i = 0; i < CompFieldCount; ++i)
                o[CompFields[i].name] = Shown(CompText(e, CompFields[i]), CompFields[i].length + 1u);
            o["stored"] = StampShown(e);
            if (e.OriginKind == CompFromReport) {
                o["origin"] = "report";
                o["file_id"] = Shown(e.OriginName, sizeof e.OriginName);
                o["column"] = e.OriginColumn;
            } else {
                o["origin"] = "import";
                o["file"] = Shown(e.OriginName, sizeof e.OriginName);
                o["line"] = e.OriginLine;
            }
            static_cast<nlohmann::ordered_json*>(c)->push_back(std::move(o));
            return true;
        }, &all, &damaged);
        if (st != 0) return LibraryFailed(tool, "the library could not be read to its end", st);
        if (damaged) std::cerr << "rentsched-report: " << damaged << " damaged entries passed over\n";
    }
    std::cout << all.dump(1) << "\n";
    return 0;
}

// Settles on exactly one stored address before deleting anything. The words given are normalized
// first, and the matches found are compared in that form; no match, or several with none exact,
// ends the command with the library unchanged.
int Delete(ReportTool& tool, const std::string& address) {
    std::string key = NormalizeAddress(address, "");
    if (key.empty()) return tool.Fail("\"" + address + "\" holds no address");
    Opened lib(false);
    if (lib.status == recmgr::status::FileNotFound) return tool.Fail("no entry has the address \"" + address + "\"");
    if (!lib.open) return LibraryFailed(tool, "the library cannot be read", lib.status);
    std::vector<std::string> found;
    if (uint16_t st = FindCompAddresses(lib.pos, key, found)) return LibraryFailed(tool, "the library cannot be read", st);
    if (found.empty()) return tool.Fail("no entry has the address \"" + address + "\"");
    // The whole address given names it; line 1 alone names it only when
    // no other property begins so.
    std::string target;
    // An exact match wins even when longer addresses begin with the same text. With two matches
    // and neither equal to the key, target stays empty and both are listed for the user to choose
    // from.
    for (const std::string& f : found)
        if (f == key) target = f;
    if (target.empty() && found.size() == 1) target = found[0];
    if (target.empty()) {
        std::string text = "several addresses begin with \"" + address + "\"; give the whole address, one of:";
        for (const std::string& f : found) text += "\n  " + f;
        return tool.Fail(text);
    }
    int deleted = 0;
    if (uint16_t st = DeleteCompAddress(lib.pos, target, &deleted)) return LibraryFailed(tool, "the entries could not be deleted", st);
    std::cout << "deleted " << deleted << (deleted == 1 ? " entry" : " entries") << " of " << target << "\n";
    return 0;
}

int Rebuild(ReportTool& tool) {
    int reports = 0, entries = 0;
    uint16_t st = RebuildCompLibrary(&reports, &entries);
    if (st != 0) return LibraryFailed(tool, "the library could not be rebuilt", st);
    std::cout << entries << (entries == 1 ? " comparable" : " comparables") << " of " << reports
              << (reports == 1 ? " report" : " reports") << " stored in " << LibraryPath() << "\n";
    return 0;
}

// Prints at most limit messages and then one line with the number left over: 130 messages with a
// limit of 100 give 100 lines and "and 30 more". Exactly 100 give no such line. A message whose
// line is 0 is printed without a line number.
void PrintMessages(const std::string& file, const std::vector<ImportMessage>& messages, size_t limit) {
    size_t shown = 0;
    for (const ImportMessage& m : messages) {
        if (shown++ == limit) {
            std::cerr << "rentsched-report: " << file << ": and " << messages.size() - limit << " more\n";
            break;
        }
        std::cerr << "rentsched-report: " << file;
        if (m.line) std::cerr << " line " << m.line;
        std::cerr << ": " << m.text << "\n";
    }
}

}  // namespace

// Stores all rows of the file or none. The map and the file are read before the library is opened,
// so an unreadable one never touches it; the rows are then parsed and stored in batches inside one
// transaction, which is ended only if no row gave an error.
int CompsImport(ReportTool& tool, const std::string& file, const std::string& mapFile) {
    ImportMapping mapping = BuiltinMapping();
    if (!mapFile.empty()) {
        std::string text, why;
        if (!ReadToolFile(mapFile, 1 << 20, text, why)) return tool.Fail(why);
        // ReadToolFile stops reading once it is past its limit and still returns true, so the
        // excess has to be caught here.
        if (text.size() > (1u << 20)) return tool.Fail(mapFile + ": longer than any map");
        if (!MappingFromJson(text, mapping, why)) return tool.Fail(mapFile + ": " + why);
    }
    // The size first: a file far too large is never read at all.
    std::error_code ec;
    // Only a regular file has a size to ask for beforehand; anything else, a pipe for instance,
    // goes on to the bounded read.
    if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) > MaxMlsImportBytes)
        return tool.Fail(file + ": larger than 64 MB; nothing stored");
    std::string bytes, why;
    if (!ReadToolFile(file, MaxMlsImportBytes, bytes, why)) return tool.Fail(why);
    // Catches what the size test could not: input that is no regular file, or one that grew in
    // between.
    if (bytes.size() > MaxMlsImportBytes) return tool.Fail(file + ": larger than 64 MB; nothing stored");

    Opened lib(true);
    if (!lib.open) return LibraryFailed(tool, "the library cannot be opened", lib.status);
    // From here to the matching CompTransaction below there is no return, so a transaction that
    // has begun is ended or aborted on the normal path.
    uint16_t st = CompTransaction(lib.pos, recmgr::op::BeginTransaction);
    if (st != 0) return LibraryFailed(tool, "the import cannot begin", st);
    ImportReport report;
    size_t inserted = 0, replaced = 0, kept = 0;
    // Entries go to the library a few at a time, as many as one call of
    // the record manager takes; what each became is counted as it is.
    struct Pending {
        // The two vectors run in parallel: lines[i] is the file line of entries[i], so they must
        // be filled and cleared together.
        std::vector<CompEntry> entries;
        std::vector<size_t> lines;
    } pending;
    pending.entries.reserve(CompEntriesPerCall);
    pending.lines.reserve(CompEntriesPerCall);
    auto flush = [&] {
        std::vector<CompStored> what(pending.entries.size());
        size_t failed = 0;
        uint16_t storeStatus = StoreCompEntries(lib.pos, pending.entries.data(), pending.entries.size(), what.data(), &failed);
        // On failure, failed is the index of the entry that was refused, and only those before it
        // have an outcome in what. With failed at 7, entries 0 to 6 are counted and the error
        // names lines[7].
        const size_t stored = storeStatus == 0 ? pending.entries.size() : failed;
        for (size_t i = 0; i < stored; ++i)
            (what[i] == CompStored::Inserted ? inserted : what[i] == CompStored::Replaced ? replaced : kept)++;
        if (storeStatus != 0)
            report.errors.push_back({pending.lines[failed], std::string("could not be stored: ") +
                                                                 recmgr::StatusText(storeStatus) + " (status " +
                                                                 std::to_string(storeStatus) + ")"});
        pending.entries.clear();
        pending.lines.clear();
        return storeStatus == 0;
    };
    // CompStampNow() is evaluated once, so the whole import is given a single stamp. The callback
    // answers true while the batch has room; the entry that fills it triggers a flush, whose
    // result is passed back to the reader.
    bool ok = ReadMlsExport(bytes, file, mapping, CompStampNow(), [&](const CompEntry& e, size_t line) {
        pending.entries.push_back(e);
        pending.lines.push_back(line);
        return pending.entries.size() < CompEntriesPerCall || flush();
    }, report);
    // The last batch is usually not full and would otherwise never be stored. It is skipped once
    // there is an error, as the transaction is then aborted anyway.
    if (ok && report.errors.empty() && !pending.entries.empty()) ok = flush();
    // Errors noted in the report refuse the file even if the reader itself returned true.
    ok = ok && report.errors.empty();
    st = CompTransaction(lib.pos, ok ? recmgr::op::EndTransaction : recmgr::op::AbortTransaction);
    // Warnings are cut at 100, but errors are printed in full below, so every row to be mended is
    // named.
    PrintMessages(file, report.warnings, 100);
    if (!ok) {
        PrintMessages(file, report.errors, std::string::npos);
        return tool.Fail(file + ": refused; nothing stored");
    }
    // Here st is the status of ending the transaction: the rows were accepted, but the commit
    // failed, so no success line may be printed.
    if (st != 0) return LibraryFailed(tool, file + ": nothing stored", st);
    // Entries kept out are not part of the total: 40 inserted, 5 replaced and 3 kept read as "45
    // comparables stored", "5 replacing older entries" and "3 left out".
    std::cout << inserted + replaced << (inserted + replaced == 1 ? " comparable" : " comparables") << " stored from "
              << file << " (" << replaced << " replacing older entries";
    if (kept) std::cout << ", " << kept << " left out: the library holds newer entries of their leases";
    std::cout << ")\n";
    return 0;
}

// Takes the words after "comps" and runs before any file is read. CompsCommand indexes its
// arguments without checks of its own, so a new subcommand needs its word count tested here as
// well as its branch there.
bool CompsWellFormed(const std::vector<std::string>& w) {
    if (w.empty()) return false;
    const std::string& c = w[0];
    if (c == "list" || c == "export" || c == "rebuild") return w.size() == 1;
    if (c == "delete") return w.size() == 2;
    if (c == "import") return w.size() == 2 || (w.size() == 4 && w[2] == "--map");
    return false;
}

int CompsCommand(ReportTool& tool, std::vector<std::string>& args) {
    const std::string& c = args[0];
    if (c == "list") return List(tool);
    if (c == "export") return Export(tool);
    if (c == "delete") return Delete(tool, args[1]);
    if (c == "rebuild") return Rebuild(tool);
    // Only import is left, since CompsWellFormed has refused other names; four words mean that
    // --map was given, and an empty map name selects the built-in mapping.
    return CompsImport(tool, args[1], args.size() == 4 ? args[3] : std::string());
}
