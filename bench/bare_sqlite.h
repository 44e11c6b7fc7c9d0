// The bare side of a save on SQLite: a table of the same 5,088-byte record
// and the one statement a save would be, an insert-or-replace in its own
// transaction with a full sync, the record's first byte changed each time.
#pragma once
#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace bench {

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

}  // namespace bench
