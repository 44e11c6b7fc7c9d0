// The shared engine: keyed files kept on a PostgreSQL server, for offices
// whose machines share one set of reports. Same operations and statuses as
// the embedded engine.
//
// Layout, in the connection's current schema:
//   rentsched_files(id, name, format, spec)
//                        one row per keyed file: the DOS name as the program
//                        gave it (upper case, '\' separators), format 1, and
//                        the Create specification as passed
//   rentsched_records_<id>(id, ver, data, k0, d0, k1, d1, ...)
//                        the whole record, its version (bumped by every
//                        Update), and per key the derived key blob as bytea
//                        (NULL for a null key) and its duplicate sequence
//   rentsched_records_<id>_k<n>
//                        UNIQUE(k<n>) or (k<n>, d<n>) when the key allows
//                        duplicates
// bytea compares byte by byte, then by length, as SQLite compares blobs, so
// the key order is the embedded engine's. Table names carry only the
// catalog's integer id; every value goes in as a parameter.
//
// Every read and write is one statement, Create one short transaction. An
// Update or Delete names the version read, so a change by another client
// answers 80. A call whose connection was lost connects again and is tried
// once more (PgEngine::Call); a failed statement answers 2.
//
// A lost connection is not always one libpq knows about: a server that was
// shut down, crashed or ended the backend leaves the client's connection
// "OK" and the next statement gets only the server's last words (class 08,
// 57P01, 57P02) or no answer from the server at all. Such a failure counts
// as a lost connection, and connecting again waits while the server says
// it is still starting up or recovering (57P03), up to StartingUpWait.
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recmgr/filespec.h"
#include "recmgr/pg/module.h"
#include "recmgr/sql_engine_shared.h"

namespace recmgr {
namespace {

constexpr int FormatVersion = 1;
constexpr Oid ByteaOid = 17;
constexpr Oid Int8Oid = 20;
constexpr Oid TextOid = 25;
// The advisory lock that serialises every Create of every client in the
// database, so that two programs creating one file leave one whole file.
// Every program of ours must use this one key.
constexpr int64_t CreateLockKey = 7264110516;

// The SQLSTATE codes the engine tells apart.
namespace sqlstate {
constexpr const char* UniqueViolation = "23505";
constexpr const char* InsufficientPrivilege = "42501";
constexpr const char* ReadOnlySqlTransaction = "25006";
constexpr const char* SerializationFailure = "40001";
constexpr const char* DeadlockDetected = "40P01";
constexpr const char* LockNotAvailable = "55P03";
constexpr const char* UndefinedTable = "42P01";
// Prefixes: class 08 (connection exception), and 57P01 admin shutdown,
// 57P02 crash shutdown, 57P03 cannot connect now and their kin.
constexpr const char* ConnectionExceptionClass = "08";
constexpr const char* ServerGoingDown = "57P0";
}  // namespace sqlstate

// How long connecting again waits for a server that answers that it is
// starting up or recovering (after a crash, every backend is ended and
// the server recovers before it takes connections again).
constexpr auto StartingUpWait = std::chrono::seconds(10);
constexpr auto StartingUpPoll = std::chrono::milliseconds(100);
// A call is tried at most this often in all: a server that crashes again
// while a call is tried once more (its backends ended a moment after the
// new connection was made) gets one more chance, no more.
constexpr int MaxTries = 3;

// The first four bytes of our position blocks; the rest of the layout is
// shared with the other SQL engine (sql_engine_shared.h).
constexpr uint32_t PosMagic = 0x47505352;   // "RSPG"

std::string Param(int n) { return "$" + std::to_string(n); }

// The catalog's name of a file: the DOS name as given, in the case and with
// the separator DOS itself would not tell apart.
std::string CatalogName(const std::string& dosName) {
    std::string s = dosName;
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
    }
    return s;
}

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Statement parameters: byte strings in binary form, or NULL.
class Params {
public:
    void Bytes(const void* p, size_t n) { Add(std::string(static_cast<const char*>(p), n), ByteaOid); }
    void Bytes(const std::optional<std::string>& b) {
        if (b) Add(*b, ByteaOid);
        else Null(ByteaOid);
    }
    void Int(int64_t v) {
        std::string s(8, '\0');
        for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint64_t>(v) >> (56 - 8 * i));
        Add(s, Int8Oid);
    }
    void Text(const std::string& t) { Add(t, TextOid); }
    void Null(Oid type) {
        values_.emplace_back(std::nullopt);
        types_.push_back(type);
    }
    const std::vector<Oid>& Types() const { return types_; }
    int Count() const { return static_cast<int>(types_.size()); }
    PGresult* Run(PGconn* c, const char* name) const {
        Arrays a = ForLibpq();
        return PQexecPrepared(c, name, Count(), a.values.data(), a.lengths.data(), a.formats.data(), 1);
    }
    PGresult* RunText(PGconn* c, const std::string& sql) const {
        Arrays a = ForLibpq();
        return PQexecParams(c, sql.c_str(), Count(), types_.data(), a.values.data(), a.lengths.data(),
                            a.formats.data(), 1);
    }

private:
    // The values as libpq takes them, every one in binary.
    struct Arrays {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
    };
    Arrays ForLibpq() const {
        Arrays a;
        for (const auto& x : values_) {
            a.values.push_back(x ? x->data() : nullptr);
            a.lengths.push_back(x ? static_cast<int>(x->size()) : 0);
            a.formats.push_back(1);
        }
        return a;
    }
    void Add(std::string s, Oid type) {
        values_.emplace_back(std::move(s));
        types_.push_back(type);
    }
    std::vector<std::optional<std::string>> values_;
    std::vector<Oid> types_;
};

