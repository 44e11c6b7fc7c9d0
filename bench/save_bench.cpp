// The report's own save (open, write, close of ADDM.DAT: WriteAddendum,
// without the recovery journal and the comparables library that SaveReport
// adds after it), interleaved rounds, medians of ratios (paired.h):
//
// In process, SQLite (synchronous FULL, the same disk):
//   - a save nobody came between (one Update of the kept record) against
//     the save as it was made before the merge: Get Equal of 16 bytes,
//     Update, Get Equal of the whole record, the same calls on the same file;
//   - a merge without conflicts (another program saved a field since)
//     against a save nobody came between, one save each, the other
//     program's save made before and outside the timed save;
//   - the save against a bare insert-and-commit of the same bytes.
// In process, PostgreSQL (the benchmark's own server), when it can start:
//   - the save against a bare INSERT ... ON CONFLICT of the same bytes,
//     quiet and while 8 other processes save other reports;
//   - with --round-trips, only a session's first save after its load and
//     20 saves after it, between lines on standard error, to count what
//     the client sends under strace (each send is one round trip):
//       strace -f -e trace=sendto,write -o T bench_save --round-trips 2>/dev/null
//       sed -n '/first-save-begin/,/first-save-end/p' T | grep -c 'sendto(3,'
//       sed -n '/round-trips-begin/,/round-trips-end/p' T | grep -c 'sendto(3,' 
// Whole program (the editor in a pseudo-terminal, as a user meets it): the
// time from answering "Save Report?" to the quiet screen, against a bare
// program run the same way (this benchmark with --bare-client: a key on its
// pseudo-terminal, one bare write, its answer on the screen), on SQLite and
// PostgreSQL, the latter also while 8 other processes save; beside it the
// same save against the bare write made in this process (no program, no
// terminal: what the in-process figures compare with), and the editor's
// key with nothing to save against the bare program's answer alone (the
// terminal's round trip). Each save types over the same letter, so every
// save is the same work. With an argument, the editor of another build
// tree beside this one, taking turns, for the same save and for the command
// shell with nothing changed (Ctrl+F9, the shell's prompt, exit, the screen
// back).
//
//   bench_save [OTHER_APPS_DIR]     BENCH_ROUNDS=n, BENCH_SAVE_DIR=folder
#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bare_sqlite.h"
#include "bench/bare_upsert.h"
#include "bench/paired.h"
#include "bench/run_program.h"
#include "host/settings.h"
#include "pc/test_support.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "recmgr/tests/pg_server.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "tests/support/init_file.h"
#include "tui/state.h"
#include "tui/text.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Us(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

// Rounds of a save against the bare write of the same engine made in this
// process (SQLite's insert and commit, or a PostgreSQL upsert), printed.
template <class Save>
void AgainstBareWrite(const std::string& label, int rounds, const std::string& dir, const std::string& engine, Save save,
                      const char* saver) {
    auto timed = [](auto& bare) {
        auto t0 = Clock::now();
        bare();
        return Us(t0, Clock::now());
    };
    if (engine.empty()) {
        bench::BareSqlite bare(dir);
        bench::Print(label.c_str(), bench::InTurns(rounds, save, [&] { return timed(bare); }), saver, "bare");
    } else {
        bench::BareUpsert bare(engine);
        bench::Print(label.c_str(), bench::InTurns(rounds, save, [&] { return timed(bare); }), saver, "bare");
    }
}

// A new folder in BENCH_SAVE_DIR (default /var/tmp: a disk, so that a sync
// costs what it costs there; /dev/shm shows the work beside the syncs).
std::string MakeDir(const char* name) {
    const char* at = std::getenv("BENCH_SAVE_DIR");
    std::string t = std::string(at && *at ? at : "/var/tmp") + "/" + name + "XXXXXX";
    return ::mkdtemp(t.data());
}

