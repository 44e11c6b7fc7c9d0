// SaveReport (open, Get Equal, Update, Get Equal, close of ADDM.DAT) against
// the floor: one bare SQLite insert-and-commit of 5,088 bytes with the same
// durability (rollback journal, synchronous=FULL), on the same disk,
// interleaved rounds (paired.h).
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bare_sqlite.h"
#include "bench/paired.h"
#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "tui/state.h"

namespace fs = std::filesystem;

namespace {

std::string MakeDir() {
    char tmpl[] = "/var/tmp/rsbenchXXXXXX";
    return mkdtemp(tmpl);
}

}  // namespace

int main() {
    std::string dir = MakeDir();
    {
        pc::testing::TestMachine tm;
        recmgr::CloseRecordManager(pc::M());
        recmgr::InstallRecordManager(tm.machine);
        std::string dp = "C:" + dir + "/ABC.DAT";
        for (char& c : dp)
            if (c == '/') c = '\\';
        std::strncpy(Settings().DataPath, dp.c_str(), sizeof Settings().DataPath - 1);
        std::memcpy(Session().FileId, "      123", 10);
        std::memset(RecordBuffer().Comments, 'x', 1399);
        SaveReport();   // the first save inserts; the measured ones update
        int n = 0;
        auto save = [&] {
            RecordBuffer().Comments[0] = static_cast<char>('a' + (n++ % 26));
            if (SaveReport() != 1) std::fprintf(stderr, "save failed\n");
        };
        bench::BareSqlite bare(dir);
        bench::Paired p = bench::RunPaired(bench::Rounds(30), 20, save, bare);
        bench::Print("one SaveReport against a bare SQLite insert and commit", p, "save", "bare");
        recmgr::CloseRecordManager(pc::M());
    }
    fs::remove_all(dir);
    return 0;
}
