// What only the shared engine has: its connection setting, its catalog of
// files by DOS name, key order against the embedded engine, a server that
// goes away, and the server's access rights.
#include <libpq-fe.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <random>

#include "recmgr/pg_engine.h"
#include "recmgr/tests/engine_fixture.h"

namespace recmgr::testing {
namespace {

class PgEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = PgServer::Shared(&why);
        if (!server) GTEST_SKIP() << why;
        engine = MakeEngine(server->Uri());
        ASSERT_NE(engine, nullptr);
    }
    // Create and Open by DOS name, as the resident passes it.
    static uint16_t CreateNamed(Handle& h, const std::string& dosName, Bytes spec) {
        Request r;
        r.op = op::Create;
        r.posBlock = h.pos;
        r.data = spec.data();
        r.dataLength = static_cast<uint16_t>(spec.size());
        r.key = h.key;
        r.keyLength = MaxKeyLength;
        r.dosName = dosName;
        return h.engine.Call(r);
    }
    static uint16_t OpenNamed(Handle& h, const std::string& dosName) {
        Request r;
        r.op = op::Open;
        r.posBlock = h.pos;
        r.key = h.key;
        r.keyLength = MaxKeyLength;
        r.dosName = dosName;
        return h.engine.Call(r);
    }
    static std::string Unique(const std::string& stem) {
        static int n = 0;
        return stem + std::to_string(::getpid()) + "_" + std::to_string(++n) + ".DAT";
    }
    PgServer* server = nullptr;
    std::unique_ptr<Engine> engine;
};

TEST(PgSettingTest, AConnectionStringWithAPasswordIsRefused) {
    struct Case {
        const char* setting;
        bool engine;
    };
    const Case cases[] = {
        {"postgresql:///rent?host=/run/postgresql", true},
        {"postgres://office-server/rent?user=appraiser", true},
        {"host=/run/postgresql dbname=rent", true},
        {"postgresql://appraiser:secret@office-server/rent", false},
        {"postgresql://office-server/rent?password=secret", false},
        {"host=office-server password=secret", false},
        {"host='unterminated", false},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(IsPgTarget(c.setting)) << c.setting;
        EXPECT_EQ(MakeEngine(c.setting) != nullptr, c.engine) << c.setting;
    }
    EXPECT_FALSE(IsPgTarget("sqlite"));
    EXPECT_EQ(MakeEngine("mysql"), nullptr);
}

TEST_F(PgEngineTest, FilesAreNamedByTheirDosNameWhateverItHolds) {
    // DOS does not tell case or the two separators apart; the name is a
    // value, never part of a statement.
    std::string base = Unique("C:\\APPR\\ADDM");
    std::string other = base;
    for (char& c : other) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\') c = '/';
    }
    Handle a(*engine), b(*engine);
    ASSERT_EQ(CreateNamed(a, base, AddendumSpec()), status::Ok);
    ASSERT_EQ(OpenNamed(a, base), status::Ok);
    ASSERT_EQ(a.Insert(AddendumRecord("ONE", 8, 1, 1, 2000)), status::Ok);
    ASSERT_EQ(OpenNamed(b, other), status::Ok);
    Bytes rec;
    ASSERT_EQ(b.Get(op::GetFirst, rec), status::Ok);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec.data()), "ONE");

    const std::string hostile[] = {
        Unique("X'); DROP TABLE rentsched_files; --"),
        Unique("\"rentsched_files\""),
        Unique("7\\RNTCLIP"),
    };
    for (const std::string& name : hostile) {
        Handle h(*engine);
        EXPECT_EQ(OpenNamed(h, name), status::FileNotFound) << name;
        ASSERT_EQ(CreateNamed(h, name, ClipSpec()), status::Ok) << name;
        ASSERT_EQ(OpenNamed(h, name), status::Ok) << name;
        EXPECT_EQ(h.pos[PosKeyLengths], 26) << name;
    }
    // The first file is still there, untouched.
    Handle c(*engine);
    ASSERT_EQ(OpenNamed(c, base), status::Ok);
    ASSERT_EQ(c.Get(op::GetFirst, rec), status::Ok);
    EXPECT_EQ(c.pos[PosKeyLengths], 12);
}

