// Two or three people on one report, each in an editor of their own (a
// pseudo-terminal, a home and a journal each) on one store: the embedded
// engine's file in a shared folder, or the shared engine's test server. A
// save never undoes another editor's saved change: changes to different
// fields all arrive, the same field changed on both sides is asked, Esc in
// that window stores nothing, and the figures are those of the merged
// values, on the screen and stored.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "recmgr/tests/pg_server.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

using namespace rstest::xterm;
using host::testing::ReadAll;

constexpr const char* F5 = "\x1b[15~";
constexpr const char* ShiftF5 = "\x1b[15;2~";
constexpr const char* Question = "Save Report? (Y/N) Y";
constexpr const char* MergedFirst = "Merged with changes saved by another editor since this report was opened.";
constexpr const char* WindowHelp = "T-Keep theirs  O-Keep ours  F5-All theirs  F6-All ours  Enter-Save  Esc-Cancel";

// The office: one data folder and one engine setting that every editor and
// the report tool share, and report 2001 stored in it.
class Office {
public:
    explicit Office(const std::string& engine) {
        char tmpl[] = "/tmp/rs-merge-XXXXXX";
        data_ = ::mkdtemp(tmpl);
        if (!engine.empty()) env_.push_back({"RENTSCHED_RECMGR", engine});
        InitSettings s = rstest::TestUserSettings();
        s.MarkChar = 'X';
        rstest::SetDataPath(s, data_ + "/APR.DAT");
        init_ = rstest::InitFileBytes(s);
        std::ofstream(data_ + "/init.dat", std::ios::binary) << init_;
    }
    ~Office() { fs::remove_all(data_); }

    rstest::PtyOptions Editor() const {
        rstest::PtyOptions o;
        o.binary = rstest::Program("rentsched");
        o.args = {"-I2001"};
        o.env = env_;
        o.files = {{"init.dat", init_}};
        return o;
    }
    // An editor whose journal outlives it (a folder of the office's own).
    rstest::PtyOptions EditorKeepingItsJournal() const {
        rstest::PtyOptions o = Editor();
        o.env.push_back({"XDG_STATE_HOME", data_ + "/state"});
        o.env.push_back({"RENTSCHED_TEST_CLOCK", "20261224103000"});
        return o;
    }

    // rentsched-report in the data folder; its exit code, standard output
    // and then standard error in *out.
    int Tool(std::vector<std::string> args, std::string* out = nullptr) const {
        args.insert(args.begin(), rstest::Program("rentsched-report"));
        std::vector<std::string> env = {"RENTSCHED_TEST_CLOCK=20261224103000"};
        for (const auto& [k, v] : env_) env.push_back(k + "=" + v);
        const rstest::ToolRun run = rstest::RunTool(data_, args, env);
        if (out) *out = run.out + run.err;
        return run.code;
    }

    void Store(const nlohmann::json& report) const {
        std::ofstream(data_ + "/2001.json") << report.dump();
        std::string out;
        ASSERT_EQ(Tool({"-R", "import", "--replace", "2001.json"}, &out), 0) << out;
    }
    nlohmann::json Stored() const {
        std::string out;
        EXPECT_EQ(Tool({"-R", "export", "2001"}, &out), 0) << out;
        return nlohmann::json::parse(out, nullptr, false);
    }

private:
    std::string data_, init_;
    std::vector<std::pair<std::string, std::string>> env_;
};

nlohmann::json Report2001() {
    return {{"file_id", "2001"},
            {"subject.address1", "12 ELM ST"},
            {"subject.address2", "SPRINGFIELD"},
            {"comp1.address1", "40 OAK AVE"},
            {"comp1.rent", "1000"},
            {"comp1.loc_view1_adj", "+50"},
            {"comp1.plus", "X"},
            {"comp1.net_adj", "50"},
            {"comp1.adjusted_rent", "1050"},
            {"comp1.gross_pct", "5"},
            {"comp1.net_pct", "5"},
            {"comments", "Market steady."},
            {"appraiser", "J. SMITH"}};
}

