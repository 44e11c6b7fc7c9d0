// ADDM.DAT on the shared engine through the program's own load and save:
// two machines saving one report against one server, and the server going
// away in the middle of a save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/settings.h"
#include "pc/test_support.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "recmgr/tests/pg_server.h"
#include "store/addendum_file.h"
#include "store/addendum_record.h"
#include "store/comp_library.h"
#include "store/recmgr_call.h"
#include "tests/support/child.h"
#include "tests/support/recmgr_calls.h"
#include "tui/state.h"

namespace {

using recmgr::testing::PgServer;
constexpr uint16_t EnterKey = 0x1C0D;
constexpr uint16_t F6Key = 0x4000;
constexpr char MergeHelp[] = "T-Keep theirs  O-Keep ours  F5-All theirs  F6-All ours  Enter-Save  Esc-Cancel";

// One "machine": its own working directory, the shared engine as its
// record manager, and DataPath empty so that ADDM.DAT is the plain name in
// the current directory, as on every machine of the office.
class Machine {
public:
    explicit Machine(const std::string& uri) {
        char tmpl[] = "/tmp/rspgmachXXXXXX";
        dir_ = ::mkdtemp(tmpl);
        if (::chdir(dir_.c_str()) != 0) std::abort();
        ::setenv("RENTSCHED_RECMGR", uri.c_str(), 1);
        ::setenv("RENTSCHED_TEST_CLOCK", "19960412090000", 1);
        host::ReloadConfig();
        host::FilesReset();   // the DOS current directory follows this machine's own
        tm_ = std::make_unique<pc::testing::TestMachine>();
        recmgr::InstallRecordManager(tm_->machine);
        Settings().ScreenAttr = 0x07;
        Settings().FieldAttr = 0x1F;
        Settings().PromptAttr = 0x4F;
        // Every key read is an error line waiting: it is noted and answered;
        // the window of fields both editors changed is answered all ours.
        tm_->console.refill = [this](host::HeadlessConsole& c) {
            if (tm_->Row(24).rfind(MergeHelp, 0) == 0) {
                ++mergeWindows;
                c.Push(F6Key);
                c.Push(EnterKey);
                return true;
            }
            errorLines.push_back(tm_->Row(24));
            c.Push(EnterKey);
            return true;
        };
    }
    ~Machine() {
        tm_.reset();
        if (::chdir("/") != 0) std::abort();
        std::filesystem::remove_all(dir_);
        ::unsetenv("RENTSCHED_RECMGR");
        ::unsetenv("RENTSCHED_TEST_CLOCK");
        host::ReloadConfig();
    }
    pc::Machine& M() { return tm_->machine; }

    std::vector<std::string> errorLines;
    int mergeWindows = 0;

private:
    std::string dir_;
    std::unique_ptr<pc::testing::TestMachine> tm_;
};

void SetFileId(const char* id) {
    std::memset(Session().FileId, 0, sizeof Session().FileId);
    std::strncpy(Session().FileId, id, 9);
}

// A version of the report: every slot carries its writer and number, so
// every save changes every slot.
void Mark(char writer, int seq) {
    std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
    char mark[16];
    std::snprintf(mark, sizeof mark, "%c%04d", writer, seq);
    std::memset(RecordBuffer().Comments, writer, 1399);
    std::memcpy(RecordBuffer().Comments, mark, 5);
    std::strcpy(RecordBuffer().Reconciliation, mark);
    std::strcpy(RecordBuffer().Appraiser, mark);
}
// The mark of the report in RecordBuffer, or "" when it is not one whole version.
std::string WholeMark() {
    const AddendumRecord& r = RecordBuffer();
    if (std::strcmp(r.Reconciliation, r.Appraiser) != 0 || std::strlen(r.Reconciliation) != 5) return "";
    if (std::strspn(r.Comments, r.Reconciliation) != 1399 || r.Comments[0] != r.Reconciliation[0]) return "";
    if (std::strncmp(r.Comments, r.Reconciliation, 5) != 0) return "";
    return r.Reconciliation;
}

class PgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = PgServer::Shared(&why);
        if (!server) GTEST_SKIP() << why;
    }
    PgServer* server = nullptr;
};

// Counts the Updates and Inserts that reach the record manager, so the test
// knows the conflict retry really ran; the calls go on to the resident.
using WriteCounter = rstest::RecordManagerCalls;

