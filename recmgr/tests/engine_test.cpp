// The keyed-file operations against every engine: key order, walking,
// duplicates, statuses, conflicts between processes, and files that are not
// ours.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <random>
#include <tuple>

#include "recmgr/sqlite_engine.h"
#include "recmgr/tests/engine_fixture.h"
#include "tests/support/child.h"

namespace recmgr::testing {
namespace {

// Runs the keyed-file operations against the engine named by the suite parameter, mostly through a
// Handle, which carries the position block and key buffer from one call to the next. SetUp gives
// the test an engine, and the test builds its files in a temporary directory from a specification.
// The usual path is Create, Open, Insert, then a Get that makes a record current before Update or
// Delete, with WalkForward to read back a whole key order. Competing writers are a second Handle,
// a second engine or a child process that builds its own engine. Tests that touch host files
// directly skip the shared engine.
class EngineTest : public ::testing::TestWithParam<std::string> {
protected:
    // ASSERT macros need a void function, so a null engine is recorded as a failure here and still
    // returned to the caller.
    std::unique_ptr<Engine> NewEngine() {
        auto e = MakeTestEngine(GetParam());
        EXPECT_NE(e, nullptr);
        return e;
    }
    void SetUp() override {
        // The check comes before the engine is built. A skip in SetUp keeps the test body from
        // running, so no test meets the null engine it leaves.
        if (std::string why = EngineMissing(GetParam()); !why.empty()) GTEST_SKIP() << why;
        engine = NewEngine();
    }

    // Walks key k from Get First with Get Next; returns the records seen.
    static std::vector<Bytes> WalkForward(Handle& h, int k) {
        std::vector<Bytes> seen;
        Bytes rec;
        // Walking moves the handle's position and overwrites its key buffer. Get offers 8000 bytes
        // here, so a longer record would answer DataBufferLength and end the walk early; the
        // 5088-byte addendum records fit.
        uint16_t st = h.Get(op::GetFirst, rec, k);
        while (st == status::Ok) {
            seen.push_back(rec);
            st = h.Get(op::GetNext, rec, k);
        }
        // The loop stops at the first status that is not Ok. An error in mid-walk therefore gives
        // a short list and a failure here, and cannot be mistaken for the end of the key.
        EXPECT_EQ(st, status::EndOfFile);
        return seen;
    }

    // Members are destroyed in reverse order, so the engine lets go of its files before the
    // directory that holds them is removed. Keep dir declared first.
    TempDir dir;
    std::unique_ptr<Engine> engine;
};

// The strings are also what GetParam() is compared with in the tests that skip, so a renamed
// parameter has to change there too. By default googletest numbers the instances: /0 is sqlite and
// /1 is postgresql.
INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values(std::string("sqlite"), std::string("postgresql")));

TEST_P(EngineTest, CreateRefusesBadSpecificationsWithTheirStatus) {
    struct Case {
        const char* what;
        Bytes spec;
        uint16_t status;
    };
    // The specification is a 16-byte header and three 16-byte segments, so the collating marker
    // sits at 16 + 3 * 16 = 64, its name at 65 and the 256-byte table at 73. Cutting at 200 keeps
    // the marker and the name but just 127 table bytes.
    Bytes shortAcs = AddendumSpec();
    shortAcs.resize(200);
    Bytes badMarker = AddendumSpec();
    badMarker[64] = 0xAB;
    // Each row breaks one rule. Positions are 1-based, so a 4-byte key at 14 would end at byte 17
    // of a 16-byte record. Flag 0x10 says another segment of the same key follows: with none
    // behind it the buffer counts as too short, while the pair 0x11 and 0x00 disagrees on the
    // duplicates flag 0x01 within one key.
    std::vector<Case> cases = {
        {"page size", MakeSpec(16, 100, 1, 0, {{1, 4, 0}}), status::PageSize},
        {"record length", MakeSpec(2, 512, 1, 0, {{1, 2, 0}}), status::InvalidRecordLength},
        {"no keys", MakeSpec(16, 512, 0, 0, {}), status::NumberOfKeys},
        {"key past the record", MakeSpec(16, 512, 1, 0, {{14, 4, 0}}), status::InvalidKeyPosition},
        {"key at position 0", MakeSpec(16, 512, 1, 0, {{0, 4, 0}}), status::InvalidKeyPosition},
        {"empty key", MakeSpec(16, 512, 1, 0, {{1, 0, 0}}), status::InvalidKeyLength},
        {"date of 2 bytes", MakeSpec(16, 512, 1, 0, {{1, 2, 0x100, keytype::Date}}), status::InvalidKeyLength},
        {"float type", MakeSpec(16, 512, 1, 0, {{1, 4, 0x100, 2}}), status::KeyTypeError},
        {"segments disagree", MakeSpec(16, 512, 1, 0, {{1, 2, 0x11}, {3, 2, 0x00}}), status::InconsistentKeyFlags},
        {"segment missing", MakeSpec(16, 512, 1, 0, {{1, 2, 0x10}}), status::DataBufferLength},
        {"collating cut short", shortAcs, status::InvalidCollatingSequence},
        {"collating marker", badMarker, status::InvalidCollatingSequence},
        {"too short", Bytes(10, 0), status::DataBufferLength},
    };
    for (const Case& c : cases) {
        Handle h(*engine);
        std::string path = dir / "bad.dat";
        EXPECT_EQ(h.Create(path, c.spec), c.status) << c.what;
        // A refused Create must leave nothing behind, so the specification has to be checked
        // before a file is made. All rows share one path, so a leftover would also show in the
        // rows after it.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
}

TEST_P(EngineTest, AddendumKeyOrdersThroughTheCollatingTableThenFormNumber) {
    Handle h(*engine);
    std::string path = dir / "ADDM.DAT";
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);

    // The fixed seed makes the same IDs on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const std::string alphabet = "abcXYZ019_-~";
    std::vector<std::tuple<std::string, uint16_t>> expected;   // (upper-cased id, form)
    // Four different values, with 1 and 256 listed twice so that they come up more often. They are
    // stored low byte first, 1 as 01 00 and 256 as 00 01, so an engine that compared the raw bytes
    // would put 256 before 1.
    const uint16_t forms[] = {8, 1, 256, 0xFFFF, 0x0100, 0x0001};
    std::set<std::pair<std::string, uint16_t>> taken;
    // Counts accepted records, not attempts: a drawn key that is already taken must be refused,
    // and the loop then draws again.
    while (expected.size() < 300) {
        std::string id;
        // IDs are 1 to 9 characters long, one less than the 10-byte field, so a zero byte always
        // follows the ID in the record.
        for (int i = 0, n = 1 + int(rng() % 9); i < n; ++i) id += alphabet[rng() % alphabet.size()];
        uint16_t form = forms[rng() % 6];
        std::string upper = id;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The record goes in with the ID as drawn. The upper-cased form is kept just for the
        // expected order, because the file's collating table has to do the same folding inside the
        // engine.
        uint16_t st = h.Insert(AddendumRecord(id, form, 1, 1, 2000));
        if (taken.count({upper, form})) {
            EXPECT_EQ(st, status::DuplicateKey) << id;   // the same ID in another case is the same key
            continue;
        }
        ASSERT_EQ(st, status::Ok) << id;
        taken.insert({upper, form});
        expected.emplace_back(upper, form);
    }
    // The expected order is worked out apart from the engine: the folded ID padded with zeros to
    // its 10-byte field, compared as unsigned bytes, then the form as a number. Folding matters
    // for '_' (0x5F), which comes after 'A' (0x41) but before a raw 'a' (0x61), so an engine that
    // ignored the table would fail here.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        std::string pa = std::get<0>(a), pb = std::get<0>(b);
        pa.resize(10, '\0');
        pb.resize(10, '\0');
        if (pa != pb) return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end(),
                                                          [](char x, char y) { return uint8_t(x) < uint8_t(y); });
        return std::get<1>(a) < std::get<1>(b);
    });

    std::vector<Bytes> seen = WalkForward(h, 0);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        // Records come back with the ID as it was inserted, so it is folded again before the
        // comparison. The length is bounded by the 10-byte field.
        std::string id(reinterpret_cast<const char*>(seen[i].data()), strnlen(reinterpret_cast<const char*>(seen[i].data()), 10));
        for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        uint16_t form = static_cast<uint16_t>(seen[i][10] | (seen[i][11] << 8));
        ASSERT_EQ(id, std::get<0>(expected[i])) << "at " << i;
        ASSERT_EQ(form, std::get<1>(expected[i])) << "at " << i;
    }

    // Get Equal in another case finds the record, and returns its stored key.
    Bytes rec, key = AddendumKey("ABC", 8);
    // The random part may already have stored this key, so the expected status depends on taken.
    // Either way a record with the ID abc and form 8 exists afterwards.
    ASSERT_EQ(h.Insert(AddendumRecord("abc", 8, 1, 1, 1999, 0x5A)), taken.count({"ABC", 8}) ? status::DuplicateKey : status::Ok);
    EXPECT_EQ(h.Get(op::GetEqual, rec, 0, &key), status::Ok);
    // The key buffer went in holding ABC. Matching the first 12 bytes of the record shows that Get
    // wrote the stored key, abc, back over it.
    EXPECT_EQ(std::memcmp(h.key, rec.data(), 12), 0);
}