// The engines the office may keep its reports on.
class MergeProgram : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string engine;
        if (GetParam() == "postgresql") {
            std::string why;
            recmgr::testing::PgServer* server = recmgr::testing::PgServer::Shared(&why);
            if (!server) GTEST_SKIP() << why;
            engine = server->Uri();
        }
        office = std::make_unique<Office>(engine);
        office->Store(Report2001());
    }
    // An editor on report 2001, on its first screen.
    std::unique_ptr<rstest::PtySession> Open() {
        auto s = std::make_unique<rstest::PtySession>(office->Editor());
        s->WaitForSync();
        EXPECT_EQ(s->Text(1, 0, 9), "12 ELM ST") << s->Dump();
        return s;
    }
    // Esc, Y: the session ends with the save.
    static void SaveAndLeave(rstest::PtySession& s) {
        s.SendSync(Esc);
        ASSERT_EQ(s.Text(24), Question) << s.Dump();
        s.Send("Y");
    }
    // From the subject's first address line to comparable 1's: Left at
    // the start of a field follows its left link (34, 22, then 10).
    static void ToRental1(rstest::PtySession& s) {
        for (int i = 0; i < 3; ++i) s.SendSync(Left);
    }
    // Typed over the subject's second address line, from the first.
    static void TypeAddress2(rstest::PtySession& s, const char* text) {
        s.SendSync(Down);
        s.SendSync(text);
    }
    std::unique_ptr<Office> office;
};

INSTANTIATE_TEST_SUITE_P(Engines, MergeProgram, ::testing::Values(std::string("sqlite"), std::string("postgresql")));

// A and B open the report; B changes the first address line and saves; A
// changes the second and saves: both changes are stored, and A is told.
TEST_P(MergeProgram, ChangesToDifferentFieldsBothArrive) {
    auto a = Open(), b = Open();
    b->SendSync("14 ELM ST");
    SaveAndLeave(*b);
    ASSERT_EQ(b->Exit(), 0);

    TypeAddress2(*a, "SHELBYVILLE");
    SaveAndLeave(*a);
    ASSERT_TRUE(a->WaitForText(23, MergedFirst, 10000)) << a->Dump();
    EXPECT_EQ(a->Text(23), MergedFirst);
    EXPECT_EQ(a->Text(24), "Press any key...");
    a->Send("x");
    EXPECT_EQ(a->Exit(), 0);

    nlohmann::json stored = office->Stored();
    EXPECT_EQ(stored["subject.address1"], "14 ELM ST");
    EXPECT_EQ(stored["subject.address2"], "SHELBYVILLE");
}

// The same field changed on both sides is asked; each answer stores what it
// says, and the window shows the field's caption, theirs and ours.
TEST_P(MergeProgram, TheSameFieldChangedOnBothSidesIsAskedAndEachAnswerStoresWhatItSays) {
    struct Case {
        const char* keys;      // the answers in the window
        const char* address2;  // stored afterwards
        const char* appraiser;
    } cases[] = {
        {"t", "SHELBYVILLE", "J. SMITH, MAI"},   // theirs for the one conflict
        {"o", "NORTH HAVEN", "J. SMITH, MAI"},    // ours
        {F5, "SHELBYVILLE", "J. SMITH, MAI"},    // all theirs
        {F6, "NORTH HAVEN", "J. SMITH, MAI"},     // all ours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys[0] == '\x1b' ? (c.keys == F5 ? "F5" : "F6") : c.keys);
        office->Store(Report2001());
        auto a = Open(), b = Open();
        b->SendSync("14 ELM ST");   // changed there only
        TypeAddress2(*b, "SHELBYVILLE");
        SaveAndLeave(*b);
        ASSERT_EQ(b->Exit(), 0);

        TypeAddress2(*a, "NORTH HAVEN");
        // The appraiser's name, on the estimate screen: changed here only.
        a->SendSync(ShiftF5);
        for (int i = 0; i < 3; ++i) a->SendSync(Enter);
        a->SendSync("J. SMITH, MAI");
        a->SendSync(Esc);
        ASSERT_EQ(a->Text(24), Question) << a->Dump();
        a->SendSync("Y");
        ASSERT_EQ(a->Text(24), WindowHelp) << a->Dump();
        EXPECT_EQ(a->Text(7, 2, 17), "SUBJECT address 2") << a->Dump();
        EXPECT_EQ(a->Text(7, 28, 11), "SHELBYVILLE");
        EXPECT_EQ(a->Text(7, 54, 11), "NORTH HAVEN");
        EXPECT_EQ(a->Text(8, 2, 24), std::string(24, ' ')) << "one conflict only";
        a->SendSync(c.keys);
        a->SendSync(Enter);
        // A's own change elsewhere was merged with B's save: A is told.
        ASSERT_EQ(a->Text(23), MergedFirst) << a->Dump();
        a->Send("x");
        ASSERT_EQ(a->Exit(), 0);
        nlohmann::json stored = office->Stored();
        EXPECT_EQ(stored["subject.address1"], "14 ELM ST");
        EXPECT_EQ(stored["subject.address2"], c.address2);
        EXPECT_EQ(stored["appraiser"], c.appraiser);
    }
}

