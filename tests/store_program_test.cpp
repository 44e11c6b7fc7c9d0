// The editor's saves in a pseudo-terminal while another program holds
// ADDM.DAT: what the user sees during a save that waits, and the reason a
// save after a load that failed is refused.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"

namespace {

using namespace rstest::xterm;

const char* const SavingLine = "*** Saving Data. Please wait. ***";

// A data directory of the test's own, so that its files can be locked
// before the editor first looks at them; DataPath names a file in it.
class DataDir {
public:
    DataDir() {
        char tmpl[] = "/tmp/rs-store-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~DataDir() { std::filesystem::remove_all(path); }
    std::string Addm() const { return path + "/ADDM.DAT"; }
    std::string path;
};

rstest::PtyOptions Options(const DataDir& data) {
    InitSettings settings = rstest::TestUserSettings();
    rstest::SetDataPath(settings, data.path + "/APR.DAT");
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = {"-IL1"};
    o.files = {{"init.dat", rstest::InitFileBytes(settings)}};
    return o;
}

// Another program's write lock on the data file, as long as it lives.
class OtherProgramsLock {
public:
    explicit OtherProgramsLock(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) == SQLITE_OK)
            locked_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherProgramsLock() { Release(); }
    bool Locked() const { return locked_; }
    void Release() {
        if (locked_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        locked_ = false;
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

void SkipErrorLines(rstest::PtySession& s) {
    while (s.Text(24).rfind("Error on Btrieve Call", 0) == 0) s.SendSync(Enter);
}

// The answered question does not stay on row 24 while the save waits for
// the file: the saving line is on the screen during the wait.
TEST(StoreProgram, TheSavingLineIsSeenWhileTheSaveWaitsForTheFile) {
    DataDir data;
    rstest::PtySession s(Options(data));
    s.WaitForSync();   // start-up has created ADDM.DAT
    s.SendSync(ShiftF3);
    s.SendSync("Market steady.");
    s.SendSync(Esc);
    ASSERT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    OtherProgramsLock lock(data.Addm());
    ASSERT_TRUE(lock.Locked());
    s.Send("Y");
    const bool seen = s.WaitForText(24, SavingLine, 2500);
    const std::string row24 = s.Text(24);
    lock.Release();
    EXPECT_TRUE(seen) << s.Dump();
    EXPECT_EQ(row24, std::string(23, ' ') + SavingLine);
    EXPECT_EQ(s.Exit(), 0);
}

// A report that could not be read at start-up is not saved over the stored
// one; after the error line, row 24 says why.
TEST(StoreProgram, ASaveRefusedAfterAFailedLoadSaysWhy) {
    DataDir data;
    {
        rstest::PtySession s(Options(data));
        s.WaitForSync();
        s.SendSync("STORED");
        s.SendSync(Esc);
        s.Send("Y");
        ASSERT_EQ(s.Exit(), 0);
    }
    auto lock = std::make_unique<OtherProgramsLock>(data.Addm());
    ASSERT_TRUE(lock->Locked());
    rstest::PtySession s(Options(data));
    s.WaitForSync();
    ASSERT_EQ(s.Text(24).rfind("Error on Btrieve Call error code = ", 0), 0u) << s.Dump();
    lock.reset();
    SkipErrorLines(s);
    ASSERT_EQ(s.Text(0).substr(0, 4), "ITEM") << s.Dump();
    EXPECT_NE(s.Text(1, 0, 6), "STORED") << "the report could not be read: blank";
    s.SendSync("TYPED");
    s.SendSync(Esc);
    ASSERT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.SendSync(Enter);
    EXPECT_EQ(s.Text(24), "Error on Btrieve Call error code = 5.  Press any key...") << s.Dump();
    s.SendSync("x");
    EXPECT_EQ(s.Text(24), "The stored report could not be read when it was opened; leave and open it again.")
        << s.Dump();
    EXPECT_EQ(s.Attr(24, 0), 0x70);
    s.SendSync("x");   // any key, as for the error line
    EXPECT_EQ(s.Text(0).substr(0, 4), "ITEM") << s.Dump();
    s.SendSync(Esc);
    ASSERT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.Send("N");
    EXPECT_EQ(s.Exit(), 0);
}

}  // namespace
