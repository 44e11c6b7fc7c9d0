// The recovery journal as a user meets it, in a pseudo-terminal: typing on
// two screens, the editor killed, hung up or stopped, the next start
// offering the changes back; damaged journals; the lock; the print-only
// notice; undo and redo of field changes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "host/test_users.h"
#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"

namespace fs = std::filesystem;

namespace {

using namespace rstest::xterm;

constexpr char Question[] = "Unsaved changes from 2026-12-24 10:30 found. Recover them? (Y/N) Y";

using host::testing::ReadAll;

// The data (drive D:) and the state folder live outside each run's working
// directory, so the next run finds both.
class Journal : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/rsjournalXXXXXX";
        base_ = ::mkdtemp(tmpl);
        fs::create_directories(base_ / "data");
        folder_ = base_ / "state/rentsched/journal";
    }
    void TearDown() override {
        if (mounted_) ::umount2((base_ / "state").c_str(), MNT_DETACH);
        fs::remove_all(base_);
    }
    // The state folder on a file system of its own, small enough to fill.
    bool MountSmallState() {
        fs::create_directories(base_ / "state");
        mounted_ = ::mount("tmpfs", (base_ / "state").c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
        return mounted_;
    }

    static std::string InitFile() {
        InitSettings s = rstest::TestUserSettings();
        std::snprintf(s.DataPath, sizeof s.DataPath, "D:\\APR.DAT");
        return rstest::InitFileBytes(s);
    }
    rstest::PtyOptions Options(std::vector<std::string> args = {"-IA1"}) const {
        rstest::PtyOptions o;
        o.binary = rstest::Program("rentsched");
        o.args = std::move(args);
        o.files = {{"init.dat", InitFile()}};
        o.env = {{"RENTSCHED_DRIVE_D", (base_ / "data").string()},
                 {"XDG_STATE_HOME", (base_ / "state").string()},
                 {"RENTSCHED_TEST_CLOCK", "20261224103000"}};
        return o;
    }
    // The names in the journal folder that end so.
    std::vector<fs::path> Files(const std::string& ending) const {
        std::vector<fs::path> out;
        if (!fs::exists(folder_)) return out;
        for (const auto& e : fs::directory_iterator(folder_)) {
            std::string n = e.path().filename();
            if (n.size() >= ending.size() && n.compare(n.size() - ending.size(), ending.size(), ending) == 0)
                out.push_back(e.path());
        }
        return out;
    }
    std::string StoredReport() const { return ReadAll(base_ / "data/ADDM.DAT"); }

    // rentsched-report export of A1 from the data folder.
    nlohmann::json Export() const {
        const fs::path dir = base_ / "tool";
        fs::create_directories(dir);
        std::ofstream(dir / "init.dat", std::ios::binary) << InitFile();
        std::string command = "cd '" + dir.string() + "' && RENTSCHED_DRIVE_D='" + (base_ / "data").string() +
                              "' '" RS_REPORT_TOOL "' export A1 > out.json 2>/dev/null";
        if (std::system(command.c_str()) != 0) return nullptr;
        return nlohmann::json::parse(ReadAll(dir / "out.json"), nullptr, false);
    }

    // A rent on screen 1, an adjustment on screen 2 and, still being typed,
    // the next adjustment.
    static void TypeOnTwoScreens(rstest::PtySession& s) {
        s.WaitForSync();
        s.SendSync(Right);
        for (int i = 0; i < 6; ++i) s.SendSync(Down);
        s.SendSync("1000\r");
        s.SendSync(PgDn);
        s.SendSync(Down);
        s.SendSync(Down);
        s.SendSync(Right);
        s.SendSync(std::string("50") + Down);
        s.SendSync("-");
        s.SendSync("2");   // the field is never left
    }
    // The adjustment still being typed when the editor was stopped counts
    // in the figures: recovery runs the work after it that it never had.
    static void ExpectTyped(const nlohmann::json& j) {
        EXPECT_EQ(j["comp1.rent"], "1000");
        EXPECT_EQ(j["comp1.loc_view1_adj"], "+50");
        EXPECT_EQ(j["comp1.loc_view2_adj"], "-2");
        EXPECT_EQ(j["comp1.net_adj"], "48");
        EXPECT_EQ(j["comp1.adjusted_rent"], "1048");
    }
    // The page a print-only run of A1 makes from the stored report.
    std::string Printed() const {
        const fs::path dir = base_ / "tool";
        fs::create_directories(dir);
        std::ofstream(dir / "init.dat", std::ios::binary) << InitFile();
        std::string command = "cd '" + dir.string() + "' && RENTSCHED_DRIVE_D='" + (base_ / "data").string() +
                              "' RENTSCHED_PRN=page.pcl '" + rstest::Program("rentsched") +
                              "' -P -IA1 </dev/null >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return "";
        return ReadAll(dir / "page.pcl");
    }

    fs::path base_, folder_;
    bool mounted_ = false;
};

