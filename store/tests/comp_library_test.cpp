// RNTCOMP.DAT through the program's own calls on a booted machine: its keys
// (one lease one entry, however the address is typed), newer wins, the
// entries a report gives, rebuilding from the stored reports, and a file
// that is not the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/settings.h"
#include "host/test_files.h"
#include "pc/test_support.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "store/addendum_file.h"
#include "store/comp_library.h"
#include "store/recmgr_call.h"
#include "tests/support/init_file.h"
#include "tests/support/slot_text.h"
#include "tui/state.h"

namespace fs = std::filesystem;

namespace {

using rstest::SetSlot;

// Builds an entry as a caller would: zeroed first, so unset slots and the origin are plain zero
// bytes, then the texts, then the keys.
CompEntry Entry(const char* a1, const char* a2, const char* leaseBegin, const char* stamp, const char* rent = "") {
    CompEntry e{};
    SetSlot(e.Address1, a1);
    SetSlot(e.Address2, a2);
    SetSlot(e.LeaseBegin, leaseBegin);
    SetSlot(e.Rent, rent);
    SetSlot(e.Stored, stamp);
    // Has to come last: the address and lease keys are worked out from the texts set above, and
    // stores match on those keys, not on the typed text.
    SetEntryKeys(e);
    return e;
}

// Runs on its own machine and temporary directory per test. The helpers open and close the library
// around their work, so a test sees what reached the file and not what an open handle still holds.
class CompLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is read through the configuration, so a change to this variable counts only
        // after ReloadConfig; tests that move the clock repeat the pair.
        setenv("RENTSCHED_TEST_CLOCK", "20240305101500", 1);
        host::ReloadConfig();
        recmgr::InstallRecordManager(tm.machine);
        // ABC.DAT only names the directory here: RNTCOMP.DAT and ADDM.DAT are then found beside
        // it.
        rstest::SetDataPath(Settings(), dir.path().string() + "/ABC.DAT");
    }
    void TearDown() override {
        unsetenv("RENTSCHED_TEST_CLOCK");
        host::ReloadConfig();
    }
    // Carries the result through the walk's void pointer, as the callback captures nothing.
    struct Seen {
        std::vector<CompEntry> all;
    };
    // Gives the entries in the walk's own order, newest stamp first and then by address key. A
    // missing library is created by the open and reads as empty. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::vector<CompEntry> All() {
        uint8_t pos[128] = {};
        EXPECT_EQ(OpenCompLibrary(pos, true), 0);
        Seen seen;
        EXPECT_EQ(WalkCompEntries(pos, [](const CompEntry& e, void* c) {
                      static_cast<Seen*>(c)->all.push_back(e);
                      return true;
                  }, &seen),
                  0);
        CloseCompLibrary(pos);
        return seen.all;
    }
    CompStored Store(const CompEntry& e) {
        uint8_t pos[128] = {};
        EXPECT_EQ(OpenCompLibrary(pos, true), 0);
        CompStored what{};
        EXPECT_EQ(StoreCompEntry(pos, e, &what), 0);
        CloseCompLibrary(pos);
        return what;
    }
    void SaveReportWith(const char* fileId, const std::vector<std::pair<const char*, const char*>>& comps) {
        std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
        std::memset(Session().FileId, 0, sizeof Session().FileId);
        std::strncpy(Session().FileId, fileId, 9);
        for (size_t k = 0; k < comps.size(); ++k) {
            SetSlot(RecordBuffer().Comp[k].Address1, comps[k].first);
            SetSlot(RecordBuffer().Comp[k].LeaseBegin, comps[k].second);
        }
        // SaveReport answers nonzero for success, unlike the library calls, where 0 is success. A
        // failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_NE(SaveReport(), 0);
    }

    pc::testing::TestMachine tm;
    host::testing::TempDir dir{"/tmp/rscompXXXXXX"};
};

