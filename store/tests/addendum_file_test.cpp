// ADDM.DAT through the program's own calls on a booted machine with the
// record manager resident: create, load, save and its retry, the save
// prompt, the file ID check, and foreign files left alone.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "host/settings.h"
#include "host/test_files.h"
#include "pc/test_support.h"
#include "recmgr/filespec.h"
#include "recmgr/resident.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "tests/support/child.h"
#include "tests/support/init_file.h"
#include "tests/support/recmgr_calls.h"
#include "tui/keys.h"
#include "tui/state.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t EnterKey = 0x1C0D;
constexpr uint16_t F6Key = 0x4000;
// Row 24 while the window of fields both editors changed waits.
constexpr char MergeHelp[] = "T-Keep theirs  O-Keep ours  F5-All theirs  F6-All ours  Enter-Save  Esc-Cancel";

using host::testing::ReadAll;

// A fresh data directory; DataPath names a parent data file in it.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/rsstoreXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string DosDataPath() const { return rstest::DosName(path + "/ABC.DAT"); }
    fs::path Addm() const { return fs::path(path) / "ADDM.DAT"; }
    std::string path;
};

void SetFileId(const char* id) {
    std::memset(Session().FileId, 0, sizeof Session().FileId);
    std::strncpy(Session().FileId, id, 9);
}

// One booted machine with the record manager, settings pointing at dir.
class Program {
public:
    explicit Program(const TempDir& dir) {
        recmgr::InstallRecordManager(tm.machine);
        std::string dp = dir.DosDataPath();
        std::strncpy(Settings().DataPath, dp.c_str(), sizeof Settings().DataPath - 1);
        Settings().ScreenAttr = 0x07;
        Settings().FieldAttr = 0x1F;
        Settings().PromptAttr = 0x4F;
    }
    int Save() {
        OpenAddendumFile(0);
        int result = WriteAddendum();
        CloseAddendumFile();
        return result;
    }
    pc::testing::TestMachine tm;
};

class AddendumFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("RENTSCHED_TEST_CLOCK", "19880105120000", 1);
        host::ReloadConfig();
    }
    void TearDown() override {
        unsetenv("RENTSCHED_TEST_CLOCK");
        host::ReloadConfig();
    }
    TempDir dir;
};

TEST(AddendumFileSpecTest, BytesAsTheKeyLayoutSays) {
    const uint8_t* s = AddendumFileSpec();
    auto w = [&](int at) { return s[at] | (s[at + 1] << 8); };
    EXPECT_EQ(w(0), 16);       // record length: the fixed part
    EXPECT_EQ(w(2), 1024);     // page size
    EXPECT_EQ(w(4), 2);        // keys
    EXPECT_EQ(w(10), 1);       // variable-length records
    struct Seg { int pos, len, flags, type; };
    const Seg segs[] = {{1, 10, 0x32, 0}, {11, 2, 0x06, 0}, {13, 4, 0x103, 3}};
    for (int i = 0; i < 3; ++i) {
        const int at = 16 + 16 * i;
        EXPECT_EQ(w(at), segs[i].pos) << i;
        EXPECT_EQ(w(at + 2), segs[i].len) << i;
        EXPECT_EQ(w(at + 4), segs[i].flags) << i;
        EXPECT_EQ(s[at + 10], segs[i].type) << i;
    }
    EXPECT_EQ(s[64], 0xAC);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 65), 8), "UPPERALT");
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(s[73 + i], (i >= 'a' && i <= 'z') ? i - 32 : i) << i;
    // All other bytes are zero, up to the 330 passed.
    int nonZero = 0;
    for (int i = 0; i < AddendumSpecLength; ++i) {
        bool named = i < 16 || (i >= 64 && i < 329) || (i >= 16 && i < 64 && ((i - 16) % 16 < 6 || (i - 16) % 16 == 10));
        if (!named && s[i] != 0) ++nonZero;
    }
    EXPECT_EQ(nonZero, 0);

    // And the record manager reads it as meant.
    recmgr::FileSpec spec;
    size_t used = 0;
    ASSERT_EQ(recmgr::ParseFileSpec(s, AddendumSpecLength, spec, &used), 0);
    EXPECT_EQ(used, static_cast<size_t>(AddendumSpecBytes));
    ASSERT_EQ(spec.keys.size(), 2u);
    EXPECT_FALSE(spec.keys[0].duplicates);
    EXPECT_EQ(spec.keys[0].length, 12);
    EXPECT_TRUE(spec.keys[1].duplicates);
    EXPECT_TRUE(spec.hasCollating);
}

