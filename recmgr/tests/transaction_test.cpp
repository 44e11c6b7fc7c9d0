// Begin, End and Abort Transaction on every engine: what a transaction
// writes is kept whole at End and not at all at Abort, other programs see
// none of it before End, and a refused write inside it leaves the rest.
#include <algorithm>
#include <cstring>

#include "recmgr/io.h"
#include "recmgr/tests/engine_fixture.h"

namespace recmgr::testing {
namespace {

class TransactionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (std::string why = EngineMissing(GetParam()); !why.empty()) GTEST_SKIP() << why;
        engine = MakeTestEngine(GetParam());
        other = MakeTestEngine(GetParam());
        ASSERT_TRUE(engine && other);
        path = dir / "ADDM.DAT";
        Handle h(*engine);
        ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    }
    static uint16_t Tx(Handle& h, uint16_t op) {
        uint16_t n = 0;
        return h.Call(op, nullptr, n);
    }
    // The file IDs stored, as another engine (another program) reads them.
    std::vector<std::string> Stored() {
        Handle h(*other);
        EXPECT_EQ(h.Open(path), status::Ok);
        std::vector<std::string> ids;
        Bytes rec;
        for (uint16_t st = h.Get(op::GetFirst, rec); st == status::Ok; st = h.Get(op::GetNext, rec))
            ids.emplace_back(reinterpret_cast<const char*>(rec.data()));
        h.Close();
        return ids;
    }

    TempDir dir;
    std::string path;
    std::unique_ptr<Engine> engine, other;
};

INSTANTIATE_TEST_SUITE_P(Engines, TransactionTest, ::testing::Values(std::string("sqlite"), std::string("postgresql")));

TEST_P(TransactionTest, EndKeepsEveryWriteAndOthersSeeThemOnlyThen) {
    Handle h(*engine);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("OLD", 8, 1, 1, 2000, 1)), status::Ok);
    ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("A", 8, 1, 1, 2000, 2)), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("B", 8, 1, 1, 2000, 3)), status::Ok);
    Bytes rec, k = AddendumKey("OLD", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    ASSERT_EQ(h.Delete(), status::Ok);
    // Inside, the transaction sees its own writes; outside, nothing yet.
    k = AddendumKey("A", 8);
    EXPECT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(Stored(), std::vector<std::string>{"OLD"});
    ASSERT_EQ(Tx(h, op::EndTransaction), status::Ok);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"A", "B"}));
}

TEST_P(TransactionTest, AbortLeavesTheFileAsItWas) {
    Handle h(*engine);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("OLD", 8, 1, 1, 2000, 1)), status::Ok);
    ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(h.Insert(AddendumRecord("N" + std::to_string(i), 8, 1, 1, 2000)), status::Ok);
    Bytes rec, k = AddendumKey("OLD", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    ASSERT_EQ(h.Update(AddendumRecord("OLD", 8, 1, 1, 2000, 9)), status::Ok);
    ASSERT_EQ(Tx(h, op::AbortTransaction), status::Ok);
    EXPECT_EQ(Stored(), std::vector<std::string>{"OLD"});
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[100], 1);
    // After the transaction every write is kept on its own again.
    ASSERT_EQ(h.Insert(AddendumRecord("AFTER", 8, 1, 1, 2000)), status::Ok);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"AFTER", "OLD"}));
}

TEST_P(TransactionTest, ARefusedWriteInsideLeavesTheTransactionGoingOn) {
    Handle h(*engine);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("A", 8, 1, 1, 2000, 1)), status::Ok);
    ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("B", 8, 1, 1, 2000)), status::Ok);
    EXPECT_EQ(h.Insert(AddendumRecord("a", 8, 1, 1, 2000, 7)), status::DuplicateKey);
    // The usual answer to a duplicate: read it and update it.
    Bytes rec, k = AddendumKey("A", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    ASSERT_EQ(h.Update(AddendumRecord("A", 8, 1, 1, 2000, 7)), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("C", 8, 1, 1, 2000)), status::Ok);
    ASSERT_EQ(Tx(h, op::EndTransaction), status::Ok);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[100], 7);
}

TEST_P(TransactionTest, BeginTwiceAndEndOrAbortWithoutBeginAnswerTheirStatus) {
    Handle h(*engine);
    ASSERT_EQ(h.Open(path), status::Ok);
    EXPECT_EQ(Tx(h, op::EndTransaction), status::NoTransaction);
    EXPECT_EQ(Tx(h, op::AbortTransaction), status::NoTransaction);
    ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
    EXPECT_EQ(Tx(h, op::BeginTransaction), status::TransactionActive);
    ASSERT_EQ(Tx(h, op::EndTransaction), status::Ok);
    EXPECT_EQ(Tx(h, op::EndTransaction), status::NoTransaction);
}

