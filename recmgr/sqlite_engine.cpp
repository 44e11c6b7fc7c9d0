#include "recmgr/sqlite_engine.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "recmgr/filespec.h"
#include "recmgr/io.h"
#include "recmgr/sql_engine_shared.h"

namespace recmgr {
namespace {

constexpr char FileMagic[] = "rentsched keyed file";
constexpr int FormatVersion = 1;
constexpr int BusyTimeoutMs = 3000;

// The first four bytes of our position blocks; the rest of the layout is
// shared with the other SQL engine (sql_engine_shared.h).
constexpr uint32_t PosMagic = 0x464B5352;   // "RSKF"

std::atomic<bool> g_keepLocked{false};


// The schema a specification gives, in the exact text SQLite keeps.
std::vector<std::pair<std::string, std::string>> SchemaFor(const FileSpec& spec) {
    std::vector<std::pair<std::string, std::string>> s;
    s.emplace_back("rs_file", "CREATE TABLE rs_file(magic TEXT NOT NULL, format INTEGER NOT NULL, spec BLOB NOT NULL)");
    std::string t = "CREATE TABLE rs_records(id INTEGER PRIMARY KEY AUTOINCREMENT, ver INTEGER NOT NULL, data BLOB NOT NULL";
    for (size_t k = 0; k < spec.keys.size(); ++k)
        t += ", " + Col("k", int(k)) + " BLOB, " + Col("d", int(k)) + " INTEGER NOT NULL";
    t += ")";
    s.emplace_back("rs_records", t);
    for (size_t k = 0; k < spec.keys.size(); ++k) {
        int i = int(k);
        if (spec.keys[k].duplicates)
            s.emplace_back(Col("rs_key", i), "CREATE INDEX " + Col("rs_key", i) + " ON rs_records(" +
                                                 Col("k", i) + ", " + Col("d", i) + ")");
        else
            s.emplace_back(Col("rs_key", i), "CREATE UNIQUE INDEX " + Col("rs_key", i) + " ON rs_records(" +
                                                 Col("k", i) + ")");
    }
    return s;
}

// The host's reason, as the tools' phrases are written: "permission denied".
std::string ErrnoText(int e) {
    std::string s = std::strerror(e);
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

uint16_t StatusOf(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW: return status::Ok;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return status::FileInUse;
        case SQLITE_CONSTRAINT: return status::DuplicateKey;
        case SQLITE_READONLY: return status::AccessDenied;
        default: return status::IoError;
    }
}

class Stmt {
public:
    Stmt(sqlite3* db, const std::string& sql) {
        rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr);
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool Ok() const { return rc_ == SQLITE_OK; }
    int PrepareRc() const { return rc_; }
    sqlite3_stmt* Get() { return s_; }
    void Reset() { sqlite3_reset(s_); sqlite3_clear_bindings(s_); }

private:
    sqlite3_stmt* s_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// One database connection with its prepared statements, kept between the
// program's Open and Close calls for as long as the host file is the same
// file (SqliteEngine::Reuse). SQLite reads every change another program
// commits at the start of each transaction, so keeping it hides nothing.
struct Connection {
    sqlite3* db = nullptr;
    bool readOnly = false;   // opened read-only: serves read-only Opens only
    // Why, when "read-only" would blame the wrong thing: the owner may not
    // even read it (mode 000, opened anyway by root).
    const char* whyReadOnly = "";
    FileSpec spec;           // validated when the connection was made
    // The file the connection was made on as it was after the last write
    // through it: the same device and inode (a file deleted or replaced is
    // another inode, as the connection keeps the old one open), access bits,
    // size and modification time (a file written over in place changes
    // them; SQLite's own check, the header's change counter, may match by
    // chance when the file is a copy of another of ours).
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    off_t size = 0;
    struct timespec mtime {};
    void Remember(const struct stat& st) {
        dev = st.st_dev;
        ino = st.st_ino;
        mode = st.st_mode;
        size = st.st_size;
        mtime = st.st_mtim;
    }
    bool Same(const struct stat& st) const {
        return dev == st.st_dev && ino == st.st_ino && mode == st.st_mode && size == st.st_size &&
               mtime.tv_sec == st.st_mtim.tv_sec && mtime.tv_nsec == st.st_mtim.tv_nsec;
    }
    // After a write through the connection: what it wrote is no change.
    void Wrote() {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && dev == st.st_dev && ino == st.st_ino) Remember(st);
        else dev = 0, ino = 0;
    }
    pid_t pid = ::getpid();
    std::map<std::string, std::unique_ptr<Stmt>> stmts;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        // A forked child leaves the parent's connection alone.
        if (pid != ::getpid()) {
            for (auto& [sql, st] : stmts) st.release();
            return;
        }
        stmts.clear();
        if (db) sqlite3_close_v2(db);
    }

    Stmt* Prepare(const std::string& sql) {
        auto it = stmts.find(sql);
        if (it != stmts.end()) {
            it->second->Reset();
            return it->second.get();
        }
        auto st = std::make_unique<Stmt>(db, sql);
        if (!st->Ok()) return nullptr;
        return stmts.emplace(sql, std::move(st)).first->second.get();
    }

    // No statement may keep its read lock once a call is over. Only one that
    // was stepped and not run to its end can hold one.
    void ResetAll() {
        for (auto& [sql, st] : stmts)
            if (sqlite3_stmt_busy(st->Get())) sqlite3_reset(st->Get());
    }

