// The editor's saves in a pseudo-terminal while another program holds
// ADDM.DAT: what the user sees during a save that waits.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/support/init_file.h"

namespace {

const char* const Esc = "\x1b";
const char* const ShiftF3 = "\x1b[1;2R";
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
    std::string dos = "C:" + data.path + "/APR.DAT";
    for (char& c : dos)
        if (c == '/') c = '\\';
    std::snprintf(settings.DataPath, sizeof settings.DataPath, "%s", dos.c_str());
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

}  // namespace