TEST(LeaseDateKeyTest, CommonDateFormsSortAsDates) {
    struct Case {
        const char* text;
        const char* key;
    };
    // A date becomes year, month, day. With no day given the day is 00, so 01/2024 sorts before
    // 01/15/2024. Two-digit years fall in either century: 24 is 2024, 98 is 1998. What is no date,
    // such as month 13, keeps its letters and digits in upper case, cut to 11 characters to leave
    // room for the terminator in a 12-byte key.
    const Case cases[] = {
        {"01/15/2024", "20240115"}, {"1/5/24", "20240105"},   {"2024-01-15", "20240115"},
        {"Jan 15, 2024", "20240115"}, {"15 January 2024", "20240115"}, {"01/2024", "20240100"},
        {"Sept 2023", "20230900"},  {"3-1-98", "19980301"},  {"", ""},
        {"N/A", "NA"},               {"13/45/2024", "13452024"}, {"month to month lease", "MONTHTOMONT"},
    };
    for (const Case& c : cases) EXPECT_EQ(LeaseDateKey(c.text), c.key) << c.text;
}

TEST(CompFileSpecTest, TwoUniqueKeysOverTheRecord) {
    const uint8_t* s = CompFileSpec();
    // Reads a 16-bit value, low byte first, at a byte offset of the spec.
    auto w = [&](int at) { return s[at] | (s[at + 1] << 8); };
    EXPECT_EQ(w(0), 512);
    EXPECT_EQ(w(4), 2);
    EXPECT_EQ(w(10), 0);   // fixed-length records
    struct Seg { int pos, len, flags; };
    // Positions count from 1 and the fields touch: 1 + 44 = 45, 45 + 12 = 57. The first two rows
    // are one key, address and lease; the last three are the other, stamp, address and lease. 0x10
    // stands on each segment that has another after it in its key, and 0x40 on the stamp, whose
    // order runs newest first.
    const Seg segs[] = {{1, 44, 0x10}, {45, 12, 0x00}, {57, 14, 0x52}, {1, 44, 0x12}, {45, 12, 0x02}};
    // The key segments follow a 16-byte head and take 16 bytes apiece, so segment 2 starts at byte
    // 48.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w(16 + 16 * i), segs[i].pos) << i;
        EXPECT_EQ(w(18 + 16 * i), segs[i].len) << i;
        EXPECT_EQ(w(20 + 16 * i), segs[i].flags) << i;
    }
}

TEST_F(CompLibraryTest, OneLeaseIsOneEntryHoweverItsAddressIsTyped) {
    EXPECT_EQ(Store(Entry("12 Main Street Apt 2", "Springfield IL", "03/01/2023", "20230401000000", "900")),
              CompStored::Inserted);
    // Both texts give the address key 12 MAIN ST #2 SPRINGFIELD IL and the lease key 20230301, and
    // the stamp is later, so the first entry is overwritten whole.
    EXPECT_EQ(Store(Entry("12 MAIN ST. #2", "Springfield, IL", "3/1/23", "20240101000000", "950")),
              CompStored::Replaced);
    // Another lease of the property, another unit, another property.
    EXPECT_EQ(Store(Entry("12 Main St #2", "Springfield IL", "03/01/2024", "20240102000000")), CompStored::Inserted);
    EXPECT_EQ(Store(Entry("12 Main St #3", "Springfield IL", "03/01/2024", "20240103000000")), CompStored::Inserted);
    std::vector<CompEntry> all = All();
    ASSERT_EQ(all.size(), 3u);
    // Newest first.
    EXPECT_STREQ(all[0].Address1, "12 Main St #3");
    EXPECT_STREQ(all[1].LeaseBegin, "03/01/2024");
    // The replaced entry moved to its new stamp, 20240101, which is still older than the two
    // stored after it, 20240102 and 20240103.
    EXPECT_STREQ(all[2].Rent, "950");
    EXPECT_STREQ(all[2].Address1, "12 MAIN ST. #2");   // the later save's text
    EXPECT_TRUE(fs::exists(dir.path() / "RNTCOMP.DAT"));
}