// A save from inside a field where the user keeps theirs: the notice comes
// over the screen already showing theirs, and the field is edited on.
TEST_P(MergeProgram, TheirsKeptInASaveFromAFieldIsOnTheScreenBeforeTheNotice) {
    auto a = Open(), b = Open();
    TypeAddress2(*b, "SHELBYVILLE");
    SaveAndLeave(*b);
    ASSERT_EQ(b->Exit(), 0);

    TypeAddress2(*a, "NORTH HAVEN");
    a->SendSync(AltF10);
    ASSERT_EQ(a->Text(24), Question) << a->Dump();
    a->SendSync("Y");
    ASSERT_EQ(a->Text(24), WindowHelp) << a->Dump();
    a->SendSync("t");
    a->SendSync(Enter);
    ASSERT_EQ(a->Text(23), MergedFirst) << a->Dump();
    EXPECT_EQ(a->Text(2, 0, 11), "SHELBYVILLE") << a->Dump();
    a->SendSync("x");
    EXPECT_NE(a->Text(23), MergedFirst) << a->Dump();
    EXPECT_EQ(a->Text(2, 0, 11), "SHELBYVILLE") << a->Dump();
    EXPECT_EQ(a->Cursor().row, 2) << a->Dump();   // back in the field
    a->Send(Esc);   // stored: nothing to ask
    EXPECT_EQ(a->Exit(), 0);
    EXPECT_EQ(office->Stored()["subject.address2"], "SHELBYVILLE");
}

// Esc in the window stores nothing, even from the closing question: the
// editor is back in the field with the report unsaved, and asks again.
TEST_P(MergeProgram, EscInTheWindowStoresNothingAndKeepsTheReportOpen) {
    auto a = Open(), b = Open();
    TypeAddress2(*b, "SHELBYVILLE");
    SaveAndLeave(*b);
    ASSERT_EQ(b->Exit(), 0);
    const nlohmann::json before = office->Stored();

    TypeAddress2(*a, "NORTH HAVEN");
    SaveAndLeave(*a);
    a->WaitForSync();
    ASSERT_EQ(a->Text(24), WindowHelp) << a->Dump();
    a->SendSync(Esc);
    // Back on grid screen 1 in the field where Esc was pressed, unsaved.
    EXPECT_EQ(a->Text(0).substr(0, 4), "ITEM") << a->Dump();
    EXPECT_EQ(a->Text(2, 0, 11), "NORTH HAVEN");
    EXPECT_EQ(a->Cursor().row, 2) << a->Dump();
    EXPECT_EQ(office->Stored(), before);
    a->SendSync(Esc);
    ASSERT_EQ(a->Text(24), Question) << a->Dump();
    a->Send("N");
    EXPECT_EQ(a->Exit(), 0);
    EXPECT_EQ(office->Stored(), before);
}