TEST_P(EngineTest, DateKeyOrdersByYearMonthDayAndKeepsDuplicatesInArrivalOrder) {
    Handle h(*engine);
    std::string path = dir / "ADDM.DAT";
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    // Byte-wise the day comes first, so a plain comparison would get these wrong.
    struct D { uint8_t day, month; uint16_t year; };
    // The dates cover three traps. 31, 1 and 15 as leading bytes would sort by day; 2256 (0x08D0)
    // and 2000 (0x07D0) share their low byte, so the high byte has to count; and 31 January 1999
    // occurs three times, as ID0, ID6 and ID8, to show the order of duplicates.
    const D dates[] = {{31, 1, 1999}, {1, 12, 1998}, {2, 2, 2000}, {1, 1, 2256}, {15, 6, 1999},
                       {1, 2, 2000}, {31, 1, 1999}, {30, 1, 1999}, {31, 1, 1999}};
    for (size_t i = 0; i < std::size(dates); ++i)
        ASSERT_EQ(h.Insert(AddendumRecord("ID" + std::to_string(i), 8, dates[i].day, dates[i].month, dates[i].year)),
                  status::Ok);
    std::vector<Bytes> seen = WalkForward(h, 1);
    std::vector<std::string> ids;
    // The ID field is padded with zeros, so building a string from the start of the record stops
    // at the end of the ID.
    for (const Bytes& r : seen) ids.emplace_back(reinterpret_cast<const char*>(r.data()));
    // December 1998 comes first, then 30 January 1999, the three equal dates in the order they
    // were inserted, June 1999, the two February 2000 dates by day, and 2256 last.
    EXPECT_EQ(ids, (std::vector<std::string>{"ID1", "ID7", "ID0", "ID6", "ID8", "ID4", "ID5", "ID2", "ID3"}));

    // An Update that changes a duplicate key moves the record to the end of
    // its new run; one that keeps the key leaves it in place.
    Bytes rec, k = AddendumKey("ID0", 8);
    // The record is found by key 0 although the test is about key 1: Update acts on the current
    // record whichever key found it, and keeps both keys up to date.
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    Bytes moved = AddendumRecord("ID0", 8, 31, 1, 1999, 1);
    ASSERT_EQ(h.Update(moved), status::Ok);   // same date: stays before ID6
    k = AddendumKey("ID1", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    ASSERT_EQ(h.Update(AddendumRecord("ID1", 8, 31, 1, 1999)), status::Ok);   // joins the run last
    ids.clear();
    for (const Bytes& r : WalkForward(h, 1)) ids.emplace_back(reinterpret_cast<const char*>(r.data()));
    // ID1 led the list with its 1998 date. Moved to 31 January 1999 it follows ID8, the last of
    // that run, and still precedes ID4 in June. ID0 kept its date and its place.
    EXPECT_EQ(ids, (std::vector<std::string>{"ID7", "ID0", "ID6", "ID8", "ID1", "ID4", "ID5", "ID2", "ID3"}));
}

TEST_P(EngineTest, DescendingUnsignedAndSignedSegmentsOrderAsNumbers) {
    Handle h(*engine);
    std::string path = dir / "num.dat";
    // key 0: 2-byte unsigned binary descending, then 2 string bytes ascending
    // key 1: 4-byte signed integer, duplicates allowed
    Bytes spec = MakeSpec(8, 512, 2, 0,
                          {{1, 2, 0x0150, keytype::UnsignedBinary}, {3, 2, 0x0100, keytype::String},
                           {5, 4, 0x0101, keytype::Integer}});
    ASSERT_EQ(h.Create(path, spec), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    // 255 is stored as FF 00 and 256 as 00 01, so comparing raw bytes would order them wrongly.
    // The signed column has both ends of its range, and -1, whose bytes are all FF and which would
    // come last if read as unsigned.
    struct R { uint16_t u; const char* s; int32_t i; };
    const R rows[] = {{1, "bb", -1}, {256, "aa", 5}, {0xFFFF, "zz", INT32_MIN}, {256, "ab", 0},
                      {2, "aa", 300}, {0, "aa", -256}, {255, "qq", INT32_MAX}};
    for (const R& r : rows) {
        Bytes rec(8, 0);
        Put16(rec, 0, r.u);
        rec[2] = uint8_t(r.s[0]);
        rec[3] = uint8_t(r.s[1]);
        // Writes the signed value low byte first. The cast to unsigned comes before the shift, so
        // negative numbers are split by their bit pattern; i32 below puts the bytes together the
        // same way.
        for (int b = 0; b < 4; ++b) rec[4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(r.i) >> (8 * b));
        ASSERT_EQ(h.Insert(rec), status::Ok);
    }
    auto u = [](const Bytes& r) { return uint16_t(r[0] | (r[1] << 8)); };
    auto i32 = [](const Bytes& r) { return int32_t(uint32_t(r[4]) | uint32_t(r[5]) << 8 | uint32_t(r[6]) << 16 | uint32_t(r[7]) << 24); };
    std::vector<std::pair<uint16_t, std::string>> k0;
    for (const Bytes& r : WalkForward(h, 0)) k0.emplace_back(u(r), std::string(r.begin() + 2, r.begin() + 4));
    // Descending belongs to the first segment alone: 256 comes before 255, but within 256 the
    // string segment still rises from aa to ab.
    EXPECT_EQ(k0, (std::vector<std::pair<uint16_t, std::string>>{
                      {0xFFFF, "zz"}, {256, "aa"}, {256, "ab"}, {255, "qq"}, {2, "aa"}, {1, "bb"}, {0, "aa"}}));
    std::vector<int32_t> k1;
    for (const Bytes& r : WalkForward(h, 1)) k1.push_back(i32(r));
    EXPECT_EQ(k1, (std::vector<int32_t>{INT32_MIN, -256, -1, 0, 5, 300, INT32_MAX}));
}

TEST_P(EngineTest, WalksBothWaysAndAnswersEndOfFileAtTheEnds) {
    Handle h(*engine);
    std::string path = dir / "RNTCLIP.DAT";
    ASSERT_EQ(h.Create(path, ClipSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    // Builds the fixed 26 bytes (screen, field, and a name padded with zeros to 22 bytes), then
    // the text and a closing zero. A record is thus 27 bytes plus its text, and the first 26 bytes
    // are the whole key.
    auto entry = [](uint16_t screen, uint16_t field, const std::string& name, const std::string& text) {
        Bytes r(26, 0);
        Put16(r, 0, screen);
        Put16(r, 2, field);
        std::memcpy(r.data() + 4, name.data(), name.size());
        r.insert(r.end(), text.begin(), text.end());
        r.push_back(0);
        return r;
    };
    ASSERT_EQ(h.Insert(entry(3, 2, "beta", "two")), status::Ok);
    ASSERT_EQ(h.Insert(entry(3, 2, "Zed", "")), status::Ok);
    ASSERT_EQ(h.Insert(entry(3, 2, "alpha", std::string(100, 'x'))), status::Ok);
    // Field 258 is stored as 02 01 and shares its low byte with field 2, so a key that used just
    // that byte would mix this record in with the others.
    ASSERT_EQ(h.Insert(entry(3, 258, "alpha", "other field")), status::Ok);
    ASSERT_EQ(h.Insert(entry(2, 9, "first", "")), status::Ok);

    std::vector<std::string> names;
    for (const Bytes& r : WalkForward(h, 0)) names.emplace_back(reinterpret_cast<const char*>(r.data() + 4));
    // Screen 2 comes first. Within screen 3, field 2, Zed precedes alpha because this file has no
    // collating table and 'Z' (0x5A) is below 'a' (0x61). The alpha of field 258 comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "Zed", "alpha", "beta", "alpha"}));

    // Variable-length records come back at their own length.
    Bytes rec, key = entry(3, 2, "alpha", "");
    // Drops the closing zero, leaving exactly the 26 key bytes that Get copies into the key
    // buffer.
    key.resize(26);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &key, 1426), status::Ok);
    // 26 fixed bytes, 100 of text and the closing zero; the rest of the 1426-byte buffer is not
    // counted.
    EXPECT_EQ(rec.size(), 127u);

    // Backwards from the last to the first, then 9; the position stays.
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &key), status::Ok);
    ASSERT_EQ(h.Get(op::GetNext, rec, 0), status::Ok);
    ASSERT_EQ(h.Get(op::GetNext, rec, 0), status::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + 4)), "alpha");
    // The bytes 02 01 are field 258, which tells this alpha from the one the steps started at.
    EXPECT_EQ(rec[2], 2);
    EXPECT_EQ(rec[3], 1);
    EXPECT_EQ(h.Get(op::GetNext, rec, 0), status::EndOfFile);
    names.clear();
    uint16_t st;
    // The EndOfFile above left the position on the last record, so the first step back gives beta
    // and not alpha again.
    while ((st = h.Get(op::GetPrevious, rec, 0)) == status::Ok)
        names.emplace_back(reinterpret_cast<const char*>(rec.data() + 4));
    EXPECT_EQ(st, status::EndOfFile);
    EXPECT_EQ(names, (std::vector<std::string>{"beta", "alpha", "Zed", "first"}));

    // Key-only steps return the key and leave the data buffer alone.
    Bytes start = entry(3, 2, "", "");
    start.resize(26);
    std::memcpy(h.key, start.data(), 26);
    uint8_t scratch[26];
    std::memset(scratch, 0x77, sizeof scratch);
    uint16_t n = sizeof scratch;
    ASSERT_EQ(h.Call(op::GetKeyGreaterOrEqual, scratch, n), status::Ok);
    EXPECT_STREQ(reinterpret_cast<const char*>(h.key + 4), "Zed");
    // The engine may write to a data buffer it is handed, so the marker byte shows that a key-only
    // call does not touch it.
    EXPECT_EQ(scratch[0], 0x77);
    ASSERT_EQ(h.Call(op::GetKeyNext, scratch, n), status::Ok);
    EXPECT_STREQ(reinterpret_cast<const char*>(h.key + 4), "alpha");
    ASSERT_EQ(h.Call(op::GetKeyPrevious, scratch, n), status::Ok);
    EXPECT_STREQ(reinterpret_cast<const char*>(h.key + 4), "Zed");
    EXPECT_EQ(h.Update(entry(3, 2, "Zed", "no")), status::InvalidPositioning);   // a key-only read is no current record
    // Screen 9 lies beyond the stored keys, so there is nothing greater or equal to find and the
    // answer is EndOfFile, not KeyNotFound.
    Bytes past = entry(9, 9, "", "");
    past.resize(26);
    std::memcpy(h.key, past.data(), 26);
    EXPECT_EQ(h.Call(op::GetKeyGreaterOrEqual, scratch, n), status::EndOfFile);

    // Delete keeps the place: Get Next gives the record after the deleted one.
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &key), status::Ok);
    ASSERT_EQ(h.Delete(), status::Ok);
    // After a Delete there is no current record, so a second one is refused, yet the place in key
    // order remains for the Get Next below: from the removed alpha it goes on to beta.
    EXPECT_EQ(h.Delete(), status::InvalidPositioning);
    ASSERT_EQ(h.Get(op::GetNext, rec, 0), status::Ok);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec.data() + 4), "beta");
    EXPECT_EQ(h.Get(op::GetEqual, rec, 0, &key), status::KeyNotFound);
}

