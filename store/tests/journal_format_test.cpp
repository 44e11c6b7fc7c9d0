// The journal's bytes: a keystroke's splice, spans, and the reader against
// torn, flipped, foreign and empty journals (never an entry in part).
#include "store/journal_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using journal::Replay;

// Zeroing the whole struct, padding included, lets the tests compare records with memcmp and
// leaves zeros behind each text's NUL.
AddendumRecord Blank() {
    AddendumRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

journal::HeaderInfo Header() {
    journal::HeaderInfo h;
    std::memcpy(h.started, "202612241030", 12);
    h.storedDigest = 0x1122334455667788ull;
    h.engine = "sqlite";
    h.dosName = "C:\\DATA\\ADDM.DAT";
    h.hostPath = "/data/ADDM.DAT";
    h.fileId = "      123";
    return h;
}

// Slot, SlotOffset and SlotSize must name the same field, since the tests edit through the first
// and pass the other two to the writer. The field needs room for 25 characters and a NUL, the
// longest text copied in below.
char* Slot(AddendumRecord& r) { return r.Subject.Address2; }
size_t SlotOffset() { return offsetof(AddendumRecord, Subject.Address2); }
constexpr size_t SlotSize = sizeof(SubjectBlock{}.Address2);

// A journal of three changes: typing, a field's whole text, a spans change.
struct Sample {
    std::string bytes;
    AddendumRecord start = Blank(), end = Blank();
    // Journal length at the end of the keystroke entry, the boundary from which the damage tests
    // cut and flip bytes.
    size_t afterFirstChange = 0;
    // Builds the states as a chain, start to a to b to c, because each entry is replayed on the
    // result of the one before. The check inside is EXPECT_TRUE because gtest's ASSERT macros
    // return, which a constructor does not allow.
    Sample() {
        journal::PutHeader(bytes, Header());
        journal::PutRecord(bytes, start);
        AddendumRecord a = start;
        std::strcpy(Slot(a), "12 MAIN");
        EXPECT_TRUE(journal::PutKeystroke(bytes, start, a, SlotOffset(), SlotSize));
        afterFirstChange = bytes.size();
        AddendumRecord b = a;
        std::strcpy(Slot(b), "12 MAIN ST");
        journal::PutSlot(bytes, journal::FieldText, b, SlotOffset(), SlotSize);
        AddendumRecord c = b;
        // Two separate comparables change at once, so one spans entry has to carry edits that lie
        // apart.
        std::strcpy(c.Comp[2].Address1, "9 ELM");
        c.Comp[0].Address1[0] = 'X';
        journal::PutSpans(bytes, journal::Grid, b, c);
        end = c;
    }
    Replay Read() const { return journal::ReadJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
};

TEST(JournalFormat, AWholeJournalReplaysToTheLastState) {
    Sample s;
    Replay r = s.Read();
    ASSERT_EQ(r.status, Replay::Good);
    // The header and the starting record are not counted as changes.
    EXPECT_EQ(r.changes, 3);
    EXPECT_EQ(r.goodBytes, s.bytes.size());
    EXPECT_EQ(std::memcmp(&r.record, &s.end, sizeof r.record), 0);
    EXPECT_STREQ(r.header.started, "202612241030");
    EXPECT_EQ(r.header.storedDigest, 0x1122334455667788ull);
    EXPECT_EQ(r.header.dosName, "C:\\DATA\\ADDM.DAT");
    EXPECT_EQ(r.header.hostPath, "/data/ADDM.DAT");
    EXPECT_EQ(r.header.fileId, "      123");
}

// Every kind of change the editor writes replays; a kind the reader did
// not know would throw the whole journal's rest away as damage.
TEST(JournalFormat, EveryChangeKindReplays) {
    for (journal::Kind kind : {journal::FieldText, journal::Clipboard, journal::Grid, journal::Erase, journal::Undo,
                               journal::Library, journal::Diff}) {
        SCOPED_TRACE(static_cast<char>(kind));
        std::string bytes;
        journal::PutHeader(bytes, Header());
        AddendumRecord a = Blank(), b = Blank();
        journal::PutRecord(bytes, a);
        std::strcpy(b.Comp[1].Address1, "88 Alder Ct");
        std::strcpy(b.Comp[1].Rent, "1900");
        journal::PutSpans(bytes, kind, a, b);
        Replay r = journal::ReadJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ASSERT_EQ(r.status, Replay::Good);
        EXPECT_EQ(r.changes, 1);
        EXPECT_EQ(std::memcmp(&r.record, &b, sizeof b), 0);
    }
}

// The base (the stored record the changes were made against) stands
// between the header and the first record; journals without one still
// read, and a base anywhere else, or a base with no record after it, is
// not taken.
TEST(JournalFormat, TheBaseFollowsTheHeaderOrIsNotThere) {
    AddendumRecord base = Blank();
    std::strcpy(base.Subject.Address1, "STORED");
    Sample plain;
    std::string header;
    journal::PutHeader(header, Header());
    std::string withBase = header;
    journal::PutBase(withBase, base);
    withBase += plain.bytes.substr(header.size());

    Replay r = journal::ReadJournal(reinterpret_cast<const uint8_t*>(withBase.data()), withBase.size());
    ASSERT_EQ(r.status, Replay::Good);
    EXPECT_TRUE(r.hasBase);
    EXPECT_STREQ(r.base.Subject.Address1, "STORED");
    EXPECT_EQ(r.changes, 3);
    EXPECT_EQ(std::memcmp(&r.record, &plain.end, sizeof r.record), 0);
    EXPECT_FALSE(plain.Read().hasBase);

    std::string late = plain.bytes;
    journal::PutBase(late, base);
    Replay l = journal::ReadJournal(reinterpret_cast<const uint8_t*>(late.data()), late.size());
    EXPECT_EQ(l.status, Replay::Damaged);
    EXPECT_FALSE(l.hasBase);
    EXPECT_EQ(std::memcmp(&l.record, &plain.end, sizeof l.record), 0);

    std::string alone = header;
    journal::PutBase(alone, base);
    Replay a = journal::ReadJournal(reinterpret_cast<const uint8_t*>(alone.data()), alone.size());
    EXPECT_EQ(a.status, Replay::WrongHeader);
    EXPECT_FALSE(a.hasBase);
}

TEST(JournalFormat, ATornOrFlippedEntryEndsTheReplayAtTheLastGoodOne) {
    Sample s;
    // Starting one byte past the boundary leaves a torn second entry. A cut exactly between
    // entries would leave a shorter but whole journal, so the step must not land on the end of the
    // second entry.
    for (size_t cut = s.afterFirstChange + 1; cut < s.bytes.size(); cut += 7) {
        Sample t;
        t.bytes.resize(cut);
        Replay r = t.Read();
        ASSERT_EQ(r.status, Replay::Damaged) << cut;
        EXPECT_GE(r.changes, 1);
        EXPECT_LE(r.goodBytes, cut);
        // One change means the cut fell in the field-text entry, two that it fell in the spans
        // entry; the text must match that count.
        EXPECT_STREQ(Slot(r.record), r.changes == 1 ? "12 MAIN" : "12 MAIN ST") << cut;
    }
    Sample f;
    f.bytes[f.afterFirstChange + 12] ^= 0x20;   // inside the field-text entry
    Replay r = f.Read();
    EXPECT_EQ(r.status, Replay::Damaged);
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(r.goodBytes, f.afterFirstChange);
    EXPECT_STREQ(Slot(r.record), "12 MAIN");
    // The spans entry is itself undamaged, but replay stops at the first bad entry and must not
    // skip ahead to it.
    EXPECT_EQ(r.record.Comp[2].Address1[0], '\0');
}

TEST(JournalFormat, AForeignHeaderOrNothingIsNotAJournal) {
    // A nonzero flip replaces the byte at that position. For keep, 0 leaves the length alone, 1 is
    // a marker for a header with no starting record, and a larger value is the number of bytes
    // kept.
    struct Case {
        const char* what;
        size_t at;
        char flip;
        size_t keep;
    } cases[] = {
        {"magic", 5, 'X', 0}, {"version", 9, 7, 0}, {"header only", 0, 0, 1}, {"half a header", 0, 0, 20},
    };
    for (const Case& c : cases) {
        Sample s;
        if (c.flip) s.bytes[c.at] = c.flip;
        std::string bytes = s.bytes;
        if (c.keep == 1) {
            bytes.clear();
            journal::PutHeader(bytes, Header());
        } else if (c.keep) {
            bytes.resize(c.keep);
        }
        Replay r = journal::ReadJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(r.status, Replay::WrongHeader) << c.what;
        EXPECT_EQ(r.changes, 0) << c.what;
    }
    EXPECT_EQ(journal::ReadJournal(nullptr, 0).status, Replay::Empty);
}

TEST(JournalFormat, AnEntryThatPointsOutsideTheRecordIsDamageNotAWrite) {
    Sample s;
    std::string bytes;
    journal::PutHeader(bytes, Header());
    journal::PutRecord(bytes, s.start);
    const size_t good = bytes.size();
    // Numbers are stored low byte first: 0xE0, 0x13 is 0x13E0, or 5088, the first offset past the
    // record's end.
    uint8_t span[] = {0xE0, 0x13, 0x10, 0x00, 'x'};   // offset 5088, 16 bytes, one given
    journal::PutEntry(bytes, journal::Grid, span, sizeof span);
    Replay r = journal::ReadJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(r.status, Replay::Damaged);
    EXPECT_EQ(r.goodBytes, good);
}

// A keystroke as text entry makes it, written as a splice and replayed.
TEST(JournalFormat, KeystrokesBecomeSmallSplicesThatReplayByteForByte) {
    struct Case {
        const char* before;
        const char* after;
        size_t maxEntry;   // bytes the entry may take
    } cases[] = {
        {"", "1", 25},
        {"12 MAN", "12 MAIN", 25},       // insert
        {"12 MAIIN", "12 MAIN", 25},     // delete
        {"12 MAIN", "12 MBIN", 25},      // typeover
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwx", 25},    // Del at the end of a full slot
        {"abcdefghijklmnopqrstuvwxy", "aXbcdefghijklmnopqrstuvwx", 50},   // insert into it drops the last
    };
    for (const Case& c : cases) {
        AddendumRecord a = Blank(), b = Blank();
        std::strcpy(Slot(a), c.before);
        std::strcpy(Slot(b), c.after);
        std::string out;
        ASSERT_TRUE(journal::PutKeystroke(out, a, b, SlotOffset(), SlotSize)) << c.after;
        EXPECT_LE(out.size(), c.maxEntry) << c.after;
        std::string all;
        journal::PutHeader(all, Header());
        // Replay starts from the state before the key, so only the splice can turn it into b,
        // including the bytes behind the NUL.
        journal::PutRecord(all, a);
        all += out;
        Replay r = journal::ReadJournal(reinterpret_cast<const uint8_t*>(all.data()), all.size());
        ASSERT_EQ(r.status, Replay::Good);
        EXPECT_EQ(std::memcmp(&r.record, &b, sizeof b), 0) << c.after;
    }
    // A change outside the slot, or stale bytes the splice cannot make, is
    // not a keystroke: the caller writes spans instead.
    AddendumRecord a = Blank(), b = Blank();
    std::strcpy(Slot(a), "AB");
    std::strcpy(Slot(b), "ABC");
    b.Comp[1].Address1[0] = 'Q';
    std::string out;
    EXPECT_FALSE(journal::PutKeystroke(out, a, b, SlotOffset(), SlotSize));
    b = a;
    Slot(b)[1] = '\0';
    // The text is now just "A", but a byte beyond its NUL has changed too, which shortening the
    // text does not explain.
    Slot(b)[5] = 'z';
    EXPECT_FALSE(journal::PutKeystroke(out, a, b, SlotOffset(), SlotSize));
    // Neither refusal may leave partial bytes behind, because the caller goes on to write spans
    // instead.
    EXPECT_TRUE(out.empty());
}

TEST(JournalFormat, Crc32IsTheStandardOne) {
    // The digits 1 to 9 are the customary check input for CRC-32, and this is its published
    // result.
    EXPECT_EQ(journal::Crc32("123456789", 9), 0xCBF43926u);
}

}  // namespace