TEST_F(CompLibraryTest, AnOlderStoreNeverReplacesANewerEntry) {
    EXPECT_EQ(Store(Entry("5 Oak Ave", "", "2023-06-01", "20240110120000", "newer")), CompStored::Inserted);
    // Same lease with an earlier stamp, 20231231235959 against 20240110120000. Keeping the stored
    // entry is an outcome and not an error: the call still returns 0.
    EXPECT_EQ(Store(Entry("5 Oak Avenue", "", "06/01/2023", "20231231235959", "older")), CompStored::KeptNewer);
    EXPECT_STREQ(All()[0].Rent, "newer");
    // The same moment counts as later: a second save within a second.
    EXPECT_EQ(Store(Entry("5 Oak Ave", "", "2023-06-01", "20240110120000", "again")), CompStored::Replaced);
    EXPECT_STREQ(All()[0].Rent, "again");
}

// Storing in bulk must give the same outcomes and the same bytes as storing singly, also where a
// lease repeats inside one call or across two.
TEST_F(CompLibraryTest, ManyStoredAtOnceGiveWhatOneByOneGives) {
    // Already stored: one lease older than the batch, one newer.
    EXPECT_EQ(Store(Entry("1 Old Rd", "", "2020-01-01", "20240101000000", "was")), CompStored::Inserted);
    EXPECT_EQ(Store(Entry("2 New Rd", "", "2020-01-01", "20250101000000", "stays")), CompStored::Inserted);
    const std::vector<CompEntry> before = All();
    // More entries than one call takes; the stored leases and the same
    // lease twice fall inside its calls, some at their ends.
    std::vector<CompEntry> batch;
    // Three full calls and a short one of two entries. The special places set below stay distinct
    // as long as CompEntriesPerCall is at least 5.
    for (size_t i = 0; i < 3 * CompEntriesPerCall + 2; ++i) {
        const std::string address = std::to_string(100 + i) + " Batch Ln";
        batch.push_back(Entry(address.c_str(), "", "2024-02-01", "20240305101500", "new"));
    }
    batch[3] = Entry("1 Old Road", "", "01/01/2020", "20240305101500", "replaces");
    // Last place of the first call. The stored entry is stamped 2025, later than the batch, so it
    // must stay.
    batch[CompEntriesPerCall - 1] = Entry("2 New Road", "", "01/01/2020", "20240305101500", "left out");
    // First place of the second call, repeating the lease of batch[1] from the first. The stamps
    // are equal, which counts as later, so it replaces.
    batch[CompEntriesPerCall] = Entry("101 Batch Lane", "", "2024-02-01", "20240305101500", "again");
    // Repeats batch[0], so a lease stored by the first call is met again in the last one.
    batch.back() = Entry("100 Batch Ln", "", "02/01/2024", "20240305101500", "last");

    uint8_t pos[128] = {};
    ASSERT_EQ(OpenCompLibrary(pos, true), 0);
    std::vector<CompStored> what(batch.size());
    size_t failed = 99;
    ASSERT_EQ(StoreCompEntries(pos, batch.data(), batch.size(), what.data(), &failed), 0);
    CloseCompLibrary(pos);
    const std::vector<CompEntry> together = All();

    // The same from the same start, one entry at a time.
    fs::remove(dir.path() / "RNTCOMP.DAT");
    ASSERT_EQ(OpenCompLibrary(pos, true), 0);
    // Puts back the two entries the batch started from; without them the outcomes for batch[3] and
    // the 2 New Rd lease would differ.
    for (const CompEntry& e : before) ASSERT_EQ(StoreCompEntry(pos, e), 0);
    std::vector<CompStored> alone(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) ASSERT_EQ(StoreCompEntry(pos, batch[i], &alone[i]), 0);
    CloseCompLibrary(pos);
    const std::vector<CompEntry> oneByOne = All();

    EXPECT_EQ(what, alone);
    EXPECT_EQ(what[3], CompStored::Replaced);
    EXPECT_EQ(what[CompEntriesPerCall - 1], CompStored::KeptNewer);
    EXPECT_EQ(what[CompEntriesPerCall], CompStored::Replaced);
    EXPECT_EQ(what.back(), CompStored::Replaced);
    ASSERT_EQ(together.size(), oneByOne.size());
    // The two leases stored beforehand are in the batch too, so they add nothing to the count.
    EXPECT_EQ(together.size(), batch.size() - 2);   // the two leases given twice
    for (size_t i = 0; i < together.size(); ++i)
        EXPECT_EQ(std::memcmp(&together[i], &oneByOne[i], sizeof(CompEntry)), 0) << together[i].Address1;
}