TEST_F(PgEngineTest, ACatalogEntryThatIsNotWholeIsNotOurFile) {
    struct Case {
        const char* what;
        std::string change;   // %ID% is the file's catalog id
    };
    const Case cases[] = {
        {"records table dropped", "DROP TABLE rentsched_records_%ID%"},
        {"specification damaged", "UPDATE rentsched_files SET spec = '\\x00'::bytea WHERE id = %ID%"},
        {"another format", "UPDATE rentsched_files SET format = 2 WHERE id = %ID%"},
    };
    for (const Case& c : cases) {
        std::string name = Unique("DAMAGED");
        Handle h(*engine);
        ASSERT_EQ(CreateNamed(h, name, AddendumSpec()), status::Ok);
        std::string sql = c.change;
        std::string id = "(SELECT id FROM rentsched_files WHERE name = '" + name + "')";
        for (size_t at; (at = sql.find("%ID%")) != std::string::npos;) sql.replace(at, 4, id);
        if (sql.rfind("DROP", 0) == 0) {
            // A table name cannot be a subquery: look the id up first.
            PGconn* pc = PQconnectdb(server->Uri().c_str());
            PGresult* r = PQexec(pc, ("SELECT id FROM rentsched_files WHERE name = '" + name + "'").c_str());
            ASSERT_EQ(PQntuples(r), 1);
            sql = "DROP TABLE rentsched_records_" + std::string(PQgetvalue(r, 0, 0));
            PQclear(r);
            PQfinish(pc);
        }
        ASSERT_TRUE(server->Sql(sql)) << sql;
        EXPECT_EQ(OpenNamed(h, name), status::NotOurFile) << c.what;
        Bytes rec;
        EXPECT_EQ(h.Get(op::GetFirst, rec), status::FileNotOpen) << c.what;
        // Create replaces it with a whole file again.
        ASSERT_EQ(CreateNamed(h, name, AddendumSpec()), status::Ok) << c.what;
        EXPECT_EQ(OpenNamed(h, name), status::Ok) << c.what;
    }
}

// Random keys with every byte value, in both engines: the same order.
TEST_F(PgEngineTest, KeyOrderIsTheEmbeddedEnginesByteForByte) {
    TempDir dir;
    auto embedded = MakeEngine("sqlite");
    Handle pg(*engine), lite(*embedded);
    std::string name = Unique("ORDER");
    ASSERT_EQ(CreateNamed(pg, name, ClipSpec()), status::Ok);
    ASSERT_EQ(OpenNamed(pg, name), status::Ok);
    ASSERT_EQ(lite.Create(dir / "order.dat", ClipSpec()), status::Ok);
    ASSERT_EQ(lite.Open(dir / "order.dat"), status::Ok);
    std::mt19937 rng(42);
    for (int i = 0; i < 400; ++i) {
        Bytes r(26, 0);
        Put16(r, 0, static_cast<uint16_t>(rng() % 3 == 0 ? rng() : rng() % 4));
        Put16(r, 2, static_cast<uint16_t>(rng() % 2 ? 0x00FF : 0xFF00 + rng() % 3));
        size_t len = rng() % 22;
        for (size_t b = 0; b < len; ++b) r[4 + b] = static_cast<uint8_t>(rng() % 4 ? 1 + rng() % 255 : 0x80 + rng() % 4);
        r.push_back(static_cast<uint8_t>(i));
        r.push_back(0);
        uint16_t a = pg.Insert(r), b = lite.Insert(r);
        ASSERT_EQ(a, b) << i;
    }
    auto walk = [](Handle& h, uint16_t first, uint16_t next) {
        std::vector<Bytes> seen;
        Bytes rec;
        for (uint16_t st = h.Get(first, rec); st == status::Ok; st = h.Get(next, rec)) seen.push_back(rec);
        return seen;
    };
    std::vector<Bytes> forward = walk(pg, op::GetFirst, op::GetNext);
    EXPECT_GT(forward.size(), 300u);
    EXPECT_EQ(forward, walk(lite, op::GetFirst, op::GetNext));
    // And backwards from a key in the middle.
    Bytes mid(forward[forward.size() / 2].begin(), forward[forward.size() / 2].begin() + 26);
    Bytes rec;
    ASSERT_EQ(pg.Get(op::GetGreaterOrEqual, rec, 0, &mid), status::Ok);
    ASSERT_EQ(lite.Get(op::GetGreaterOrEqual, rec, 0, &mid), status::Ok);
    EXPECT_EQ(walk(pg, op::GetPrevious, op::GetPrevious), walk(lite, op::GetPrevious, op::GetPrevious));
}