TEST(AddendumFileNameTest, DataPathDirectory) {
    pc::testing::TestMachine t;   // the settings live in its memory
    struct Case { const char* dataPath; const char* name; };
    const Case cases[] = {
        {"C:\\APPR\\ABC.DAT", "C:\\APPR\\ADDM.DAT"},
        {"ABC.DAT", "ADDM.DAT"},
        {"C:\\APPR\\DATA\\XYZ.DAT", "C:\\APPR\\DATA\\ADDM.DAT"},
        // Shorter than a seven-character name: its directory, if any.
        {"", "ADDM.DAT"},
        {"A.DAT", "ADDM.DAT"},
        {"C:\\A", "C:\\ADDM.DAT"},
        {"D:", "D:ADDM.DAT"},
        {"C:\\DT\\", "C:\\DT\\ADDM.DAT"},
    };
    for (const Case& c : cases) {
        std::strcpy(Settings().DataPath, c.dataPath);
        EXPECT_STREQ(AddendumFileName(), c.name) << c.dataPath;
    }
}

TEST_F(AddendumFileTest, FirstSaveInsertsNextUpdates) {
    Program p(dir);
    SetFileId("      123");
    std::strcpy(RecordBuffer().Subject.Address1, "12 Elm St");
    EXPECT_EQ(p.Save(), 2);
    EXPECT_TRUE(fs::exists(dir.Addm()));
    std::strcpy(RecordBuffer().Subject.Address1, "14 Elm St");
    EXPECT_EQ(p.Save(), 1);
    std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
    EXPECT_EQ(LoadReport(), 0);
    EXPECT_STREQ(RecordBuffer().Subject.Address1, "14 Elm St");
    EXPECT_EQ(p.tm.console.Pending(), 0u);
}

TEST_F(AddendumFileTest, MissingFileIdLoadsBlankReport) {
    Program p(dir);
    SetFileId("A1       ");
    std::strcpy(RecordBuffer().Comments, "stored");
    SaveReport();
    SetFileId("B2       ");
    std::memset(RecordBytes(), 0x55, sizeof(AddendumRecord));
    EXPECT_EQ(LoadReport(), 4);
    AddendumRecord expect;
    std::memset(&expect, 0, sizeof expect);
    std::memcpy(expect.FileId, "B2       ", 10);
    expect.FormNumber = 8;
    EXPECT_EQ(std::memcmp(RecordBytes(), &expect, sizeof expect), 0);
}

TEST_F(AddendumFileTest, FileIdsDifferingInCaseAreOneRecord) {
    Program p(dir);
    SetFileId("abc      ");
    std::strcpy(RecordBuffer().Appraiser, "J. Smith");
    EXPECT_EQ(p.Save(), 2);
    SetFileId("ABC      ");
    EXPECT_EQ(LoadReport(), 0);
    EXPECT_STREQ(RecordBuffer().Appraiser, "J. Smith");
    EXPECT_EQ(p.Save(), 1);
}

TEST_F(AddendumFileTest, EverySaveSetsTheSaveDate) {
    Program p(dir);
    SetFileId("77       ");
    SaveReport();
    EXPECT_EQ(RecordBuffer().SaveDate.Day, 5);
    EXPECT_EQ(RecordBuffer().SaveDate.Month, 1);
    EXPECT_EQ(RecordBuffer().SaveDate.Year, 1988);

    setenv("RENTSCHED_TEST_CLOCK", "20240229235959", 1);
    host::ReloadConfig();
    SaveReport();
    std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
    ASSERT_EQ(LoadReport(), 0);
    EXPECT_EQ(RecordBuffer().SaveDate.Day, 29);
    EXPECT_EQ(RecordBuffer().SaveDate.Month, 2);
    EXPECT_EQ(RecordBuffer().SaveDate.Year, 2024);
}

TEST(StoreSaveDateTest, Parts) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    RecordDate d{};
    StoreSaveDate("19880105", d);
    EXPECT_EQ(d.Year, 1988);
    EXPECT_EQ(d.Month, 1);
    EXPECT_EQ(d.Day, 5);
}