TEST_P(EngineTest, UniqueKeyRefusesDuplicatesOnInsertAndUpdate) {
    Handle h(*engine);
    std::string path = dir / "ADDM.DAT";
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("A1", 8, 1, 1, 2000, 1)), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("B1", 8, 1, 1, 2000, 2)), status::Ok);
    // The collating table folds a1 to A1, and the form is the same, so the key is taken although
    // the bytes differ.
    EXPECT_EQ(h.Insert(AddendumRecord("a1", 8, 2, 2, 2001, 3)), status::DuplicateKey);
    EXPECT_EQ(h.Insert(AddendumRecord("A1", 9, 2, 2, 2001, 3)), status::Ok);   // another form number
    Bytes rec, k = AddendumKey("B1", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    // The current record is B1, and the new contents would give it the key of A1.
    EXPECT_EQ(h.Update(AddendumRecord("A1", 8, 1, 1, 2000, 9)), status::DuplicateKey);
    // The refused writes changed nothing.
    k = AddendumKey("A1", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    // The last argument of AddendumRecord fills the body, so any byte behind the 16-byte head
    // tells which version is stored: 1 for A1 and 2 for B1.
    EXPECT_EQ(rec[100], 1);
    k = AddendumKey("B1", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[100], 2);
    EXPECT_EQ(WalkForward(h, 0).size(), 3u);
}

TEST_P(EngineTest, ShortDataBufferIsFilledAsFarAsItGoesAndTheRecordIsCurrent) {
    Handle h(*engine);
    std::string path = dir / "ADDM.DAT";
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("R1", 8, 5, 6, 1997, 0x41)), status::Ok);
    Bytes k = AddendumKey("R1", 8);
    // Call does not load the key buffer as Get does, so the key is copied in by hand.
    std::memcpy(h.key, k.data(), k.size());
    uint8_t buf[20];
    std::memset(buf, 0xEE, sizeof buf);
    // The engine is told of 16 of the 20 bytes; the others keep their marker value, so a write
    // past the stated length would show.
    uint16_t n = 16;
    ASSERT_EQ(h.Call(op::GetEqual, buf, n), status::DataBufferLength);
    // The length that comes back is what was copied, not the full 5088 bytes of the record.
    EXPECT_EQ(n, 16);
    // The comparison record has another fill byte, which does not matter: the first 16 bytes are
    // just ID, form and date.
    EXPECT_EQ(std::memcmp(buf, AddendumRecord("R1", 8, 5, 6, 1997).data(), 16), 0);
    EXPECT_EQ(buf[16], 0xEE);   // not one byte past the buffer
    // A read cut short still makes the record current, so Update accepts a full-length replacement
    // without another Get.
    ASSERT_EQ(h.Update(AddendumRecord("R1", 8, 5, 6, 1998, 0x42)), status::Ok);
    Bytes rec;
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec.size(), 5088u);
    EXPECT_EQ(rec[5000], 0x42);
}

