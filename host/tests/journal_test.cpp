// The journal's host side: where it lives and with which modes, the lock a
// second editor meets, things in its place, rewrite, removal and set-aside.
#include "host/journal.h"

#include "host/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/test_files.h"
#include "host/test_users.h"
#include "tests/support/child.h"

namespace fs = std::filesystem;

namespace {

using host::testing::ReadAll;

// Permission bits with setuid, setgid and sticky. lstat looks at a link itself, not its target,
// and a path that does not exist leaves st zeroed and gives 0, which no check here expects.
int Mode(const fs::path& p) {
    struct stat st{};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Gives each test a HOME of its own in a temporary directory, so journals of one test are not
// found by the next. The environment and the open journal belong to the whole process, so SetUp
// and TearDown put both in a known state.
class HostJournal : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("RENTSCHED_JOURNAL");
        // Must come after the environment changes: the journal folder is worked out from HOME and
        // XDG_STATE_HOME when the configuration is reloaded.
        host::ReloadConfig();
        folder_ = home_ / ".local/state/rentsched/journal";
    }
    // Runs before the fixture's members are destroyed, so the journal is closed before temp_
    // deletes the directory it lies in.
    void TearDown() override {
        host::JournalClose();
    }
    // Status of opening the same journal in another process.
    static host::JournalStatus OpenElsewhere(const std::string& identity) {
        // The status crosses the process boundary as a plain int and is cast back to the enum
        // here.
        return static_cast<host::JournalStatus>(
            rstest::InChild([&] { return static_cast<int>(host::JournalFileOpen(identity)); }));
    }
    // Declared before home_, which is initialised from it: members are built in declaration order.
    host::testing::TempDir temp_{"/tmp/rs_journal_XXXXXX"};
    const fs::path home_ = temp_.path();
    fs::path folder_;
};

TEST_F(HostJournal, LivesInTheUsersStateFolderPrivatelyUnderADigestName) {
    // The identity holds newlines, slashes, a backslash and "../.." on purpose: none of it may
    // reach the file name or lead out of the folder.
    ASSERT_EQ(host::JournalFileOpen("sqlite\nC:\\../../etc/ADDM.DAT\n/x/ADDM.DAT\n      123"),
              host::JournalStatus::Ready);
    ASSERT_TRUE(host::JournalAppend("abc", 3));
    const fs::path file = host::JournalFilePath();
    EXPECT_EQ(file.parent_path(), folder_);
    const std::string name = file.filename();
    // The first character that is not lowercase hex must be at index 32: exactly 32 digits, then
    // the dot of ".journal".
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
    // A relative XDG_STATE_HOME falls back to the folder under HOME, not to one under the working
    // directory.
    EXPECT_EQ(host::Config().journalDir, folder_.string());
    ::setenv("RENTSCHED_JOURNAL", "off", 1);
    host::ReloadConfig();
    EXPECT_EQ(host::JournalFileOpen("x"), host::JournalStatus::Off);
}

TEST_F(HostJournal, AWiderFolderIsNarrowedAndDifferentReportsGetDifferentFiles) {
    fs::create_directories(folder_);
    // Set explicitly to 0777, as the umask would have narrowed the mode create_directories asked
    // for.
    fs::permissions(folder_, fs::perms::all);
    ASSERT_EQ(host::JournalFileOpen("report one"), host::JournalStatus::Ready);
    EXPECT_EQ(Mode(folder_), 0700);
    host::JournalAppend("1", 1);
    // Copied before the second open, after which JournalFilePath names the other report's file.
    std::string first = host::JournalFilePath();
    ASSERT_EQ(host::JournalFileOpen("report two"), host::JournalStatus::Ready);
    host::JournalAppend("2", 1);
    EXPECT_NE(first, host::JournalFilePath());
    // Still "1": the second append went to the second report's file alone.
    EXPECT_EQ(ReadAll(first), "1");
}