std::string DosPath(const std::string& dir, const char* name) {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// ---- in process -------------------------------------------------------

// The program on a machine of its own, its data path in dir.
struct Program {
    pc::testing::TestMachine tm;
    explicit Program(const std::string& dir, const char* fileId = "      123") {
        // The merge's notice is answered; any other key asked for is an
        // error line: said, and the run ends.
        tm.console.refill = [this](host::HeadlessConsole& c) {
            if (tm.Row(24).rfind("Press any key...", 0) == 0) {
                c.Push(0x1C0D);
                return true;
            }
            std::fprintf(stderr, "bench_save: %s\n", tm.Row(24).c_str());
            return false;
        };
        recmgr::InstallRecordManager(tm.machine);
        std::strncpy(Settings().DataPath, DosPath(dir, "ABC.DAT").c_str(), sizeof Settings().DataPath - 1);
        std::snprintf(Session().FileId, sizeof Session().FileId, "%s", fileId);
        std::memset(RecordBuffer().Comments, 'x', 1399);
        std::strcpy(RecordBuffer().Subject.Address1, "12 ELM ST");
        SaveReport();   // stored; the base is what this save wrote
        ++changes;
    }
    ~Program() { recmgr::CloseRecordManager(tm.machine); }
    // The report's own save, as WriteAddendum makes it.
    int Save() {
        OpenAddendumFile(0);
        int r = WriteAddendum();
        CloseAddendumFile();
        return r;
    }
    void Change() { RecordBuffer().Comments[0] = static_cast<char>('a' + (changes++ % 26)); }
    int changes = 0;
};

// The save as it was made before the merge, call for call: Get Equal of
// 16 bytes to make the record current, Update of the buffer, Get Equal of
// the whole record into it.
int SaveAsBefore() {
    uint8_t pos[128] = {};
    uint8_t key[12] = {};
    std::memcpy(key, Session().FileId, 10);
    key[10] = 8;
    char name[64] = {};
    std::strncpy(name, AddendumFileName(), sizeof name - 1);
    uint8_t none[1] = {};
    uint16_t len = 0;
    if (CallRecordManager(recmgr::op::Open, pos, none, &len, name, 0, "") != 0) return 0;
    StoreSaveDate(TodayText(), RecordBuffer().SaveDate);
    uint8_t probe[16];
    len = sizeof probe;
    const char probeAccepted[] = {recmgr::status::DataBufferLength, 0};
    CallRecordManager(recmgr::op::GetEqual, pos, probe, &len, key, 0, probeAccepted);
    len = sizeof(AddendumRecord);
    int result = CallRecordManager(recmgr::op::Update, pos, RecordBytes(), &len, key, 0, "") == 0 ? 1 : 0;
    len = sizeof(AddendumRecord);
    CallRecordManager(recmgr::op::GetEqual, pos, RecordBytes(), &len, key, 0, "");
    len = 0;
    char closeKey[64] = {};
    CallRecordManager(recmgr::op::Close, pos, none, &len, closeKey, 0, "");
    return result;
}

// Another program's save of the one report: a field of the record changed,
// its version raised.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& addm) { sqlite3_open(addm.c_str(), &db_); }
    ~OtherProgram() { sqlite3_close(db_); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    void Save(const char* fileId = "      123") {
        sqlite3_stmt* get = nullptr;
        sqlite3_prepare_v2(db_, "SELECT id, data FROM rs_records WHERE substr(data, 1, 9) = ?1", -1, &get, nullptr);
        sqlite3_bind_blob(get, 1, fileId, 9, SQLITE_STATIC);
        if (sqlite3_step(get) != SQLITE_ROW) std::abort();
        int64_t id = sqlite3_column_int64(get, 0);
        AddendumRecord r;
        std::memcpy(&r, sqlite3_column_blob(get, 1), sizeof r);
        sqlite3_finalize(get);
        std::snprintf(r.Reconciliation, sizeof r.Reconciliation, "Saved elsewhere %d.", ++n_);
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(db_, "UPDATE rs_records SET data = ?1, ver = ver + 1 WHERE id = ?2", -1, &put, nullptr);
        sqlite3_bind_blob(put, 1, &r, sizeof r, SQLITE_TRANSIENT);
        sqlite3_bind_int64(put, 2, id);
        if (sqlite3_step(put) != SQLITE_DONE) std::abort();
        sqlite3_finalize(put);
    }

private:
    sqlite3* db_ = nullptr;
    int n_ = 0;
};

// Pairs of single timed calls: beforeA() untimed, then a() timed; beforeB()
// untimed, then b() timed; which pair member goes first alternates. Median
// of a / b.
template <class BeforeA, class A, class BeforeB, class B>
bench::Paired SinglePairs(int rounds, BeforeA beforeA, A a, BeforeB beforeB, B b) {
    auto timeA = [&] {
        beforeA();
        return bench::TimeBatch(1, a);
    };
    auto timeB = [&] {
        beforeB();
        return bench::TimeBatch(1, b);
    };
    return bench::InTurns(rounds, timeA, timeB);
}

void SqliteInProcess(int rounds) {
    std::string dir = MakeDir("rssavebench");
    {
        Program p(dir);
        auto now = [&] {
            p.Change();
            if (p.Save() != 1) std::fprintf(stderr, "save failed\n");
        };
        // The save as before works on a report of its own (124), so that
        // it never changes what the save now has as its base.
        AddendumRecord report124 = RecordBuffer();
        std::memcpy(report124.FileId, "      124", 10);
        auto before = [&] {
            const AddendumRecord mine = RecordBuffer();
            std::memcpy(Session().FileId, "      124", 10);
            RecordBuffer() = report124;
            p.Change();
            if (SaveAsBefore() != 1) std::fprintf(stderr, "save failed\n");
            report124 = RecordBuffer();
            std::memcpy(Session().FileId, "      123", 10);
            RecordBuffer() = mine;
        };
        {
            // Report 124 stored once; the base stays report 123's.
            const AddendumRecord mine = RecordBuffer();
            std::memcpy(Session().FileId, "      124", 10);
            RecordBuffer() = report124;
            SaveReport();
            std::memcpy(Session().FileId, "      123", 10);
            RecordBuffer() = mine;
            LoadReport();
        }
        bench::Paired unchanged = bench::RunPaired(rounds, 10, now, before);
        bench::Print("SQLite: a save nobody came between, against the save before", unchanged, "now", "before");

        OtherProgram other((fs::path(dir) / "ADDM.DAT").string());
        bench::Paired merge = SinglePairs(rounds * 4, [&] { other.Save(); }, now, [] {}, now);
        bench::Print("SQLite: a merge without conflicts, against a plain save", merge, "merge", "plain");
        // The same, the plain save also after another program wrote the file
        // (another report): both then open a file that changed since.
        bench::Paired merge2 =
            SinglePairs(rounds * 4, [&] { other.Save(); }, now, [&] { other.Save("      124"); }, now);
        bench::Print("SQLite: the same, the plain save after another's save of report 124", merge2, "merge",
                     "plain");
        if (!LastSaveMerged()) std::fprintf(stderr, "the last save did not merge\n");

        bench::BareSqlite bare(dir);
        bench::Print("SQLite: the report's own save, against a bare insert and commit",
                     bench::RunPaired(rounds, 10, now, bare), "save", "bare");
    }
    fs::remove_all(dir);
}

// 8 other processes saving reports of their own (file IDs 1000 to 1007) to
// the engine of RENTSCHED_RECMGR, in folder dir, for as long as this lives.
class OtherWriters {
public:
    explicit OtherWriters(const std::string& dir) {
        for (int i = 0; i < 8; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                char id[16];
                std::snprintf(id, sizeof id, "%9d", 1000 + i);
                Program o(dir, id);
                for (;;) {
                    o.Change();
                    o.Save();
                }
            }
            pids_.push_back(pid);
        }
        ::usleep(200000);
    }
    ~OtherWriters() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    OtherWriters(const OtherWriters&) = delete;
    OtherWriters& operator=(const OtherWriters&) = delete;

private:
    std::vector<pid_t> pids_;
};

