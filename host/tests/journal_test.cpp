// The journal's host side: where it lives and with which modes, the lock a
// second editor meets, things in its place, rewrite, removal and set-aside.
#include "host/journal.h"

#include "host/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/test_files.h"

namespace fs = std::filesystem;

namespace {

using host::testing::ReadAll;

// lstat describes a link itself, not its target. If it fails, st stays zero and the result 0
// matches no mode the tests expect.
int Mode(const fs::path& p) {
    struct stat st{};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class HostJournal : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("RENTSCHED_JOURNAL");
        host::ReloadConfig();
        folder_ = home_ / ".local/state/rentsched/journal";
    }
    void TearDown() override {
        host::JournalClose();
    }
    // Status of opening the same journal in another process.
    static host::JournalStatus OpenElsewhere(const std::string& identity) {
        pid_t pid = ::fork();
        // The child hands its status back as the exit code and leaves by _exit, so that it runs no
        // test teardown or static destructors of its own.
        if (pid == 0) _exit(static_cast<int>(host::JournalOpen(identity)));
        int st = 0;
        ::waitpid(pid, &st, 0);
        return static_cast<host::JournalStatus>(WEXITSTATUS(st));
    }
    // Declared before home_, which is initialised from it; the directory goes after TearDown has
    // closed the journal.
    host::testing::TempDir temp_{"/tmp/rs_journal_XXXXXX"};
    const fs::path home_ = temp_.path();
    fs::path folder_;
};

TEST_F(HostJournal, LivesInTheUsersStateFolderPrivatelyUnderADigestName) {
    ASSERT_EQ(host::JournalOpen("sqlite\nC:\\../../etc/ADDM.DAT\n/x/ADDM.DAT\n      123"),
              host::JournalStatus::Ready);
    ASSERT_TRUE(host::JournalAppend("abc", 3));
    const fs::path file = host::JournalFilePath();
    EXPECT_EQ(file.parent_path(), folder_);
    const std::string name = file.filename();
    // The first character that is no hex digit must be at index 32, the dot of ".journal", so the
    // digest is 32 digits long.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 32u) << name;
    EXPECT_EQ(name.substr(32), ".journal");
    EXPECT_EQ(Mode(folder_), 0700);
    EXPECT_EQ(Mode(file), 0600);
    EXPECT_EQ(ReadAll(file), "abc");

    ::setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
    host::ReloadConfig();
    EXPECT_EQ(host::Config().journalDir, (home_ / "state/rentsched/journal").string());
    ::setenv("XDG_STATE_HOME", "relative/state", 1);   // ignored, as XDG says
    host::ReloadConfig();
    EXPECT_EQ(host::Config().journalDir, folder_.string());
    ::setenv("RENTSCHED_JOURNAL", "off", 1);
    host::ReloadConfig();
    EXPECT_EQ(host::JournalOpen("x"), host::JournalStatus::Off);
}

TEST_F(HostJournal, AWiderFolderIsNarrowedAndDifferentReportsGetDifferentFiles) {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::all);
    // The folder stands at 0777 here, so opening has to narrow an existing one, not just create it
    // privately.
    ASSERT_EQ(host::JournalOpen("report one"), host::JournalStatus::Ready);
    EXPECT_EQ(Mode(folder_), 0700);
    host::JournalAppend("1", 1);
    std::string first = host::JournalFilePath();
    // Opened without closing the first; "1" alone in the first file shows that the second append
    // went to the new one.
    ASSERT_EQ(host::JournalOpen("report two"), host::JournalStatus::Ready);
    host::JournalAppend("2", 1);
    EXPECT_NE(first, host::JournalFilePath());
    EXPECT_EQ(ReadAll(first), "1");
}

TEST_F(HostJournal, ASecondEditorOfTheSameReportFindsItLockedUntilTheFirstCloses) {
    ASSERT_EQ(host::JournalOpen("same"), host::JournalStatus::Ready);
    // The parent still holds the lock here. That "other" is ready shows the lock covers one
    // report, not the folder.
    EXPECT_EQ(OpenElsewhere("same"), host::JournalStatus::Locked);
    EXPECT_EQ(OpenElsewhere("other"), host::JournalStatus::Ready);
    // The lock survives the journal's removal and rewrite: it is not on them.
    host::JournalAppend("x", 1);
    host::JournalRewrite("yz", 2);
    EXPECT_EQ(OpenElsewhere("same"), host::JournalStatus::Locked);
    host::JournalRemove();
    EXPECT_EQ(OpenElsewhere("same"), host::JournalStatus::Locked);
    host::JournalClose();
    EXPECT_EQ(OpenElsewhere("same"), host::JournalStatus::Ready);
}