// A scan that reads only the start of each record (a list), then a call
// that wants the whole record: it gets all of it, never the start kept for
// the list.
TEST_P(EngineTest, AScanOfRecordStartsThenAWholeRecordGivesTheWholeRecord) {
    Handle h(*engine);
    std::string path = dir / "ADDM.DAT";
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    for (int i = 0; i < 40; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "R%02d", i);
        ASSERT_EQ(h.Insert(AddendumRecord(id, 8, 1, 1, 2000, static_cast<uint8_t>(0x40 + i))), status::Ok);
    }
    // 38 bytes cover the 16-byte head and a little of the body, so the reads in this scan end with
    // DataBufferLength and still move the position on.
    uint8_t start[38];
    uint16_t n = sizeof start;
    ASSERT_EQ(h.Call(op::GetFirst, start, n), status::DataBufferLength);
    for (int i = 1; i < 30; ++i) {
        // Call writes the returned length into n, so it is set again before each read.
        n = sizeof start;
        ASSERT_EQ(h.Call(op::GetNext, start, n), status::DataBufferLength) << i;
        EXPECT_EQ(n, sizeof start);
        char id[8];
        std::snprintf(id, sizeof id, "R%02d", i);
        EXPECT_EQ(std::memcmp(start, id, 3), 0) << i;
    }
    Bytes rec;
    ASSERT_EQ(h.Get(op::GetNext, rec, 0), status::Ok);
    ASSERT_EQ(rec.size(), 5088u);
    EXPECT_EQ(std::memcmp(rec.data(), "R30", 3), 0);
    // Byte 5000 lies far behind the 38 bytes the scan asked for. The fill 0x40 + 30 shows that the
    // tail is present and belongs to R30.
    EXPECT_EQ(rec[5000], 0x40 + 30);
    n = sizeof start;
    ASSERT_EQ(h.Call(op::GetNext, start, n), status::DataBufferLength);
    EXPECT_EQ(std::memcmp(start, "R31", 3), 0);
    // The record read short is still the current one: it updates.
    EXPECT_EQ(h.Update(AddendumRecord("R31", 8, 1, 1, 2000, 0x77)), status::Ok);
    // Switching from short to whole reads again, and the Update in between, must not lose the
    // place: after R31 comes R32.
    ASSERT_EQ(h.Get(op::GetNext, rec, 0), status::Ok);
    EXPECT_EQ(rec[5000], 0x40 + 32);
}