TEST_F(CompLibraryTest, AReportGivesItsColumnsWithAnAddressAndNoRatingWords) {
    AddendumRecord r{};
    // Nine characters and the terminator.
    std::memcpy(r.FileId, "     4711", 10);
    ComparableBlock& c = r.Comp[1];
    SetSlot(c.Address1, "88 Alder Ct");
    SetSlot(c.Address2, "Portland OR 97229");
    SetSlot(c.Prox1, "1.1 mi W");
    SetSlot(c.LeaseBegin, "06/15/2026");
    SetSlot(c.Rent, "$1,900");
    SetSlot(c.Source1, "Property mgr");
    // Rating words are dropped slot by slot: this one goes while LocView2 beside it stays, and the
    // capitals of COMPARABLE below make no difference.
    SetSlot(c.LocView1, "Superior");
    SetSlot(c.LocView2, "Park view");
    SetSlot(c.Design1, "COMPARABLE");
    SetSlot(c.Gla, "1150");
    SetSlot(c.LocView1Adj, "-50");
    SetSlot(r.Comp[2].Prox1, "no address here");   // a column nothing could find again
    // The stamp is the caller's, not the clock's, which stands at 2024 here.
    std::vector<CompEntry> entries = ReportEntries(r, "20260701090000");
    ASSERT_EQ(entries.size(), 1u);
    const CompEntry& e = entries[0];
    EXPECT_STREQ(e.AddressKey, "88 ALDER CT PORTLAND OR 97229");
    EXPECT_STREQ(e.LeaseKey, "20260615");
    EXPECT_STREQ(e.Rent, "$1,900");
    EXPECT_STREQ(e.Source1, "Property mgr");
    EXPECT_STREQ(e.LocView1, "");   // a rating against this subject
    EXPECT_STREQ(e.Design1, "");
    EXPECT_STREQ(e.LocView2, "Park view");
    EXPECT_STREQ(e.Gla, "1150");
    EXPECT_EQ(e.OriginKind, CompFromReport);
    // Origin columns count from 1, so Comp[1] is column 2.
    EXPECT_EQ(e.OriginColumn, 2);
    EXPECT_STREQ(e.OriginName, "     4711");
    EXPECT_STREQ(e.Stored, "20260701090000");
    // Proximity and adjustments have no place in an entry at all.
    std::string bytes(reinterpret_cast<const char*>(&e), sizeof e);
    // The string was built with an explicit length, so the search runs past zero bytes through the
    // whole entry.
    EXPECT_EQ(bytes.find("1.1 mi W"), std::string::npos);
    EXPECT_EQ(bytes.find("-50"), std::string::npos);
}

