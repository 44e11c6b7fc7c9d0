// F4 on the grid screens: the library's window over a column, its filter
// and preview, and Enter filling the column with the grid's work after it;
// the adjustments question, one undo for the whole fill, and the subject.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "comps/library_window.h"
#include "form/undo.h"
#include "grid/grid_screen.h"
#include "grid/tests/grid_fixture.h"
#include "recmgr/resident.h"
#include "store/addendum_file.h"
#include "store/comp_library.h"
#include "store/recmgr_call.h"
#include "tests/support/init_file.h"
#include "tests/support/slot_text.h"
#include "tui/keys.h"

namespace grid_test {
namespace {

namespace fs = std::filesystem;

using rstest::SetSlot;

class LibraryFillTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        char tmpl[] = "/tmp/rsfillXXXXXX";
        dir = mkdtemp(tmpl);
        recmgr::InstallRecordManager(tm.machine);
        rstest::SetDataPath(Settings(), dir + "/ABC.DAT");
    }
    void TearDown() override { fs::remove_all(dir); }

    void Store(const char* a1, const char* rent, const char* stamp, const char* extra = "") {
        CompEntry e{};
        SetSlot(e.Address1, a1);
        SetSlot(e.Address2, "Portland OR 97229");
        SetSlot(e.LeaseBegin, "06/15/2026");
        SetSlot(e.Rent, rent);
        SetSlot(e.Source1, "MLS 777");
        SetSlot(e.LocView1, "Park view");
        SetSlot(e.Design1, extra);
        SetSlot(e.Gla, "1150");
        SetSlot(e.Stored, stamp);
        e.OriginKind = CompFromImport;
        SetSlot(e.OriginName, "mls.csv");
        e.OriginLine = 7;
        SetEntryKeys(e);
        uint8_t pos[128] = {};
        ASSERT_EQ(OpenCompLibrary(pos, true), 0);
        ASSERT_EQ(StoreCompEntry(pos, e), 0);
        CloseCompLibrary(pos);
    }
    std::string Screen(int row) const { return tm.Row(row); }
    bool ScreenHas(const std::string& text) const {
        for (int r = 0; r < 25; ++r)
            if (Screen(r).find(text) != std::string::npos) return true;
        return false;
    }

    std::string dir;
};

TEST_F(LibraryFillTest, EnterFillsTheComparablesColumnAndItsFigures) {
    Store("88 Alder Ct", "$1,900", "20260101000000");
    Store("3350 Birch St", "1,725", "20260201000000", "=1");
    SetRent(1, "1500");
    Set(2, 45 + 4, "Old text");   // comparable 2, Loc/View 1
    // Comparable 2's address (position 22 of grid screen 1): F4, find
    // "alder", Enter, then leave.
    tm.Keys({key::F4});
    tm.Type("ALD");
    tm.Keys({key::Enter, key::Esc});
    Run(1, 22);
    const ComparableBlock& c = RecordBuffer().Comp[1];
    EXPECT_STREQ(c.Address1, "88 Alder Ct");
    EXPECT_STREQ(c.Address2, "Portland OR 97229");
    EXPECT_STREQ(c.Rent, "$1,900");
    EXPECT_STREQ(c.Source1, "MLS 777");
    EXPECT_STREQ(c.LocView1, "Park view");
    EXPECT_STREQ(c.Gla, "1150");
    // The grid's work ran for the column: the figures follow the new rent.
    EXPECT_EQ(Result(1, AdjustedRent), "1900");
    EXPECT_EQ(Result(1, Plus), "X");
    EXPECT_EQ(Entry().RecordChanged, 1);
    // The other comparables are untouched.
    EXPECT_STREQ(RecordBuffer().Comp[0].Address1, "");
}