TEST_P(TransactionTest, AStopAbortsAnOpenTransaction) {
    {
        Handle h(*engine);
        ASSERT_EQ(h.Open(path), status::Ok);
        ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
        ASSERT_EQ(h.Insert(AddendumRecord("LOST", 8, 1, 1, 2000)), status::Ok);
        engine->CloseAll();
    }
    EXPECT_TRUE(Stored().empty());
    Handle h(*engine);
    ASSERT_EQ(h.Open(path), status::Ok);
    EXPECT_EQ(Tx(h, op::BeginTransaction), status::Ok);   // none is open any more
    EXPECT_EQ(Tx(h, op::AbortTransaction), status::Ok);
}

TEST_P(TransactionTest, AcceleratedWritesAreStoredLikeAnyOther) {
    Handle h(*engine);
    ASSERT_EQ(h.Open(path, -1), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("ALONE", 8, 1, 1, 2000)), status::Ok);
    ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("INSIDE", 8, 1, 1, 2000)), status::Ok);
    ASSERT_EQ(Tx(h, op::EndTransaction), status::Ok);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"ALONE", "INSIDE"}));
}

// Insert Extended stores what its records' single Inserts would, whether
// they go in together (every key unique) or one by one (a key with
// duplicates); an engine that does not serve it answers 1 and stores
// nothing, and its callers insert one by one.
TEST_P(TransactionTest, InsertExtendedStoresWhatSingleInsertsWould) {
    auto clip = [](uint16_t field, const std::string& name) {
        Bytes r(26, 0);
        Put16(r, 0, 1);
        Put16(r, 2, field);
        std::memcpy(r.data() + 4, name.data(), std::min<size_t>(name.size(), 22));
        return r;
    };
    auto extended = [](Handle& h, const std::vector<Bytes>& records, int keyNumber, int* count = nullptr) {
        Bytes b(2, 0);
        Put16(b, 0, static_cast<uint16_t>(records.size()));
        for (const Bytes& r : records) {
            Put16(b, b.size(), static_cast<uint16_t>(r.size()));
            b.insert(b.end(), r.begin(), r.end());
        }
        auto n = static_cast<uint16_t>(b.size());
        uint16_t st = h.Call(op::InsertExtended, b.data(), n, keyNumber);
        if (count) *count = n == 2 ? b[0] | (b[1] << 8) : -1;
        return st;
    };
    const std::string clipPath = dir / "CLIP.DAT";
    auto stored = [&] {
        Handle o(*other);
        EXPECT_EQ(o.Open(clipPath), status::Ok);
        std::vector<Bytes> all;
        Bytes rec;
        for (uint16_t st = o.Get(op::GetFirst, rec); st == status::Ok; st = o.Get(op::GetNext, rec)) all.push_back(rec);
        return all;
    };
    Handle h(*engine);
    ASSERT_EQ(h.Create(clipPath, ClipSpec()), status::Ok);
    ASSERT_EQ(h.Open(clipPath), status::Ok);
    ASSERT_EQ(h.Insert(clip(3, "X")), status::Ok);
    int count = 0;
    if (GetParam() != "sqlite") {
        EXPECT_EQ(extended(h, {clip(1, "A"), clip(2, "B")}, 0), status::InvalidOperation);
        EXPECT_EQ(stored().size(), 1u);
        return;
    }
    ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
    // The third is the stored record again: the two before it are kept, it
    // and the one after are not, and the transaction goes on.
    EXPECT_EQ(extended(h, {clip(1, "A"), clip(2, "B"), clip(3, "X"), clip(4, "C")}, -1, &count),
              status::DuplicateKey);
    EXPECT_EQ(count, 2);
    // Key number 0: the last record becomes current, its key returned.
    ASSERT_EQ(extended(h, {clip(4, "C"), clip(5, "D")}, 0, &count), status::Ok);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(h.key[2], 5);
    Bytes rec;
    EXPECT_EQ(h.Get(op::GetPrevious, rec), status::Ok);
    EXPECT_EQ(rec, clip(4, "C"));
    // A buffer whose count and records disagree stores nothing.
    Bytes bad(2 + 2 + 26, 0);
    Put16(bad, 0, 2);
    Put16(bad, 2, 26);
    uint16_t n = static_cast<uint16_t>(bad.size());
    EXPECT_EQ(h.Call(op::InsertExtended, bad.data(), n, 0), status::DataBufferLength);
    ASSERT_EQ(Tx(h, op::EndTransaction), status::Ok);
    EXPECT_EQ(stored(), (std::vector<Bytes>{clip(1, "A"), clip(2, "B"), clip(3, "X"), clip(4, "C"), clip(5, "D")}));

    // Outside a transaction the records before a failure stay too.
    EXPECT_EQ(extended(h, {clip(6, "E"), clip(7, "F"), clip(1, "A")}, -1, &count), status::DuplicateKey);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(stored().size(), 7u);
    // A statement stopped by a duplicate inside a transaction keeps the
    // records before it; the row numbers they took are never given again.
    ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
    EXPECT_EQ(extended(h, {clip(8, "G"), clip(9, "H"), clip(1, "A")}, -1, &count), status::DuplicateKey);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(Tx(h, op::EndTransaction), status::Ok);
    auto rowId = [&] {
        int64_t id = 0;
        for (int i = 7; i >= 0; --i) id = (id << 8) | h.pos[PosRowId + i];
        return id;
    };
    const Bytes lastKept = clip(9, "H");
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &lastKept), status::Ok);
    const int64_t last = rowId();
    ASSERT_EQ(h.Delete(), status::Ok);
    ASSERT_EQ(h.Insert(clip(10, "I")), status::Ok);
    EXPECT_GT(rowId(), last);
    EXPECT_EQ(stored().size(), 9u);
    // A key with duplicates (the addendum file's date): one by one.
    Handle a(*engine);
    ASSERT_EQ(a.Open(path), status::Ok);
    ASSERT_EQ(extended(a, {AddendumRecord("P", 8, 1, 1, 2000), AddendumRecord("Q", 8, 1, 1, 2000)}, 1, &count),
              status::Ok);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(extended(a, {AddendumRecord("R", 8, 1, 1, 2000), AddendumRecord("p", 8, 2, 1, 2000)}, -1, &count),
              status::DuplicateKey);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"P", "Q", "R"}));
}