TEST_F(AddendumFileTest, AskSave) {
    Program p(dir);
    SetFileId("55       ");

    // Nothing changed: no question, no file written.
    Entry().RecordChanged = 0;
    EXPECT_EQ(AskSave(), 0);
    EXPECT_FALSE(fs::exists(dir.Addm()));

    // N: the file as it was, the change still pending.
    std::strcpy(RecordBuffer().Comments, "first");
    SaveReport();
    std::string before = ReadAll(dir.Addm());
    std::strcpy(RecordBuffer().Comments, "second");
    Entry().RecordChanged = 1;
    p.tm.Type("n");
    EXPECT_EQ(AskSave(), 0);
    EXPECT_EQ(Entry().RecordChanged, 1);
    EXPECT_EQ(ReadAll(dir.Addm()), before);
    EXPECT_EQ(p.tm.Row(24).find_first_not_of(' '), std::string::npos);

    // Enter takes the default Y.
    Entry().FieldModified = 1;
    p.tm.Keys({EnterKey});
    EXPECT_EQ(AskSave(), 1);
    EXPECT_EQ(Entry().RecordChanged, 0);
    EXPECT_EQ(Entry().FieldModified, 0);
    std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
    ASSERT_EQ(LoadReport(), 0);
    EXPECT_STREQ(RecordBuffer().Comments, "second");
}

TEST_F(AddendumFileTest, AskSaveShowsThePromptAndTheSavingLine) {
    Program p(dir);
    SetFileId("56       ");
    Entry().RecordChanged = 1;
    std::string prompt;
    uint8_t attr = 0;
    p.tm.console.refill = [&](host::HeadlessConsole& c) {
        prompt = p.tm.Row(24);
        attr = p.tm.Attr(24, 0);
        c.Push(static_cast<uint16_t>('y'));
        return true;
    };
    EXPECT_EQ(AskSave(), 1);
    EXPECT_EQ(prompt.substr(0, 21), "Save Report? (Y/N) Y ");
    EXPECT_EQ(attr, 0x1F);
    EXPECT_EQ(p.tm.Row(24).find_first_not_of(' '), std::string::npos);
}

// A save that stores nothing must not count as saved: the change stays
// pending, so the session can keep the report instead of ending without it.
TEST_F(AddendumFileTest, AskSaveThatStoresNothingKeepsTheChangePending) {
    const std::string garbage = "not a keyed file\n";
    {
        std::ofstream(dir.Addm(), std::ios::binary) << garbage;
    }
    Program p(dir);
    SetFileId("57       ");
    p.tm.console.refill = [&](host::HeadlessConsole& c) {
        c.Push(EnterKey);   // Y to the question, then past each error line
        return true;
    };
    std::strcpy(RecordBuffer().Comments, "the user's work");
    Entry().RecordChanged = 1;
    Entry().FieldModified = 1;
    EXPECT_EQ(AskSave(), 0);
    EXPECT_EQ(Entry().RecordChanged, 1);
    EXPECT_TRUE(LastSaveFailed());
    EXPECT_STREQ(RecordBuffer().Comments, "the user's work");
    EXPECT_EQ(ReadAll(dir.Addm()), garbage);

    // Once the file is sound again, the same question saves.
    fs::remove(dir.Addm());
    EXPECT_EQ(AskSave(), 1);
    EXPECT_EQ(Entry().RecordChanged, 0);
    EXPECT_FALSE(LastSaveFailed());
    std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
    ASSERT_EQ(LoadReport(), 0);
    EXPECT_STREQ(RecordBuffer().Comments, "the user's work");

    // N is not a failure.
    Entry().RecordChanged = 1;
    p.tm.console.refill = nullptr;
    p.tm.Type("n");
    EXPECT_EQ(AskSave(), 0);
    EXPECT_FALSE(LastSaveFailed());
}