TEST_F(LibraryFillTest, TheWindowListsNewestFirstAndPreviewsTheFields) {
    Store("88 Alder Ct", "$1,900", "20260101000000");
    Store("3350 Birch St", "1,725", "20260201000000");
    tm.Keys({key::F4});
    // Look before any key is read: the window is drawn and waits.
    tm.console.refill = [&](host::HeadlessConsole& con) {
        EXPECT_NE(Screen(1).find(" Comparables Library: RENTAL #3 "), std::string::npos) << Screen(1);
        EXPECT_NE(Screen(2).find("2 entries"), std::string::npos) << Screen(2);
        EXPECT_EQ(Screen(4).substr(2, 20), "3350 Birch St       ");
        EXPECT_EQ(Screen(5).substr(2, 20), "88 Alder Ct         ");
        EXPECT_EQ(tm.Attr(4, 2), Prompt);   // the newest is current
        EXPECT_NE(Screen(17).find("Monthly rent  1,725"), std::string::npos) << Screen(17);
        EXPECT_NE(Screen(14).find("Location/view"), std::string::npos);
        con.Push(key::Esc);
        con.Push(key::Esc);
        con.refill = nullptr;
        return true;
    };
    Run(1, 34);   // comparable 3's address
    EXPECT_STREQ(RecordBuffer().Comp[2].Address1, "");   // Esc: nothing filled
    EXPECT_EQ(Entry().RecordChanged, 0);
}

TEST_F(LibraryFillTest, TypedAdjustmentsGoUnlessKept) {
    Store("88 Alder Ct", "1000", "20260101000000");
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        std::memset(&RecordBuffer(), 0, sizeof(AddendumRecord));
        Set(2, 14 + 31 + 5, "+50");   // comparable 2, Loc/View 1 adjustment
        tm.Keys({key::F4, key::Enter});
        std::string asked;
        tm.console.refill = [&](host::HeadlessConsole& con) {
            asked = Screen(24);
            con.Push(keep ? 'y' : key::Enter);   // Enter: the default answer, N
            con.Push(key::Esc);
            con.refill = nullptr;
            return true;
        };
        Run(2, 45);
        EXPECT_EQ(asked.substr(0, 51), "Keep the adjustments typed for this column? (Y/N) N");
        EXPECT_STREQ(RecordBuffer().Comp[1].LocView1Adj, keep ? "+50" : "");
        EXPECT_EQ(Result(1, AdjustedRent), keep ? "1050" : "1000");
    }
    // Esc at the question leaves the column as it was.
    std::memset(&RecordBuffer(), 0, sizeof(AddendumRecord));
    Set(2, 14 + 31 + 5, "+50");
    tm.Keys({key::F4, key::Enter, key::Esc, key::Esc});
    Run(2, 45);
    EXPECT_STREQ(RecordBuffer().Comp[1].Address1, "");
    EXPECT_STREQ(RecordBuffer().Comp[1].LocView1Adj, "+50");
}

TEST_F(LibraryFillTest, OneUndoPutsTheWholeColumnBack) {
    Store("88 Alder Ct", "$1,900", "20260101000000");
    SetSlot(RecordBuffer().Comp[1].Address1, "1 Before St");
    SetSlot(RecordBuffer().Comp[1].Rent, "1200");
    // Comparable 2's proximity typed first, then F4 in the same field: the
    // fill is a step of its own, so Ctrl+Z takes back the fill only.
    tm.Type("0.5 mi");
    tm.Keys({key::F4, key::Enter, key::CtrlZ, key::Esc});
    Run(1, 24);
    const ComparableBlock& c = RecordBuffer().Comp[1];
    EXPECT_STREQ(c.Address1, "1 Before St");
    EXPECT_STREQ(c.Rent, "1200");
    EXPECT_STREQ(c.Address2, "");
    EXPECT_STREQ(c.Prox1, "0.5 mi");
}

TEST_F(LibraryFillTest, TheSubjectTakesItsAddressAndDescriptionsCut) {
    Store("12345 Extraordinary Rd", "1000", "20260101000000");   // 20 characters: the subject's hold 17
    SetSlot(RecordBuffer().Subject.Rent, "900");
    tm.Keys({key::F4, key::Enter, key::Esc});
    Run(2, 3);   // the subject's Dsn/Appl 2 on grid screen 2
    const SubjectBlock& s = RecordBuffer().Subject;
    EXPECT_STREQ(s.Address1, "12345 Extraordina");
    EXPECT_STREQ(s.LocView1, "Park view");
    EXPECT_STREQ(s.Gla, "1150");
    EXPECT_STREQ(s.Rent, "900");       // the lease's own data stays the subject's
    EXPECT_STREQ(s.Source1, "");
}