TEST_F(CompLibraryTest, RebuildFillsFromEveryReportNewerSaveWinning) {
    setenv("RENTSCHED_TEST_CLOCK", "20240601100000", 1);
    host::ReloadConfig();
    SaveReportWith("NEW", {{"1 First St", "05/01/2024"}, {"2 Second St", "05/01/2024"}});
    setenv("RENTSCHED_TEST_CLOCK", "20230601100000", 1);
    host::ReloadConfig();
    // Saved second but dated a year earlier, so a rebuild that let the last report read win could
    // be told from one that goes by date.
    SaveReportWith("OLD", {{"1 First Street", "5/1/24"}, {"", ""}, {"3 Third St", "01/01/2023"}});
    // A library made by hand from nothing: only what the reports hold.
    fs::remove(dir.path() / "RNTCOMP.DAT");
    int reports = 0, entries = 0;
    ASSERT_EQ(RebuildCompLibrary(&reports, &entries), 0);
    EXPECT_EQ(reports, 2);
    // Counts the columns with an address, two from each report, before leases are matched; 1 First
    // St is in both, which leaves three entries.
    EXPECT_EQ(entries, 4);
    std::vector<CompEntry> all = All();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_STREQ(all[0].Address1, "1 First St");    // the newer report's entry of the lease
    EXPECT_STREQ(all[0].OriginName, "NEW");
    // A rebuilt stamp has the report's date with a zero time, although the save was made at
    // 10:00:00. A direct save keeps the full moment.
    EXPECT_STREQ(all[0].Stored, "20240601000000");
    EXPECT_STREQ(all[1].Address1, "2 Second St");   // newest first, then by address
    EXPECT_STREQ(all[2].Address1, "3 Third St");
    // Again: nothing new, nothing twice; an imported entry stays.
    CompEntry imported = Entry("9 Import Rd", "", "", "20240101000000");
    imported.OriginKind = CompFromImport;
    Store(imported);
    ASSERT_EQ(RebuildCompLibrary(&reports, &entries), 0);
    EXPECT_EQ(All().size(), 4u);
}

TEST_F(CompLibraryTest, AFileThatIsNotTheLibraryIsRefusedAndLeftAlone) {
    // ADDM.DAT's layout under the library's name.
    fs::path addm = dir.path() / "ADDM.DAT";
    SaveReportWith("X1", {});
    // copy_file throws if the target exists, so the save above, which has no addresses, must not
    // have created a library.
    fs::copy_file(addm, dir.path() / "RNTCOMP.DAT");
    auto before = fs::file_size(dir.path() / "RNTCOMP.DAT");
    uint8_t pos[128] = {};
    EXPECT_EQ(OpenCompLibrary(pos, true), recmgr::status::NotOurFile);
    // Gives the report a column worth storing, ten characters and the terminator, so that the
    // store has a reason to open the file.
    std::memcpy(RecordBuffer().Comp[0].Address1, "1 First St", 11);
    EXPECT_EQ(StoreReportComps(RecordBuffer(), CompStampNow()), recmgr::status::NotOurFile);
    EXPECT_EQ(fs::file_size(dir.path() / "RNTCOMP.DAT"), before);
    // Not a keyed file at all.
    fs::remove(dir.path() / "RNTCOMP.DAT");
    { std::FILE* f = std::fopen((dir.path() / "RNTCOMP.DAT").c_str(), "w"); std::fputs("junk", f); std::fclose(f); }
    EXPECT_EQ(OpenCompLibrary(pos, true), recmgr::status::NotOurFile);
}