// Every save marks every slot, so the two machines always change the same
// fields: each keeps its own in the merge window, and the later save wins.
TEST_F(PgStoreTest, TwoMachinesSavingOneReport500TimesEachKeepItWholeAndTheLastSaveWins) {
    constexpr int Saves = 500;
    rstest::StartGate gate;
    int report[2];
    ASSERT_TRUE(gate.Made());
    ASSERT_EQ(pipe(report), 0);
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = rstest::ForkChild([&, k] {
            close(report[0]);
            int rc = 0;
            int retries = 0;
            {
                Machine machine(server->Uri());
                WriteCounter counter(machine.M());
                if (!gate.Wait()) _exit(10);
                SetFileId("SHARED   ");
                for (int i = 0; i < Saves && rc == 0; ++i) {
                    Mark(static_cast<char>('A' + k), i);
                    SaveReport();
                    // The buffer holds the report as stored: one whole
                    // version, ours or the other machine's.
                    if (WholeMark().empty()) rc = 1;
                }
                retries = counter.writes - Saves;
                if (!machine.errorLines.empty()) {
                    std::fprintf(stderr, "error line: %s\n", machine.errorLines[0].c_str());
                    rc = 2;
                }
            }
            char line[32];
            int n = std::snprintf(line, sizeof line, "%d\n", retries);
            (void)!write(report[1], line, static_cast<size_t>(n));
            return rc;
        });
        ASSERT_GE(kids[k], 0);
    }
    close(report[1]);
    ASSERT_TRUE(gate.Open(2));
    for (pid_t kid : kids)
        EXPECT_EQ(rstest::WaitChild(kid), 0) << "a save failed, showed an error line or left a torn report";
    char buf[64] = {};
    ssize_t got = read(report[0], buf, sizeof buf - 1);
    close(report[0]);
    ASSERT_GT(got, 0);
    int a = 0, b = 0;
    ASSERT_EQ(std::sscanf(buf, "%d %d", &a, &b), 2);
    EXPECT_GT(a + b, 0) << "the saves never met: the conflict retry did not run";

    Machine reader(server->Uri());
    SetFileId("SHARED   ");
    ASSERT_EQ(LoadReport(), 0);
    std::string last = WholeMark();
    EXPECT_TRUE(last == "A0499" || last == "B0499") << "stored: '" << last << "'";
    EXPECT_TRUE(reader.errorLines.empty());
}

TEST_F(PgStoreTest, ServerStoppedInTheMiddleOfASaveShowsTheErrorOnceAndKeepsThePreviousReport) {
    Machine machine(server->Uri());
    SetFileId("STOPPED  ");
    Mark('P', 1);
    SaveReport();
    ASSERT_TRUE(machine.errorLines.empty()) << machine.errorLines[0];

    // The server goes down between the save's read and its Update, and is
    // back before the save's last read.
    {
        WriteCounter counter(machine.M());
        bool stopped = false, restarted = false;
        counter.before = [&](uint16_t op) {
            if (op == recmgr::op::Update && !stopped) stopped = server->Stop();
        };
        counter.after = [&](uint16_t op) {
            if (op == recmgr::op::Update && stopped && !restarted) {
                restarted = server->Start();
            }
        };
        Mark('N', 2);
        SaveReport();
        ASSERT_TRUE(stopped);
        ASSERT_TRUE(restarted);
    }
    ASSERT_EQ(machine.errorLines.size(), 1u);
    EXPECT_EQ(machine.errorLines[0].substr(0, 52), "Error on Btrieve Call error code = 2.  Press any key");
    // The failed save keeps the user's edits in the buffer; the stored
    // report is the previous one, whole.
    EXPECT_EQ(WholeMark(), "N0002");
    std::vector<uint8_t> edits(RecordBytes(), RecordBytes() + sizeof(AddendumRecord));
    ASSERT_EQ(LoadReport(), 0);
    EXPECT_EQ(WholeMark(), "P0001");

    // The next save goes through.
    std::memcpy(RecordBytes(), edits.data(), edits.size());
    SaveReport();
    EXPECT_EQ(machine.errorLines.size(), 1u);
    Mark('X', 9);
    ASSERT_EQ(LoadReport(), 0);
    EXPECT_EQ(WholeMark(), "N0002");
}