void Kill(rstest::PtySession& s, int sig) {
    ::kill(s.Pid(), sig);
    s.Exit();
}

TEST_F(Journal, KilledHungUpOrStoppedTheNextStartRecoversEveryTypedCharacter) {
    for (int sig : {SIGKILL, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        fs::remove_all(base_ / "data");
        fs::remove_all(base_ / "state");
        fs::create_directories(base_ / "data");
        {
            rstest::PtySession s(Options());
            TypeOnTwoScreens(s);
            Kill(s, sig);
        }
        ASSERT_EQ(Files(".journal").size(), 1u);
        {
            rstest::PtySession s(Options());
            s.WaitForSync();
            ASSERT_EQ(s.Text(24), Question) << s.Dump();
            s.SendSync("Y");
            EXPECT_EQ(s.Text(7, 19, 4), "1000") << s.Dump();
            EXPECT_EQ(s.Text(20, 30, 4), "1048") << s.Dump();
            s.SendSync("\x1b");
            EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();   // recovered means unsaved
            s.Send("Y");
            EXPECT_EQ(s.Exit(), 0);
        }
        ExpectTyped(Export());
        const std::string page = Printed();
        EXPECT_NE(page.find("1048"), std::string::npos) << "the adjusted rent as printed";
        EXPECT_EQ(page.find("1050"), std::string::npos);
        EXPECT_TRUE(Files(".journal").empty());
    }
}

TEST_F(Journal, NoRestoresNothingAndSetsTheJournalAside) {
    {
        rstest::PtySession s(Options());
        TypeOnTwoScreens(s);
        Kill(s, SIGKILL);
    }
    const std::string journal = ReadAll(Files(".journal").at(0));
    {
        rstest::PtySession s(Options());
        s.WaitForSync();
        ASSERT_EQ(s.Text(24), Question) << s.Dump();
        s.SendSync("N");
        EXPECT_EQ(s.Text(7, 19, 4), "____") << s.Dump();
        s.Send("\x1b");   // nothing changed: no question
        EXPECT_EQ(s.Exit(), 0);
    }
    EXPECT_TRUE(Files(".journal").empty());
    ASSERT_EQ(Files(".discarded").size(), 1u);
    EXPECT_EQ(ReadAll(Files(".discarded")[0]), journal);
    EXPECT_TRUE(Export().is_null());   // nothing was stored
    rstest::PtySession s(Options());   // nothing is offered again
    s.WaitForSync();
    EXPECT_EQ(s.Text(24).find("Unsaved"), std::string::npos) << s.Dump();
}

TEST_F(Journal, SaveAndEscNoLeaveNoJournalAndASaveElsewhereDefaultsToNo) {
    for (char answer : {'Y', 'N'}) {
        rstest::PtySession s(Options());
        TypeOnTwoScreens(s);
        ASSERT_EQ(Files(".journal").size(), 1u);
        s.SendSync("\x1b");
        s.Send(std::string(1, answer));
        EXPECT_EQ(s.Exit(), 0);
        EXPECT_TRUE(Files(".journal").empty()) << answer;
    }
    // Changes left, then the report saved by another run: still offered,
    // with N as the default answer.
    {
        rstest::PtySession s(Options());
        TypeOnTwoScreens(s);
        Kill(s, SIGKILL);
    }
    fs::path kept = base_ / "kept.journal";
    fs::copy_file(Files(".journal").at(0), kept);
    {
        rstest::PtySession s(Options());
        s.WaitForSync();
        s.SendSync("N");   // set aside; then a different change is saved
        s.SendSync(Right);
        s.SendSync("OTHER\r");
        s.SendSync("\x1b");
        s.Send("Y");
        EXPECT_EQ(s.Exit(), 0);
    }
    fs::copy_file(kept, folder_ / Files(".discarded").at(0).filename().string().substr(0, 40));
    rstest::PtySession s(Options());
    s.WaitForSync();
    EXPECT_EQ(s.Text(23), "Unsaved changes from 2026-12-24 10:30 found, but the report was saved since.") << s.Dump();
    EXPECT_EQ(s.Text(24), "Recover them? (Y/N) N");
    s.SendSync("\r");
    EXPECT_EQ(s.Text(1, 18, 5), "OTHER") << s.Dump();
}

// The shell escape saves first, which clears the journal; the swap's work
// on memory is never recorded, so nothing is offered afterwards.
TEST_F(Journal, TheShellEscapeLeavesNoJournalBehind) {
    rstest::PtyOptions o = Options();
    o.env.push_back({"COMSPEC", "/bin/sh"});
    {
        rstest::PtySession s(o);
        s.WaitForSync();
        s.SendSync(Right);
        s.SendSync("SHELL");
        ASSERT_EQ(Files(".journal").size(), 1u);
        s.Send("\x1b[20;5~");   // Ctrl+F9
        // The screen is cleared for the shell; give it a moment to start.
        for (int i = 0; i < 100 && s.Text(1).find("SHELL") != std::string::npos; ++i) s.TrySync(50);
        s.TrySync(300);
        EXPECT_TRUE(Files(".journal").empty());
        s.Send("exit\r");
        s.WaitForSync();
        EXPECT_EQ(s.Text(1, 18, 5), "SHELL") << s.Dump();
        EXPECT_TRUE(Files(".journal").empty()) << s.Dump();
        Kill(s, SIGKILL);
    }
    rstest::PtySession s(o);
    s.WaitForSync();
    EXPECT_EQ(s.Text(24).find("Unsaved"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.Text(1, 18, 5), "SHELL") << s.Dump();
}

// A save removes the journal without syncing the folder; should the disk
// lose that removal, the journal that comes back holds only what is stored
// (the save's date aside), and the next start removes it without asking.
TEST_F(Journal, AJournalWhoseRemovalAfterASaveWasLostAsksNothing) {
    std::string journal;
    {
        rstest::PtySession s(Options());
        s.WaitForSync();
        s.SendSync(Right);
        s.SendSync("SAVED\r");
        ASSERT_EQ(Files(".journal").size(), 1u);
        journal = ReadAll(Files(".journal").at(0));
        const fs::path name = Files(".journal").at(0);
        s.SendSync(Esc);
        s.Send("Y");
        ASSERT_EQ(s.Exit(), 0);
        ASSERT_TRUE(Files(".journal").empty());
        std::ofstream(name, std::ios::binary) << journal;   // as if the removal never reached the disk
        fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write);
    }
    rstest::PtySession s(Options());
    s.WaitForSync();
    EXPECT_EQ(s.Text(24).find("Unsaved"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.Text(1, 18, 5), "SAVED") << s.Dump();
    EXPECT_TRUE(Files(".journal").empty());
}

// The save before the shell is made only when it would change something:
// a report never stored is stored; a report that holds what is stored
// (changed and changed back) is not written again, and the journal its
// changes left is cleared all the same.
TEST_F(Journal, TheSaveBeforeTheShellIsSkippedWhenNothingWouldChangeAndStillClearsTheJournal) {
    rstest::PtyOptions o = Options();
    o.env.push_back({"COMSPEC", "/bin/sh"});
    auto shell = [](rstest::PtySession& s) {
        s.Send(CtrlF9);
        for (int i = 0; i < 100 && s.Text(0).find("ITEM") != std::string::npos; ++i) s.TrySync(50);
        s.TrySync(300);
        s.Send("exit\r");
        s.WaitForSync();
        ASSERT_EQ(s.Text(0).substr(0, 4), "ITEM") << s.Dump();
    };
    {
        rstest::PtySession s(o);
        s.WaitForSync();
        ASSERT_TRUE(StoredReport().empty() || Export().is_null());
        shell(s);
        EXPECT_EQ(Export()["file_id"], "A1       ") << "a report never stored is stored before the shell";
        Kill(s, SIGKILL);
    }
    rstest::PtySession s(o);
    s.WaitForSync();
    s.SendSync(Right);
    s.SendSync("X");
    s.SendSync("\x7f");   // Backspace: the field is as stored again
    s.SendSync(Enter);
    ASSERT_EQ(Files(".journal").size(), 1u);
    const std::string stored = StoredReport();
    shell(s);
    EXPECT_TRUE(Files(".journal").empty());
    EXPECT_EQ(StoredReport(), stored) << "nothing would change: nothing is written";
    Kill(s, SIGKILL);
}

// Damage of every kind: the stored report is never changed, what can be
// read is offered, the rest is kept aside and said once.
TEST_F(Journal, DamagedJournalsAreHandledSoundly) {
    {
        rstest::PtySession s(Options());
        s.WaitForSync();
        s.SendSync(Right);
        s.SendSync("STORED\r");
        s.SendSync("\x1b");
        s.Send("Y");
        s.Exit();
    }
    const std::string stored = StoredReport();
    {
        rstest::PtySession s(Options());
        TypeOnTwoScreens(s);
        Kill(s, SIGKILL);
    }
    const fs::path file = Files(".journal").at(0);
    const std::string whole = ReadAll(file);
    enum Offer { Asks, SaysDamaged, SaysDamagedThenAsks, SaysUnavailable, SaysUnavailableThenAsks };
    struct Case {
        const char* what;
        Offer offer;
    } cases[] = {
        {"torn last entry", SaysDamagedThenAsks}, {"flipped byte in the middle", SaysDamagedThenAsks},
        {"wrong header", SaysDamaged},            {"empty", Asks},
        {"a directory", SaysUnavailable},         {"a symbolic link", SaysUnavailable},
        {"torn, set-aside numbers at 999999", SaysDamagedThenAsks},
        {"torn, every set-aside name taken by a folder", SaysUnavailableThenAsks},
    };
    const fs::path target = base_ / "target";
    const std::string aside = file.filename().string() + ".";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(file);
        std::ofstream(target) << "not ours";
        std::string bytes = whole;
        const bool at999999 = std::string(c.what).find("999999") != std::string::npos;
        const bool allTaken = std::string(c.what).find("every") != std::string::npos;
        std::vector<fs::path> taken;
        if (at999999) {
            std::ofstream(folder_ / (aside + "999999.damaged")) << "older";
            fs::permissions(folder_ / (aside + "999999.damaged"), fs::perms::owner_read | fs::perms::owner_write);
        }
        if (allTaken) {
            // Past the highest set-aside of ours, whatever it is now.
            unsigned long long high = 0;
            for (const fs::path& p : Files(".damaged"))
                high = std::max(high, std::stoull(p.filename().string().substr(aside.size())));
            for (unsigned long long n = high + 1; n <= high + 64; ++n) {
                char number[24];
                std::snprintf(number, sizeof number, "%06llu", n);
                taken.push_back(folder_ / (aside + number + ".damaged"));
                fs::create_directory(taken.back());
            }
        }
        if (c.what[0] == 't') bytes.resize(bytes.size() - 3);
        // Past the header, the base and the first record: among the changes.
        if (c.what[0] == 'f') bytes[bytes.size() / 2 + 5150] ^= 0x40;
        if (c.what[0] == 'w') bytes[6] ^= 0x01;
        if (c.what[0] == 'e') bytes.clear();
        if (c.what[0] == 'a' && c.what[2] == 'd') fs::create_directory(file);
        else if (c.what[0] == 'a') fs::create_symlink(target, file);
        else {
            std::ofstream(file, std::ios::binary) << bytes;
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);   // as the editor makes it
        }

        rstest::PtySession s(Options());
        s.WaitForSync();
        if (c.offer == SaysDamaged || c.offer == SaysDamagedThenAsks) {
            EXPECT_EQ(s.Text(24), "Unreadable unsaved changes were set aside.  Press <Enter> to continue...") << s.Dump();
            s.SendSync("\r");
        }
        if (c.offer == SaysUnavailable || c.offer == SaysUnavailableThenAsks) {
            EXPECT_EQ(s.Text(24), "No recovery journal can be kept for this report.  Press <Enter> to continue...")
                << s.Dump();
            s.SendSync("\r");
        }
        if (c.offer == SaysDamagedThenAsks || c.offer == SaysUnavailableThenAsks) {
            EXPECT_EQ(s.Text(24), Question) << s.Dump();
            s.SendSync("Y");
            EXPECT_EQ(s.Text(7, 19, 4), "1000") << s.Dump();
            s.SendSync("\x1b");
            s.Send("N");
        } else {
            EXPECT_EQ(s.Text(24).find("Recover"), std::string::npos) << s.Dump();
            EXPECT_EQ(s.Text(1, 18, 6), "STORED") << s.Dump();
            s.Send("\x1b");
        }
        EXPECT_EQ(s.Exit(), 0);
        EXPECT_EQ(StoredReport(), stored);
        EXPECT_EQ(ReadAll(target), "not ours");
        if (at999999) {
            EXPECT_EQ(ReadAll(folder_ / (aside + "999999.damaged")), "older") << "not removed as the oldest";
            EXPECT_TRUE(ReadAll(folder_ / (aside + "1000000.damaged")) == bytes) << "the next number, not 000000";
        }
        if (allTaken) {
            EXPECT_TRUE(ReadAll(file) == bytes) << "left as it was: nothing written after the unreadable bytes";
            for (const fs::path& p : taken) fs::remove(p);
        }
        fs::remove_all(file);
    }
    EXPECT_EQ(Files(".damaged").size(), 3u);   // the last three kept
}