// A load that meets a locked file hands the user a blank report; saving
// that blank report must not wipe the stored one.
TEST_F(AddendumFileTest, AReportThatCouldNotBeLoadedIsNotSavedOverTheStoredOne) {
    Program p(dir);
    SetFileId("L1");
    std::strcpy(RecordBuffer().Subject.Address1, "ORIGINAL");
    ASSERT_EQ(p.Save(), 2);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.Addm().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    p.tm.Keys({EnterKey, EnterKey, EnterKey});   // the error lines of the load
    uint16_t status = LoadReport();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_NE(status, 0);
    ASSERT_NE(status, 4);
    EXPECT_STREQ(RecordBuffer().Subject.Address1, "");

    std::strcpy(RecordBuffer().Subject.Address1, "TYPED ON BLANK");
    p.tm.console.Clear();
    std::vector<std::string> shown;   // row 24 while each line waits for its key
    p.tm.console.refill = [&](host::HeadlessConsole& c) {
        shown.push_back(p.tm.Row(24));
        c.Push(EnterKey);
        return true;
    };
    EXPECT_EQ(p.Save(), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind("Error on Btrieve Call error code = 5.  Press any key...", 0), 0u) << shown[0];
    EXPECT_EQ(shown[1], "The stored report could not be read when it was opened; leave and open it again.");
    p.tm.console.refill = nullptr;

    ASSERT_EQ(LoadReport(), 0);   // and a good load lets saves through again
    EXPECT_STREQ(RecordBuffer().Subject.Address1, "ORIGINAL");
    EXPECT_EQ(p.Save(), 1);
}

// Another program's save of the one report in dir's ADDM.DAT, as its
// record manager makes it: the record changed whole, its version raised
// (the keys are left as they are).
void OtherProgramSaves(const TempDir& dir, const std::function<void(AddendumRecord&)>& change) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.Addm().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* get = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, data FROM rs_records", -1, &get, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(get), SQLITE_ROW);
    const int64_t id = sqlite3_column_int64(get, 0);
    AddendumRecord r;
    ASSERT_EQ(sqlite3_column_bytes(get, 1), static_cast<int>(sizeof r));
    std::memcpy(&r, sqlite3_column_blob(get, 1), sizeof r);
    sqlite3_finalize(get);
    change(r);
    sqlite3_stmt* put = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE rs_records SET data = ?1, ver = ver + 1 WHERE id = ?2", -1, &put, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(put, 1, &r, sizeof r, SQLITE_TRANSIENT);
    sqlite3_bind_int64(put, 2, id);
    ASSERT_EQ(sqlite3_step(put), SQLITE_DONE);
    sqlite3_finalize(put);
    sqlite3_close(db);
}