// An Update that changes a key the file specification does not let change
// answers 10 and stores nothing, as the embedded engine does.
TEST_F(PgEngineTest, AKeyThatMayNotChangeAnswersModifiableKeyOnBothEngines) {
    TempDir dir;
    auto embedded = MakeEngine("sqlite");
    // key 0: 4 bytes, not modifiable; key 1: 2 bytes, modifiable, duplicates.
    Bytes spec = MakeSpec(8, 512, 2, 0, {{1, 4, 0x00}, {5, 2, 0x03}});
    auto record = [](const char* k0, uint16_t k1, uint8_t fill) {
        Bytes r(8, fill);
        std::memcpy(r.data(), k0, 4);
        Put16(r, 4, k1);
        return r;
    };
    Handle pg(*engine), lite(*embedded);
    std::string name = Unique("FIXED");
    ASSERT_EQ(CreateNamed(pg, name, spec), status::Ok);
    ASSERT_EQ(OpenNamed(pg, name), status::Ok);
    ASSERT_EQ(lite.Create(dir / "fixed.dat", spec), status::Ok);
    ASSERT_EQ(lite.Open(dir / "fixed.dat"), status::Ok);
    for (Handle* h : {&pg, &lite}) {
        SCOPED_TRACE(h == &pg ? "postgresql" : "sqlite");
        ASSERT_EQ(h->Insert(record("AAAA", 1, 0x11)), status::Ok);
        Bytes rec, k{'A', 'A', 'A', 'A'};
        ASSERT_EQ(h->Get(op::GetEqual, rec, 0, &k), status::Ok);
        EXPECT_EQ(h->Update(record("BBBB", 1, 0x22)), status::ModifiableKey);
        EXPECT_EQ(h->Update(record("AAAA", 7, 0x33)), status::Ok);   // the modifiable one may
        ASSERT_EQ(h->Get(op::GetEqual, rec, 0, &k), status::Ok);
        EXPECT_EQ(rec, record("AAAA", 7, 0x33));
        Bytes other{'B', 'B', 'B', 'B'};
        EXPECT_EQ(h->Get(op::GetEqual, rec, 0, &other), status::KeyNotFound);
    }
}

TEST_F(PgEngineTest, AServerThatGoesAwayAnswersIoErrorAtOnceAndTheNextCallConnectsAgain) {
    std::string name = Unique("AWAY");
    Handle h(*engine);
    ASSERT_EQ(CreateNamed(h, name, AddendumSpec()), status::Ok);
    ASSERT_EQ(OpenNamed(h, name), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("KEEP", 8, 1, 1, 2000, 0x11)), status::Ok);
    Bytes rec, k = AddendumKey("KEEP", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);

    ASSERT_TRUE(server->Stop());
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(h.Update(AddendumRecord("KEEP", 8, 1, 1, 2000, 0x22)), status::IoError);
    EXPECT_EQ(h.Insert(AddendumRecord("NEW", 8, 1, 1, 2000)), status::IoError);
    EXPECT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::IoError);
    Handle other(*engine);
    EXPECT_EQ(OpenNamed(other, Unique("UNSEEN")), status::IoError);
    EXPECT_EQ(CreateNamed(other, Unique("NEVER"), AddendumSpec()), status::CreateIoError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_TRUE(server->Start());

    // The open file and its current record survive: the Update goes through.
    EXPECT_EQ(h.Update(AddendumRecord("KEEP", 8, 1, 1, 2000, 0x33)), status::Ok);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[300], 0x33);
    k = AddendumKey("NEW", 8);
    EXPECT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::KeyNotFound);
}

// After a restart the open connection is dead, which only the next
// statement finds out: that call connects again and is tried once more, so
// no caller ever sees the restart.
TEST_F(PgEngineTest, AServerRestartBetweenCallsCostsTheCallerNothing) {
    std::string name = Unique("RESTART");
    Handle h(*engine);
    ASSERT_EQ(CreateNamed(h, name, AddendumSpec()), status::Ok);
    ASSERT_EQ(OpenNamed(h, name), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("KEEP", 8, 1, 1, 2000, 0x11)), status::Ok);
    Bytes rec, k = AddendumKey("KEEP", 8);
    auto restart = [&] {
        ASSERT_TRUE(server->Stop());
        ASSERT_TRUE(server->Start());
    };
    // Each kind of call, each the first after a restart.
    restart();
    EXPECT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    restart();
    EXPECT_EQ(h.Update(AddendumRecord("KEEP", 8, 1, 1, 2000, 0x22)), status::Ok);
    restart();
    EXPECT_EQ(h.Insert(AddendumRecord("NEW", 8, 1, 1, 2000, 0x44)), status::Ok);
    restart();
    Handle other(*engine);
    EXPECT_EQ(OpenNamed(other, name), status::Ok);
    restart();
    EXPECT_EQ(CreateNamed(other, Unique("AFTER"), AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[300], 0x22);
    restart();
    EXPECT_EQ(h.Delete(), status::Ok);
    EXPECT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::KeyNotFound);

    // An Update whose first try committed before its answer was lost: the
    // try again finds a newer version, 80, which callers retry.
    k = AddendumKey("NEW", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    uint8_t before[PositionBlockSize];
    std::memcpy(before, h.pos, sizeof before);
    ASSERT_EQ(h.Update(AddendumRecord("NEW", 8, 1, 1, 2000, 0x55)), status::Ok);
    std::memcpy(h.pos, before, sizeof before);   // as if the answer never came
    restart();
    EXPECT_EQ(h.Update(AddendumRecord("NEW", 8, 1, 1, 2000, 0x66)), status::Conflict);
}

