// SaveReport through the shared engine (open, Get Equal, Update, Get Equal,
// close of ADDM.DAT on a PostgreSQL server over its Unix socket) against
// the floor: one bare INSERT ... ON CONFLICT of the same 5,088 bytes with
// libpq, on the same server in the same run.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/settings.h"
#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "recmgr/tests/pg_server.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "tui/state.h"

namespace {

recmgr::testing::PgServer* Server(benchmark::State& state) {
    std::string why;
    recmgr::testing::PgServer* s = recmgr::testing::PgServer::Shared(&why);
    if (!s) state.SkipWithError(why.c_str());
    return s;
}

void BM_SaveReportOnPostgres(benchmark::State& state) {
    recmgr::testing::PgServer* server = Server(state);
    if (!server) return;
    setenv("RENTSCHED_RECMGR", server->Uri().c_str(), 1);
    host::ReloadConfig();
    pc::testing::TestMachine tm;
    ResetProgramState();
    ResetRecordManagerCall();
    recmgr::ResetRecordManager();
    recmgr::InstallRecordManager(tm.machine);
    // The data path must name a directory that exists, as every DOS path
    // does; the file itself lives on the server.
    char tmpl[] = "/tmp/rspgbenchXXXXXX";
    std::string dir = mkdtemp(tmpl);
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
    if (RecordBuffer().Comments[0] != static_cast<char>('a' + ((n - 1) % 26))) state.SkipWithError("save not read back");
    recmgr::ResetRecordManager();
    rmdir(dir.c_str());
    unsetenv("RENTSCHED_RECMGR");
    host::ReloadConfig();
}
BENCHMARK(BM_SaveReportOnPostgres)->Unit(benchmark::kMicrosecond);

void BM_BareInsertOnConflict(benchmark::State& state) {
    recmgr::testing::PgServer* server = Server(state);
    if (!server) return;
    PGconn* c = PQconnectdb(server->Uri().c_str());
    PQclear(PQexec(c, "CREATE TABLE IF NOT EXISTS bare(k bytea PRIMARY KEY, v bytea NOT NULL)"));
    const Oid types[] = {17, 17};
    PQclear(PQprepare(c, "up", "INSERT INTO bare(k, v) VALUES($1, $2) ON CONFLICT (k) DO UPDATE SET v = excluded.v",
                      2, types));
    std::string record(5088, 'x');
    int n = 0;
    for (auto _ : state) {
        record[0] = static_cast<char>('a' + (n++ % 26));
        const char* values[] = {"      123", record.data()};
        const int lengths[] = {9, static_cast<int>(record.size())};
        const int formats[] = {1, 1};
        PGresult* r = PQexecPrepared(c, "up", 2, values, lengths, formats, 1);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError("insert failed");
        PQclear(r);
    }
    PQfinish(c);
}
BENCHMARK(BM_BareInsertOnConflict)->Unit(benchmark::kMicrosecond);

}  // namespace