TEST_F(HostJournal, ASecondEditorOfTheSameReportFindsItLockedUntilTheFirstCloses) {
    ASSERT_EQ(host::JournalFileOpen("same"), host::JournalStatus::Ready);
    EXPECT_EQ(OpenElsewhere("same"), host::JournalStatus::Locked);
    // The lock is per report, so another identity opens while this one is held.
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
    // Opened, written and closed first only to learn the path the journal of "r" gets, so that
    // something else can be put there.
    ASSERT_EQ(host::JournalFileOpen("r"), host::JournalStatus::Ready);
    host::JournalAppend("x", 1);
    const fs::path file = host::JournalFilePath();
    host::JournalClose();
    const fs::path target = home_ / "target";
    std::ofstream(target) << "keep";
    for (int kind = 0; kind < 2; ++kind) {
        // Clears the journal itself in the first round and the directory from it in the second.
        fs::remove_all(file);
        if (kind == 0) fs::create_directory(file);
        else fs::create_symlink(target, file);
        EXPECT_EQ(host::JournalFileOpen("r"), host::JournalStatus::Blocked) << kind;
        std::string bytes;
        EXPECT_FALSE(host::JournalPeek("r", bytes, 1 << 20));
        EXPECT_FALSE(host::JournalAppend("y", 1));
        // An append that followed the link would have left "keepy" here.
        EXPECT_EQ(ReadAll(target), "keep");
    }
    // A link in place of the folder itself.
    host::JournalClose();
    fs::remove_all(folder_);
    // The link leads to a real directory of the same user, so being a link is the only thing wrong
    // with it. A bad folder is Unavailable, where a bad file inside it is Blocked.
    fs::create_directory_symlink(home_, folder_);
    EXPECT_EQ(host::JournalFileOpen("r"), host::JournalStatus::Unavailable);
}

TEST_F(HostJournal, RewriteReplacesRemoveDeletesAndSetAsideKeepsTheLastThree) {
    ASSERT_EQ(host::JournalFileOpen("r"), host::JournalStatus::Ready);
    std::string bytes;
    // Nothing has been written yet, so there is no earlier journal to read.
    EXPECT_FALSE(host::JournalReadExisting(bytes, 100));
    host::JournalAppend("hello", 5);
    EXPECT_TRUE(host::JournalUnsynced());
    // Taken as a baseline, since the checks need only the difference the two calls make.
    long syncs = host::JournalFileSyncCount();
    EXPECT_TRUE(host::JournalFileSync());
    EXPECT_TRUE(host::JournalFileSync());   // nothing new: no second sync
    EXPECT_EQ(host::JournalFileSyncCount(), syncs + 1);
    ASSERT_TRUE(host::JournalRewrite("new", 3));
    // Lands after the replaced bytes: "new" and "+" make the four bytes that JournalSize reports
    // below.
    host::JournalAppend("+", 1);
    ASSERT_TRUE(host::JournalReadExisting(bytes, 100));
    EXPECT_EQ(bytes, "new+");
    EXPECT_EQ(host::JournalSize(), 4u);
    // A limit shorter than the file cuts the bytes to the first two and is still a success.
    ASSERT_TRUE(host::JournalPeek("r", bytes, 2));
    EXPECT_EQ(bytes, "ne");
    const fs::path file = host::JournalFilePath();
    EXPECT_TRUE(host::JournalRemove());
    EXPECT_FALSE(fs::exists(file));

    // Five set-asides under one suffix, holding "1" to "5"; the journal is not reopened between
    // them, as the next append starts a new file.
    for (char c = '1'; c <= '5'; ++c) {
        host::JournalAppend(&c, 1);
        ASSERT_TRUE(host::JournalSetAside("discarded"));
    }
    // One under another suffix: it must not push out a discarded one, as the count is kept for
    // each suffix.
    host::JournalAppend("d", 1);
    host::JournalSetAside("damaged");
    std::string kept;
    int discarded = 0;
    for (const auto& e : fs::directory_iterator(folder_)) {
        std::string n = e.path().filename();
        // ".discarded" is 10 characters; the size test comes first because size() - 10 would wrap
        // round for a shorter name.
        if (n.size() > 10 && n.substr(n.size() - 10) == ".discarded") {
            ++discarded;
            kept += ReadAll(e.path());
        }
    }
    EXPECT_EQ(discarded, 3);
    // A directory is listed in no fixed order, so the contents are sorted before they are
    // compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, "345");
    EXPECT_FALSE(fs::exists(file));
}