// A server that crashed, or cut the connection on purpose, leaves the
// client's connection looking sound: the first statement after it gets the
// server's last words (57P01, 57P02) or nothing at all. That call connects
// again, waits while the server is still recovering (57P03), and is tried
// once more, whichever call it is.
TEST_F(PgEngineTest, AConnectionCutByTheServerCostsTheNextCallNothing) {
    std::string app = "rs_cut_" + std::to_string(::getpid());
    auto cut = MakeEngine(server->Uri() + "&application_name=" + app);
    ASSERT_NE(cut, nullptr);
    const std::string backend = "SELECT pid FROM pg_stat_activity WHERE application_name = '" + app + "'";
    struct Way {
        const char* what;
        std::function<bool()> cut;
    };
    const Way ways[] = {
        {"immediate restart", [&] { return server->StopImmediately() && server->Start(); }},
        {"pg_terminate_backend", [&] { return server->Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                          "WHERE application_name = '" + app + "'"); }},
        // Every backend is ended and the server recovers before it takes
        // connections again.
        {"kill -9 of the backend", [&] {
             std::string pid = server->Value(backend);
             return !pid.empty() && ::kill(std::stoi(pid), SIGKILL) == 0;
         }},
    };
    std::string name = Unique("CUT");
    Handle h(*cut);
    ASSERT_EQ(CreateNamed(h, name, AddendumSpec()), status::Ok);
    ASSERT_EQ(OpenNamed(h, name), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("KEEP", 8, 1, 1, 2000, 0x11)), status::Ok);
    Bytes rec, k = AddendumKey("KEEP", 8);
    uint8_t fill = 0x20;
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        // A read first, as a save's probe is, then a write first.
        ASSERT_TRUE(w.cut());
        EXPECT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok) << cut->LastFailure();
        ASSERT_TRUE(w.cut());
        EXPECT_EQ(h.Update(AddendumRecord("KEEP", 8, 1, 1, 2000, ++fill)), status::Ok) << cut->LastFailure();
        ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
        EXPECT_EQ(rec[300], fill);
    }
}

// An Insert committed, then the connection went with its answer: the try
// again meets the record. When it is the very record being inserted, it is
// the first try's and the Insert answers 0 with that record current;
// another record under the key is a true duplicate.
TEST_F(PgEngineTest, AnInsertWhoseCommitWasLostWithTheConnectionSucceeds) {
    std::string name = Unique("LOST");
    Handle h(*engine);
    ASSERT_EQ(CreateNamed(h, name, AddendumSpec()), status::Ok);
    ASSERT_EQ(OpenNamed(h, name), status::Ok);
    Bytes first = AddendumRecord("ONCE", 8, 1, 1, 2000, 0x11);
    ASSERT_EQ(h.Insert(first), status::Ok);
    // Without a lost connection the same Insert is a duplicate.
    EXPECT_EQ(h.Insert(first), status::DuplicateKey);

    ASSERT_TRUE(server->Stop());
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(h.Insert(first), status::Ok);
    EXPECT_EQ(h.Update(AddendumRecord("ONCE", 8, 1, 1, 2000, 0x22)), status::Ok);   // it is the current record
    Bytes rec, k = AddendumKey("ONCE", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[300], 0x22);
    EXPECT_EQ(h.Get(op::GetNext, rec, 0), status::EndOfFile);   // one record, not two

    ASSERT_TRUE(server->Stop());
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(h.Insert(AddendumRecord("ONCE", 8, 1, 1, 2000, 0x33)), status::DuplicateKey);
}

