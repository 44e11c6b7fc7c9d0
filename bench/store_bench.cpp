// SaveReport (open, Get Equal, Update, Get Equal, close of ADDM.DAT) against
// the floor: one bare SQLite insert-and-commit of 5,088 bytes with the same
// durability (rollback journal, synchronous=FULL), in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "tui/state.h"

namespace fs = std::filesystem;

namespace {

std::string MakeDir() {
    char tmpl[] = "/tmp/rsbenchXXXXXX";
    return mkdtemp(tmpl);
}

void BM_SaveReport(benchmark::State& state) {
    std::string dir = MakeDir();
    {
        pc::testing::TestMachine tm;
        ResetProgramState();
        ResetRecordManagerCall();
        recmgr::ResetRecordManager();
        recmgr::InstallRecordManager(tm.machine);
        std::string dp = "C:" + dir + "/ABC.DAT";
        for (char& c : dp)
            if (c == '/') c = '\\';
        std::strncpy(Settings().DataPath, dp.c_str(), sizeof Settings().DataPath - 1);
        std::memcpy(Session().FileId, "      123", 10);
        std::memset(RecordBuffer().Comments, 'x', 1399);
        SaveReport();   // the first save inserts; the measured ones update
        int n = 0;
        for (auto _ : state) {
            RecordBuffer().Comments[0] = static_cast<char>('a' + (n++ % 26));
            SaveReport();
        }
        recmgr::ResetRecordManager();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveReport)->Unit(benchmark::kMicrosecond);

void BM_BareSqliteInsertCommit(benchmark::State& state) {
    std::string dir = MakeDir();
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/bare.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA page_size=1024; PRAGMA synchronous=FULL;"
                     "CREATE TABLE r(k BLOB PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO r(k, v) VALUES(?1, ?2)", -1, &ins, nullptr);
    std::string record(5088, 'x');
    int n = 0;
    for (auto _ : state) {
        record[0] = static_cast<char>('a' + (n++ % 26));
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_blob(ins, 1, "      123", 9, SQLITE_STATIC);
        sqlite3_bind_blob(ins, 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
        if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
    fs::remove_all(dir);
}
BENCHMARK(BM_BareSqliteInsertCommit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