// The names in the folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Writes a file with exactly this mode and owner, the owner's number serving as the group too.
// chmod is needed because the umask limits a new file's mode, and giving a file to another uid
// needs root. A failed ASSERT returns from this helper only; the test calling it goes on.
void Plant(const fs::path& p, const std::string& bytes, int mode, uid_t owner) {
    std::ofstream(p, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod(p.c_str(), static_cast<mode_t>(mode)), 0);
    ASSERT_EQ(::chown(p.c_str(), owner, owner), 0);
}

// Files another user left at the journal's names (before the folder was
// narrowed), or one of ours that is shared: each is set aside unread and
// unwritten, and the journal goes on in a fresh file of its own.
TEST_F(HostJournal, FilesThatAreNotTheUsersOwnAreSetAsideUnreadAndFreshOnesUsed) {
    if (std::string why = host::testing::NoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    const uid_t other = host::testing::OtherUid;
    ASSERT_EQ(host::JournalFileOpen("r"), host::JournalStatus::Ready);
    EXPECT_FALSE(host::JournalForeignSetAside());
    host::JournalAppend("x", 1);
    // The lock is a file of its own beside the journal, which is why it can be planted separately
    // below.
    const fs::path file = host::JournalFilePath(), lock = file.string() + ".lock";
    host::JournalClose();
    const fs::path precious = home_ / "precious";
    enum Kind { OtherUsersJournal, WiderJournal, LinkedJournal, OtherUsersLockHeld };
    struct Case {
        const char* what;
        Kind kind;
    } cases[] = {
        {"another user's journal, writable by all", OtherUsersJournal},
        {"our journal with mode 0644", WiderJournal},
        {"our journal with a second name elsewhere", LinkedJournal},
        {"another user's lock file, held by them", OtherUsersLockHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty folder, so its set-aside is number 000001.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ::chmod(folder_.c_str(), 0700);
        pid_t holder = -1;
        switch (c.kind) {
            case OtherUsersJournal: Plant(file, "planted", 0666, other); break;
            case WiderJournal: Plant(file, "planted", 0644, ::geteuid()); break;
            case LinkedJournal:
                // Owner and mode are right here; only the link count of 2 gives the file away.
                Plant(precious, "planted", 0600, ::geteuid());
                fs::create_hard_link(precious, file);
                break;
            case OtherUsersLockHeld: {
                Plant(lock, "", 0666, other);
                // The lock file is now held by a live process, so an open that waited for or
                // respected that lock could not be Ready.
                holder = host::testing::HoldLockAsOtherUser(lock);
                ASSERT_GT(holder, 0);
                break;
            }
        }
        EXPECT_EQ(host::JournalFileOpen("r"), host::JournalStatus::Ready);
        EXPECT_TRUE(host::JournalForeignSetAside());
        std::string bytes;
        EXPECT_FALSE(host::JournalReadExisting(bytes, 100)) << "never read: " << bytes;
        EXPECT_TRUE(host::JournalAppend("mine", 4));
        EXPECT_EQ(ReadAll(file), "mine");
        struct stat st{};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        const std::string kept = c.kind == OtherUsersLockHeld ? ".journal.lock.000001.foreign" : ".journal.000001.foreign";
        // stem() drops ".journal" and leaves the digest, and kept puts it back with the rest:
        // <digest>.journal.000001.foreign, or <digest>.journal.lock.000001.foreign for the lock.
        const fs::path aside = file.parent_path() / (file.stem().string() + kept);
        EXPECT_TRUE(fs::exists(aside)) << ::testing::PrintToString(Names(folder_));
        if (c.kind != OtherUsersLockHeld) { EXPECT_EQ(ReadAll(aside), "planted"); }
        // The set-aside file and precious are the same inode, so a write through either name would
        // show here.
        if (c.kind == LinkedJournal) { EXPECT_EQ(ReadAll(precious), "planted"); }
        // Ended only after the checks, so the lock was held throughout them; in the other cases
        // holder is -1 and this does nothing.
        host::testing::EndChild(holder);
        host::JournalClose();
        std::string peeked;
        if (c.kind != OtherUsersLockHeld) {
            // The print-only run's look without the lock trusts no such file either.
            fs::rename(aside, file);
            // The rename put the planted file over the fresh one with its owner, mode and link
            // count unchanged, so the reason to refuse it still holds.
            EXPECT_FALSE(host::JournalPeek("r", peeked, 100));
        }
    }
}

// The number is passed as text so that the caller decides its width and any leading zeros.
std::string AsideName(const fs::path& file, const char* number, const char* suffix) {
    return file.filename().string() + "." + number + "." + suffix;
}

// Set-aside numbers grow past six digits instead of wrapping to a number
// that sorts first and is removed at once; a name taken by something not
// ours is passed over and never removed; a set-aside that cannot be made
// is not reported as made.
TEST_F(HostJournal, SetAsideNumbersNeverWrapAndAFailedSetAsideSaysSo) {
    ASSERT_EQ(host::JournalFileOpen("r"), host::JournalStatus::Ready);
    host::JournalAppend("a", 1);
    const fs::path file = host::JournalFilePath();
    // The highest number so far, so the next is 1000000, which as text would sort before 999999;
    // age has to be judged by value.
    Plant(folder_ / AsideName(file, "999999", "damaged"), "older", 0600, ::geteuid());
    fs::create_directory(folder_ / AsideName(file, "1000001", "damaged"));
    const bool other = host::testing::NoOtherUser().empty();
    if (other) Plant(folder_ / AsideName(file, "5000000", "damaged"), "theirs", 0600, host::testing::OtherUid);
    ASSERT_TRUE(host::JournalSetAside("damaged"));
    EXPECT_EQ(ReadAll(folder_ / AsideName(file, "1000000", "damaged")), "a");
    EXPECT_EQ(ReadAll(folder_ / AsideName(file, "999999", "damaged")), "older") << "not removed as the oldest";
    host::JournalAppend("b", 1);
    ASSERT_TRUE(host::JournalSetAside("damaged"));
    EXPECT_EQ(ReadAll(folder_ / AsideName(file, "1000002", "damaged")), "b") << "past the folder, not to 5000001";
    // These take 1000003 and 1000004. With "b" at 1000002 they are the newest three, so 999999 and
    // 1000000 go.
    for (const char* c : {"c", "d"}) {
        host::JournalAppend(c, 1);
        ASSERT_TRUE(host::JournalSetAside("damaged"));
    }
    EXPECT_FALSE(fs::exists(folder_ / AsideName(file, "999999", "damaged"))) << "the last three of ours are kept";
    EXPECT_FALSE(fs::exists(folder_ / AsideName(file, "1000000", "damaged")));
    // Things that are not ours neither count towards the three nor get removed.
    EXPECT_TRUE(fs::is_directory(folder_ / AsideName(file, "1000001", "damaged")));
    if (other) { EXPECT_EQ(ReadAll(folder_ / AsideName(file, "5000000", "damaged")), "theirs"); }

    // Every name it could take is held by a folder: nothing happens, and
    // nothing is said to have happened.
    for (int n = 1000005; n < 1000005 + 64; ++n)
        fs::create_directory(folder_ / AsideName(file, std::to_string(n).c_str(), "damaged"));
    // The folders cover 1000005, the number after "d", up to 1000068.
    host::JournalAppend("e", 1);
    EXPECT_FALSE(host::JournalSetAside("damaged"));
    // After the failure the journal is still in its place with its contents.
    EXPECT_EQ(ReadAll(file), "e");
}

}  // namespace