void PgInProcess(int rounds, recmgr::testing::PgServer* server) {
    setenv("RENTSCHED_RECMGR", server->Uri().c_str(), 1);
    host::ReloadConfig();
    std::string dir = MakeDir("rspgsavebench");
    {
        Program p(dir);
        auto now = [&] {
            p.Change();
            if (p.Save() != 1) std::fprintf(stderr, "save failed\n");
        };
        bench::BareUpsert bare(server->Uri());
        bench::Print("PostgreSQL: the report's own save, against a bare upsert, quiet",
                     bench::RunPaired(rounds, 20, now, bare), "save", "bare");
        auto whole = [&] {
            p.Change();
            if (SaveReport() != 1) std::fprintf(stderr, "save failed\n");
        };
        bench::Print("PostgreSQL: SaveReport (the library's write after it), against a bare upsert",
                     bench::RunPaired(rounds, 20, whole, bare), "save", "bare");

        {
            OtherWriters others(dir);
            bench::Print("PostgreSQL: the same while 8 other processes save",
                         bench::RunPaired(rounds, 20, now, bare), "save", "bare");
        }
    }
    fs::remove_all(dir);
    unsetenv("RENTSCHED_RECMGR");
    host::ReloadConfig();
}

// A session's first save after its load, then 20 more, each between lines
// on standard error that strace shows among the statements sent.
void PgRoundTrips(recmgr::testing::PgServer* server) {
    setenv("RENTSCHED_RECMGR", server->Uri().c_str(), 1);
    host::ReloadConfig();
    std::string dir = MakeDir("rspgsavebench");
    {
        Program p(dir);   // stores the report: an Insert
        LoadReport();
        std::fprintf(stderr, "first-save-begin\n");
        p.Change();
        p.Save();
        std::fprintf(stderr, "first-save-end\nround-trips-begin\n");
        for (int i = 0; i < 20; ++i) {
            p.Change();
            p.Save();
        }
        std::fprintf(stderr, "round-trips-end\n");
    }
    fs::remove_all(dir);
}

