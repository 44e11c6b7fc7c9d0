// The bare side of a save on PostgreSQL: one prepared upsert of the same
// 5,088-byte record into a table of its own, the record's first byte
// changed each time.
#pragma once
#include <libpq-fe.h>

#include <cstdio>
#include <string>

namespace bench {

class BareUpsert {
public:
    explicit BareUpsert(const std::string& uri) : c_(PQconnectdb(uri.c_str())) {
        PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
        PQclear(PQexec(c_, "CREATE TABLE IF NOT EXISTS bare(k bytea PRIMARY KEY, v bytea NOT NULL)"));
        const Oid types[] = {17, 17};
        PQclear(PQprepare(c_, "up", "INSERT INTO bare(k, v) VALUES($1, $2) ON CONFLICT (k) DO UPDATE SET v = excluded.v",
                          2, types));
    }
    BareUpsert(const BareUpsert&) = delete;
    BareUpsert& operator=(const BareUpsert&) = delete;
    ~BareUpsert() { PQfinish(c_); }
    void operator()() {
        record_[0] = static_cast<char>('a' + (n_++ % 26));
        const char* values[] = {"      123", record_.data()};
        const int lengths[] = {9, static_cast<int>(record_.size())};
        const int formats[] = {1, 1};
        PGresult* r = PQexecPrepared(c_, "up", 2, values, lengths, formats, 1);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) std::fprintf(stderr, "bare upsert failed\n");
        PQclear(r);
    }

private:
    PGconn* c_;
    std::string record_ = std::string(5088, 'x');
    int n_ = 0;
};

}  // namespace bench