void OtherProgramDeletes(const TempDir& dir) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.Addm().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM rs_records", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The one report in dir's ADDM.DAT, read beside the program (its base
// stays as it is).
AddendumRecord StoredRecord(const TempDir& dir) {
    AddendumRecord r{};
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(dir.Addm().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* get = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT data FROM rs_records", -1, &get, nullptr), SQLITE_OK);
    if (sqlite3_step(get) == SQLITE_ROW && sqlite3_column_bytes(get, 0) == static_cast<int>(sizeof r))
        std::memcpy(&r, sqlite3_column_blob(get, 0), sizeof r);
    sqlite3_finalize(get);
    sqlite3_close(db);
    return r;
}

// The linear address of the report file's position block (the first
// bytes of store/'s block of the program's data).
uint32_t AddendumPosBlock() { return pc::map::Linear(pc::map::ImageSeg, pc::map::StoreDataOff); }

// A save nobody came between writes with one Update and reads nothing; a
// report never stored is inserted without a read either.
TEST_F(AddendumFileTest, ASaveNobodyCameBetweenWritesWithOneStatement) {
    Program p(dir);
    SetFileId("2001");
    ASSERT_EQ(LoadReport(), 4);
    std::strcpy(RecordBuffer().Subject.Address1, "12 ELM ST");
    {
        rstest::RecordManagerCalls calls(p.tm.machine);
        EXPECT_EQ(SaveReport(), 2);
        EXPECT_EQ(calls.Count(recmgr::op::Insert, AddendumPosBlock()), 1);
        EXPECT_EQ(calls.Count(recmgr::op::GetEqual, AddendumPosBlock()), 0);
    }
    ASSERT_EQ(LoadReport(), 0);
    std::strcpy(RecordBuffer().Subject.Address2, "SPRINGFIELD");
    rstest::RecordManagerCalls calls(p.tm.machine);
    EXPECT_EQ(SaveReport(), 1);
    EXPECT_EQ(calls.Count(recmgr::op::Update, AddendumPosBlock()), 1);
    EXPECT_EQ(calls.Count(recmgr::op::GetEqual, AddendumPosBlock()), 0);
    EXPECT_TRUE(RecordIsAsStored());
    EXPECT_FALSE(LastSaveMerged());
    EXPECT_STREQ(StoredRecord(dir).Subject.Address2, "SPRINGFIELD");
    EXPECT_EQ(p.tm.console.Pending(), 0u);
}

// Another program saved since the load: its change and ours are both
// stored, the buffer holds both, and rows 23 and 24 say so once.
TEST_F(AddendumFileTest, AnotherProgramsSaveSinceTheLoadIsMergedAndSaid) {
    Program p(dir);
    SetFileId("2001");
    std::strcpy(RecordBuffer().Subject.Address1, "12 ELM ST");
    ASSERT_NE(SaveReport(), 0);
    ASSERT_EQ(LoadReport(), 0);
    OtherProgramSaves(dir, [](AddendumRecord& r) { std::strcpy(r.Subject.Address1, "14 ELM ST"); });
    std::strcpy(RecordBuffer().Subject.Address2, "SPRINGFIELD");
    std::vector<std::string> shown;
    p.tm.console.refill = [&](host::HeadlessConsole& c) {
        shown.push_back(p.tm.Row(23) + "|" + p.tm.Row(24));
        c.Push(EnterKey);
        return true;
    };
    EXPECT_EQ(SaveReport(), 1);
    EXPECT_TRUE(LastSaveMerged());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].substr(0, shown[0].find_last_not_of(' ') + 1),
              std::string("Merged with changes saved by another editor since this report was opened.") +
                  std::string(80 - 73, ' ') + "|Press any key...");
    EXPECT_STREQ(RecordBuffer().Subject.Address1, "14 ELM ST");
    EXPECT_STREQ(RecordBuffer().Subject.Address2, "SPRINGFIELD");
    EXPECT_TRUE(RecordIsAsStored());
    const AddendumRecord stored = StoredRecord(dir);
    EXPECT_EQ(std::memcmp(&stored, &RecordBuffer(), sizeof stored), 0);
}

// A report another program deleted since the load is stored again, with
// one notice.
TEST_F(AddendumFileTest, AReportDeletedSinceTheLoadIsStoredAgainWithOneNotice) {
    Program p(dir);
    SetFileId("2001");
    std::strcpy(RecordBuffer().Subject.Address1, "12 ELM ST");
    ASSERT_NE(SaveReport(), 0);
    ASSERT_EQ(LoadReport(), 0);
    OtherProgramDeletes(dir);
    std::strcpy(RecordBuffer().Subject.Address2, "SPRINGFIELD");
    std::vector<std::string> shown;
    p.tm.console.refill = [&](host::HeadlessConsole& c) {
        shown.push_back(p.tm.Row(24));
        c.Push(EnterKey);
        return true;
    };
    EXPECT_EQ(SaveReport(), 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].substr(0, shown[0].find_last_not_of(' ') + 1),
              "Another editor deleted this report; it is stored again as new.  Press any key...");
    AddendumRecord stored = StoredRecord(dir);
    EXPECT_STREQ(stored.Subject.Address1, "12 ELM ST");
    EXPECT_STREQ(stored.Subject.Address2, "SPRINGFIELD");
}