TEST_F(HostJournal, AFolderOrALinkInPlaceOfTheJournalIsNeverFollowedOrTouched) {
    ASSERT_EQ(host::JournalOpen("r"), host::JournalStatus::Ready);
    host::JournalAppend("x", 1);
    const fs::path file = host::JournalFilePath();
    host::JournalClose();
    const fs::path target = home_ / "target";
    std::ofstream(target) << "keep";
    for (int kind = 0; kind < 2; ++kind) {
        // remove_all takes away a link itself and leaves its target; the first pass removes the
        // journal, the second the directory.
        fs::remove_all(file);
        if (kind == 0) fs::create_directory(file);
        else fs::create_symlink(target, file);
        EXPECT_EQ(host::JournalOpen("r"), host::JournalStatus::Blocked) << kind;
        std::string bytes;
        EXPECT_FALSE(host::JournalPeek("r", bytes, 1 << 20));
        EXPECT_FALSE(host::JournalAppend("y", 1));
        // Checked after open, peek and append, so a write through the link by any of them would
        // show.
        EXPECT_EQ(ReadAll(target), "keep");
    }
    // A link in place of the folder itself.
    host::JournalClose();
    fs::remove_all(folder_);
    // home_ is a directory that exists, so the refusal is not for a broken link.
    fs::create_directory_symlink(home_, folder_);
    EXPECT_EQ(host::JournalOpen("r"), host::JournalStatus::Unavailable);
}

TEST_F(HostJournal, RewriteReplacesRemoveDeletesAndSetAsideKeepsTheLastThree) {
    ASSERT_EQ(host::JournalOpen("r"), host::JournalStatus::Ready);
    std::string bytes;
    EXPECT_FALSE(host::JournalReadExisting(bytes, 100));
    host::JournalAppend("hello", 5);
    EXPECT_TRUE(host::JournalUnsynced());
    long syncs = host::JournalSyncCount();
    EXPECT_TRUE(host::JournalSync());
    EXPECT_TRUE(host::JournalSync());   // nothing new: no second sync
    // Two calls, one sync: the count rises only when unsynced bytes were waiting.
    EXPECT_EQ(host::JournalSyncCount(), syncs + 1);
    ASSERT_TRUE(host::JournalRewrite("new", 3));
    host::JournalAppend("+", 1);
    ASSERT_TRUE(host::JournalReadExisting(bytes, 100));
    // The append after the rewrite lands behind the new bytes and nothing of "hello" remains: 3 +
    // 1 = 4 bytes.
    EXPECT_EQ(bytes, "new+");
    EXPECT_EQ(host::JournalSize(), 4u);
    ASSERT_TRUE(host::JournalPeek("r", bytes, 2));
    EXPECT_EQ(bytes, "ne");
    const fs::path file = host::JournalFilePath();
    EXPECT_TRUE(host::JournalRemove());
    EXPECT_FALSE(fs::exists(file));

    // Each append after a set-aside starts a fresh journal, so the copies hold one digit each and
    // the oldest two, 1 and 2, are dropped.
    for (char c = '1'; c <= '5'; ++c) {
        host::JournalAppend(&c, 1);
        ASSERT_TRUE(host::JournalSetAside("discarded"));
    }
    // A copy set aside as damaged must not push out a discarded one: three remain.
    host::JournalAppend("d", 1);
    host::JournalSetAside("damaged");
    std::string kept;
    int discarded = 0;
    for (const auto& e : fs::directory_iterator(folder_)) {
        std::string n = e.path().filename();
        // The suffix has 10 characters; the length test keeps the unsigned subtraction from
        // wrapping on a shorter name.
        if (n.size() > 10 && n.substr(n.size() - 10) == ".discarded") {
            ++discarded;
            kept += ReadAll(e.path());
        }
    }
    EXPECT_EQ(discarded, 3);
    // Directory order is not defined, so the digits are sorted before the comparison.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, "345");
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