// Another user left a journal of this report (with changes of theirs to
// offer) and a lock file they hold, while the folder was still open to
// them: neither is used. The editor says once that something was set aside,
// offers nothing, is not locked out, and journals into fresh files.
TEST_F(Journal, FilesAnotherUserLeftInTheFolderAreSetAsideNotUsed) {
    if (std::string why = host::testing::NoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    const uid_t other = host::testing::OtherUid;
    {
        rstest::PtySession s(Options());
        TypeOnTwoScreens(s);
        Kill(s, SIGKILL);
    }
    const fs::path file = Files(".journal").at(0), lock = file.string() + ".lock";
    const std::string planted = ReadAll(file);
    for (const fs::path& p : {file, lock}) {
        ASSERT_EQ(::chown(p.c_str(), other, other), 0);
        ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
    }
    const pid_t holder = host::testing::HoldLockAsOtherUser(lock);
    ASSERT_GT(holder, 0);
    {
        rstest::PtySession s(Options());
        s.WaitForSync();
        EXPECT_EQ(s.Text(24), "Unreadable unsaved changes were set aside.  Press <Enter> to continue...") << s.Dump();
        s.SendSync("\r");
        EXPECT_EQ(s.Text(24).find("Recover"), std::string::npos) << s.Dump();
        EXPECT_EQ(s.Text(1, 18, 1), "_") << "nothing of theirs recovered: " << s.Dump();
        s.SendSync(Right);
        s.SendSync("MINE");
        Kill(s, SIGKILL);
    }
    host::testing::EndChild(holder);
    EXPECT_TRUE(ReadAll(Files(".journal.000001.foreign").at(0)) == planted) << "kept aside, unwritten";
    EXPECT_EQ(Files(".journal.lock.000001.foreign").size(), 1u);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    rstest::PtySession s(Options());   // the fresh journal holds our own typing
    s.WaitForSync();
    ASSERT_EQ(s.Text(24), Question) << s.Dump();
    s.SendSync("Y");
    EXPECT_EQ(s.Text(1, 18, 4), "MINE") << s.Dump();
}

// Past 64 KiB the journal is rewritten as one whole record; what was typed
// before and after that comes back all the same.
TEST_F(Journal, ALongTypingSessionIsCompactedAndStillRecovered) {
    std::string text;
    {
        rstest::PtySession s(Options());
        s.WaitForSync();
        s.SendSync("\x1b[1;2R");   // Shift+F3: the comments
        for (char round = 'a'; round < 'f'; ++round) {
            std::string typed;
            for (int i = 0; i < 1000; ++i) typed += static_cast<char>(round + i % 7);
            s.SendSync(std::string("\x1b[H") + typed);   // Home, then typeover from the start
            text = typed;
        }
        Kill(s, SIGKILL);
    }
    ASSERT_EQ(Files(".journal").size(), 1u);
    EXPECT_LT(fs::file_size(Files(".journal")[0]), 64u * 1024 + 64);
    {
        rstest::PtySession s(Options());
        s.WaitForSync();
        ASSERT_EQ(s.Text(24), Question) << s.Dump();
        s.SendSync("Y");
        s.SendSync("\x1b");
        s.Send("Y");
        EXPECT_EQ(s.Exit(), 0);
    }
    EXPECT_EQ(Export()["comments"], text);
}

// The disk fills while the user types: the notice is shown without taking
// the keys typed after it, and the save that follows clears the torn
// journal, so the next start offers nothing.
TEST_F(Journal, AFullDiskMidTypingLosesNoKeysAndTheSaveClearsTheJournal) {
    if (!MountSmallState()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root with CAP_SYS_ADMIN)";
    constexpr char Stopped[] = "No recovery journal can be kept for this report.";
    std::string typed = "abc";
    {
        rstest::PtySession s(Options());
        s.WaitForSync();
        s.SendSync("\x1b[1;2R");   // Shift+F3: the comments
        s.SendSync(typed);
        ASSERT_EQ(Files(".journal").size(), 1u);
        {
            std::ofstream fill(base_ / "state/fill", std::ios::binary);
            std::string block(4096, 'x');
            while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {}
        }
        // The journal's last page fills up within a few hundred keys.
        for (int i = 0; i < 800 && s.Text(24).find(Stopped) == std::string::npos; ++i) {
            typed += static_cast<char>('n' + i % 10);
            s.SendSync(typed.substr(typed.size() - 1));
        }
        ASSERT_EQ(s.Text(24).rfind(Stopped, 0), 0u) << s.Dump();
        EXPECT_EQ(s.Text(24), Stopped) << "shown, not asked";
        s.SendSync("defghijklm");
        typed += "defghijklm";
        int end = 25 + static_cast<int>(typed.size());   // the comment starts at row 2, column 25
        EXPECT_EQ(s.Text(2 + (end - 10) / 80, (end - 10) % 80, 10), "defghijklm") << s.Dump();
        s.SendSync("\x1b");
        s.Send("Y");
        EXPECT_EQ(s.Exit(), 0);
        EXPECT_TRUE(Files(".journal").empty()) << "the save clears the torn journal";
    }
    fs::remove(base_ / "state/fill");
    rstest::PtySession s(Options());
    s.WaitForSync();
    EXPECT_EQ(s.Text(24).find("Unreadable"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.Text(24).find("Unsaved"), std::string::npos) << s.Dump();
    EXPECT_EQ(Export()["comments"], typed);
}

TEST_F(Journal, ASecondEditorOfTheSameReportSaysSoAndEditsWithoutAJournal) {
    rstest::PtySession first(Options());
    first.WaitForSync();
    first.SendSync(Right);
    first.SendSync("FIRST");
    rstest::PtySession second(Options());
    second.WaitForSync();
    EXPECT_EQ(second.Text(24), "Report open in another editor: changes are not journaled.  Press <Enter>...")
        << second.Dump();
    second.SendSync("\r");
    second.SendSync(Right);
    second.SendSync("SECOND");
    Kill(second, SIGKILL);
    Kill(first, SIGKILL);
    rstest::PtySession third(Options());   // the first editor's typing, not the second's
    third.WaitForSync();
    ASSERT_EQ(third.Text(24), Question) << third.Dump();
    third.SendSync("Y");
    EXPECT_EQ(third.Text(1, 18, 6), "FIRST_") << third.Dump();
}

TEST_F(Journal, APrintOnlyRunSaysThatUnsavedChangesExist) {
    {
        rstest::PtySession s(Options());
        TypeOnTwoScreens(s);
        Kill(s, SIGKILL);
    }
    rstest::PtyOptions o = Options({"-IA1", "-P"});
    o.env.push_back({"RENTSCHED_PRN", (base_ / "out.pcl").string()});
    rstest::PtySession s(o);
    EXPECT_EQ(s.Exit(), 0);
    // Row 15; the line on standard error after the end (A1 is not stored:
    // a blank form was printed) scrolled the closing screen up by one.
    EXPECT_NE(s.Text(14).find("Unsaved changes from 2026-12-24 10:30 exist and were not printed."), std::string::npos)
        << s.Dump();
    EXPECT_EQ(Files(".journal").size(), 1u);   // still there to recover
}

// Undo takes back a field's change with the figures it caused, across a
// screen change; redo puts it back; the record follows.
TEST_F(Journal, UndoAndRedoPutTheScreenAndTheRecordBack) {
    rstest::PtySession s(Options());
    s.WaitForSync();
    s.SendSync(Right);
    for (int i = 0; i < 6; ++i) s.SendSync(Down);
    s.SendSync(std::string("1000") + Down);
    ASSERT_EQ(s.Text(20, 30, 4), "1000") << s.Dump();
    s.SendSync(PgDn);
    s.SendSync(Down);
    s.SendSync(Down);
    s.SendSync(Right);
    s.SendSync(std::string("50") + Down);
    ASSERT_EQ(s.Text(20, 30, 4), "1050") << s.Dump();
    s.SendSync(PgUp);
    ASSERT_EQ(s.Text(7, 0, 4), "M Rt") << s.Dump();

    // The field an undo goes back to is open for typing: blanks, no fill.
    s.SendSync(CtrlZ);   // the adjustment: back on screen 2, in its field
    EXPECT_EQ(s.Text(5, 31, 7), "       ") << s.Dump();
    EXPECT_EQ(s.Cursor().row, 5);
    EXPECT_EQ(s.Text(20, 30, 4), "1000") << s.Dump();
    s.SendSync(CtrlZ);   // the rent, on screen 1
    EXPECT_EQ(s.Text(7, 0, 4), "M Rt") << s.Dump();
    EXPECT_EQ(s.Text(7, 19, 4), "    ") << s.Dump();
    EXPECT_EQ(s.Text(20, 30, 4), "____") << s.Dump();   // as before the rent was typed
    EXPECT_EQ(s.Cursor().row, 7);
    s.SendSync(CtrlZ);   // nothing more to undo
    EXPECT_EQ(s.Text(7, 19, 4), "    ");
    s.SendSync(CtrlY);
    EXPECT_EQ(s.Text(7, 19, 4), "1000") << s.Dump();
    s.SendSync(CtrlY);
    EXPECT_EQ(s.Text(5, 31, 7), "+50    ") << s.Dump();
    EXPECT_EQ(s.Text(20, 30, 4), "1050") << s.Dump();
    s.SendSync(CtrlZ);
    s.SendSync("\x1b");
    EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.Send("Y");
    EXPECT_EQ(s.Exit(), 0);
    nlohmann::json j = Export();
    EXPECT_EQ(j["comp1.rent"], "1000");
    EXPECT_EQ(j["comp1.loc_view1_adj"], "");
    EXPECT_EQ(j["comp1.adjusted_rent"], "1000");
}

// An undo or redo that comes back to a comment opens it at the end of the
// text put back, so typing goes on there instead of over its first words
// (the editor starts in typeover).
TEST_F(Journal, UndoAndRedoInACommentGoOnAtTheEndOfItsText) {
    rstest::PtySession s(Options());
    s.WaitForSync();
    s.SendSync(ShiftF3);
    s.SendSync("Alpha beta.");
    s.SendSync(Enter);   // past the end: one step ends, the field opens again at the end
    s.SendSync(" Gamma.");
    s.SendSync(CtrlZ);
    ASSERT_EQ(s.Text(2, 25, 20), "Alpha beta.         ") << s.Dump();
    s.SendSync(" Delta.");
    EXPECT_EQ(s.Text(2, 25, 20), "Alpha beta. Delta.  ") << s.Dump();
    s.SendSync(CtrlZ);   // the Delta step
    s.SendSync(CtrlY);
    s.SendSync("!");
    EXPECT_EQ(s.Text(2, 25, 20), "Alpha beta. Delta.! ") << s.Dump();
}

}  // namespace