// A third save while the window asks: the write meets it (80), and the
// merge starts again with the newer record; only what that save changed
// against the first answers can be asked again. Esc in the window stores
// nothing and keeps the report as it was.
TEST_F(AddendumFileTest, AThirdSaveWhileTheWindowAsksIsMergedAgainAndEscStoresNothing) {
    constexpr uint16_t OKey = 'o', TKey = 't', EscKey = 0x011B;
    Program p(dir);
    SetFileId("2001");
    std::strcpy(RecordBuffer().Subject.Address2, "SPRINGFIELD");
    ASSERT_NE(SaveReport(), 0);
    ASSERT_EQ(LoadReport(), 0);
    OtherProgramSaves(dir, [](AddendumRecord& r) { std::strcpy(r.Subject.Address2, "SHELBYVILLE"); });
    std::strcpy(RecordBuffer().Subject.Address2, "NORTH HAVEN");
    std::strcpy(RecordBuffer().Appraiser, "J. SMITH");
    const AddendumRecord ours = RecordBuffer();

    // Esc first: nothing is written, the buffer is as it was.
    std::vector<std::string> windows;
    p.tm.console.refill = [&](host::HeadlessConsole& c) {
        windows.push_back(p.tm.Row(7, 28, 24));
        c.Push(EscKey);
        return true;
    };
    EXPECT_EQ(SaveReport(), 0);
    EXPECT_TRUE(LastSaveCancelled());
    EXPECT_EQ(windows, (std::vector<std::string>{"SHELBYVILLE             "}));
    EXPECT_EQ(std::memcmp(&RecordBuffer(), &ours, sizeof ours), 0);
    EXPECT_STREQ(StoredRecord(dir).Subject.Address2, "SHELBYVILLE");
    EXPECT_STREQ(StoredRecord(dir).Appraiser, "");

    // Then ours; a third save comes while the window waits.
    windows.clear();
    bool third = false;
    p.tm.console.refill = [&](host::HeadlessConsole& c) {
        if (p.tm.Row(24).rfind("T-Keep theirs", 0) != 0) {
            c.Push(EnterKey);   // the notice after the merge
            return true;
        }
        windows.push_back(p.tm.Row(7, 2, 17) + "|" + p.tm.Row(7, 28, 12));
        if (!third) {
            third = true;
            OtherProgramSaves(dir, [](AddendumRecord& r) {
                std::strcpy(r.Subject.Address2, "CAPITAL CITY");
                std::strcpy(r.Comments, "Third save.");
            });
            c.Push(OKey);
        } else {
            c.Push(TKey);
        }
        c.Push(EnterKey);
        return true;
    };
    EXPECT_EQ(SaveReport(), 1);
    EXPECT_FALSE(LastSaveCancelled());
    EXPECT_EQ(windows, (std::vector<std::string>{"SUBJECT address 2|SHELBYVILLE ", "SUBJECT address 2|CAPITAL CITY"}));
    AddendumRecord stored = StoredRecord(dir);
    EXPECT_STREQ(stored.Subject.Address2, "CAPITAL CITY");
    EXPECT_STREQ(stored.Comments, "Third save.");
    EXPECT_STREQ(stored.Appraiser, "J. SMITH");
    EXPECT_EQ(std::memcmp(&stored, &RecordBuffer(), sizeof stored), 0);
}

TEST_F(AddendumFileTest, CheckFileId) {
    struct Case { const char* id; int result; const char* message; };
    const Case cases[] = {
        {"AB 12    ", 0, "Spaces are not allowed in the File ID.   Press <Enter> to continue... "},
        {"         ", 0, "This Proccess requires a unique File ID.   Press <Enter> to continue... "},
        {"", 0, "This Proccess requires a unique File ID.   Press <Enter> to continue... "},
        {"    12345", 1, nullptr},
        {"ABC12    ", 1, nullptr},
    };
    Program p(dir);
    for (const Case& c : cases) {
        SetFileId(c.id);
        std::string shown;
        uint8_t attr = 0;
        p.tm.console.refill = [&](host::HeadlessConsole& con) {
            shown = p.tm.Row(24);
            attr = p.tm.Attr(24, 0);
            con.Push(EnterKey);
            return true;
        };
        EXPECT_EQ(CheckFileId(), c.result) << c.id;
        if (c.message) {
            EXPECT_EQ(shown.substr(0, std::strlen(c.message)), c.message) << c.id;
            EXPECT_EQ(attr, 0x4F) << c.id;
        } else {
            EXPECT_EQ(shown, "") << c.id;
        }
    }
}