// ---- the whole program ------------------------------------------------

// The environment of the editor and of the bare client: the shell at
// Ctrl+F9 is sh with a prompt WaitFor knows.
std::vector<std::string> EditorEnvironment(const std::string& dir, const std::string& engine) {
    std::vector<std::string> env = {"HOME=" + dir, "TERM=xterm-256color", "LC_ALL=C.UTF-8", "COMSPEC=/bin/sh",
                                    "PS1=$ "};
    if (!engine.empty()) env.push_back("RENTSCHED_RECMGR=" + engine);
    if (const char* p = std::getenv("PATH")) env.push_back(std::string("PATH=") + p);
    return env;
}

// The editor in a pseudo-terminal on report 123 of a data folder (or, for
// the bare side, another program run the same way: argv).
struct Editor : bench::OnPty {
    Editor(const std::string& program, const std::string& dir, const std::string& engine)
        : Editor(std::vector<std::string>{program, "-I123"}, dir, engine) {}
    Editor(std::vector<std::string> args, const std::string& dir, const std::string& engine)
        : bench::OnPty(dir, std::move(args), EditorEnvironment(dir, engine)) {
        idleTimeoutMs = 20000;
        WaitIdle();
    }

    // Until the text has come on the terminal.
    void WaitFor(const std::string& text) {
        std::string seen;
        pollfd fd{master, POLLIN, 0};
        while (seen.find(text) == std::string::npos) {
            if (::poll(&fd, 1, 20000) <= 0) std::abort();
            seen += Drain();
        }
    }
    void Key(const char* bytes) {
        Send(bytes);
        WaitIdle();
    }
    // Microseconds from the answer Y to "Save Report?" to the quiet screen.
    double Save() {
        // A change, typed over the same letter each time (Left takes the
        // cursor back): the cursor walking on through the fields would
        // make later saves other work (a comparable's address typed into
        // sends it to the comparables library at every save).
        Key(changes++ % 2 ? "x" : "y");
        Key("\x1b[D");
        Key("\x1b[21;3~");                 // Alt+F10: "Save Report? (Y/N) Y"
        auto t0 = Clock::now();
        Key("Y");
        return Us(t0, Clock::now());
    }
    // Microseconds from a key to the quiet screen (the bare client's save).
    double Answer(const char* key = "Y") {
        auto t0 = Clock::now();
        Key(key);
        return Us(t0, Clock::now());
    }
    // A key the editor handles without a save: Alt+F10 with nothing
    // changed (no question), to the quiet screen.
    double NoSave() {
        auto t0 = Clock::now();
        Key("\x1b[21;3~");
        return Us(t0, Clock::now());
    }
    // Ctrl+F9 with nothing changed: the shell's prompt, exit, the screen back.
    double Shell() {
        auto t0 = Clock::now();
        Send("\x1b[20;5~");
        WaitFor("$ ");
        Send("exit\r");
        WaitIdle();
        return Us(t0, Clock::now());
    }
    int changes = 0;
};