TEST_F(LibraryFillTest, AnEmptyOrForeignLibraryChangesNothing) {
    tm.Keys({key::F4});
    tm.console.refill = [&](host::HeadlessConsole& con) {
        EXPECT_TRUE(ScreenHas("The library is empty")) << Screen(6);
        con.Push(key::Enter);   // nothing to choose: Enter does nothing
        con.Push(key::Esc);
        con.Push(key::Esc);
        con.refill = nullptr;
        return true;
    };
    Run(1, 22);
    EXPECT_EQ(Entry().RecordChanged, 0);

    fs::remove(fs::path(dir) / "RNTCOMP.DAT");
    { std::FILE* f = std::fopen((fs::path(dir) / "RNTCOMP.DAT").c_str(), "w"); std::fputs("junk", f); std::fclose(f); }
    tm.Keys({key::F4});
    tm.console.refill = [&](host::HeadlessConsole& con) {
        EXPECT_NE(Screen(24).find("RNTCOMP.DAT is not a comparables library"), std::string::npos) << Screen(24);
        con.Push(key::Enter);
        con.Push(key::Esc);
        con.refill = nullptr;
        return true;
    };
    Run(1, 22);
    EXPECT_EQ(Entry().RecordChanged, 0);
}

// Twenty entries, more than the list shows: the keys move through all of
// them, reading what was not read yet, and Enter takes the one highlighted.
TEST_F(LibraryFillTest, TheListsKeysReachEveryEntry) {
    for (int i = 0; i < 20; ++i) {
        char a[24], stamp[16];
        std::snprintf(a, sizeof a, "%d Elm St", 100 + i);
        std::snprintf(stamp, sizeof stamp, "202601%02d000000", i + 1);   // 119 Elm St is the newest
        Store(a, "1000", stamp);
    }
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        const char* chosen;
    };
    const Case cases[] = {
        {"the newest first", {}, "119 Elm St"},
        {"Down twice", {key::Down, key::Down}, "117 Elm St"},
        {"Up at the top stays", {key::Up}, "119 Elm St"},
        {"PgDn: eight on", {key::PgDn}, "111 Elm St"},
        {"PgDn twice, PgUp", {key::PgDn, key::PgDn, key::PgUp}, "111 Elm St"},
        {"End: the oldest", {key::End}, "100 Elm St"},
        {"End, Home", {key::End, key::Home}, "119 Elm St"},
        {"Down past the end stays on the last", {key::End, key::Down}, "100 Elm St"},
        {"a filter, then Down", {'1', '0', key::Down}, "108 Elm St"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(&RecordBuffer(), 0, sizeof(AddendumRecord));
        tm.Keys({key::F4});
        for (uint16_t k : c.keys) tm.Keys({k});
        tm.Keys({key::Enter, key::Esc});
        Run(1, 22);
        EXPECT_STREQ(RecordBuffer().Comp[1].Address1, c.chosen);
    }
}

TEST(AddressFilterTest, WordsInAnyOrderEachBeginningAWord) {
    struct Case {
        const char* typed;
        bool matches;
    };
    const char* key = "88 ALDER CT #2 PORTLAND OR 97229";
    const Case cases[] = {
        {"", true},          {"alder", true},       {"portland alder", true}, {"ald 88", true},
        {"court", true},     {"cou", true},         {"#2", true},             {"apt 2", true},
        {"lder", false},     {"alder elm", false},  {"#3", false},            {"88 ALDER CT", true},
    };
    for (const Case& c : cases) EXPECT_EQ(AddressFilter(c.typed).Matches(key), c.matches) << c.typed;
}

}  // namespace
}  // namespace grid_test