TEST_F(CompLibraryTest, EverySaveStoresTheReportsComparablesAfterTheReport) {
    SaveReportWith("4711", {{"88 Alder Ct", "06/15/2026"}, {"", ""}, {"3350 Birch St", ""}});
    std::vector<CompEntry> all = All();
    ASSERT_EQ(all.size(), 2u);
    // Both entries share one stamp, so the address key decides, and it compares as text: 3350
    // comes before 88.
    EXPECT_STREQ(all[0].Address1, "3350 Birch St");
    EXPECT_STREQ(all[0].Stored, "20240305101500");   // the save's own moment
    EXPECT_EQ(all[1].OriginColumn, 1);
    EXPECT_EQ(LastLibraryWrite(), 0);
    EXPECT_EQ(tm.console.Pending(), 0u);
    // Saved again later with a changed rent: the same leases, replaced.
    setenv("RENTSCHED_TEST_CLOCK", "20240306080000", 1);
    host::ReloadConfig();
    // The buffer still holds report 4711, so this save updates that report and its leases instead
    // of adding new ones.
    std::strcpy(RecordBuffer().Comp[0].Rent, "1900");
    ASSERT_NE(SaveReport(), 0);
    all = All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[1].Address1, "88 Alder Ct");   // both restamped: then by address
    EXPECT_STREQ(all[1].Rent, "1900");
    EXPECT_STREQ(all[1].Stored, "20240306080000");
}

// A library that cannot be written costs the save nothing: the report is
// stored, one notice says so, and the file under the library's name is
// left as it was.
TEST_F(CompLibraryTest, ALibraryThatCannotBeWrittenIsOneNoticeAndTheReportIsStored) {
    { std::FILE* f = std::fopen((dir.path() / "RNTCOMP.DAT").c_str(), "w"); std::fputs("junk", f); std::fclose(f); }
    int notices = 0;
    std::string said;
    // Answers the notice: keeps the bottom row's text, then pushes Enter so that the save can
    // finish. The count shows whether the program stopped more than once.
    tm.console.refill = [&](host::HeadlessConsole& c) {
        ++notices;
        said = tm.Row(24);
        c.Push(0x1C0D);
        return true;
    };
    SaveReportWith("4711", {{"88 Alder Ct", "06/15/2026"}});
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(said.substr(0, 77), "Report saved; the comparables library was not (error = 30).  Press <Enter>...");
    EXPECT_EQ(LastLibraryWrite(), recmgr::status::NotOurFile);
    // Clears the buffer so that the address checked below can only have come from the stored
    // report.
    std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
    ASSERT_EQ(LoadReport(), 0);
    EXPECT_STREQ(RecordBuffer().Comp[0].Address1, "88 Alder Ct");
    std::FILE* f = std::fopen((dir.path() / "RNTCOMP.DAT").c_str(), "r");
    char back[8] = {};
    // Asking for 8 bytes and getting 4 shows that nothing was appended, and the zeros left in the
    // buffer end the string.
    ASSERT_EQ(std::fread(back, 1, sizeof back, f), 4u);
    std::fclose(f);
    EXPECT_STREQ(back, "junk");
}

TEST_F(CompLibraryTest, DeletingAnAddressRemovesEachOfItsLeasesOnly) {
    Store(Entry("12 Main St", "", "2023-01-01", "20230101000000"));
    Store(Entry("12 Main Street", "", "2024-01-01", "20240101000000"));
    Store(Entry("12 Main St #2", "", "2024-01-01", "20240101000000"));
    Store(Entry("14 Main St", "", "2024-01-01", "20240101000000"));
    uint8_t pos[128] = {};
    ASSERT_EQ(OpenCompLibrary(pos, true), 0);
    int deleted = 0;
    // Takes the normalised key, not typed text, and matches it whole: 12 MAIN ST takes the 2023
    // and 2024 leases but not 12 MAIN ST #2, which merely begins the same way.
    ASSERT_EQ(DeleteCompAddress(pos, NormalizeAddress("12 main st", ""), &deleted), 0);
    EXPECT_EQ(deleted, 2);
    // An address with no entries is a success with a count of 0, and the count is set afresh
    // instead of added to the earlier 2.
    ASSERT_EQ(DeleteCompAddress(pos, NormalizeAddress("99 Nowhere", ""), &deleted), 0);
    EXPECT_EQ(deleted, 0);
    CloseCompLibrary(pos);
    std::vector<CompEntry> all = All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[0].Address1, "12 Main St #2");
    EXPECT_STREQ(all[1].Address1, "14 Main St");
}

}  // namespace