// The bare side as a whole program: on a pseudo-terminal in raw mode, each
// key read makes one bare write of the same bytes (the insert and commit on
// SQLite, the upsert on PostgreSQL) and one line of answer, then the idle
// byte, as the editor's save is timed from its key to its quiet screen.
int BareClient(const std::string& dir, const std::string& engine) {
    struct termios t {};
    if (::tcgetattr(0, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(0, TCSANOW, &t);
    }
    const char* fd = std::getenv("RENTSCHED_TEST_SYNC_FD");
    const int sync = fd ? std::atoi(fd) : -1;
    std::unique_ptr<bench::BareSqlite> lite;
    std::unique_ptr<bench::BareUpsert> pg;
    if (engine.empty()) lite = std::make_unique<bench::BareSqlite>(dir);
    else pg = std::make_unique<bench::BareUpsert>(engine);
    static const char answer[] = "\x1b[25;1HReport saved.\x1b[K";
    for (;;) {
        if (::write(sync, "s", 1) != 1) return 1;
        char key;
        if (::read(0, &key, 1) != 1) return 0;
        if (key == 'n') {}   // a key with nothing to write: only the answer
        else if (lite) (*lite)();
        else (*pg)();
        if (::write(1, answer, sizeof answer - 1) < 0) return 1;
    }
}

std::string SelfPath() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

// A data folder with the init file and report 123 stored by the editor.
std::string EditorDir(const std::string& tools, const std::string& engine) {
    std::string dir = MakeDir("rssaveedit");
    InitSettings s = rstest::TestUserSettings();
    std::snprintf(s.DataPath, sizeof s.DataPath, "%s", DosPath(dir, "APR.DAT").c_str());
    std::ofstream(dir + "/init.dat", std::ios::binary) << rstest::InitFileBytes(s);
    std::ofstream(dir + "/r.json") << R"({"file_id":"123","subject.address1":"12 ELM ST","comments":"Steady."})";
    std::string cmd = "cd '" + dir + "' && " + (engine.empty() ? "" : "RENTSCHED_RECMGR='" + engine + "' ") + "'" +
                      tools + "/rentsched-report' -R import --replace r.json > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "the report could not be stored\n");
    return dir;
}

void WholeProgram(int rounds, const std::string& engine, const char* what, const std::string& other) {
    const std::string apps = RS_PROGRAM_DIR;
    std::string dir = EditorDir(apps, engine);
    {
        // Both sides as the user meets them: a key into a pseudo-terminal,
        // the write, the answer on the screen.
        Editor e(apps + "/rentsched", dir, engine);
        Editor bareClient(std::vector<std::string>{SelfPath(), "--bare-client", dir, engine}, dir, engine);
        const std::string bareName = engine.empty() ? "insert and commit" : "upsert";
        const std::string whole = std::string(what) + ": a save in the editor (Y to the quiet screen), against a bare " +
                                  bareName + " program (its key to its answer)";
        bench::Print(whole.c_str(), bench::InTurns(rounds, [&] { return e.Save(); }, [&] { return bareClient.Answer(); }),
                     "editor", "bare");
        if (!engine.empty()) {
            OtherWriters others(dir);
            bench::Print((std::string(what) + ": the same while 8 other processes save").c_str(),
                         bench::InTurns(rounds, [&] { return e.Save(); }, [&] { return bareClient.Answer(); }), "editor",
                         "bare");
        }

        // Beside it, the same save against the bare write made in this
        // process, with no program and no terminal around it.
        AgainstBareWrite(std::string(what) + ": a save in the editor (Y to the quiet screen), against a bare " + bareName +
                             " in this process",
                         rounds, dir, engine, [&] { return e.Save(); }, "editor");
    }
    {
        Editor e(apps + "/rentsched", dir, engine);
        bench::Print((std::string(what) + ": a save in the editor, against Alt+F10 with nothing to save").c_str(),
                     bench::InTurns(rounds, [&] { return e.Save(); }, [&] { return e.NoSave(); }), "save", "no save");
        // What a key costs the editor beyond the terminal's round trip: the
        // same against the bare program's answer to a key it writes nothing for.
        Editor bareClient(std::vector<std::string>{SelfPath(), "--bare-client", dir, engine}, dir, engine);
        bench::Print((std::string(what) + ": Alt+F10 with nothing to save, against the bare program's answer alone").c_str(),
                     bench::InTurns(rounds, [&] { return e.NoSave(); }, [&] { return bareClient.Answer("n"); }), "editor",
                     "bare");
    }
    if (!other.empty()) {
        // Each editor on a report of its own folder, so that neither meets
        // the other's saves.
        std::string otherDir = EditorDir(other, engine);
        {
            Editor now(apps + "/rentsched", dir, engine), before(other + "/rentsched", otherDir, engine);
            bench::Print((std::string(what) + ": the same save, this build against the other").c_str(),
                         bench::InTurns(rounds, [&] { return now.Save(); }, [&] { return before.Save(); }), "this",
                         "other");
            AgainstBareWrite(std::string(what) + ": the other build's save in its editor, against a bare write", rounds, dir,
                             engine, [&] { return before.Save(); }, "other");
            if (engine.empty())
                bench::Print((std::string(what) + ": Ctrl+F9 with nothing changed, this build against the other").c_str(),
                             bench::InTurns(rounds, [&] { return now.Shell(); }, [&] { return before.Shell(); }), "this",
                             "other");
        }
        fs::remove_all(otherDir);
    }
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--bare-client") == 0) return BareClient(argv[2], argv[3]);
    const std::string other = argc > 1 ? argv[1] : "";
    const int rounds = bench::Rounds(30);
    if (other == "--round-trips") {
        std::string why;
        recmgr::testing::PgServer* server = recmgr::testing::PgServer::Shared(&why);
        if (!server) return 1;
        PgRoundTrips(server);
        return 0;
    }
    SqliteInProcess(rounds);
    std::string why;
    recmgr::testing::PgServer* server = recmgr::testing::PgServer::Shared(&why);
    if (server) PgInProcess(rounds, server);
    else std::fprintf(stderr, "bench_save: no PostgreSQL server (%s)\n", why.c_str());
    WholeProgram(rounds * 2, "", "SQLite", other);
    if (server) WholeProgram(rounds * 2, server->Uri(), "PostgreSQL", other);
    return 0;
}
