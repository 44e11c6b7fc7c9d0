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

// A bare table of the same record, and the one statement a save would be.
class BareSqlite {
public:
    explicit BareSqlite(const std::string& dir) {
        sqlite3_open((dir + "/bare.db").c_str(), &db_);
        sqlite3_exec(db_, "PRAGMA synchronous=FULL; CREATE TABLE r(k BLOB PRIMARY KEY, v BLOB)", nullptr, nullptr,
                     nullptr);
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO r(k, v) VALUES(?1, ?2)", -1, &ins_, nullptr);
    }
    BareSqlite(const BareSqlite&) = delete;
    BareSqlite& operator=(const BareSqlite&) = delete;
    ~BareSqlite() {
        sqlite3_finalize(ins_);
        sqlite3_close(db_);
    }
    void operator()() {
        record_[0] = static_cast<char>('a' + (n_++ % 26));
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_blob(ins_, 1, "      123", 9, SQLITE_STATIC);
        sqlite3_bind_blob(ins_, 2, record_.data(), static_cast<int>(record_.size()), SQLITE_STATIC);
        if (sqlite3_step(ins_) != SQLITE_DONE) std::fprintf(stderr, "bare insert failed\n");
        sqlite3_reset(ins_);
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* ins_ = nullptr;
    std::string record_ = std::string(5088, 'x');
    int n_ = 0;
};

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
        BareSqlite bare(dir);
        bench::Paired p = bench::RunPaired(bench::Rounds(30), 20, save, bare);
        bench::Print("one SaveReport against a bare SQLite insert and commit", p, "save", "bare");
        recmgr::CloseRecordManager(pc::M());
    }
    fs::remove_all(dir);
    return 0;
}