TEST_P(EngineTest, ArgumentErrorsAnswerTheirClassicStatus) {
    Handle h(*engine);
    std::string path = dir / "ADDM.DAT";
    uint16_t n = 0;
    Bytes rec;
    // The position block is still all zeros as the Handle made it, and that names no open file.
    EXPECT_EQ(h.Get(op::GetFirst, rec), status::FileNotOpen);   // never opened
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    // Key number -1 tells Create not to replace an existing file; with 0 it would, as
    // CreateReplacesAnExistingFileWhole shows.
    EXPECT_EQ(h.Create(path, AddendumSpec(), -1), status::FileExists);
    ASSERT_EQ(h.Open(path), status::Ok);
    EXPECT_EQ(h.Insert(Bytes(15, 0)), status::DataBufferLength);             // shorter than the fixed part
    // The addendum file has two keys, numbered 0 and 1, so 2 is the first number out of range.
    EXPECT_EQ(h.Get(op::GetFirst, rec, 2), status::InvalidKeyNumber);
    EXPECT_EQ(h.Get(op::GetFirst, rec, -1), status::InvalidKeyNumber);
    EXPECT_EQ(h.Get(op::GetNext, rec, 0), status::InvalidPositioning);       // no position yet
    EXPECT_EQ(h.Update(AddendumRecord("X", 8, 1, 1, 2000)), status::InvalidPositioning);
    ASSERT_EQ(h.Insert(AddendumRecord("X", 8, 1, 1, 2000)), status::Ok);
    // The Insert above left the position on key 0. A step along key 1 cannot continue from there
    // and needs a Get that sets a place on that key first.
    EXPECT_EQ(h.Get(op::GetNext, rec, 1), status::DifferentKeyNumber);
    // These operation codes are refused even on an open file, before a missing data buffer could
    // matter.
    for (uint16_t code : {8, 10, 11, 13, 15, 22, 23, 24, 27, 30, 55, 58, 62, 200})
        EXPECT_EQ(h.Call(code, nullptr, n), status::InvalidOperation) << code;
    Request shortKey;
    shortKey.op = op::GetFirst;
    shortKey.posBlock = h.pos;
    shortKey.key = h.key;
    // Key 0 is 10 bytes of ID and 2 of form, 12 in all, so 11 is one byte too few for the key that
    // would be returned.
    shortKey.keyLength = 11;
    EXPECT_EQ(engine->Call(shortKey), status::KeyBufferTooShort);

    // A position block of another engine, or a forged one, names no file.
    auto other = NewEngine();
    Handle foreign(*other);
    // The bytes are copied exactly, so the refusal shows that a block has meaning just for the
    // engine that filled it.
    std::memcpy(foreign.pos, h.pos, PositionBlockSize);
    EXPECT_EQ(foreign.Get(op::GetFirst, rec), status::FileNotOpen);
    Handle forged(*engine);
    std::memcpy(forged.pos, h.pos, PositionBlockSize);
    // Changing a single byte must be enough for the block to be rejected.
    forged.pos[8] ^= 0x55;
    EXPECT_EQ(forged.Get(op::GetFirst, rec), status::FileNotOpen);

    // Open leaves the total length of each key in the position block: 12 for key 0, 4 for the date
    // key, and 0 where there is no third key.
    EXPECT_EQ(h.pos[PosKeyLengths], 12);
    EXPECT_EQ(h.pos[PosKeyLengths + 1], 4);
    EXPECT_EQ(h.pos[PosKeyLengths + 2], 0);
    ASSERT_EQ(h.Close(), status::Ok);
    // Close makes the block stale: its later use answers FileNotOpen and does not reach a file
    // that was closed.
    EXPECT_EQ(h.Close(), status::FileNotOpen);
    EXPECT_EQ(h.Get(op::GetFirst, rec), status::FileNotOpen);
    EXPECT_EQ(h.Open(dir / "missing.dat"), status::FileNotFound);
}

TEST_P(EngineTest, TwoEnginesCopyBetweenTheirFiles) {
    auto second = NewEngine();
    Handle a(*engine), b(*second);
    ASSERT_EQ(a.Create(dir / "a.dat", AddendumSpec()), status::Ok);
    ASSERT_EQ(b.Create(dir / "b.dat", AddendumSpec()), status::Ok);
    ASSERT_EQ(a.Open(dir / "a.dat"), status::Ok);
    ASSERT_EQ(b.Open(dir / "b.dat"), status::Ok);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(a.Insert(AddendumRecord("C" + std::to_string(i), 8, 1, 1, 2000, uint8_t(i))), status::Ok);
    // WalkForward returns a complete list, so the walk over the first file has ended before the
    // first Insert into the second.
    for (const Bytes& r : WalkForward(a, 0)) ASSERT_EQ(b.Insert(r), status::Ok);
    // Compares whole records in key order, so a lost byte or a changed order fails as well as a
    // missing record.
    EXPECT_EQ(WalkForward(b, 0), WalkForward(a, 0));
}

TEST_P(EngineTest, ReadOnlyFileAnswersAccessDeniedOnWrites) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "a host file's write bit: the shared engine keeps no host file";
    Handle h(*engine);
    std::string path = dir / "ro.dat";
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("K", 8, 1, 1, 2000)), status::Ok);
    ASSERT_EQ(h.Close(), status::Ok);
    // The write bit goes while the file is closed. The next Open and the reads must still work,
    // and the refusal comes with the write itself.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    std::string before = ReadAll(path);
    ASSERT_EQ(h.Open(path), status::Ok);
    Bytes rec, k = AddendumKey("K", 8);
    // A current record is needed here, because without one Update would answer InvalidPositioning
    // and say nothing about access.
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(h.Update(AddendumRecord("K", 8, 2, 2, 2002)), status::AccessDenied);
    EXPECT_EQ(h.Insert(AddendumRecord("L", 8, 2, 2, 2002)), status::AccessDenied);
    EXPECT_EQ(ReadAll(path), before);
}

// Another program updates the record between our read and our write.
TEST_P(EngineTest, UpdateAfterAnotherProcessUpdatedAnswersConflict) {
    Handle h(*engine);
    std::string path = dir / "ADDM.DAT";
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("SHARED", 8, 1, 1, 2000, 0)), status::Ok);
    Bytes rec, k = AddendumKey("SHARED", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);

    // The child makes its own engine because a SQLite connection must not be carried across a
    // fork. It folds its steps into one result, and 0 means the competing Update was committed
    // before the parent goes on.
    ASSERT_EQ(rstest::InChild([&] {
        auto e = MakeTestEngine(GetParam());
        Handle c(*e);
        Bytes r, kk = AddendumKey("SHARED", 8);
        int ok = c.Open(path) == status::Ok && c.Get(op::GetEqual, r, 0, &kk) == status::Ok &&
                 c.Update(AddendumRecord("SHARED", 8, 1, 1, 2000, 0x22)) == status::Ok && c.Close() == status::Ok;
        return ok ? 0 : 1;
    }), 0);

    EXPECT_EQ(h.Update(AddendumRecord("SHARED", 8, 1, 1, 2000, 0x11)), status::Conflict);
    // The refused Update neither took over the newer version nor dropped the current record, so
    // Delete meets the same Conflict and not InvalidPositioning.
    EXPECT_EQ(h.Delete(), status::Conflict);
    // The caller's retry: read again, then the write goes through.
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[200], 0x22);
    EXPECT_EQ(h.Update(AddendumRecord("SHARED", 8, 1, 1, 2000, 0x11)), status::Ok);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    EXPECT_EQ(rec[200], 0x11);

    // Two position blocks of one process conflict the same way.
    Handle second(*engine);
    ASSERT_EQ(second.Open(path), status::Ok);
    ASSERT_EQ(second.Get(op::GetEqual, rec, 0, &k), status::Ok);
    // h is still on the record it read after its last Update, so its write succeeds and makes the
    // version that second read earlier out of date.
    ASSERT_EQ(h.Update(AddendumRecord("SHARED", 8, 1, 1, 2000, 0x33)), status::Ok);
    EXPECT_EQ(second.Update(AddendumRecord("SHARED", 8, 1, 1, 2000, 0x44)), status::Conflict);
}