// A stored version at the top of its range (a damaged table) cannot be
// raised: the server refuses the overflow, Update answers 2 and the record
// stays as it was.
TEST_F(PgEngineTest, AVersionAtTheTopOfItsRangeAnswersIoErrorAndStaysUnchanged) {
    std::string name = Unique("TOPVER");
    Handle h(*engine);
    ASSERT_EQ(CreateNamed(h, name, AddendumSpec()), status::Ok);
    ASSERT_EQ(OpenNamed(h, name), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("TOP", 8, 1, 1, 2000, 0x11)), status::Ok);
    ASSERT_EQ(h.Close(), status::Ok);
    PGconn* pc = PQconnectdb(server->Uri().c_str());
    PGresult* r = PQexec(pc, ("SELECT id FROM rentsched_files WHERE name = '" + name + "'").c_str());
    ASSERT_EQ(PQntuples(r), 1);
    const std::string table = "rentsched_records_" + std::string(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(pc);
    ASSERT_TRUE(server->Sql("UPDATE " + table + " SET ver = 9223372036854775807"));

    Handle again(*engine);
    ASSERT_EQ(OpenNamed(again, name), status::Ok);
    Bytes rec;
    ASSERT_EQ(again.Get(op::GetFirst, rec), status::Ok);
    EXPECT_EQ(again.Update(AddendumRecord("TOP", 8, 1, 1, 2000, 0x22)), status::IoError);
    Handle look(*engine);
    ASSERT_EQ(OpenNamed(look, name), status::Ok);
    ASSERT_EQ(look.Get(op::GetFirst, rec), status::Ok);
    EXPECT_EQ(rec[300], 0x11);
}

// A save reads its record back right after the Update: that Get Equal is
// answered with what the Update stored, without a round trip. Another
// client's change in between is not lost: this caller's next write answers
// 80, and the next read goes to the server and shows it.
TEST_F(PgEngineTest, AGetEqualRightAfterAWriteIsAnsweredWithWhatWasWritten) {
    std::string name = Unique("READBACK");
    Handle h(*engine);
    ASSERT_EQ(CreateNamed(h, name, AddendumSpec()), status::Ok);
    ASSERT_EQ(OpenNamed(h, name), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("MINE", 8, 1, 1, 2000, 0x11)), status::Ok);
    Bytes rec, k = AddendumKey("MINE", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec, AddendumRecord("MINE", 8, 1, 1, 2000, 0x11));

    ASSERT_EQ(h.Update(AddendumRecord("MINE", 8, 1, 1, 2000, 0x22)), status::Ok);
    auto other = MakeEngine(server->Uri());
    Handle o(*other);
    Bytes orec;
    ASSERT_EQ(OpenNamed(o, name), status::Ok);
    ASSERT_EQ(o.Get(op::GetEqual, orec, 0, &k), status::Ok);
    ASSERT_EQ(o.Update(AddendumRecord("MINE", 8, 1, 1, 2000, 0x33)), status::Ok);

    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[300], 0x22);   // what this caller's Update stored
    EXPECT_EQ(h.Update(AddendumRecord("MINE", 8, 1, 1, 2000, 0x44)), status::Conflict);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[300], 0x33);   // the other client's, from the server
    // Only right after the write: a Get Equal after another call asks the server.
    ASSERT_EQ(h.Update(AddendumRecord("MINE", 8, 1, 1, 2000, 0x55)), status::Ok);
    Bytes none, absent = AddendumKey("ABSENT", 8);
    EXPECT_EQ(h.Get(op::GetEqual, none, 0, &absent), status::KeyNotFound);
    ASSERT_EQ(o.Get(op::GetFirst, orec, 0), status::Ok);
    ASSERT_EQ(o.Update(AddendumRecord("MINE", 8, 1, 1, 2000, 0x66)), status::Ok);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[300], 0x66);
}

TEST_F(PgEngineTest, ARoleThatMayOnlyReadAnswersAccessDeniedOnWrites) {
    std::string name = Unique("READER");
    Handle h(*engine);
    ASSERT_EQ(CreateNamed(h, name, AddendumSpec()), status::Ok);
    ASSERT_EQ(OpenNamed(h, name), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("K", 8, 1, 1, 2000, 0x11)), status::Ok);
    std::string role = "rs_reader_" + std::to_string(::getpid());
    ASSERT_TRUE(server->Sql("CREATE ROLE " + role + " LOGIN"));
    ASSERT_TRUE(server->Sql("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role));

    auto reader = MakeEngine(server->Uri() + "&user=" + role);
    ASSERT_NE(reader, nullptr);
    Handle r(*reader);
    ASSERT_EQ(OpenNamed(r, name), status::Ok);
    Bytes rec, k = AddendumKey("K", 8);
    ASSERT_EQ(r.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(r.Update(AddendumRecord("K", 8, 2, 2, 2002, 0x22)), status::AccessDenied);
    EXPECT_EQ(r.Insert(AddendumRecord("L", 8, 2, 2, 2002)), status::AccessDenied);
    EXPECT_EQ(r.Delete(), status::AccessDenied);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[300], 0x11);
}

}  // namespace
}  // namespace recmgr::testing