// A disk that fills in the middle: SQLite may give the transaction up by
// itself, and then no write after that may be kept on its own. Whatever
// End answers, the file holds all of the transaction or none of it.
TEST_P(TransactionTest, AFullDiskInTheMiddleKeepsAllOrNothing) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "host file I/O faults: the shared engine keeps no host file";
    // A transaction larger than SQLite's page cache writes while it runs.
    auto fill = [&](Handle& h, const std::string& prefix, std::vector<std::string>& inserted) {
        uint16_t st = status::Ok;
        for (int i = 0; i < 1200 && st == status::Ok; ++i) {
            std::string id = prefix + std::to_string(1000 + i);
            st = h.Insert(AddendumRecord(id, 8, 1, 1, 2000, 1, 5088));
            if (st == status::Ok) inserted.push_back(id);
        }
        return st;
    };
    int writes = 0;
    {
        Handle h(*engine);
        ASSERT_EQ(h.Create(dir / "probe.dat", AddendumSpec()), status::Ok);
        ASSERT_EQ(h.Open(dir / "probe.dat"), status::Ok);
        std::vector<std::string> all;
        ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
        io::ResetCounts();
        ASSERT_EQ(fill(h, "P", all), status::Ok);
        writes = io::CallCounts().writes;
        ASSERT_EQ(Tx(h, op::AbortTransaction), status::Ok);
    }
    ASSERT_GT(writes, 20) << "the transaction never wrote before its end";

    Handle h(*engine);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(Tx(h, op::BeginTransaction), status::Ok);
    std::vector<std::string> inserted;
    io::ArmFault(io::Fault::DiskFull, writes / 2, true);
    uint16_t st = fill(h, "R", inserted);
    io::DisarmFault();
    ASSERT_NE(st, status::Ok) << "the fault never hit a write";
    ASSERT_FALSE(inserted.empty());
    uint16_t after = h.Insert(AddendumRecord("LATE", 8, 1, 1, 2000));
    if (after == status::Ok) inserted.push_back("LATE");
    uint16_t end = Tx(h, op::EndTransaction);
    std::vector<std::string> stored = Stored();
    if (end == status::Ok) {
        std::sort(inserted.begin(), inserted.end());
        EXPECT_EQ(stored, inserted);
    } else {
        EXPECT_EQ(end, status::TransactionError);
        EXPECT_TRUE(stored.empty()) << stored.size() << " records kept of a lost transaction";
    }
}

}  // namespace
}  // namespace recmgr::testing