// The save before the command shell merges the same way: the window asks,
// Esc there cancels the shell (nothing stored, back in the editor), and
// an answer saves and then runs the shell.
TEST_P(MergeProgram, TheSaveBeforeTheShellAsksAndEscCancelsTheShell) {
    auto b = Open();
    rstest::PtyOptions o = office->Editor();
    o.env.push_back({"COMSPEC", "/bin/sh"});
    rstest::PtySession a(o);
    a.WaitForSync();
    TypeAddress2(*b, "SHELBYVILLE");
    SaveAndLeave(*b);
    ASSERT_EQ(b->Exit(), 0);
    const nlohmann::json before = office->Stored();

    TypeAddress2(a, "NORTH HAVEN");
    a.SendSync(CtrlF9);
    ASSERT_EQ(a.Text(24), WindowHelp) << a.Dump();
    a.SendSync(Esc);
    EXPECT_EQ(a.Text(0).substr(0, 4), "ITEM") << "no shell: " << a.Dump();
    EXPECT_EQ(a.Text(2, 0, 11), "NORTH HAVEN");
    EXPECT_EQ(office->Stored(), before);

    a.SendSync(CtrlF9);
    ASSERT_EQ(a.Text(24), WindowHelp) << a.Dump();
    a.Send(std::string(F6) + Enter);
    // Ours stored, then the shell; exit brings the editor back.
    for (int i = 0; i < 100 && office->Stored()["subject.address2"] != "NORTH HAVEN"; ++i) a.TrySync(50);
    EXPECT_EQ(office->Stored()["subject.address2"], "NORTH HAVEN");
    a.TrySync(300);
    a.Send("exit\r");
    a.WaitForSync();
    EXPECT_EQ(a.Text(0).substr(0, 4), "ITEM") << a.Dump();
    EXPECT_EQ(a.Text(2, 0, 11), "NORTH HAVEN");
    // The save before the shell leaves the report counted as changed, as
    // before: leaving asks.
    a.SendSync(Esc);
    ASSERT_EQ(a.Text(24), Question) << a.Dump();
    a.Send("N");
    EXPECT_EQ(a.Exit(), 0);
}

// A long text changed on one side and the rent on the other: both arrive,
// and the figures under the grid, on the screen and stored, are those of
// the merged values (B's adjustment with A's rent). Undo afterwards takes
// back only A's own change.
TEST_P(MergeProgram, ALongTextAndARentMergeAndTheFiguresAreOfTheMergedValues) {
    auto a = Open(), b = Open();
    // B: comparable 1's Dsn/Appl 1 adjustment on grid screen 2, then the
    // comments on screen 3.
    b->SendSync(PgDn);
    for (const char* k : {Right, Right, Down, Down}) b->SendSync(k);
    b->SendSync("-25");
    b->SendSync(ShiftF3);
    b->SendSync("Rents climbing");
    SaveAndLeave(*b);
    ASSERT_EQ(b->Exit(), 0);

    // A: comparable 1's monthly rent, then a save from inside the field.
    ToRental1(*a);
    for (int i = 0; i < 6; ++i) a->SendSync(Down);
    a->SendSync("1200");
    a->SendSync(AltF10);
    ASSERT_EQ(a->Text(24), Question) << a->Dump();
    a->SendSync("Y");
    ASSERT_EQ(a->Text(23), MergedFirst) << a->Dump();
    // The screen shows the merged report, already under the notice: net
    // 50 - 25 on A's rent of 1200.
    const auto merged = [&] {
        EXPECT_EQ(a->Text(7, 19, 4), "1200") << a->Dump();
        EXPECT_EQ(a->Text(19, 18, 1), "X");
        EXPECT_EQ(a->Text(19, 30, 8), "25______");
        EXPECT_EQ(a->Text(20, 18, 2), "6_");   // gross 75 of 1200
        EXPECT_EQ(a->Text(20, 23, 2), "2_");   // net 25 of 1200
        EXPECT_EQ(a->Text(20, 30, 8), "1225____");
    };
    merged();
    a->SendSync("x");
    merged();
    EXPECT_NE(a->Text(23), MergedFirst) << a->Dump();   // the notice is gone, once
    nlohmann::json stored = office->Stored();

    // Undo takes back A's own step, the rent; B's changes are no step of
    // A's and stay, and the figures follow the rent.
    a->SendSync(CtrlZ);
    EXPECT_EQ(a->Text(7, 19, 4), "1000") << a->Dump();
    EXPECT_EQ(a->Text(19, 30, 8), "25______");
    EXPECT_EQ(a->Text(20, 30, 8), "1025____");
    a->SendSync(PgDn);
    EXPECT_EQ(a->Text(7, 31, 7), "____-25") << a->Dump();
    a->SendSync(ShiftF3);
    EXPECT_EQ(a->Text(2, 25, 14), "Rents climbing") << a->Dump();
    a->SendSync(Esc);
    ASSERT_EQ(a->Text(24), Question) << a->Dump();
    a->Send("N");
    ASSERT_EQ(a->Exit(), 0);

    EXPECT_EQ(stored["comments"], "Rents climbing");
    EXPECT_EQ(stored["comp1.rent"], "1200");
    EXPECT_EQ(stored["comp1.design1_adj"], "-25");
    EXPECT_EQ(stored["comp1.net_adj"], "25");
    EXPECT_EQ(stored["comp1.adjusted_rent"], "1225");
    EXPECT_EQ(stored["comp1.gross_pct"], "6");
    EXPECT_EQ(stored["comp1.net_pct"], "2");
}

