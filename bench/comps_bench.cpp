// The comparables library's three goals, each side in turns (paired.h):
//   - the F4 window opened (and left with Esc) over 10,000 entries against
//     over 10, and the CPU of one filter keystroke over 10,000 entries;
//   - SaveReport of a report whose three comparables go to the library
//     against the same save with no comparable to store (same disk);
//   - rentsched-report comps import of 10,000 CSV rows against the sqlite3
//     shell's .import of the same file into a plain table, whole processes,
//     each into a fresh file.
//
//   bench_comps [APPS_DIR]   the report tool of another build tree instead
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/run_program.h"
#include "comps/library_window.h"
#include "pc/test_support.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "store/addendum_file.h"
#include "store/comp_library.h"
#include "store/recmgr_call.h"
#include "tui/keys.h"
#include "tui/state.h"

namespace fs = std::filesystem;

namespace {

// Sixteen streets times eight types give 128 different names before the house number has to
// change.
const char* const Streets[] = {"Main",  "Oak",    "Alder", "Birch", "Cedar", "Elm",    "Maple", "Pine",
                               "Spruce", "Willow", "Ash",   "Hazel", "Laurel", "Poplar", "Fir",   "Holly"};
const char* const Types[] = {"St", "Ave", "Ln", "Ct", "Rd", "Blvd", "Dr", "Way"};

// Expects an absolute path: /var/tmp/x becomes C:\var\tmp\x.
std::string DosPath(const fs::path& p) {
    std::string s = "C:" + p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// Points the program at dir by naming a report file in it; the library is looked for beside that
// file. The field is cleared first and one byte is held back, so the text stays terminated even
// when strncpy cuts it.
void UseDataDir(const fs::path& dir) {
    std::string dp = DosPath(dir / "ABC.DAT");
    std::memset(Settings().DataPath, 0, sizeof Settings().DataPath);
    std::strncpy(Settings().DataPath, dp.c_str(), sizeof Settings().DataPath - 1);
}

// count entries of distinct properties, stored in one transaction.
void FillLibrary(const fs::path& dir, int count) {
    // Any failure aborts, since a library with fewer entries than count would make the timings
    // meaningless.
    UseDataDir(dir);
    uint8_t pos[128] = {};
    if (OpenCompLibrary(pos, true, -1) != 0) std::abort();
    CompTransaction(pos, recmgr::op::BeginTransaction);
    for (int i = 0; i < count; ++i) {
        CompEntry e{};
        // Entry 0 is 100 Main St, entry 17 is 100 Oak Ave, entry 128 is 101 Main St and entry
        // 9,999 is 178 Holly St, so no address comes twice.
        std::snprintf(e.Address1, sizeof e.Address1, "%d %s %s", 100 + i / 128, Streets[i % 16], Types[(i / 16) % 8]);
        std::snprintf(e.Address2, sizeof e.Address2, "Portland OR 972%02d", i % 40);
        std::snprintf(e.LeaseBegin, sizeof e.LeaseBegin, "%02d/01/20%02d", 1 + i % 12, 10 + i % 15);
        std::snprintf(e.Rent, sizeof e.Rent, "$%d", 1200 + i % 900);
        std::snprintf(e.Source1, sizeof e.Source1, "MLS %d", 20000 + i);
        // Entry 13 gives 20240214000013: month 1 + 13 % 12, day 1 + 13 % 28, then the index in six
        // digits.
        std::snprintf(e.Stored, sizeof e.Stored, "2024%02d%02d%06d", 1 + i % 12, 1 + i % 28, i % 240000);
        std::strcpy(e.LocView1, "Residential");
        std::strcpy(e.Gla, "1150");
        // Comes after the fields are filled and before the entry is stored.
        SetEntryKeys(e);
        if (StoreCompEntry(pos, e) != 0) std::abort();
    }
    CompTransaction(pos, recmgr::op::EndTransaction);
    CloseCompLibrary(pos);
}

// CPU time of the whole process in microseconds; time spent waiting does not count.
double CpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

void WindowBench(pc::testing::TestMachine& tm, const fs::path& root) {
    fs::path few = root / "few", many = root / "many";
    fs::create_directories(few);
    fs::create_directories(many);
    FillLibrary(few, 10);
    FillLibrary(many, 10000);
    LibraryTarget target{false, 1};
    auto open = [&](const fs::path& dir) {
        // The returned closure keeps its own copy of dir and switches the data path on each call,
        // because the two sides take turns on one machine.
        return [&tm, dir, target] {
            UseDataDir(dir);
            // The key is queued beforehand, as the call below returns only once the window has
            // been left.
            tm.console.Push(key::Esc);
            CompEntry e;
            ChooseFromLibrary(target, e);
        };
    };
    auto openMany = open(many), openFew = open(few);
    bench::Paired p = bench::RunPaired(bench::Rounds(40), 20, openMany, openFew);
    bench::Print("F4 window opened over 10,000 entries against over 10", p, "10,000", "10");

    // Keystrokes once every entry is read (End reads the rest): each letter
    // or Backspace filters all 10,000 and draws the list and the preview.
    UseDataDir(many);
    // Queues a whole session and times only the window call. The strokes type "main" and take it
    // back with four Backspaces, so 80 of them are ten full rounds that end with an empty filter.
    auto run = [&](int strokes) {
        tm.console.Push(key::End);
        tm.console.Push(key::Home);
        const char typed[] = "main";
        for (int i = 0; i < strokes; ++i) {
            int at = i % 8;
            tm.console.Push(at < 4 ? static_cast<uint16_t>(typed[at]) : key::Backspace);
        }
        tm.console.Push(key::Esc);
        CompEntry e;
        double start = CpuMicros();
        ChooseFromLibrary(target, e);
        return CpuMicros() - start;
    };
    std::vector<double> per;
    for (int round = 0; round < bench::Rounds(20); ++round) {
        // The run without strokes still opens the window, reads every entry and leaves, so
        // subtracting it takes those costs out. With 90,000 and 10,000 microseconds, one stroke
        // costs 80,000 / 80 = 1,000, printed as 1.00 ms.
        double with = run(80), without = run(0);
        per.push_back((with - without) / 80);
    }
    std::printf("%-58s %6.2f ms of CPU (goal at most 5 ms)\n", "one filter keystroke over 10,000 entries",
                bench::Median(per) / 1000);
}

void SaveBench(const fs::path& root) {
    fs::path dir = root / "save";
    fs::create_directories(dir);
    // The saves meet a library that already has 1,000 entries. Its house numbers start at 100, so
    // the three Library Ln addresses are new to it.
    FillLibrary(dir, 1000);
    UseDataDir(dir);
    // Ten bytes are six spaces, three digits and the terminating null.
    std::memcpy(Session().FileId, "      123", 10);
    std::memset(RecordBuffer().Comments, 'x', 1399);
    auto withComps = [&] {
        for (int k = 0; k < 3; ++k) {
            ComparableBlock& c = RecordBuffer().Comp[k];
            std::snprintf(c.Address1, sizeof c.Address1, "%d Library Ln", k + 1);
            std::strcpy(c.LeaseBegin, "06/15/2026");
            std::strcpy(c.Rent, "1900");
        }
    };
    // Blanking the address is enough to leave nothing to store; the date and rent stay. This is
    // why the other side has to write its addresses again before each save.
    auto withoutComps = [&] {
        for (int k = 0; k < 3; ++k) RecordBuffer().Comp[k].Address1[0] = '\0';
    };
    withComps();
    SaveReport();   // the first save inserts; the measured ones update
    int n = 0;
    auto saveWith = [&] {
        withComps();
        // Both sides advance the same counter, so each save has a different first letter from the
        // one before; after z it starts again at a.
        RecordBuffer().Comments[0] = static_cast<char>('a' + (n++ % 26));
        // SaveReport answers 0 on failure, while LastLibraryWrite answers 0 on success. The
        // library is checked too, or a save that stored no comparables could pass as a fast one.
        if (SaveReport() == 0 || LastLibraryWrite() != 0) std::abort();
    };
    auto saveWithout = [&] {
        withoutComps();
        RecordBuffer().Comments[0] = static_cast<char>('a' + (n++ % 26));
        if (SaveReport() == 0) std::abort();
    };
    bench::Paired p = bench::RunPaired(bench::Rounds(40), 10, saveWith, saveWithout);
    bench::Print("SaveReport storing 3 comparables against storing none", p, "library", "without");
}

void ImportBench(const std::string& apps, const fs::path& root) {
    fs::path dir = root / "import";
    fs::create_directories(dir / "data");
    bench::RunProgram(dir, {apps + "/rentsched-init", "--args", std::string(RS_SOURCE_DIR) + "/demo/init-args",
                            "init.dat"},
                      {});
    std::ofstream csv(dir / "rows.csv");
    csv << "MLS #,Address,City,State,Zip,Close Price,Lease Date,Beds,Baths,Sq Ft,Year Built\n";
    // Row 0 reads 30000,100 Main St,Portland,OR,97210,1200,1/01/2010,1,1,700,1950.
    for (int i = 0; i < 10000; ++i)
        csv << 30000 + i << "," << 100 + i / 128 << " " << Streets[i % 16] << " " << Types[(i / 16) % 8]
            << ",Portland,OR,972" << (10 + i % 40) << "," << 1200 + i % 900 << "," << 1 + i % 12 << "/01/20"
            << 10 + i % 15 << "," << 1 + i % 4 << "," << 1 + i % 3 << "," << 700 + i % 1500 << "," << 1950 + i % 70
            << "\n";
    // Closed here so that all rows are on file before another process reads them.
    csv.close();
    std::vector<std::string> env = {"HOME=" + dir.string(), "RENTSCHED_DRIVE_D=" + (dir / "data").string()};
    std::vector<std::string> ours = {apps + "/rentsched-report", "-R", "comps", "import", (dir / "rows.csv").string()};
    // The table t does not exist in a fresh database, so the shell creates it and takes the column
    // names from the header row.
    std::vector<std::string> shell = {"/usr/bin/sqlite3", (dir / "plain.db").string(), ".import --csv rows.csv t"};
    auto importOurs = [&] {
        // Without the removal, later rounds would import into a library that already holds these
        // rows. The other side deletes its database for the same reason, and both pay for the
        // deletion within their timing.
        fs::remove(dir / "data" / "RNTCOMP.DAT");
        if (bench::RunProgram(dir, ours, env) != 0) std::abort();
    };
    auto importShell = [&] {
        fs::remove(dir / "plain.db");
        if (bench::RunProgram(dir, shell, env) != 0) std::abort();
    };
    // One unmeasured run of each shows that both work and brings programs and input into the file
    // cache before the rounds begin.
    importOurs();
    importShell();
    bench::Paired p = bench::RunPaired(bench::Rounds(15), 1, importOurs, importShell);
    bench::Print("comps import of 10,000 CSV rows against sqlite3 .import", p, "import", "sqlite3");
}

}  // namespace

int main(int argc, char** argv) {
    std::string apps = argc > 1 ? argv[1] : RS_PROGRAM_DIR;
    char tmpl[] = "/var/tmp/rscompbXXXXXX";   // a disk, as the office's data is on one
    fs::path root = ::mkdtemp(tmpl);
    {
        // The machine lives only in this block: both in-process benches share it and its record
        // manager, which is closed while the machine still exists. The import bench needs neither,
        // as it runs separate processes.
        pc::testing::TestMachine tm;
        recmgr::InstallRecordManager(tm.machine);
        Settings().ScreenAttr = 0x07;
        Settings().FieldAttr = 0x1F;
        Settings().PromptAttr = 0x70;
        WindowBench(tm, root);
        SaveBench(root);
        recmgr::CloseRecordManager(pc::M());
    }
    ImportBench(apps, root);
    fs::remove_all(root);
    return 0;
}
