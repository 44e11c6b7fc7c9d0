// SaveReport through the shared engine (open, Get Equal, Update, Get Equal,
// close of ADDM.DAT on a PostgreSQL server over its Unix socket) against
// the floor: one bare INSERT ... ON CONFLICT of the same 5,088 bytes with
// libpq, on the benchmark's own server, interleaved rounds (paired.h): on a
// quiet server, then while 8 other processes save other reports to it.
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bare_upsert.h"
#include "bench/paired.h"
#include "host/settings.h"
#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "recmgr/tests/pg_server.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "tui/state.h"

namespace {

// The program's state for saves of one file ID; the first save inserts.
void PrepareSaves(const std::string& dir, const char* fileId) {
    std::string dp = "C:" + dir + "/ABC.DAT";
    for (char& c : dp)
        if (c == '/') c = '\\';
    std::strncpy(Settings().DataPath, dp.c_str(), sizeof Settings().DataPath - 1);
    std::memcpy(Session().FileId, fileId, 10);
    std::memset(RecordBuffer().Comments, 'x', 1399);
    SaveReport();
}

}  // namespace

int main() {
    std::string why;
    recmgr::testing::PgServer* server = recmgr::testing::PgServer::Shared(&why);
    if (!server) {
        std::fprintf(stderr, "bench_pg: %s\n", why.c_str());
        return 1;
    }
    setenv("RENTSCHED_RECMGR", server->Uri().c_str(), 1);
    host::ReloadConfig();
    pc::testing::TestMachine tm;
    recmgr::CloseRecordManager(pc::M());
    recmgr::InstallRecordManager(tm.machine);
    // The data path must name a directory that exists, as every DOS path
    // does; the file itself lives on the server.
    char tmpl[] = "/tmp/rspgbenchXXXXXX";
    std::string dir = mkdtemp(tmpl);
    PrepareSaves(dir, "      123");
    int n = 0;
    auto save = [&] {
        RecordBuffer().Comments[0] = static_cast<char>('a' + (n++ % 26));
        if (SaveReport() != 1) std::fprintf(stderr, "save failed\n");
    };
    bench::BareUpsert bare(server->Uri());
    int rounds = bench::Rounds(30);
    bench::Print("PostgreSQL: one SaveReport against a bare upsert, quiet", bench::RunPaired(rounds, 20, save, bare),
                 "save", "bare");

    std::vector<pid_t> others;
    for (int i = 0; i < 8; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            char id[11];
            std::snprintf(id, sizeof id, "%9d", 1000 + i);
            PrepareSaves(dir, id);
            for (int m = 0;; ++m) {
                RecordBuffer().Comments[0] = static_cast<char>('a' + (m % 26));
                SaveReport();
            }
        }
        others.push_back(pid);
    }
    ::usleep(200000);
    bench::Print("PostgreSQL: the same while 8 other processes save", bench::RunPaired(rounds, 20, save, bare), "save",
                 "bare");
    for (pid_t pid : others) ::kill(pid, SIGKILL);
    for (pid_t pid : others) ::waitpid(pid, nullptr, 0);
    recmgr::CloseRecordManager(pc::M());
    rmdir(dir.c_str());
    return 0;
}