TEST_P(EngineTest, FilesThatAreNotOursAreRefusedAndLeftUnchanged) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "host files of other kinds: the shared engine has its own test";
    // Another program's database, and ours with its layout changed.
    std::string foreign = dir / "foreign.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Makes a proper file first and then applies one SQL change with a plain SQLite connection, so
    // that change is the sole reason for the refusal.
    auto ours = [&](const std::string& name, const char* change) {
        std::string path = dir / name;
        Handle h(*engine);
        EXPECT_EQ(h.Create(path, AddendumSpec()), status::Ok);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        EXPECT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK) << change;
        sqlite3_close(db);
        return path;
    };
    std::string random = dir / "random.dat";
    {
        std::ofstream out(random, std::ios::binary);
        std::mt19937 rng(3);
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(rng()));
    }
    std::string header = dir / "header.dat";
    {
        std::ofstream out(header, std::ios::binary);
        // The 16-byte signature is right and what follows is not a database, so looking at the
        // signature alone would not be enough.
        out << std::string("SQLite format 3\0", 16) << std::string(2000, '\x01');
    }
    // SQLite accepts a zero-length file as an empty database, so the engine has to refuse it on
    // its own account.
    std::string empty = dir / "empty.dat";
    std::ofstream(empty).close();

    // From foreign onwards the files are sound SQLite databases. Refusing them depends on checking
    // the tables, indexes, triggers and the single rs_file row, since SQLite itself reports no
    // error for them.
    std::vector<std::string> paths = {
        empty, random, header, foreign,
        ours("noindex.dat", "DROP INDEX rs_key1"),
        ours("magic.dat", "UPDATE rs_file SET magic = 'other'"),
        ours("spec.dat", "UPDATE rs_file SET spec = x'00'"),
        ours("tworows.dat", "INSERT INTO rs_file SELECT * FROM rs_file"),
        ours("trigger.dat", "CREATE TRIGGER t AFTER INSERT ON rs_records BEGIN DELETE FROM rs_file; END"),
        ours("column.dat", "ALTER TABLE rs_records ADD COLUMN extra"),
    };
    for (const std::string& path : paths) {
        std::string before = ReadAll(path);
        Handle h(*engine);
        EXPECT_EQ(h.Open(path), status::NotOurFile) << path;
        // Even a refused Open must not write: a changed byte here would mean that another
        // program's file was altered.
        EXPECT_EQ(ReadAll(path), before) << path;
        Bytes rec;
        EXPECT_EQ(h.Get(op::GetFirst, rec), status::FileNotOpen) << path;
    }
}

// A FIFO or a device in the place of a keyed file is refused at once:
// reading it would never end, so the engine never waits on it.
TEST_P(EngineTest, AFifoOrDeviceInThePlaceOfAFileIsRefusedWithoutWaiting) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "host files: the shared engine keeps none";
    std::string fifo = dir / "ADDM.DAT";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string device = dir / "ZERO.DAT";
    // The link gives an endless device an ordinary name, so the engine must judge what the link
    // leads to and not the link itself.
    std::filesystem::create_symlink("/dev/zero", device);
    for (const std::string& path : {fifo, device}) {
        Handle h(*engine);
        EXPECT_EQ(h.Open(path), status::AccessDenied) << path;
        Bytes rec;
        EXPECT_EQ(h.Get(op::GetFirst, rec), status::FileNotOpen) << path;
    }
}

// A stored version at the top of its range (a damaged or hostile file)
// cannot be raised: Update and Delete answer 2 and the file stays as it was.
TEST_P(EngineTest, AVersionAtTheTopOfItsRangeIsADamagedFileAndStaysUnchanged) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "the shared engine's server refuses the overflow itself";
    std::string path = dir / "ADDM.DAT";
    {
        Handle h(*engine);
        ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
        ASSERT_EQ(h.Open(path), status::Ok);
        ASSERT_EQ(h.Insert(AddendumRecord("TOP", 8, 1, 1, 2000)), status::Ok);
        ASSERT_EQ(h.Close(), status::Ok);
    }
    // The first value is the largest signed 64-bit integer, which has no successor. The others are
    // zero, a negative number, text and a fraction: a version that is not a positive whole number
    // is answered the same way.
    for (const char* version : {"9223372036854775807", "0", "-5", "'text'", "1.5"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string sql = std::string("UPDATE rs_records SET ver = ") + version;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << version;
        sqlite3_close(db);
        std::string before = ReadAll(path);
        Handle h(*engine);
        ASSERT_EQ(h.Open(path), status::Ok);
        Bytes rec;
        // Reading does not depend on the version, so the damage shows when a write has to raise
        // it.
        ASSERT_EQ(h.Get(op::GetFirst, rec), status::Ok) << version;
        EXPECT_EQ(h.Update(AddendumRecord("TOP", 8, 1, 1, 2001)), status::IoError) << version;
        EXPECT_EQ(h.Delete(), status::IoError) << version;
        ASSERT_EQ(h.Close(), status::Ok);
        // The comparison comes after Close, so anything written as late as that would be caught
        // too.
        EXPECT_EQ(ReadAll(path), before) << version;
    }
}

TEST_P(EngineTest, CreateReplacesAnExistingFileWhole) {
    Handle h(*engine);
    std::string path = dir / "ADDM.DAT";
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("OLD", 8, 1, 1, 2000)), status::Ok);
    ASSERT_EQ(h.Close(), status::Ok);
    // Key number 0, the default, allows the replacement. The new specification has one key where
    // the old file had two, so nothing of the old layout may survive.
    ASSERT_EQ(h.Create(path, ClipSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    Bytes rec;
    EXPECT_EQ(h.Get(op::GetFirst, rec), status::EndOfFile);
    // 2 + 2 + 22 bytes: the three segments of the clipboard key, where the old file's first key
    // had 12.
    EXPECT_EQ(h.pos[PosKeyLengths], 26);
    EXPECT_FALSE(std::filesystem::exists(path + ".rs-new"));
}

// The embedded engine keeps its connection to a file between Close and the
// next Open. Whatever another program did to the file meanwhile is seen at
// that Open: the file deleted, deleted and made again, replaced by a rename,
// written over in place, or made read-only.
// Another program reads the file while ours has it open, unless the process
// has said it is the file's only user: then its connection keeps the file
// locked until it closes.
TEST_P(EngineTest, AConnectionKeepsItsFileLockedOnlyWhenTheProcessIsItsSoleUser) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "host files: the shared engine keeps none";
    // Stands in for the other program with a plain read-only connection. It sets no busy timeout,
    // so a locked file fails the query at once and does not make the test wait.
    auto othersCanRead = [&](const std::string& path) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        int rc = sqlite3_exec(db, "SELECT count(*) FROM rs_records", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc == SQLITE_OK;
    };
    for (bool sole : {false, true}) {
        std::string path = dir / (sole ? "SOLE.DAT" : "SHARED.DAT");
        // The setting is made before the new engine opens its connection, and the engine is new in
        // each round so that no connection from the round before is used.
        KeepFilesLockedWhileConnected(sole);
        auto e = NewEngine();
        Handle h(*e);
        ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
        ASSERT_EQ(h.Open(path), status::Ok);
        ASSERT_EQ(h.Insert(AddendumRecord("ONE", 8, 1, 1, 2000, 0x11)), status::Ok);
        Bytes rec;
        ASSERT_EQ(h.Get(op::GetFirst, rec, 0), status::Ok);
        // h is still open here, which is the point: the outcome depends on the lock held between
        // calls, not on one left behind after Close.
        EXPECT_EQ(othersCanRead(path), !sole) << (sole ? "sole user" : "shared");
        // The setting holds for the whole process, so it is put back for the tests that follow.
        KeepFilesLockedWhileConnected(false);
    }
}