    int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // A file opened accelerated commits without waiting for the disk
    // (synchronous OFF): a crash of the program loses nothing, a power cut
    // may lose or damage what its writes did. Set before a write begins.
    // Its journal is then kept between transactions, cut to nothing, rather
    // than made and removed for each (the file system's work was most of
    // such a small commit); a journal of no bytes is never played back.
    bool syncOff = false;
    void Synchronous(bool off) {
        if (off == syncOff) return;
        Exec(off ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL");
        Exec(off ? "PRAGMA journal_mode=TRUNCATE" : "PRAGMA journal_mode=DELETE");
        syncOff = off;
    }

    // Exec for the texts every write runs (BEGIN, COMMIT, ROLLBACK): kept
    // prepared, as parsing them afresh was a good part of a small write.
    int Run(const char* sql) {
        Stmt* st = Prepare(sql);
        if (!st) {
            int rc = sqlite3_errcode(db);
            return rc == SQLITE_OK ? SQLITE_ERROR : rc;
        }
        int rc = sqlite3_step(st->Get());
        sqlite3_reset(st->Get());
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // The slot of the statement a Get of kind base (a Get without the
    // key-only offset: 5, 6, 7, 9 or 12) uses on key k.
    Stmt*& FindStatement(int k, uint16_t base) {
        size_t at = static_cast<size_t>(k) * 16 + (base & 15);
        if (finds.size() <= at) finds.resize(at + 1, nullptr);
        return finds[at];
    }
    std::vector<Stmt*> finds;   // into stmts
    Stmt* insert = nullptr;     // into stmts: the one Insert statement of the file's keys
    Stmt* insertMany = nullptr; // into stmts: Insert Extended's of a whole statement's rows
};

// The database's change counter (header bytes 24 to 27), which every
// commit of any program raises; read through the connection's own file.
bool ChangeCounter(sqlite3* db, uint32_t& counter) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;
    unsigned char b[4];
    if (file->pMethods->xRead(file, b, 4, 24) != SQLITE_OK) return false;
    counter = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return true;
}

// The rows a scan (Get Next or Get Previous, again and again) will meet
// next, read in one statement. Each read statement costs its own locks and
// checks of the file; a scan that goes on reads the next rows in growing
// batches instead. They are handed out only while the file's change
// counter is the one they were read under, so no program's commit since
// can go unseen, and any other call on the file drops them.
//
// A scan whose caller reads only the start of each record (a list of the
// reports' first fields) keeps only that much of each row: kept bytes, at
// least the fixed part that holds the keys. A later call that wants more
// reads afresh.
struct ReadAhead {
    static constexpr int MaxBatch = 64;
    int k = -1;
    uint16_t base = 0;
    uint32_t counter = 0;
    std::vector<Row> rows;
    size_t next = 0;
    bool end = false;   // the batch reached the end of the key's order
    int batch = 1;      // the next batch's size
    size_t kept = 0;    // data bytes kept of each row

    bool Serves(int key, uint16_t b) const { return key == k && b == base; }
    void Drop() {
        k = -1;
        rows.clear();
        next = 0;
        end = false;
        batch = 1;
    }
};

// A record's key blobs, one per key (none for a null key).
struct Keys {
    std::vector<std::optional<std::string>> blobs;
};

struct OpenFile {
    std::shared_ptr<Connection> conn;
    ReadAhead ahead;
    sqlite3* db = nullptr;   // conn's
    FileSpec spec;
    bool readOnly = false;
    int64_t token = 0;       // the host file's device and inode, for kept records
    bool accelerated = false;   // opened in mode -1
    // The place in key order, kept here because a key blob may not fit
    // the position block.
    std::string posBlob;
    int64_t posSeq = 0;
    // The data bytes the Get being served can take (its buffer's length).
    size_t wanted = 0;
    // Insert Extended's key blobs, their room kept from call to call.
    std::vector<Keys> extendedKeys;

    ~OpenFile() {
        if (conn && conn->pid == ::getpid()) conn->ResetAll();
    }

    Stmt* Prepare(const std::string& sql) { return conn->Prepare(sql); }
    int Exec(const char* sql) { return conn->Exec(sql); }
    int Run(const char* sql) { return conn->Run(sql); }
};

std::atomic<uint32_t> g_nextSerial{1};

class SqliteEngine final : public Engine {
public:
    SqliteEngine() : files_(PosMagic, g_nextSerial++) {}
    ~SqliteEngine() override { CloseAll(); }
    const char* Name() const override { return "sqlite"; }
    std::string LastFailure() const override { return cause_; }
    void CloseAll() override {
        AbortTransaction();
        files_.Clear();
        connections_.clear();
    }

    uint16_t Call(Request& r) override {
        bool scan = r.op == op::GetNext || r.op == op::GetPrevious || r.op == op::GetKeyNext ||
                    r.op == op::GetKeyPrevious;
        bool write = r.op == op::Insert || r.op == op::Update || r.op == op::Delete || r.op == op::InsertExtended;
        OpenFile* f = FileOf(r);
        if (f && !scan) f->ahead.Drop();
        cause_.clear();
        if (f && tx_.active && (write || IsGet(r.op))) {
            if (tx_.lost) return status::TransactionError;
            if (uint16_t st = Join(*f)) return st;
        }
        uint16_t st = DispatchCall(*this, r);
        if ((f = FileOf(r))) {
            f->conn->ResetAll();
            if (!tx_.active && write && st == status::Ok) f->conn->Wrote();
            // SQLite gives a transaction up by itself after some failures
            // (a full disk): the writes after it would each be kept alone.
            if (tx_.active && Joined(*f->conn) && sqlite3_get_autocommit(f->db)) tx_.lost = true;
            if (st == status::AccessDenied && cause_.empty()) cause_ = f->conn->whyReadOnly;
        }
        return st;
    }

private:
    template <class E>
    friend uint16_t recmgr::DispatchCall(E& engine, Request& r);

    OpenFileTable<OpenFile> files_;
    std::string cause_;   // of the last call (Cause)
    // By host path: the connection last made on the file there.
    std::map<std::string, std::shared_ptr<Connection>> connections_;

    // ---- transactions -------------------------------------------------

    // Begin Transaction opens nothing yet: each file joins at its first read
    // or write after it, with a write transaction of its own database held
    // until End or Abort. End commits them one after the other, so the
    // transaction is whole within each file.
    struct Transaction {
        bool active = false;
        bool lost = false;   // a file's transaction was given up by SQLite
        std::vector<std::shared_ptr<Connection>> joined;
    };
    Transaction tx_;