TEST_F(AddendumFileTest, ForeignFileIsLeftAlone) {
    const std::string garbage = "this is not a keyed file, just some text\n";
    {
        std::ofstream(dir.Addm(), std::ios::binary) << garbage;
    }
    Program p(dir);
    SetFileId("9        ");
    std::string errorLine;
    int errors = 0;
    p.tm.console.refill = [&](host::HeadlessConsole& c) {
        if (errors++ == 0) errorLine = p.tm.Row(24);
        c.Push(EnterKey);
        return true;
    };
    std::memset(RecordBytes(), 0x41, sizeof(AddendumRecord));
    EXPECT_NE(LoadReport(), 0);
    EXPECT_GE(errors, 1);
    EXPECT_EQ(errorLine.rfind("Error on Btrieve Call error code = ", 0), 0u) << errorLine;
    AddendumRecord expect;
    std::memset(&expect, 0, sizeof expect);
    std::memcpy(expect.FileId, "9        ", 10);
    expect.FormNumber = 8;
    EXPECT_EQ(std::memcmp(RecordBytes(), &expect, sizeof expect), 0);

    std::strcpy(RecordBuffer().Comments, "must not land");
    SaveReport();
    EXPECT_EQ(ReadAll(dir.Addm()), garbage);
}

// Two programs saving the same reports at the same moments: every save must
// succeed, and the file must always hold one whole version. A fresh file
// each round makes both programs meet the Insert race on its first saves.
// Each save writes its number into every slot it marks, so the two always
// change the same fields: each program keeps its own (all ours) in the
// merge window, and the later save wins.
TEST_F(AddendumFileTest, TwoProgramsSavingTheSameReport) {
    constexpr int Rounds = 8;
    constexpr int Saves = 60;
    for (int round = 0; round < Rounds; ++round) {
        TempDir shared;
        {
            // The file is there before the race: two programs creating it
            // at the same moment is the record manager's own matter.
            Program first(shared);
            OpenAddendumFile(0);
            CloseAddendumFile();
        }
        rstest::StartGate gate;
        ASSERT_TRUE(gate.Made());
        pid_t kids[2];
        for (int k = 0; k < 2; ++k) {
            kids[k] = rstest::ForkChild([&, k] {
                int rc = 0;
                {
                    Program p(shared);
                    // An error line waits for a key: none comes, so the
                    // run ends and the child reports the failure.
                    p.tm.console.refill = [&p](host::HeadlessConsole& c) {
                        if (p.tm.Row(24).rfind(MergeHelp, 0) == 0) {
                            c.Push(F6Key);
                            c.Push(EnterKey);
                            return true;
                        }
                        std::fprintf(stderr, "%s\n", p.tm.Row(24).c_str());
                        return false;
                    };
                    if (!gate.Wait()) _exit(10);
                    try {
                        for (int i = 0; i < Saves && rc == 0; ++i) {
                            SetFileId(i % 2 ? "SAME     " : "OTHER    ");
                            std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
                            // Every slot of this version carries its writer and number.
                            char mark[16];
                            std::snprintf(mark, sizeof mark, "%c%03d", 'A' + k, i);
                            std::memset(RecordBuffer().Comments, mark[0], 1399);
                            std::memcpy(RecordBuffer().Comments, mark, 4);
                            std::strcpy(RecordBuffer().Reconciliation, mark);
                            std::strcpy(RecordBuffer().Appraiser, mark);
                            if (p.Save() == 0) rc = 1;
                        }
                    } catch (const pc::SessionEnd&) {
                        rc = 2;
                    }
                }
                return rc;
            });
            ASSERT_GE(kids[k], 0);
        }
        ASSERT_TRUE(gate.Open(2));
        for (pid_t kid : kids) EXPECT_EQ(rstest::WaitChild(kid), 0) << "round " << round << ": a save failed";

        Program p(shared);
        for (const char* id : {"SAME     ", "OTHER    "}) {
            SetFileId(id);
            ASSERT_EQ(LoadReport(), 0) << id;
            const AddendumRecord& r = RecordBuffer();
            // One whole version: the three slots agree.
            EXPECT_STREQ(r.Reconciliation, r.Appraiser);
            ASSERT_EQ(std::strlen(r.Reconciliation), 4u);
            EXPECT_EQ(r.Comments[0], r.Reconciliation[0]);
            EXPECT_EQ(std::strspn(r.Comments, r.Reconciliation), 1399u);
            EXPECT_EQ(std::strncmp(r.Comments, r.Reconciliation, 4), 0);
            // The later save wins: the last one of either writer.
            int n = std::atoi(r.Reconciliation + 1);
            EXPECT_EQ(n, std::string(id) == "SAME     " ? Saves - 1 : Saves - 2);
        }
    }
}

}  // namespace