TEST_F(PgStoreTest, ServerDownForAWholeSaveAnswersIoErrorAndTheNextSaveSucceeds) {
    Machine machine(server->Uri());
    SetFileId("DOWN     ");
    Mark('P', 1);
    SaveReport();
    ASSERT_TRUE(machine.errorLines.empty()) << machine.errorLines[0];
    ASSERT_TRUE(server->Stop());
    Mark('N', 2);
    SaveReport();   // no hang: every call answers at once
    ASSERT_TRUE(server->Start());
    // The open meets no server; the read that follows finds no open file.
    ASSERT_FALSE(machine.errorLines.empty());
    EXPECT_EQ(machine.errorLines[0].substr(0, 37), "Error on Btrieve Call error code = 2.");
    for (const std::string& line : machine.errorLines)
        EXPECT_EQ(line.substr(0, 34), "Error on Btrieve Call error code =") << line;
    machine.errorLines.clear();
    ASSERT_EQ(LoadReport(), 0);
    EXPECT_EQ(WholeMark(), "P0001");
    Mark('N', 3);
    SaveReport();
    ASSERT_EQ(LoadReport(), 0);
    EXPECT_EQ(WholeMark(), "N0003");
    EXPECT_TRUE(machine.errorLines.empty());
}

}  // namespace

// ---- the comparables library on the shared engine -------------------------

// Two machines store the same lease at once, again and again, each time with
// a later stamp: there is one entry of it, always one whole version, and the
// latest store wins whoever made it.
TEST_F(PgStoreTest, TwoMachinesStoringOneLeaseAtOnceKeepOneWholeEntryAndTheNewestWins) {
    constexpr int Stores = 200;
    rstest::StartGate gate;
    ASSERT_TRUE(gate.Made());
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = rstest::ForkChild([&, k] {
            int rc = 0;
            {
                Machine machine(server->Uri());
                if (!gate.Wait()) _exit(10);
                for (int i = 0; i < Stores && rc == 0; ++i) {
                    std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
                    std::memcpy(RecordBuffer().FileId, k == 0 ? "AAA" : "BBB", 4);
                    ComparableBlock& c = RecordBuffer().Comp[0];
                    // The same lease, typed two ways; every field marked.
                    std::strcpy(c.Address1, k == 0 ? "12 Main Street" : "12 MAIN ST.");
                    std::strcpy(c.LeaseBegin, k == 0 ? "01/01/2024" : "2024-01-01");
                    char mark[16];
                    std::snprintf(mark, sizeof mark, "%c%04d", 'A' + k, i);
                    for (char* slot : {c.Rent, c.Source1, c.LocView1, c.Other4}) std::strcpy(slot, mark);
                    char stamp[16];
                    std::snprintf(stamp, sizeof stamp, "20240101%06d", 2 * i + k);
                    if (StoreReportComps(RecordBuffer(), stamp) != 0) rc = 1;
                }
                if (!machine.errorLines.empty()) rc = 2;
            }
            return rc;
        });
        ASSERT_GE(kids[k], 0);
    }
    ASSERT_TRUE(gate.Open(2));
    for (pid_t kid : kids) EXPECT_EQ(rstest::WaitChild(kid), 0) << "a store failed or showed an error line";
    Machine reader(server->Uri());
    uint8_t pos[128] = {};
    ASSERT_EQ(OpenCompLibrary(pos, false), 0);
    struct Seen {
        std::vector<CompEntry> all;
    } seen;
    ASSERT_EQ(WalkCompEntries(pos, [](const CompEntry& e, void* c) {
                  static_cast<Seen*>(c)->all.push_back(e);
                  return true;
              }, &seen),
              0);
    CloseCompLibrary(pos);
    ASSERT_EQ(seen.all.size(), 1u);
    const CompEntry& e = seen.all[0];
    EXPECT_STREQ(e.Rent, "B0199");   // stamp 399, the last of all
    EXPECT_STREQ(e.Source1, e.Rent);
    EXPECT_STREQ(e.LocView1, e.Rent);
    EXPECT_STREQ(e.Other4, e.Rent);
    EXPECT_STREQ(e.Address1, "12 MAIN ST.");
    EXPECT_STREQ(e.OriginName, "BBB");
}