// Binary result columns.
int64_t IntAt(const PGresult* r, int row, int col) {
    const auto* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r, row, col));
    int n = PQgetlength(r, row, col);
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    if (n == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int64_t>(v);
}
std::string BytesAt(const PGresult* r, int row, int col) {
    return std::string(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
}
bool Failed(const PGresult* r) {
    if (!r) return true;
    ExecStatusType s = PQresultStatus(r);
    return s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK;
}
std::string SqlState(const PGresult* r) {
    const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
}
// A failed statement that tells the connection is gone or going: no answer
// from the server (libpq's own errors carry no SQLSTATE), a connection
// exception, or the server's notice that it ends the session.
bool ConnectionLost(const PGresult* r) {
    if (!Failed(r)) return false;
    std::string s = SqlState(r);
    return s.empty() || s.rfind(sqlstate::ConnectionExceptionClass, 0) == 0 || s.rfind(sqlstate::ServerGoingDown, 0) == 0;
}

// libpq's text as one line: its messages run over several lines, with
// tabs and the server's double blanks after "FATAL:".
std::string OneLine(const char* text) {
    std::string first = text ? text : "";
    first.resize(std::min(first.size(), first.find('\n')));   // the first line names the server
    std::string out;
    for (char c : first) {
        bool blank = c == ' ' || c == '\t' || c == '\r';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // What a server says is its own: bounded, so no peer can fill a line.
    return out.size() > 200 ? out.substr(0, 200) : out;
}

// One connection, made when first needed and again after it was lost.
class Connection {
public:
    explicit Connection(std::string conninfo) : conninfo_(std::move(conninfo)) {}
    ~Connection() { Drop(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The live connection, or nullptr when the server cannot be reached.
    PGconn* Get() {
        // A forked child shares the parent's socket: it must neither use
        // nor close it, so it connects on its own.
        if (conn_ && pid_ != ::getpid()) {
            conn_ = nullptr;
            lost_ = false;
            prepared_.clear();
        }
        if (!Bad()) return conn_;
        Drop();
        PGconn* c = Connect();
        if (!c) return nullptr;
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        Result r(PQexec(c, "SET lock_timeout = '10s'"));
        if (Failed(r.get())) {
            // A server that crashed just after taking the connection ends
            // it at its first statement (every backend goes while it
            // recovers): a lost connection, so that the call is tried again.
            if (ConnectionLost(r.get())) ++losses_;
            cause_ = OneLine(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c));
            PQfinish(c);
            return nullptr;
        }
        conn_ = c;
        pid_ = ::getpid();
        return conn_;
    }

    // Runs a statement prepared once per connection.
    Result Run(const std::string& sql, const Params& p) {
        PGconn* c = Get();
        if (!c) return nullptr;
        auto it = prepared_.find(sql);
        if (it == prepared_.end()) {
            std::string name = "rs" + std::to_string(nextName_++);
            Result prep = Checked(PQprepare(c, name.c_str(), sql.c_str(), p.Count(), p.Types().data()));
            if (Failed(prep.get())) return prep;
            it = prepared_.emplace(sql, name).first;
        }
        return Checked(p.Run(c, it->second.c_str()));
    }
    Result RunOnce(const std::string& sql, const Params& p) {
        PGconn* c = Get();
        if (!c) return nullptr;
        return Checked(p.RunText(c, sql));
    }
    Result Exec(const std::string& sql) {
        PGconn* c = Get();
        if (!c) return nullptr;
        return Checked(PQexec(c, sql.c_str()));
    }
    bool Bad() const { return !conn_ || lost_ || PQstatus(conn_) != CONNECTION_OK; }
    // Inside a transaction block that has met no error.
    bool InOpenTransaction() const { return conn_ && !Bad() && PQtransactionStatus(conn_) == PQTRANS_INTRANS; }
    // Connected, as far as the client knows: a server that restarted since
    // is only noticed by the next statement.
    bool Live() const { return conn_ && pid_ == ::getpid() && !Bad(); }
    // Counts the connections found lost, so a call can tell whether its
    // own statements lost one (a statement after the loss connects again).
    unsigned Losses() const { return losses_; }

    // Why the last statement or connection failed, in words: libpq's
    // line for a connection that could not be made (it names the host and
    // the port), the server's own message otherwise.
    const std::string& Cause() const { return cause_; }
    void ForgetCause() { cause_.clear(); }

    // The status a failed statement answers.
    uint16_t StatusOf(const PGresult* r) const {
        if (!r || Bad()) return status::IoError;
        std::string s = SqlState(r);
        if (s == sqlstate::UniqueViolation) return status::DuplicateKey;
        if (s == sqlstate::InsufficientPrivilege || s == sqlstate::ReadOnlySqlTransaction) return status::AccessDenied;
        if (s == sqlstate::SerializationFailure || s == sqlstate::DeadlockDetected) return status::Conflict;
        if (s == sqlstate::LockNotAvailable) return status::FileInUse;
        return status::IoError;
    }

    std::string Identifier(const std::string& name) {
        PGconn* c = Get();
        if (!c) return {};
        char* q = PQescapeIdentifier(c, name.data(), name.size());
        if (!q) return {};
        std::string out = q;
        PQfreemem(q);
        return out;
    }

private:
    // A new connection, waiting while the server answers that it is
    // starting up or recovering; nullptr when none can be had.
    PGconn* Connect() {
        // Settings that keep a dead peer from hanging a call; the
        // connection string's own values come later and win.
        const char* keys[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                              "tcp_user_timeout", "application_name", "dbname", nullptr};
        const char* vals[] = {"10", "10", "5", "3", "30000", "rentsched", conninfo_.c_str(), nullptr};
        const auto until = std::chrono::steady_clock::now() + StartingUpWait;
        bool triedOnceReady = false;
        for (;;) {
            PGconn* c = PQconnectdbParams(keys, vals, 1);
            if (!c) return nullptr;
            if (PQstatus(c) == CONNECTION_OK) return c;
            cause_ = OneLine(PQerrorMessage(c));
            PQfinish(c);
            // libpq tells "rejecting connections" (57P03) only through a ping.
            PGPing ping = PQpingParams(keys, vals, 1);
            if (ping == PQPING_REJECT && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(StartingUpPoll);
                continue;
            }
            // Ready between the two: one try more. A server that is up and
            // refuses this connection (a password) refuses it again.
            if (ping == PQPING_OK && !triedOnceReady) {
                triedOnceReady = true;
                continue;
            }
            return nullptr;
        }
    }
    Result Checked(PGresult* r) {
        if (ConnectionLost(r) && !lost_) {
            lost_ = true;
            ++losses_;
        }
        if (Failed(r) && cause_.empty()) cause_ = StatementCause(r);
        return Result(r);
    }
    // "the server at "HOST", port PORT: MESSAGE", the message the server's
    // own, or libpq's when no answer came.
    std::string StatementCause(const PGresult* r) const {
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        std::string message = OneLine(primary ? primary : r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
        if (message.empty()) message = "no answer";
        const char* host = PQhost(conn_);
        const char* port = PQport(conn_);
        return std::string("the server at \"") + (host ? host : "") + "\", port " + (port ? port : "") + ": " + message;
    }
    void Drop() {
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        lost_ = false;
        prepared_.clear();
    }
    std::string conninfo_;
    PGconn* conn_ = nullptr;
    bool lost_ = false;
    unsigned losses_ = 0;
    std::string cause_;
    pid_t pid_ = 0;
    std::map<std::string, std::string> prepared_;
    unsigned nextName_ = 1;
};

struct CatalogEntry {
    int64_t fileId = 0;
    FileSpec spec;
};

struct OpenFile {
    std::string name;    // in the catalog
    int64_t fileId = 0;
    std::string table;   // quoted identifier
    FileSpec spec;
    bool readOnly = false;
    int64_t token = 0;   // the catalog's id of the file, for kept records
    bool accelerated = false;   // opened in mode -1
    std::string posBlob;
    int64_t posSeq = 0;
    // The record the last call wrote, with the version its statement gave
    // it, by a key without duplicates (writtenKey, -1 for none); during the
    // next call, what the call before wrote.
    Row written, before;
    int writtenKey = -1, beforeKey = -1;

    void Wrote(int k, bool unique, const Row& row, const uint8_t* data, uint16_t length) {
        written = row;
        written.data.assign(reinterpret_cast<const char*>(data), length);
        writtenKey = unique ? k : -1;
    }
};

std::atomic<uint32_t> g_nextSerial{1};

class PgEngine final : public Engine {
public:
    explicit PgEngine(std::string conninfo) : conn_(std::move(conninfo)), files_(PosMagic, g_nextSerial++) {}
    const char* Name() const override { return "postgresql"; }
    std::string LastFailure() const override { return conn_.Cause(); }
    bool OnHostFiles() const override { return false; }
    void CloseAll() override {
        AbortTransaction();
        files_.Clear();
    }

    // A call that fails because the connection was lost (the server
    // restarted, crashed or ended the backend) connects again and is tried
    // once more before it answers. An Update or Delete whose first try
    // committed then meets a newer version and answers 80, which callers
    // already retry; an Insert meets its own record (InsertedBefore).
    uint16_t Call(Request& r) override {
        OpenFile* f = FileOf(r);
        if (f) {
            f->before = std::move(f->written);
            f->beforeKey = std::exchange(f->writtenKey, -1);
        }
        bool wasLive = conn_.Live();
        unsigned losses = conn_.Losses();
        conn_.ForgetCause();
        const bool txOp = r.op == op::BeginTransaction || r.op == op::EndTransaction || r.op == op::AbortTransaction;
        if (tx_.active && !txOp) return CallInTransaction(r, f);
        uint16_t st = DispatchCall(*this, r);
        for (int tries = 1; !txOp && wasLive && tries < MaxTries && conn_.Losses() != losses &&
                            (st == status::IoError || st == status::CreateIoError);
             ++tries) {
            losses = conn_.Losses();
            conn_.ForgetCause();
            retrying_ = true;
            st = DispatchCall(*this, r);
            retrying_ = false;
        }
        if ((f = FileOf(r))) f->beforeKey = -1;
        return st;
    }

private:
    template <class E>
    friend uint16_t recmgr::DispatchCall(E& engine, Request& r);

    Connection conn_;
    bool retrying_ = false;

    // ---- transactions -------------------------------------------------

    // Begin Transaction opens one on the connection; every call until End
    // or Abort runs in it, over every file. A connection lost meanwhile is
    // never made again in its middle (the writes after it would each be
    // kept alone): the transaction is lost, and End answers so.
    struct Transaction {
        bool active = false;
        bool lost = false;
        bool accelerated = false;   // a write to a file opened accelerated
        unsigned losses = 0;
    };
    Transaction tx_;

    uint16_t CallInTransaction(Request& r, OpenFile* f) {
        if (tx_.lost || conn_.Losses() != tx_.losses) {
            tx_.lost = true;
            return status::TransactionError;
        }
        uint16_t st = DispatchCall(*this, r);
        if (conn_.Losses() != tx_.losses || !conn_.InOpenTransaction()) tx_.lost = true;
        bool write = r.op == op::Insert || r.op == op::Update || r.op == op::Delete;
        if (write && st == status::Ok && (f = FileOf(r)) && f->accelerated) tx_.accelerated = true;
        if ((f = FileOf(r))) f->beforeKey = -1;
        return st;
    }
    uint16_t BeginTransaction() {
        if (tx_.active) return status::TransactionActive;
        Result res = conn_.Exec("BEGIN");
        if (Failed(res.get())) return conn_.StatusOf(res.get());
        tx_ = Transaction{};
        tx_.active = true;
        tx_.losses = conn_.Losses();
        return status::Ok;
    }
    uint16_t EndTransaction() {
        if (!tx_.active) return status::NoTransaction;
        bool whole = !tx_.lost && conn_.Losses() == tx_.losses && conn_.InOpenTransaction();
        uint16_t st = status::TransactionError;
        if (whole) {
            // A library's derived writes need not wait for the server's disk.
            if (tx_.accelerated) conn_.Exec("SET LOCAL synchronous_commit TO OFF");
            Result res = conn_.Exec("COMMIT");
            // A transaction that met an error is rolled back by COMMIT.
            if (!Failed(res.get()) && std::strcmp(PQcmdStatus(res.get()), "COMMIT") == 0) st = status::Ok;
            else if (Failed(res.get())) st = conn_.StatusOf(res.get());
        } else if (conn_.Losses() == tx_.losses && !conn_.Bad()) {
            conn_.Exec("ROLLBACK");
        }
        tx_ = Transaction{};
        return st;
    }
    uint16_t AbortTransaction() {
        if (!tx_.active) return status::NoTransaction;
        if (conn_.Losses() == tx_.losses && !conn_.Bad()) conn_.Exec("ROLLBACK");
        tx_ = Transaction{};
        return status::Ok;
    }
    OpenFileTable<OpenFile> files_;
    std::map<std::string, CatalogEntry> catalog_;

    // ---- position block ---------------------------------------------

    OpenFile* FileOf(const Request& r) { return files_.Of(r); }

    // A statement on an open file failed. A records table that is gone
    // means the file was replaced: its catalog entry is looked up again at
    // the next Open.
    uint16_t Failure(const OpenFile& f, const PGresult* r) {
        if (SqlState(r) == sqlstate::UndefinedTable) catalog_.erase(f.name);
        return conn_.StatusOf(r);
    }

    static std::string TableName(int64_t id) { return "rentsched_records_" + std::to_string(id); }

    // ---- Create -----------------------------------------------------

    uint16_t Create(Request& r) {
        FileSpec spec;
        size_t used = 0;
        if (!r.data) return status::DataBufferLength;
        if (uint16_t st = ParseFileSpec(r.data, r.dataLength, spec, &used)) return st;
        if (r.dosName.empty()) return status::InvalidFileName;
        catalog_.erase(CatalogName(r.dosName));
        if (!conn_.Get()) return status::CreateIoError;
        // Inside the caller's transaction it is a savepoint of it.
        const bool nested = tx_.active;
        Result begin = conn_.Exec(nested ? "SAVEPOINT rentsched_create" : "BEGIN");
        if (Failed(begin.get())) return status::CreateIoError;
        createDenied_ = false;
        uint16_t st = CreateInside(r, spec, used);
        Result end = conn_.Exec(st == status::Ok ? (nested ? "RELEASE SAVEPOINT rentsched_create" : "COMMIT")
                                                 : (nested ? "ROLLBACK TO SAVEPOINT rentsched_create" : "ROLLBACK"));
        if (st == status::Ok && Failed(end.get())) st = status::CreateIoError;
        // A user without the right to create tables is told so, not sent
        // looking for a directory.
        if (st == status::CreateIoError && createDenied_) st = status::AccessDenied;
        return st;
    }

    bool createDenied_ = false;
    uint16_t CreateInside(const Request& r, const FileSpec& spec, size_t used) {
        auto ok = [&](const std::string& sql) {
            Result res = conn_.Exec(sql);
            if (SqlState(res.get()) == sqlstate::InsufficientPrivilege) createDenied_ = true;
            return !Failed(res.get());
        };
        if (!ok("SELECT pg_advisory_xact_lock(" + std::to_string(CreateLockKey) + ")")) return status::CreateIoError;
        if (!ok("CREATE TABLE IF NOT EXISTS rentsched_files(id bigserial PRIMARY KEY, name text NOT NULL UNIQUE, "
                "format integer NOT NULL, spec bytea NOT NULL)"))
            return status::CreateIoError;
        std::string name = CatalogName(r.dosName);
        Params byName;
        byName.Text(name);
        Result old = conn_.RunOnce("SELECT id FROM rentsched_files WHERE name = $1", byName);
        if (Failed(old.get())) return status::CreateIoError;
        if (PQntuples(old.get()) > 0) {
            if (r.keyNumber == -1) return status::FileExists;
            // Replacing a file: its records go with it, in this transaction.
            int64_t oldId = IntAt(old.get(), 0, 0);
            std::string oldTable = conn_.Identifier(TableName(oldId));
            if (oldTable.empty() || !ok("DROP TABLE IF EXISTS " + oldTable)) return status::CreateIoError;
            Params del;
            del.Int(oldId);
            if (Failed(conn_.RunOnce("DELETE FROM rentsched_files WHERE id = $1", del).get())) return status::CreateIoError;
        }
        Params ins;
        ins.Text(name);
        ins.Bytes(r.data, used);
        Result made = conn_.RunOnce("INSERT INTO rentsched_files(name, format, spec) VALUES($1, " +
                                        std::to_string(FormatVersion) + ", $2) RETURNING id",
                                    ins);
        if (Failed(made.get()) || PQntuples(made.get()) != 1) return status::CreateIoError;
        int64_t id = IntAt(made.get(), 0, 0);
        std::string table = conn_.Identifier(TableName(id));
        if (table.empty()) return status::CreateIoError;
        std::string t = "CREATE TABLE " + table +
                        "(id bigserial PRIMARY KEY, ver bigint NOT NULL, data bytea NOT NULL";
        for (size_t k = 0; k < spec.keys.size(); ++k)
            t += ", " + Col("k", int(k)) + " bytea, " + Col("d", int(k)) + " bigint NOT NULL";
        t += ")";
        if (!ok(t)) return status::CreateIoError;
        for (size_t k = 0; k < spec.keys.size(); ++k) {
            int i = int(k);
            std::string index = conn_.Identifier(TableName(id) + "_k" + std::to_string(i));
            std::string sql = spec.keys[k].duplicates
                                  ? "CREATE INDEX " + index + " ON " + table + "(" + Col("k", i) + ", " + Col("d", i) + ")"
                                  : "CREATE UNIQUE INDEX " + index + " ON " + table + "(" + Col("k", i) + ")";
            if (index.empty() || !ok(sql)) return status::CreateIoError;
        }
        return status::Ok;
    }

    // ---- Open and Close ---------------------------------------------

    uint16_t Open(Request& r) {
        if (!r.posBlock) return status::PositionBlockLength;
        if (r.dosName.empty()) return status::InvalidFileName;
        std::string name = CatalogName(r.dosName);
        auto f = std::make_unique<OpenFile>();
        // A file once found keeps its catalog entry: files are opened
        // around every load and save, and the entry changes only when a
        // Create replaces the file.
        auto known = catalog_.find(name);
        if (known != catalog_.end()) {
            f->fileId = known->second.fileId;
            f->spec = known->second.spec;
        } else {
            Params byName;
            byName.Text(name);
            Result res = conn_.Run("SELECT id, format, spec, "
                                   "to_regclass(quote_ident('rentsched_records_' || id)) IS NOT NULL "
                                   "FROM rentsched_files WHERE name = $1",
                                   byName);
            if (Failed(res.get())) {
                // No catalog yet: no file has ever been created here.
                if (!conn_.Bad() && SqlState(res.get()) == sqlstate::UndefinedTable) return status::FileNotFound;
                return conn_.StatusOf(res.get());
            }
            if (PQntuples(res.get()) == 0) return status::FileNotFound;
            f->fileId = IntAt(res.get(), 0, 0);
            std::string spec = BytesAt(res.get(), 0, 2);
            bool tableThere = PQgetvalue(res.get(), 0, 3)[0] != 0;
            if (IntAt(res.get(), 0, 1) != FormatVersion || !tableThere ||
                ParseFileSpec(reinterpret_cast<const uint8_t*>(spec.data()), spec.size(), f->spec) != status::Ok)
                return status::NotOurFile;
            catalog_[name] = CatalogEntry{f->fileId, f->spec};
        }
        f->name = name;
        f->table = conn_.Identifier(TableName(f->fileId));
        if (f->table.empty()) return status::IoError;
        f->readOnly = r.keyNumber == -2;
        f->token = f->fileId;
        f->accelerated = r.keyNumber == -1;

        files_.Add(r, std::move(f));
        return status::Ok;
    }

    uint16_t Close(Request& r) { return files_.Close(r); }

    // ---- reading ----------------------------------------------------

    template <class Deliver>
    uint16_t Find(OpenFile& f, int k, uint16_t base, const std::string& blob, int64_t seq, Deliver deliver) {
        // A Get Equal of the record the call before wrote, by its unique
        // key, is answered with what that statement stored and the version
        // it gave: a round trip saved. A change another client makes after
        // it still answers 80 at this caller's next write.
        if (base == op::GetEqual && f.beforeKey == k && blob == f.before.blob) {
            const Row& w = f.before;
            deliver(FoundRow{w.id, w.ver, w.data, w.blob, w.seq});
            return status::Ok;
        }
        bool dup = f.spec.keys[k].duplicates;
        std::string sql = FindRowSql(f.table, k, dup, base, "$1", "$2");
        Params p;
        if (base != op::GetFirst) p.Bytes(blob.data(), blob.size());
        if (dup && (base == op::GetNext || base == op::GetPrevious)) p.Int(seq);
        Result res = conn_.Run(sql, p);
        if (Failed(res.get())) return Failure(f, res.get());
        if (PQntuples(res.get()) == 0) return base == op::GetEqual ? status::KeyNotFound : status::EndOfFile;
        auto view = [&](int c) {
            return std::string_view(PQgetvalue(res.get(), 0, c), static_cast<size_t>(PQgetlength(res.get(), 0, c)));
        };
        deliver(FoundRow{IntAt(res.get(), 0, 0), IntAt(res.get(), 0, 1), view(2), view(3), IntAt(res.get(), 0, 4)});
        return status::Ok;
    }

    uint16_t Get(Request& r) {
        return GetRecord(FileOf(r), r, [this](OpenFile& f, int k, uint16_t base, const std::string& blob,
                                              int64_t seq, auto deliver) { return Find(f, k, base, blob, seq, deliver); });
    }

    // ---- writing ----------------------------------------------------

    static std::vector<std::optional<std::string>> KeysOf(const OpenFile& f, const uint8_t* record) {
        std::vector<std::optional<std::string>> out;
        for (size_t k = 0; k < f.spec.keys.size(); ++k) {
            if (KeyIsNull(f.spec, int(k), record)) {
                out.emplace_back(std::nullopt);
            } else {
                std::string v = KeyValue(f.spec, int(k), record);
                out.emplace_back(KeyBlobFromValue(f.spec, int(k), reinterpret_cast<const uint8_t*>(v.data())));
            }
        }
        return out;
    }

    // The duplicate sequence a new value of key i takes: the end of its run.
    static std::string NextSeq(const OpenFile& f, int i, const std::string& param) {
        return "(SELECT coalesce(max(x." + Col("d", i) + "), 0) + 1 FROM " + f.table + " x WHERE x." + Col("k", i) +
               " = " + param + ")";
    }

    uint16_t Insert(Request& r) {
        OpenFile* f = FileOf(r);
        if (uint16_t st = CheckWrite(f, r, WriteKind::Insert)) return st;
        int k = r.keyNumber;

        auto keys = KeysOf(*f, r.data);
        size_t n = keys.size();
        std::string cols = "ver, data", vals = "1, $1", ret = "id";
        Params p;
        p.Bytes(r.data, r.dataLength);
        for (size_t i = 0; i < n; ++i) {
            int ii = int(i);
            std::string kp = Param(2 + ii);
            cols += ", " + Col("k", ii) + ", " + Col("d", ii);
            vals += ", " + kp + ", " +
                    (f->spec.keys[i].duplicates ? "CASE WHEN " + kp + " IS NULL THEN 0 ELSE " + NextSeq(*f, ii, kp) + " END"
                                                : std::string("0"));
            ret += ", " + Col("d", ii);
            p.Bytes(keys[i]);
        }
        // In a transaction a failed statement would end it: a duplicate key
        // there inserts nothing and answers 5, the transaction goes on.
        Result res = conn_.Run("INSERT INTO " + f->table + "(" + cols + ") VALUES(" + vals + ")" +
                                   (tx_.active ? " ON CONFLICT DO NOTHING" : "") + " RETURNING " + ret,
                               p);
        if (tx_.active && !Failed(res.get()) && PQntuples(res.get()) == 0) return status::DuplicateKey;
        if (Failed(res.get())) {
            // Tried again after the connection was lost: the first try may
            // have committed before the answer was lost with it.
            if (retrying_ && SqlState(res.get()) == sqlstate::UniqueViolation) return InsertedBefore(*f, r, keys);
            return Failure(*f, res.get());
        }
        if (PQntuples(res.get()) != 1) return status::IoError;
        Row row;
        row.id = IntAt(res.get(), 0, 0);
        row.ver = 1;
        row.seq = IntAt(res.get(), 0, 1 + k);
        return Inserted(*f, r, keys, row);
    }

    // The record r inserted is now the current one, and its place in the
    // order of r's key.
    static uint16_t Inserted(OpenFile& f, Request& r, const std::vector<std::optional<std::string>>& keys, Row& row) {
        int k = r.keyNumber;
        row.blob = keys[static_cast<size_t>(k)].value_or(std::string());
        std::string value = KeyValue(f.spec, k, r.data);
        std::memcpy(r.key, value.data(), value.size());
        SetPosition(r.posBlock, f, static_cast<int16_t>(k),
                    keys[static_cast<size_t>(k)] ? FlagRecord | FlagPosition : FlagRecord, row);
        f.Wrote(k, keys[static_cast<size_t>(k)] && !f.spec.keys[static_cast<size_t>(k)].duplicates, row, r.data,
                r.dataLength);
        return status::Ok;
    }

    // A retried Insert met a duplicate key: when the stored record is the
    // one being inserted, it is the first try's, and the Insert succeeded.
    uint16_t InsertedBefore(OpenFile& f, Request& r, const std::vector<std::optional<std::string>>& keys) {
        int k = r.keyNumber;
        const auto& blob = keys[static_cast<size_t>(k)];
        Params p;
        p.Bytes(r.data, r.dataLength);
        std::string sql = "SELECT id, ver, " + Col("d", k) + " FROM " + f.table + " WHERE data = $1";
        if (blob) {
            sql += " AND " + Col("k", k) + " = $2";
            p.Bytes(blob);
        }
        Result res = conn_.Run(sql + " ORDER BY id DESC LIMIT 1", p);
        if (Failed(res.get())) return Failure(f, res.get());
        if (PQntuples(res.get()) == 0) return status::DuplicateKey;
        Row row;
        row.id = IntAt(res.get(), 0, 0);
        row.ver = IntAt(res.get(), 0, 1);
        row.seq = IntAt(res.get(), 0, 2);
        return Inserted(f, r, keys, row);
    }

    // Why an Update or Delete of the current record matched nothing: 80
    // when another client changed or removed it, 10 when a key that may
    // not change was changed.
    uint16_t WhyNoMatch(const OpenFile& f, const Request& r,
                        const std::vector<std::optional<std::string>>* keys) {
        std::string sql = "SELECT ver";
        for (size_t i = 0; i < f.spec.keys.size(); ++i) sql += ", " + Col("k", int(i));
        sql += " FROM " + f.table + " WHERE id = $1";
        Params p;
        p.Int(Get64(r.posBlock + PosRowId));
        Result res = conn_.Run(sql, p);
        if (Failed(res.get())) return Failure(f, res.get());
        if (PQntuples(res.get()) == 0) return status::Conflict;
        if (IntAt(res.get(), 0, 0) != Get64(r.posBlock + PosVersion)) return status::Conflict;
        if (keys) {
            for (size_t i = 0; i < keys->size(); ++i) {
                int c = 1 + int(i);
                std::optional<std::string> old;
                if (!PQgetisnull(res.get(), 0, c)) old = BytesAt(res.get(), 0, c);
                if (old == (*keys)[i]) continue;
                if (GivenBack(r) && !f.spec.keys[i].duplicates) return status::Conflict;
                if (!f.spec.keys[i].modifiable) return status::ModifiableKey;
            }
        }
        return status::IoError;
    }

    uint16_t Update(Request& r) {
        OpenFile* f = FileOf(r);
        if (uint16_t st = CheckWrite(f, r, WriteKind::Update)) return st;
        int k = r.keyNumber;

        auto keys = KeysOf(*f, r.data);
        size_t n = keys.size();
        const bool givenBack = GivenBack(r);
        Params p;
        p.Bytes(r.data, r.dataLength);
        std::string set = "ver = ver + 1, data = $1", ret = "ver", guard;
        for (size_t i = 0; i < n; ++i) {
            int ii = int(i);
            std::string kp = Param(2 + ii), kc = Col("k", ii), dc = Col("d", ii);
            set += ", " + kc + " = " + kp + ", " + dc + " = ";
            // A duplicate key that keeps its value keeps its place in the run.
            set += f->spec.keys[i].duplicates ? "CASE WHEN " + kc + " IS NOT DISTINCT FROM " + kp + " THEN " + dc +
                                                    " WHEN " + kp + " IS NULL THEN 0 ELSE " + NextSeq(*f, ii, kp) + " END"
                                              : std::string("0");
            // A record given back keeps its unique key values (engine.h).
            if (!f->spec.keys[i].modifiable || (givenBack && !f->spec.keys[i].duplicates))
                guard += " AND " + kc + " IS NOT DISTINCT FROM " + kp;
            ret += ", " + dc;
            p.Bytes(keys[i]);
        }
        int at = 2 + int(n);
        p.Int(Get64(r.posBlock + PosRowId));
        p.Int(Get64(r.posBlock + PosVersion));
        Result res = conn_.Run("UPDATE " + f->table + " SET " + set + " WHERE id = " + Param(at) + " AND ver = " +
                                   Param(at + 1) + guard + " RETURNING " + ret,
                               p);
        if (Failed(res.get())) return Failure(*f, res.get());
        if (PQntuples(res.get()) == 0) return WhyNoMatch(*f, r, &keys);
        Row row;
        row.id = Get64(r.posBlock + PosRowId);
        row.ver = IntAt(res.get(), 0, 0);
        row.seq = IntAt(res.get(), 0, 1 + k);
        row.blob = keys[static_cast<size_t>(k)].value_or(std::string());
        SetPosition(r.posBlock, *f, static_cast<int16_t>(k),
                    keys[static_cast<size_t>(k)] ? FlagRecord | FlagPosition : FlagRecord, row);
        f->Wrote(k, keys[static_cast<size_t>(k)] && !f->spec.keys[static_cast<size_t>(k)].duplicates, row, r.data,
                 r.dataLength);
        return status::Ok;
    }

    uint16_t Delete(Request& r) {
        OpenFile* f = FileOf(r);
        if (uint16_t st = CheckWrite(f, r, WriteKind::Delete)) return st;
        Params p;
        p.Int(Get64(r.posBlock + PosRowId));
        p.Int(Get64(r.posBlock + PosVersion));
        Result res = conn_.Run("DELETE FROM " + f->table + " WHERE id = $1 AND ver = $2", p);
        if (Failed(res.get())) return Failure(*f, res.get());
        if (std::strcmp(PQcmdTuples(res.get()), "1") != 0) return WhyNoMatch(*f, r, nullptr);
        // The place in key order stays, so Get Next finds the record after
        // the deleted one; there is no current record to update.
        r.posBlock[PosFlags] = static_cast<uint8_t>(r.posBlock[PosFlags] & ~FlagRecord);
        return status::Ok;
    }
};

}  // namespace

}  // namespace recmgr

// What the module gives the loader: plain C functions over the engine (its
// C++ stays inside the module), in the one object the loader looks for.
namespace {

// Why a connection string is refused, after the setting's name, or
// nullptr: one that does not parse, or that sets a password (libpq's own
// password sources apply). libpq's own reason may quote the string,
// password and all: it is not passed on.
const char* RefusalOf(const char* conninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo, &err);
    if (err) PQfreemem(err);
    if (!opts) return "not a PostgreSQL connection string";
    bool password = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) password = true;
    PQconninfoFree(opts);
    if (password) return "holds a password, which is never kept in a setting (libpq reads it from PGPASSWORD or ~/.pgpass)";
    return nullptr;
}

// A text into the caller's buffer, NUL terminated and cut to fit; its length.
size_t CopyOut(const std::string& text, char* buffer, size_t size) {
    if (size == 0) return 0;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

void* OpenEngine(const char* conninfo) {
    try {
        if (RefusalOf(conninfo)) return nullptr;
        return new recmgr::PgEngine(conninfo);
    } catch (...) {
        return nullptr;
    }
}

size_t RefusalText(const char* conninfo, char* buffer, size_t size) {
    try {
        const char* why = RefusalOf(conninfo);
        return CopyOut(why ? why : "", buffer, size);
    } catch (...) {
        return CopyOut("", buffer, size);
    }
}

uint16_t CallEngine(void* engine, RsPgRequest* c) {
    try {
        recmgr::Request r;
        r.op = c->op;
        r.posBlock = c->posBlock;
        r.data = c->data;
        r.dataLength = c->dataLength;
        r.key = c->key;
        r.keyLength = c->keyLength;
        r.keyNumber = c->keyNumber;
        r.dosName = c->dosName ? c->dosName : "";
        r.hostPath = c->hostPath ? c->hostPath : "";
        uint16_t st = static_cast<recmgr::PgEngine*>(engine)->Call(r);
        c->dataLength = r.dataLength;
        return st;
    } catch (...) {   // out of memory: nothing may cross into the program
        return recmgr::status::IoError;
    }
}

void CloseAllEngine(void* engine) {
    try {
        static_cast<recmgr::PgEngine*>(engine)->CloseAll();
    } catch (...) {
    }
}

size_t LastFailureOf(void* engine, char* buffer, size_t size) {
    try {
        return CopyOut(static_cast<recmgr::PgEngine*>(engine)->LastFailure(), buffer, size);
    } catch (...) {
        return CopyOut("", buffer, size);
    }
}

void CloseEngine(void* engine) { delete static_cast<recmgr::PgEngine*>(engine); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const RsPgModule rentsched_pg_module_4;
extern "C" const RsPgModule rentsched_pg_module_4 = {
    "RSPGMOD", RS_PG_MODULE_REVISION, sizeof(RsPgModule), sizeof(RsPgRequest),
    OpenEngine, CallEngine, CloseAllEngine, LastFailureOf, CloseEngine, RefusalText,
};
static_assert(RS_PG_MODULE_REVISION == 4, "the exported object's name carries the revision: rename it too");