    static bool IsGet(uint16_t op) {
        uint16_t base = op >= op::KeyOnly ? static_cast<uint16_t>(op - op::KeyOnly) : op;
        return base == op::GetEqual || base == op::GetNext || base == op::GetPrevious ||
               base == op::GetGreaterOrEqual || base == op::GetFirst;
    }
    bool Joined(const Connection& c) const {
        for (const auto& j : tx_.joined)
            if (j.get() == &c) return true;
        return false;
    }
    uint16_t Join(OpenFile& f) {
        if (Joined(*f.conn)) return status::Ok;
        f.conn->Synchronous(f.accelerated);
        int rc = f.Run("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) return StatusOf(rc);
        tx_.joined.push_back(f.conn);
        return status::Ok;
    }
    uint16_t BeginTransaction() {
        if (tx_.active) return status::TransactionActive;
        tx_ = Transaction{};
        tx_.active = true;
        return status::Ok;
    }
    uint16_t EndTransaction() {
        if (!tx_.active) return status::NoTransaction;
        uint16_t st = tx_.lost ? status::TransactionError : status::Ok;
        for (auto& c : tx_.joined) {
            if (sqlite3_get_autocommit(c->db)) continue;   // given up already
            int rc = st == status::Ok ? c->Run("COMMIT") : SQLITE_OK;
            if (st != status::Ok || rc != SQLITE_OK) {
                if (st == status::Ok) st = StatusOf(rc);
                if (!sqlite3_get_autocommit(c->db)) c->Run("ROLLBACK");
            }
            c->Wrote();
        }
        tx_ = Transaction{};
        return st;
    }
    uint16_t AbortTransaction() {
        if (!tx_.active) return status::NoTransaction;
        for (auto& c : tx_.joined)
            if (!sqlite3_get_autocommit(c->db)) c->Run("ROLLBACK");
        tx_ = Transaction{};
        return status::Ok;
    }

    // ---- position block ---------------------------------------------

    OpenFile* FileOf(const Request& r) { return files_.Of(r); }

    // ---- Create -----------------------------------------------------

    uint16_t Create(Request& r) {
        FileSpec spec;
        size_t used = 0;
        if (!r.data) return status::DataBufferLength;
        if (uint16_t st = ParseFileSpec(r.data, r.dataLength, spec, &used)) return st;
        if (r.hostPath.empty()) return status::InvalidFileName;
        connections_.erase(r.hostPath);   // the file there is about to be another
        io::FileState state = io::Probe(r.hostPath, nullptr, nullptr, 0);
        if (state == io::FileState::Directory) return status::InvalidFileName;
        if (state != io::FileState::Missing && r.keyNumber == -1) return status::FileExists;

        // Build the new file beside the old one and rename it into place, so
        // that a failure leaves the old file (or none) and never half a file.
        // The temporary name is this process's own, so two programs
        // creating the same file never build into one temporary file.
        static unsigned serial = 0;
        std::string temp = r.hostPath + ".rs-new." + std::to_string(::getpid()) + "." + std::to_string(++serial);
        io::RemoveFile(temp);
        io::RemoveFile(temp + "-journal");
        uint16_t st = BuildFile(temp, spec, r.data, used);
        if (st == status::Ok) {
            // A journal left over from the file being replaced must never be
            // played back into the new one.
            if (r.keyNumber == -1) {
                // Create only when missing: the other program's file, made
                // meanwhile, is kept.
                io::MoveResult moved = io::MoveToNewName(temp, r.hostPath);
                if (moved == io::MoveResult::Exists) st = status::FileExists;
                else if (moved == io::MoveResult::Failed) st = status::CreateIoError;
            } else if (!io::RemoveFile(r.hostPath + "-journal") || !io::RenameFile(temp, r.hostPath)) {
                st = status::CreateIoError;
            }
        }
        if (st != status::Ok) {
            io::RemoveFile(temp);
            io::RemoveFile(temp + "-journal");
        }
        return st;
    }

    static uint16_t BuildFile(const std::string& path, const FileSpec& spec, const uint8_t* bytes, size_t used) {
        Connection f;
        int rc = sqlite3_open_v2(path.c_str(), &f.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 io::VfsName());
        if (rc != SQLITE_OK) return status::CreateIoError;
        // The classic page size is kept in the file specification; SQLite's own
        // pages stay at its default, which suits whole-record blobs better.
        f.Exec("PRAGMA synchronous=FULL");
        if (f.Exec("BEGIN IMMEDIATE") != SQLITE_OK) return status::CreateIoError;
        for (const auto& [name, sql] : SchemaFor(spec)) {
            if (f.Exec(sql.c_str()) != SQLITE_OK) {
                f.Exec("ROLLBACK");
                return status::CreateIoError;
            }
        }
        Stmt* ins = f.Prepare("INSERT INTO rs_file(magic, format, spec) VALUES(?1, ?2, ?3)");
        if (!ins) return status::CreateIoError;
        sqlite3_bind_text(ins->Get(), 1, FileMagic, -1, SQLITE_STATIC);
        sqlite3_bind_int(ins->Get(), 2, FormatVersion);
        sqlite3_bind_blob(ins->Get(), 3, bytes, static_cast<int>(used), SQLITE_STATIC);
        if (sqlite3_step(ins->Get()) != SQLITE_DONE || f.Exec("COMMIT") != SQLITE_OK) {
            if (!sqlite3_get_autocommit(f.db)) f.Exec("ROLLBACK");
            return status::CreateIoError;
        }
        f.stmts.clear();
        int closeRc = sqlite3_close(f.db);
        f.db = nullptr;
        return closeRc == SQLITE_OK ? status::Ok : status::CreateIoError;
    }

    // ---- Open and Close ---------------------------------------------

    uint16_t Open(Request& r) {
        if (!r.posBlock) return status::PositionBlockLength;
        if (r.hostPath.empty()) return status::InvalidFileName;
        struct stat st {};
        if (::stat(r.hostPath.c_str(), &st) != 0) {
            connections_.erase(r.hostPath);
            return status::FileNotFound;
        }
        if (S_ISDIR(st.st_mode)) return status::InvalidFileName;
        std::shared_ptr<Connection> conn = Reuse(r.hostPath, st);
        if (!conn) {
            connections_.erase(r.hostPath);
            if (uint16_t why = Connect(r.hostPath, st, conn, cause_)) return why;
            connections_[r.hostPath] = conn;
        }
        auto f = std::make_unique<OpenFile>();
        f->conn = conn;
        f->db = conn->db;
        f->spec = conn->spec;
        f->readOnly = conn->readOnly || r.keyNumber == -2;
        f->token = static_cast<int64_t>((static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino));
        f->accelerated = r.keyNumber == -1;
        files_.Add(r, std::move(f));
        return status::Ok;
    }

    // The connection last made on the file at path, when the file there is
    // still the file it was made on (Connection::Same); otherwise nullptr.
    std::shared_ptr<Connection> Reuse(const std::string& path, const struct stat& st) {
        auto it = connections_.find(path);
        if (it == connections_.end()) return nullptr;
        const Connection& c = *it->second;
        if (c.pid != ::getpid() || !c.Same(st)) return nullptr;
        return it->second;
    }

    // A new connection on the file at path, validated; 0 or the status
    // Open answers, with its cause in words when 46 would blame the wrong
    // thing.
    static uint16_t Connect(const std::string& path, const struct stat& st, std::shared_ptr<Connection>& out,
                            std::string& cause) {
        bool ownerWritable = false;
        std::string head;
        switch (io::Probe(path, &ownerWritable, &head, 100)) {
            case io::FileState::Missing: return status::FileNotFound;
            case io::FileState::Directory: return status::InvalidFileName;
            case io::FileState::Unreadable:
                cause = ErrnoText(errno);
                return status::AccessDenied;
            case io::FileState::NotRegular:
                cause = "not a regular file";
                return status::AccessDenied;
            case io::FileState::Readable: break;
        }
        // Not a SQLite database at all (empty, random bytes): ours it is not,
        // and SQLite never gets the chance to touch it.
        if (head.size() < 100 || std::memcmp(head.data(), "SQLite format 3", 16) != 0)
            return status::NotOurFile;

        auto c = std::make_shared<Connection>();
        c->readOnly = !ownerWritable;
        if ((st.st_mode & S_IRUSR) == 0) c->whyReadOnly = "permission denied";
        // One thread uses a connection: SQLite's own locking of it is waste.
        int flags = (c->readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(path.c_str(), &c->db, flags, io::VfsName());
        if (rc != SQLITE_OK) return rc == SQLITE_CANTOPEN ? status::AccessDenied : status::NotOurFile;
        sqlite3_busy_timeout(c->db, BusyTimeoutMs);
        sqlite3_db_config(c->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(c->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        // FULL is what this build of SQLite gives every connection: asking
        // for it again would read the schema in a read transaction of its
        // own, one more round of locks and checks of the file at each open.
        if (!sqlite3_compileoption_used("DEFAULT_SYNCHRONOUS=2")) c->Exec("PRAGMA synchronous=FULL");
        if (g_keepLocked) c->Exec("PRAGMA locking_mode=EXCLUSIVE");
        if (uint16_t why = Validate(*c)) return why;
        c->ResetAll();
        c->path = path;
        c->Remember(st);
        out = std::move(c);
        return status::Ok;
    }

    // The file is ours when its schema is exactly what its own stored
    // specification gives and nothing else lives in it.
    static uint16_t Validate(Connection& f) {
        if (f.Exec("BEGIN") != SQLITE_OK) return status::NotOurFile;
        uint16_t st = ValidateInside(f);
        f.Exec("COMMIT");
        return st;
    }

    static uint16_t ValidateInside(Connection& f) {
        Stmt* meta = f.Prepare("SELECT magic, format, spec FROM rs_file");
        if (!meta) {
            int rc = sqlite3_errcode(f.db);
            return (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) ? status::FileInUse : status::NotOurFile;
        }
        sqlite3_stmt* s = meta->Get();
        if (sqlite3_step(s) != SQLITE_ROW) return status::NotOurFile;
        const unsigned char* magic = sqlite3_column_text(s, 0);
        if (!magic || std::strcmp(reinterpret_cast<const char*>(magic), FileMagic) != 0 ||
            sqlite3_column_int(s, 1) != FormatVersion || sqlite3_column_type(s, 2) != SQLITE_BLOB)
            return status::NotOurFile;
        std::string spec(static_cast<const char*>(sqlite3_column_blob(s, 2)),
                         static_cast<size_t>(sqlite3_column_bytes(s, 2)));
        if (sqlite3_step(s) != SQLITE_DONE) return status::NotOurFile;   // exactly one row
        if (ParseFileSpec(reinterpret_cast<const uint8_t*>(spec.data()), spec.size(), f.spec) != status::Ok)
            return status::NotOurFile;

        auto want = SchemaFor(f.spec);
        size_t matched = 0;
        Stmt* master = f.Prepare("SELECT type, name, sql FROM sqlite_master");
        if (!master) return status::NotOurFile;
        s = master->Get();
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            auto text = [&](int c) {
                const unsigned char* t = sqlite3_column_text(s, c);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            std::string type = text(0), name = text(1), sql = text(2);
            if (type == "table" && name == "sqlite_sequence") continue;
            bool ok = false;
            for (const auto& [wname, wsql] : want)
                if (name == wname && sql == wsql) ok = true;
            if (!ok) return status::NotOurFile;
            ++matched;
        }
        if (rc != SQLITE_DONE || matched != want.size()) return status::NotOurFile;
        return status::Ok;
    }

    uint16_t Close(Request& r) { return files_.Close(r); }

    // ---- reading ----------------------------------------------------

    static std::string_view BlobAt(sqlite3_stmt* s, int c) {
        const void* b = sqlite3_column_blob(s, c);
        return b ? std::string_view(static_cast<const char*>(b), static_cast<size_t>(sqlite3_column_bytes(s, c)))
                 : std::string_view();
    }

    // The row a find statement stands on: columns id, ver, data, key blob, place.
    static FoundRow FoundRowAt(sqlite3_stmt* s) {
        return FoundRow{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), BlobAt(s, 2), BlobAt(s, 3),
                        sqlite3_column_int64(s, 4)};
    }

    // Finds one record in key k's order and hands it to deliver; 0, 9/4
    // when there is none, or an error status. The statement of each key and
    // kind of Get is prepared once per connection.
    template <class Deliver>
    static uint16_t Find(OpenFile& f, int k, uint16_t base, const std::string& blob, int64_t seq, Deliver deliver) {
        if (base == op::GetNext || base == op::GetPrevious) return Scan(f, k, base, blob, seq, deliver);
        bool dup = f.spec.keys[k].duplicates;
        Stmt*& st = f.conn->FindStatement(k, base);
        if (st) st->Reset();
        else st = f.Prepare(FindRowSql("rs_records", k, dup, base, "?1", "?2"));
        if (!st) return StatusOf(sqlite3_errcode(f.db));
        sqlite3_stmt* s = st->Get();
        if (base != op::GetFirst) sqlite3_bind_blob(s, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        if (dup && (base == op::GetNext || base == op::GetPrevious)) sqlite3_bind_int64(s, 2, seq);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) return base == op::GetEqual ? status::KeyNotFound : status::EndOfFile;
        if (rc != SQLITE_ROW) return StatusOf(rc);
        deliver(FoundRowAt(s));
        sqlite3_reset(s);
        return status::Ok;
    }

    // Get Next and Get Previous: from the rows read ahead while they are
    // still what the file holds, otherwise a batch of the rows that follow.
    template <class Deliver>
    static uint16_t Scan(OpenFile& f, int k, uint16_t base, const std::string& blob, int64_t seq, Deliver deliver) {
        ReadAhead& a = f.ahead;
        // Inside a transaction the change counter stays while this program
        // writes, so rows read ahead could hide its own changes.
        if (!sqlite3_get_autocommit(f.db)) a.Drop();
        uint32_t counter = 0;
        if (a.Serves(k, base) && f.wanted <= a.kept && ChangeCounter(f.db, counter) && counter == a.counter) {
            if (a.next < a.rows.size()) {
                const Row& row = a.rows[a.next++];
                deliver(FoundRow{row.id, row.ver, row.data, row.blob, row.seq, row.size});
                return status::Ok;
            }
            if (a.end) return status::EndOfFile;
        }
        int batch = a.Serves(k, base) && f.wanted <= a.kept ? a.batch : 1;
        a.Drop();
        a.kept = std::max<size_t>(f.wanted, f.spec.recordLength);
        bool dup = f.spec.keys[k].duplicates;
        Stmt* st = batch == 1 ? f.conn->FindStatement(k, base) : nullptr;
        if (st) st->Reset();
        else st = f.Prepare(FindRowSql("rs_records", k, dup, base, "?1", "?2", batch));
        if (batch == 1) f.conn->FindStatement(k, base) = st;
        if (!st) return StatusOf(sqlite3_errcode(f.db));
        sqlite3_stmt* s = st->Get();
        sqlite3_bind_blob(s, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        if (dup) sqlite3_bind_int64(s, 2, seq);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) return status::EndOfFile;
        if (rc != SQLITE_ROW) return StatusOf(rc);
        // Read under the statement's own lock: the state these rows are of.
        bool counted = ChangeCounter(f.db, a.counter);
        deliver(FoundRowAt(s));
        int got = 1;
        while (got < batch && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            FoundRow row = FoundRowAt(s);
            bool cut = row.data.size() > a.kept;
            a.rows.push_back(Row{row.id, row.ver, std::string(row.data.substr(0, a.kept)), std::string(row.blob), row.seq,
                                 cut ? row.data.size() : 0});
            ++got;
        }
        sqlite3_reset(s);
        if (got < batch && rc != SQLITE_DONE) a.rows.clear();   // a failure: nothing kept
        else a.end = got < batch;
        if (counted && sqlite3_get_autocommit(f.db)) {
            a.k = k;
            a.base = base;
        }
        a.batch = std::min(batch * 4, ReadAhead::MaxBatch);
        return status::Ok;
    }

    uint16_t Get(Request& r) {
        OpenFile* f = FileOf(r);
        if (f) f->wanted = r.op >= op::KeyOnly || !r.data ? 0 : r.dataLength;
        return GetRecord(f, r, [](OpenFile& file, int k, uint16_t base, const std::string& blob, int64_t seq,
                                  auto deliver) { return Find(file, k, base, blob, seq, deliver); });
    }

    // ---- writing ----------------------------------------------------

    static Keys KeysOf(const OpenFile& f, const uint8_t* record) {
        Keys out;
        KeysInto(f, record, out);
        return out;
    }
    // Into out, whose strings keep their room from record to record.
    static void KeysInto(const OpenFile& f, const uint8_t* record, Keys& out) {
        out.blobs.resize(f.spec.keys.size());
        for (size_t k = 0; k < f.spec.keys.size(); ++k) {
            if (KeyIsNull(f.spec, int(k), record)) {
                out.blobs[k].reset();
                continue;
            }
            if (!out.blobs[k]) out.blobs[k].emplace();
            KeyBlobOfRecord(f.spec, int(k), record, *out.blobs[k]);
        }
    }

    // The next duplicate sequence of a key value: equal keys keep the order
    // in which they arrived.
    // 0, or the status of a failed read or a damaged sequence.
    static uint16_t NextSeq(OpenFile& f, int k, const std::string& blob, int64_t& seq) {
        Stmt* st = f.Prepare("SELECT coalesce(max(" + Col("d", k) + "), 0) FROM rs_records WHERE " +
                             Col("k", k) + " = ?1");
        if (!st) return StatusOf(sqlite3_errcode(f.db));
        sqlite3_bind_blob(st->Get(), 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        if (int rc = sqlite3_step(st->Get()); rc != SQLITE_ROW) return rc == SQLITE_DONE ? status::IoError : StatusOf(rc);
        // The end of the run plus one; a stored sequence with no next (a
        // damaged file) is an I/O error, never a wrapped or real number.
        const bool sound = sqlite3_column_type(st->Get(), 0) == SQLITE_INTEGER;
        const int64_t last = sqlite3_column_int64(st->Get(), 0);
        sqlite3_reset(st->Get());
        if (!sound || last < 0 || last == INT64_MAX) return status::IoError;
        seq = last + 1;
        return status::Ok;
    }

    // Runs body inside one write transaction; commits when it answers 0.
    // Inside the engine's transaction the body runs in it: its one write
    // statement is undone by SQLite alone when it fails.
    template <typename Body>
    static uint16_t InTransaction(OpenFile& f, Body body) {
        if (!sqlite3_get_autocommit(f.db)) return body();
        f.conn->Synchronous(f.accelerated);
        int rc = f.Run("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) return StatusOf(rc);
        uint16_t st = body();
        if (st == status::Ok) {
            rc = f.Run("COMMIT");
            if (rc != SQLITE_OK) st = StatusOf(rc);
            if (st == status::DuplicateKey) st = status::IoError;
        }
        if (st != status::Ok && !sqlite3_get_autocommit(f.db)) f.Run("ROLLBACK");
        return st;
    }

    static void BindKeys(sqlite3_stmt* s, int first, const Keys& keys, const std::vector<int64_t>& seqs) {
        for (size_t k = 0; k < keys.blobs.size(); ++k) {
            int at = first + 2 * int(k);
            if (keys.blobs[k])
                sqlite3_bind_blob(s, at, keys.blobs[k]->data(), static_cast<int>(keys.blobs[k]->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, at);
            sqlite3_bind_int64(s, at + 1, seqs[k]);
        }
    }

    uint16_t Insert(Request& r) {
        OpenFile* f = FileOf(r);
        if (uint16_t st = CheckWrite(f, r, WriteKind::Insert)) return st;
        int k = r.keyNumber;

        Keys keys = KeysOf(*f, r.data);
        std::vector<int64_t> seqs(keys.blobs.size(), 0);
        Row row;
        uint16_t st = InTransaction(*f, [&]() -> uint16_t {
            for (size_t i = 0; i < keys.blobs.size(); ++i)
                if (f->spec.keys[i].duplicates && keys.blobs[i])
                    if (uint16_t s = NextSeq(*f, int(i), *keys.blobs[i], seqs[i])) return s;
            // Its text depends on the number of keys alone: built once per
            // connection (an import inserts thousands of records).
            Stmt*& ins = f->conn->insert;
            if (ins) {
                ins->Reset();
            } else {
                std::string sql = "INSERT INTO rs_records(ver, data";
                std::string vals = "1, ?1";
                for (size_t i = 0; i < keys.blobs.size(); ++i) {
                    sql += ", " + Col("k", int(i)) + ", " + Col("d", int(i));
                    vals += ", ?" + std::to_string(2 + 2 * i) + ", ?" + std::to_string(3 + 2 * i);
                }
                sql += ") VALUES(" + vals + ")";
                ins = f->Prepare(sql);
            }
            if (!ins) return StatusOf(sqlite3_errcode(f->db));
            sqlite3_bind_blob(ins->Get(), 1, r.data, r.dataLength, SQLITE_STATIC);
            BindKeys(ins->Get(), 2, keys, seqs);
            int rc = sqlite3_step(ins->Get());
            sqlite3_reset(ins->Get());
            if (rc != SQLITE_DONE) return StatusOf(rc);
            row.id = sqlite3_last_insert_rowid(f->db);
            row.ver = 1;
            return status::Ok;
        });
        if (st != status::Ok) return st;
        std::string value = KeyValue(f->spec, k, r.data);
        std::memcpy(r.key, value.data(), value.size());
        row.blob = keys.blobs[k].value_or(std::string());
        row.seq = seqs[k];
        SetPosition(r.posBlock, *f, static_cast<int16_t>(k), keys.blobs[k] ? FlagRecord | FlagPosition : FlagRecord, row);
        return status::Ok;
    }

    // Insert Extended. Where every key is unique, the records go in with
    // one statement for up to 64 of them (a statement costs SQLite its own
    // work besides its rows: its start and end, the file's row counter).
    // The statement is INSERT OR FAIL: a record that meets a duplicate (or
    // fails otherwise) stops it with the records before it kept, as single
    // Inserts would keep them, so SQLite needs no journal of its own to
    // undo a statement (a temporary file, written page by page, statement
    // after statement of an import). The record that stopped it and the
    // rest then go in one by one, so the answer and what is stored are
    // exactly those of the single Inserts. A key with duplicates numbers
    // each record after the one before: such a file inserts one by one
    // throughout.
    static constexpr size_t RowsPerStatement = 64;

    uint16_t InsertExtended(Request& r) {
        OpenFile* f = FileOf(r);
        if (!f) return status::FileNotOpen;
        const bool keep = r.keyNumber == -1;   // no currency change
        if (!keep && (r.keyNumber < 0 || r.keyNumber >= static_cast<int>(f->spec.keys.size())))
            return status::InvalidKeyNumber;
        std::vector<ExtendedRecord> records;
        if (uint16_t st = ParseExtended(r, records)) return st;
        if (!keep && (!r.key || r.keyLength < f->spec.keys[r.keyNumber].length)) return status::KeyBufferTooShort;
        if (f->readOnly) return status::AccessDenied;

        bool together = records.size() > 1;
        for (const Key& key : f->spec.keys) together = together && !key.duplicates;
        Row last;
        const size_t done = together ? InsertTogether(*f, records, last) : 0;
        if (done == 0 || done < records.size()) return InsertOneByOne(r, *f, records, done, keep);
        if (!keep) {
            const int k = r.keyNumber;
            const ExtendedRecord& rec = records.back();
            std::string value = KeyValue(f->spec, k, rec.data);
            std::memcpy(r.key, value.data(), value.size());
            last.ver = 1;
            const Keys& lastKeys = f->extendedKeys[(records.size() - 1) % RowsPerStatement];
            last.blob = lastKeys.blobs[k].value_or(std::string());
            SetPosition(r.posBlock, *f, static_cast<int16_t>(k),
                        lastKeys.blobs[k] ? FlagRecord | FlagPosition : FlagRecord, last);
        }
        PutExtendedCount(r, done);
        return status::Ok;
    }

    // The records in statements of up to RowsPerStatement; how many are
    // stored when the first statement that could not store all its records
    // stopped (or all of them). last gets the last row's id.
    static size_t InsertTogether(OpenFile& f, const std::vector<ExtendedRecord>& records, Row& last) {
        std::vector<Keys>& keys = f.extendedKeys;
        size_t done = 0;
        while (done < records.size()) {
            const size_t n = std::min(RowsPerStatement, records.size() - done);
            if (keys.size() < n) keys.resize(n);
            bool lengthsRight = true;
            for (size_t i = 0; i < n && lengthsRight; ++i) {
                const ExtendedRecord& rec = records[done + i];
                lengthsRight = rec.length >= f.spec.recordLength &&
                               (f.spec.Variable() || rec.length == f.spec.recordLength);
                if (lengthsRight) KeysInto(f, rec.data, keys[i]);
            }
            if (!lengthsRight) break;   // a record of a wrong length: the Inserts answer for it
            const bool inside = !sqlite3_get_autocommit(f.db);
            size_t stoppedAfter = 0;   // records a stopped statement kept
            uint16_t st = InTransaction(f, [&] { return InsertStatement(f, &records[done], n, last, stoppedAfter); });
            if (st != status::Ok) {
                // Kept only inside the engine's transaction, which goes on;
                // a transaction of the call's own was undone whole.
                if (inside && !sqlite3_get_autocommit(f.db)) done += stoppedAfter;
                break;
            }
            done += n;
        }
        return done;
    }

    // One INSERT OR FAIL of n records whose key blobs are in extendedKeys.
    // When it stops, stoppedAfter is the records it kept.
    static uint16_t InsertStatement(OpenFile& f, const ExtendedRecord* records, size_t n, Row& last,
                                    size_t& stoppedAfter) {
        // A whole statement's is kept at hand; a shorter one is the last of
        // a call.
        Stmt*& whole = f.conn->insertMany;
        Stmt* ins = nullptr;
        if (n == RowsPerStatement && whole) {
            ins = whole;
        } else {
            ins = f.Prepare(InsertSql(f.spec.keys.size(), n));
            if (n == RowsPerStatement) whole = ins;
        }
        if (!ins) return StatusOf(sqlite3_errcode(f.db));
        sqlite3_stmt* s = ins->Get();
        int at = 1;
        for (size_t i = 0; i < n; ++i) {
            sqlite3_bind_blob(s, at++, records[i].data, records[i].length, SQLITE_STATIC);
            for (const std::optional<std::string>& blob : f.extendedKeys[i].blobs) {
                if (blob) sqlite3_bind_blob(s, at, blob->data(), static_cast<int>(blob->size()), SQLITE_STATIC);
                else sqlite3_bind_null(s, at);
                sqlite3_bind_int64(s, at + 1, 0);
                at += 2;
            }
        }
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc == SQLITE_DONE) {
            last.id = sqlite3_last_insert_rowid(f.db);
            return status::Ok;
        }
        // Stopped: the records before the one that failed are in.
        if (sqlite3_get_autocommit(f.db)) return StatusOf(rc);   // SQLite gave the transaction up
        const auto kept = static_cast<size_t>(sqlite3_changes(f.db));
        if (kept > 0 && kept < n) {
            stoppedAfter = kept;
            // A statement that stops leaves the file's row counter behind
            // its rows; a row number is never given twice.
            if (uint16_t raised = RaiseRowCounter(f, sqlite3_last_insert_rowid(f.db))) return raised;
        }
        return StatusOf(rc);
    }

    // Single Inserts from records[from] on; the position as before the call
    // when the call asks for no currency change.
    uint16_t InsertOneByOne(Request& r, OpenFile& f, const std::vector<ExtendedRecord>& records, size_t from,
                            bool keep) {
        uint8_t position[PositionBlockSize];
        std::memcpy(position, r.posBlock, sizeof position);
        const std::string posBlob = f.posBlob;
        const int64_t posSeq = f.posSeq;
        uint8_t keyBuffer[MaxKeyLength + 1];
        uint16_t st = status::Ok;
        size_t inserted = from;
        for (; inserted < records.size(); ++inserted) {
            Request one = r;
            one.op = op::Insert;
            one.data = records[inserted].data;
            one.dataLength = records[inserted].length;
            if (keep) {
                one.key = keyBuffer;
                one.keyLength = sizeof keyBuffer;
                one.keyNumber = 0;
            }
            if ((st = Insert(one)) != status::Ok) break;
        }
        if (keep) {
            std::memcpy(r.posBlock, position, sizeof position);
            f.posBlob = posBlob;
            f.posSeq = posSeq;
        }
        PutExtendedCount(r, inserted);
        return st;
    }

    // SQLite's row counter of the records table (AUTOINCREMENT's) raised to
    // at least id: a statement stopped by a failing row never updates it.
    static uint16_t RaiseRowCounter(OpenFile& f, int64_t id) {
        Stmt* up = f.Prepare("UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'rs_records' AND seq < ?1");
        if (!up) return StatusOf(sqlite3_errcode(f.db));
        sqlite3_bind_int64(up->Get(), 1, id);
        int rc = sqlite3_step(up->Get());
        sqlite3_reset(up->Get());
        if (rc != SQLITE_DONE) return StatusOf(rc);
        if (sqlite3_changes(f.db) > 0) return status::Ok;
        Stmt* ins = f.Prepare(
            "INSERT INTO sqlite_sequence(name, seq) SELECT 'rs_records', ?1 "
            "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'rs_records')");
        if (!ins) return StatusOf(sqlite3_errcode(f.db));
        sqlite3_bind_int64(ins->Get(), 1, id);
        rc = sqlite3_step(ins->Get());
        sqlite3_reset(ins->Get());
        return rc == SQLITE_DONE ? status::Ok : StatusOf(rc);
    }

    // The Insert statement of a file with this many keys, for rows records.
    static std::string InsertSql(size_t keyCount, size_t rows) {
        std::string sql = "INSERT OR FAIL INTO rs_records(ver, data";
        std::string row = "(1, ?";
        for (size_t i = 0; i < keyCount; ++i) {
            sql += ", " + Col("k", int(i)) + ", " + Col("d", int(i));
            row += ", ?, ?";
        }
        row += ")";
        sql += ") VALUES" + row;
        for (size_t i = 1; i < rows; ++i) sql += ", " + row;
        return sql;
    }

    // The current record as the position block names it, read again inside
    // the write transaction: 80 when another program changed or removed it.
    static uint16_t Current(OpenFile& f, const uint8_t* p, Row& row) {
        Stmt* st = f.Prepare("SELECT ver, data FROM rs_records WHERE id = ?1");
        if (!st) return StatusOf(sqlite3_errcode(f.db));
        sqlite3_bind_int64(st->Get(), 1, Get64(p + PosRowId));
        int rc = sqlite3_step(st->Get());
        if (rc == SQLITE_DONE) return status::Conflict;
        if (rc != SQLITE_ROW) return StatusOf(rc);
        row.id = Get64(p + PosRowId);
        // Versions count up from 1; one that is no such number, or has no
        // next, comes from a damaged file and is never raised.
        const bool versionSound = sqlite3_column_type(st->Get(), 0) == SQLITE_INTEGER;
        row.ver = sqlite3_column_int64(st->Get(), 0);
        const void* d = sqlite3_column_blob(st->Get(), 1);
        row.data.assign(d ? static_cast<const char*>(d) : "", static_cast<size_t>(sqlite3_column_bytes(st->Get(), 1)));
        sqlite3_reset(st->Get());
        if (!versionSound || row.ver < 1 || row.ver == INT64_MAX) return status::IoError;
        if (row.ver != Get64(p + PosVersion)) return status::Conflict;
        if (row.data.size() < f.spec.recordLength) return status::IoError;
        return status::Ok;
    }

    uint16_t Update(Request& r) {
        OpenFile* f = FileOf(r);
        if (uint16_t st = CheckWrite(f, r, WriteKind::Update)) return st;
        int k = r.keyNumber;

        Keys keys = KeysOf(*f, r.data);
        std::vector<int64_t> seqs(keys.blobs.size(), 0);
        Row row;
        const bool givenBack = GivenBack(r);
        uint16_t st = InTransaction(*f, [&]() -> uint16_t {
            if (uint16_t s = Current(*f, r.posBlock, row)) return s;
            Keys old = KeysOf(*f, reinterpret_cast<const uint8_t*>(row.data.data()));
            Stmt* oldSeq = nullptr;
            for (size_t i = 0; i < keys.blobs.size(); ++i) {
                bool changed = keys.blobs[i] != old.blobs[i];
                if (changed && givenBack && !f->spec.keys[i].duplicates) return status::Conflict;
                if (changed && !f->spec.keys[i].modifiable) return status::ModifiableKey;
                if (!f->spec.keys[i].duplicates || !keys.blobs[i]) continue;
                if (changed) {
                    if (uint16_t s = NextSeq(*f, int(i), *keys.blobs[i], seqs[i])) return s;
                } else {
                    oldSeq = f->Prepare("SELECT " + Col("d", int(i)) + " FROM rs_records WHERE id = ?1");
                    if (!oldSeq) return StatusOf(sqlite3_errcode(f->db));
                    sqlite3_bind_int64(oldSeq->Get(), 1, row.id);
                    if (sqlite3_step(oldSeq->Get()) != SQLITE_ROW) return status::IoError;
                    seqs[i] = sqlite3_column_int64(oldSeq->Get(), 0);
                    sqlite3_reset(oldSeq->Get());
                }
            }
            std::string sql = "UPDATE rs_records SET ver = ver + 1, data = ?1";
            for (size_t i = 0; i < keys.blobs.size(); ++i)
                sql += ", " + Col("k", int(i)) + " = ?" + std::to_string(2 + 2 * i) + ", " + Col("d", int(i)) +
                       " = ?" + std::to_string(3 + 2 * i);
            sql += " WHERE id = ?" + std::to_string(2 + 2 * keys.blobs.size());
            Stmt* up = f->Prepare(sql);
            if (!up) return StatusOf(sqlite3_errcode(f->db));
            sqlite3_bind_blob(up->Get(), 1, r.data, r.dataLength, SQLITE_STATIC);
            BindKeys(up->Get(), 2, keys, seqs);
            sqlite3_bind_int64(up->Get(), 2 + 2 * int(keys.blobs.size()), row.id);
            int rc = sqlite3_step(up->Get());
            sqlite3_reset(up->Get());
            if (rc != SQLITE_DONE) return StatusOf(rc);
            row.ver += 1;
            return status::Ok;
        });
        if (st != status::Ok) return st;
        row.blob = keys.blobs[k].value_or(std::string());
        row.seq = seqs[k];
        SetPosition(r.posBlock, *f, static_cast<int16_t>(k), keys.blobs[k] ? FlagRecord | FlagPosition : FlagRecord, row);
        return status::Ok;
    }

    uint16_t Delete(Request& r) {
        OpenFile* f = FileOf(r);
        if (uint16_t st = CheckWrite(f, r, WriteKind::Delete)) return st;
        Row row;
        uint16_t st = InTransaction(*f, [&]() -> uint16_t {
            if (uint16_t s = Current(*f, r.posBlock, row)) return s;
            Stmt* del = f->Prepare("DELETE FROM rs_records WHERE id = ?1");
            if (!del) return StatusOf(sqlite3_errcode(f->db));
            sqlite3_bind_int64(del->Get(), 1, row.id);
            int rc = sqlite3_step(del->Get());
            sqlite3_reset(del->Get());
            return rc == SQLITE_DONE ? status::Ok : StatusOf(rc);
        });
        if (st != status::Ok) return st;
        // The place in key order stays, so Get Next finds the record after
        // the deleted one; there is no current record to update.
        r.posBlock[PosFlags] = static_cast<uint8_t>(r.posBlock[PosFlags] & ~FlagRecord);
        return status::Ok;
    }
};

}  // namespace

std::unique_ptr<Engine> MakeSqliteEngine() { return std::make_unique<SqliteEngine>(); }

void KeepFilesLockedWhileConnected(bool on) { g_keepLocked = on; }

}  // namespace recmgr