TEST_P(EngineTest, AFileChangedBehindAKeptConnectionIsSeenAtTheNextOpen) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "host files: the shared engine keeps none";
    std::string path = dir / "ADDM.DAT";
    // Another program's file holding the one record NEW, at other.
    auto another = [&](const std::string& other) {
        auto e = MakeTestEngine(GetParam());
        Handle c(*e);
        return c.Create(other, AddendumSpec()) == status::Ok && c.Open(other) == status::Ok &&
               c.Insert(AddendumRecord("NEW", 8, 1, 1, 2000, 0x22)) == status::Ok && c.Close() == status::Ok;
    };
    auto copyOver = [](const std::string& from, const std::string& to) {
        std::string bytes = ReadAll(from);
        // Truncating and rewriting keeps the inode, so comparing file identity alone would not
        // notice this change, unlike the delete and rename cases.
        std::ofstream out(to, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);   // the same inode
        out << bytes;
        return static_cast<bool>(out);
    };
    struct Case {
        const char* what;
        std::function<bool()> change;   // run by another process
        uint16_t open;                  // what the next Open answers
        const char* record;             // and the one record found then
    };
    // An unlinked file stays readable through a connection that already has it open. Reusing the
    // kept connection unchecked would therefore still find OLD in the first three cases.
    const Case cases[] = {
        {"deleted", [&] { return ::unlink(path.c_str()) == 0; }, status::FileNotFound, nullptr},
        {"deleted and made again", [&] { return ::unlink(path.c_str()) == 0 && another(path); }, status::Ok, "NEW"},
        {"replaced by a rename",
         [&] { return another(dir / "new.dat") && ::rename((dir / "new.dat").c_str(), path.c_str()) == 0; },
         status::Ok, "NEW"},
        {"written over in place with another file of ours",
         [&] { return another(dir / "new.dat") && copyOver(dir / "new.dat", path); }, status::Ok, "NEW"},
        {"written over in place with no database",
         [&] {
             std::ofstream(dir / "junk.dat", std::ios::binary) << std::string(8192, 'j');
             return copyOver(dir / "junk.dat", path);
         },
         status::NotOurFile, nullptr},
        {"made read-only", [&] { return ::chmod(path.c_str(), 0444) == 0; }, status::Ok, "OLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a file of its own, but all of them share one engine, whose kept
        // connections are what is being tested.
        std::filesystem::remove(path);
        std::filesystem::remove(dir / "new.dat");
        Handle h(*engine);
        ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
        ASSERT_EQ(h.Open(path), status::Ok);
        ASSERT_EQ(h.Insert(AddendumRecord("OLD", 8, 1, 1, 2000, 0x11)), status::Ok);
        ASSERT_EQ(h.Close(), status::Ok);

        // The change runs in another process, so this engine learns of it from the file alone.
        ASSERT_EQ(rstest::InChild([&] { return c.change() ? 0 : 1; }), 0);

        ASSERT_EQ(h.Open(path), c.open);
        if (!c.record) continue;
        std::vector<Bytes> seen = WalkForward(h, 0);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(seen[0].data()), std::strlen(c.record)), c.record);
        Bytes rec = seen[0];
        // The walk ended with EndOfFile, yet its last record is still current, so no new Get is
        // needed. In the read-only case the record is still found, and the write is what must be
        // refused.
        EXPECT_EQ(h.Update(rec), std::string(c.what) == "made read-only" ? status::AccessDenied : status::Ok);
        ASSERT_EQ(h.Close(), status::Ok);
        ::chmod(path.c_str(), 0644);
    }
}

// A long scan reads ahead; what another program commits in the middle of
// it is seen by the very next Get Next: a record changed ahead of the
// place, one inserted right after it, one deleted further on.
TEST_P(EngineTest, AScanSeesWhatAnotherProcessCommitsInItsMiddle) {
    Handle h(*engine);
    std::string path = dir / "ADDM.DAT";
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    auto id = [](int i) {
        char b[8];
        std::snprintf(b, sizeof b, "R%03d", i);
        return std::string(b);
    };
    // Even numbers leave gaps, so the child can insert R101 directly behind the place the scan has
    // reached.
    for (int i = 0; i < 300; i += 2) ASSERT_EQ(h.Insert(AddendumRecord(id(i), 8, 1, 1, 2000, 0x11)), status::Ok);
    Bytes rec;
    ASSERT_EQ(h.Get(op::GetFirst, rec, 0), status::Ok);
    // Reads up to R100, far enough for records ahead of the place to have been fetched before the
    // child changes some of them.
    for (int i = 2; i <= 100; i += 2) {
        ASSERT_EQ(h.Get(op::GetNext, rec, 0), status::Ok);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(rec.data()), 4), id(i));
    }
    ASSERT_EQ(rstest::InChild([&] {
        auto e = MakeTestEngine(GetParam());
        Handle c(*e);
        // The child adds R101, changes R104 and removes R110, all of them beyond R100.
        Bytes r, k = AddendumKey(id(104), 8), gone = AddendumKey(id(110), 8);
        bool ok = c.Open(path) == status::Ok && c.Insert(AddendumRecord(id(101), 8, 1, 1, 2000, 0x33)) == status::Ok &&
                  c.Get(op::GetEqual, r, 0, &k) == status::Ok &&
                  c.Update(AddendumRecord(id(104), 8, 1, 1, 2000, 0x22)) == status::Ok &&
                  c.Get(op::GetEqual, r, 0, &gone) == status::Ok && c.Delete() == status::Ok && c.Close() == status::Ok;
        return ok ? 0 : 1;
    }), 0);
    std::vector<std::string> seen;
    std::vector<uint8_t> fills;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(h.Get(op::GetNext, rec, 0), status::Ok);
        seen.push_back(std::string(reinterpret_cast<const char*>(rec.data()), 4));
        fills.push_back(rec[300]);
    }
    // R101 appears although it did not exist when the scan passed R100, and R104 carries the
    // child's fill 0x22. Stale read-ahead would give R102 first and 0x11 for R104.
    EXPECT_EQ(seen, (std::vector<std::string>{id(101), id(102), id(104), id(106), id(108)}));
    EXPECT_EQ(fills, (std::vector<uint8_t>{0x33, 0x11, 0x22, 0x11, 0x11}));
    ASSERT_EQ(h.Get(op::GetNext, rec, 0), status::Ok);
    // R108 is followed by R112, because R110 was deleted after the scan began.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data()), 4), id(112));
    // The current record read from the batch is the stored one: it updates.
    EXPECT_EQ(h.Update(AddendumRecord(id(112), 8, 1, 1, 2000, 0x44)), status::Ok);
}