// An editor that was killed with its changes unsaved, started again after
// another editor saved: the journal's question says the report was saved
// since, and the recovered changes are merged with that save.
TEST_P(MergeProgram, ARecoveredSessionMergesWithWhatWasSavedSince) {
    {
        rstest::PtySession a(office->EditorKeepingItsJournal());
        a.WaitForSync();
        TypeAddress2(a, "SHELBYVILLE");
        a.SendSync(Down);   // left: the journal has it on disk
        ::kill(a.Pid(), SIGKILL);
        a.Exit();
    }
    auto b = Open();
    b->SendSync("14 ELM ST");
    SaveAndLeave(*b);
    ASSERT_EQ(b->Exit(), 0);

    rstest::PtySession a(office->EditorKeepingItsJournal());
    a.WaitForSync();
    ASSERT_EQ(a.Text(23), "Unsaved changes from 2026-12-24 10:30 found, but the report was saved since.") << a.Dump();
    ASSERT_EQ(a.Text(24), "Recover them? (Y/N) N");
    a.SendSync("Y");
    EXPECT_EQ(a.Text(2, 0, 11), "SHELBYVILLE") << a.Dump();
    SaveAndLeave(a);
    ASSERT_TRUE(a.WaitForText(23, MergedFirst, 10000)) << a.Dump();
    a.Send("x");
    ASSERT_EQ(a.Exit(), 0);
    nlohmann::json stored = office->Stored();
    EXPECT_EQ(stored["subject.address1"], "14 ELM ST");
    EXPECT_EQ(stored["subject.address2"], "SHELBYVILLE");
}

// Three editors in turn, each saving a field of its own after the others:
// every change is in the stored report; the last one sees the first two.
TEST_P(MergeProgram, ThreeEditorsInTurnKeepEveryChange) {
    auto a = Open(), b = Open(), c = Open();
    a->SendSync("14 ELM ST");
    SaveAndLeave(*a);
    ASSERT_EQ(a->Exit(), 0);
    TypeAddress2(*b, "SHELBYVILLE");
    SaveAndLeave(*b);
    ASSERT_TRUE(b->WaitForText(23, MergedFirst, 10000)) << b->Dump();
    b->Send("x");
    ASSERT_EQ(b->Exit(), 0);
    ToRental1(*c);
    c->SendSync("41 OAK AVE");
    c->SendSync(AltF10);
    c->SendSync("Y");
    ASSERT_EQ(c->Text(23), MergedFirst) << c->Dump();
    c->SendSync("x");
    EXPECT_EQ(c->Text(1, 0, 9), "14 ELM ST") << c->Dump();
    EXPECT_EQ(c->Text(2, 0, 11), "SHELBYVILLE");
    c->Send(Esc);   // saved: nothing is left to ask
    ASSERT_EQ(c->Exit(), 0);

    nlohmann::json stored = office->Stored();
    EXPECT_EQ(stored["subject.address1"], "14 ELM ST");
    EXPECT_EQ(stored["subject.address2"], "SHELBYVILLE");
    EXPECT_EQ(stored["comp1.address1"], "41 OAK AVE");
}

}  // namespace