// A caller that keeps its current record across Close and Open (the
// report's save after its load) updates it without reading it first, and
// still meets every change made since: the record changed by another
// process, removed, or another record's or another file's identity.
TEST_P(EngineTest, AKeptCurrentRecordGivenBackMeetsEveryChangeSince) {
    std::string path = dir / "ADDM.DAT", other = dir / "OTHER.DAT";
    Handle h(*engine);
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Create(other, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("ONE", 8, 1, 1, 2000, 0x01)), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("TWO", 8, 1, 1, 2000, 0x02)), status::Ok);
    Bytes rec, one = AddendumKey("ONE", 8), two = AddendumKey("TWO", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &two), status::Ok);
    // The kept record is taken from the position block, so it has to be saved before the next Get
    // makes another record current, and before Close.
    const KeptRecord keptTwo = KeepCurrentRecord(h.pos);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &one), status::Ok);
    KeptRecord kept = KeepCurrentRecord(h.pos);
    ASSERT_TRUE(kept.Valid());
    ASSERT_EQ(h.Close(), status::Ok);
    // Close may answer FileNotOpen the first time, which is ignored. The record is given back
    // after Open, since Open sets up the position block anew.
    auto reopen = [&](const KeptRecord& k, const std::string& file = {}) {
        h.Close();
        ASSERT_EQ(h.Open(file.empty() ? path : file), status::Ok);
        GiveBackCurrentRecord(h.pos, k);
    };
    // Uses a Handle of its own so that looking at the stored fill byte does not change the current
    // record of h.
    auto stored = [&](const Bytes& key) {
        Handle r(*engine);
        Bytes got, k = key;
        EXPECT_EQ(r.Open(path), status::Ok);
        EXPECT_EQ(r.Get(op::GetEqual, got, 0, &k), status::Ok);
        return got.size() > 200 ? got[200] : 0;
    };

    // Nobody wrote since: the Update goes through, and its record is kept.
    reopen(kept);
    ASSERT_EQ(h.Update(AddendumRecord("ONE", 8, 1, 1, 2000, 0x11)), status::Ok);
    // The Update raised the record's version, so the value kept earlier is out of date and a new
    // one must be taken from the block.
    kept = KeepCurrentRecord(h.pos);
    EXPECT_EQ(stored(one), 0x11);
    // Without a place in key order given back, a walk must start with a Get.
    reopen(kept);
    // What is given back is the identity of a record for Update and Delete, not a place on a key.
    EXPECT_EQ(h.Get(op::GetNext, rec, 0), status::InvalidPositioning);

    // Another record's kept bytes never write over this one, nor the same
    // bytes in another file that has a record there.
    reopen(keptTwo);
    // TWO itself has not changed since it was kept. After a normal Get, writing the key of ONE
    // over it would answer DuplicateKey; with a kept record the mismatch answers Conflict, and
    // both records stay as they were.
    EXPECT_EQ(h.Update(AddendumRecord("ONE", 8, 1, 1, 2000, 0x66)), status::Conflict);
    EXPECT_EQ(stored(one), 0x11);
    EXPECT_EQ(stored(two), 0x02);
    {
        Handle o(*engine);
        ASSERT_EQ(o.Open(other), status::Ok);
        // Inserted in the same order as in the first file, so that a record stands where the kept
        // one points.
        ASSERT_EQ(o.Insert(AddendumRecord("ONE", 8, 1, 1, 2000, 0x07)), status::Ok);
        ASSERT_EQ(o.Insert(AddendumRecord("TWO", 8, 1, 1, 2000, 0x07)), status::Ok);
    }
    reopen(keptTwo, other);
    EXPECT_EQ(h.Update(AddendumRecord("TWO", 8, 1, 1, 2000, 0x66)), status::Conflict);

    // Another process changes the record: the kept version answers 80.
    ASSERT_EQ(rstest::InChild([&] {
        auto e = MakeTestEngine(GetParam());
        Handle c(*e);
        Bytes r, k = AddendumKey("ONE", 8);
        bool ok = c.Open(path) == status::Ok && c.Get(op::GetEqual, r, 0, &k) == status::Ok &&
                  c.Update(AddendumRecord("ONE", 8, 1, 1, 2000, 0x22)) == status::Ok;
        return ok ? 0 : 1;
    }), 0);
    reopen(kept);
    EXPECT_EQ(h.Update(AddendumRecord("ONE", 8, 1, 1, 2000, 0x33)), status::Conflict);
    // Given back afresh, so Delete is tested from the kept record and not from whatever the
    // refused Update left.
    reopen(kept);
    EXPECT_EQ(h.Delete(), status::Conflict);
    EXPECT_EQ(stored(one), 0x22);

    // Removed since: 80 as well.
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &one), status::Ok);
    kept = KeepCurrentRecord(h.pos);
    ASSERT_EQ(h.Delete(), status::Ok);
    reopen(kept);
    // A record that is gone counts as a change like any other: the caller gets Conflict, not
    // KeyNotFound.
    EXPECT_EQ(h.Update(AddendumRecord("ONE", 8, 1, 1, 2000, 0x44)), status::Conflict);
}

// The record a write left current may be read back without asking the
// store again (the shared engine answers it from what it wrote); a change
// another process makes after it still answers the next write with 80.
TEST_P(EngineTest, AReadOfTheRecordJustWrittenStillMeetsALaterChangeAsConflict) {
    std::string path = dir / "ADDM.DAT";
    Handle h(*engine);
    ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    ASSERT_EQ(h.Open(path), status::Ok);
    ASSERT_EQ(h.Insert(AddendumRecord("ONE", 8, 1, 1, 2000, 0x01)), status::Ok);
    Bytes rec, one = AddendumKey("ONE", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &one), status::Ok);
    ASSERT_EQ(h.Update(AddendumRecord("ONE", 8, 1, 1, 2000, 0x11)), status::Ok);
    // This read may be answered from what the Update wrote, so the 0x11 expected next holds with
    // or without a trip to the store.
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &one), status::Ok);
    EXPECT_EQ(rec[200], 0x11);
    ASSERT_EQ(rstest::InChild([&] {
        auto e = MakeTestEngine(GetParam());
        Handle c(*e);
        Bytes r, k = AddendumKey("ONE", 8);
        bool ok = c.Open(path) == status::Ok && c.Get(op::GetEqual, r, 0, &k) == status::Ok &&
                  c.Update(AddendumRecord("ONE", 8, 1, 1, 2000, 0x22)) == status::Ok;
        return ok ? 0 : 1;
    }), 0);
    // The read before the child's commit must not count as a fresh look at the store: the version
    // held is still that of our own write, and the child has moved past it.
    EXPECT_EQ(h.Update(AddendumRecord("ONE", 8, 1, 1, 2000, 0x33)), status::Conflict);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &one), status::Ok);
    // After the Conflict the engine may no longer answer from its own last write: 0x11 here would
    // be the old copy, and a caller that reads again and retries would never get past the
    // Conflict.
    EXPECT_EQ(rec[200], 0x22);
}

}  // namespace
}  // namespace recmgr::testing
