// The report desk in a pseudo-terminal: its first run, the list and its
// filter, the actions that start the editor (which the desk relays, so the
// test types into the editor through the desk), the trash and the journal
// mark, and the shared PostgreSQL store.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "recmgr/tests/pg_server.h"
#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

using namespace rstest::xterm;
using host::testing::ReadAll;
using Settings = std::vector<std::pair<std::string, std::string>>;

constexpr const char* F2 = "\x1bOQ";
constexpr const char* F4 = "\x1bOS";
constexpr const char* F5 = "\x1b[15~";
constexpr const char* F6 = "\x1b[17~";
constexpr const char* F7 = "\x1b[18~";
constexpr const char* F8 = "\x1b[19~";
constexpr const char* F9 = "\x1b[20~";
constexpr const char* F10 = "\x1b[21~";
constexpr const char* Today = "2026-12-22";
constexpr int EditorWaitMs = 15000;

rstest::PtyOptions DeskOptions(Settings env = {}, std::vector<std::string> args = {}) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched-desk");
    o.args = std::move(args);
    o.env = {{"RENTSCHED_TEST_CLOCK", "20261222101500"}};
    for (auto& e : env) o.env.push_back(e);
    return o;
}

// The first run's form, both lines given; the list follows.
void FirstRun(rstest::PtySession& s) {
    s.WaitForSync();
    ASSERT_NE(s.Dump().find("Setting up the report desk"), std::string::npos) << s.Dump();
    s.SendSync("Harbor & Pine Appraisal\r");
    s.SendSync("License RA-20417\r");
}

// rentsched-report run as a user's script would run it beside the desk:
// the same HOME, no -R and no drive settings.
int Report(const rstest::PtySession& s, std::vector<std::string> args, const Settings& more = {}) {
    std::vector<std::string> env = {"RENTSCHED_TEST_CLOCK=20261222101500"};
    for (const auto& [k, v] : more) env.push_back(k + "=" + v);
    args.insert(args.begin(), rstest::Program("rentsched-report"));
    const rstest::ToolRun run = rstest::RunTool(s.WorkDir(), args, env);
    std::cerr << run.err;   // the tool's own words, beside a failed assertion
    return run.code;
}

// A report stored through the tool, with the save date given.
void Seed(const rstest::PtySession& s, const std::string& id, const std::string& address, const std::string& date,
          const Settings& more = {}, bool replace = false) {
    std::string file = s.WorkDir() + "/seed-" + id + ".json";
    std::ofstream(file) << "{\"file_id\": \"" << id << "\", \"save_date\": \"" << date
                        << "\", \"subject.address1\": \"" << address << "\", \"estimate_rent\": \"1,450\"}";
    std::vector<std::string> args = {"import", "--keep-date", file};
    if (replace) args.insert(args.begin() + 1, "--replace");
    ASSERT_EQ(Report(s, args, more), 0);
}

std::string Row(const rstest::PtySession& s, int row) { return s.Text(row); }

bool RowHas(const rstest::PtySession& s, int row, const std::string& text) {
    return s.Text(row).find(text) != std::string::npos;
}

std::string DataDir(const rstest::PtySession& s) { return s.WorkDir() + "/.local/share/rentsched"; }
std::string UserDir(const rstest::PtySession& s) { return s.WorkDir() + "/.config/rentsched"; }

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
}

// The editor the desk started: its child.
pid_t EditorOf(pid_t desk) {
    for (int i = 0; i < 200; ++i) {
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::string name = e.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(e.path() / "stat");
            std::string line;
            std::getline(stat, line);
            size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            int ppid = 0;
            char state = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == desk)
                return static_cast<pid_t>(std::stoi(name));
        }
        usleep(10000);
    }
    return -1;
}

void WaitForEditor(rstest::PtySession& s) {
    ASSERT_TRUE(s.WaitForText(0, "SUBJECT", EditorWaitMs)) << s.Dump();
}

// Esc, and Y to the save question: the desk lists again.
void SaveAndLeave(rstest::PtySession& s) {
    s.Send(Esc);
    ASSERT_TRUE(s.WaitForText(24, "Save Report? (Y/N) Y", EditorWaitMs)) << s.Dump();
    s.Send("y");
    s.WaitForSync();
}

TEST(DeskProgram, AFirstRunSetsUpAndNewOpensTheEditorOnTheNextFreeFileId) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    EXPECT_TRUE(RowHas(s, 2, "No report is stored yet: F2 starts a new one.")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 20, "0 reports, newest first")) << s.Dump();
    // The set-up: the user's own folder apart from the data.
    EXPECT_EQ(fs::file_size(UserDir(s) + "/init.dat"), 448u);
    EXPECT_TRUE(fs::exists(UserDir(s) + "/desk.conf"));
    EXPECT_TRUE(fs::exists(UserDir(s) + "/work/RntHP"));
    EXPECT_EQ(fs::status(UserDir(s) + "/init.dat").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The demo's colours: the title in white on cyan, the list in light grey on blue.
    EXPECT_EQ(s.Attr(0, 5), 0x3F);
    EXPECT_EQ(s.Attr(2, 5), 0x17);

    s.SendSync(F2);
    EXPECT_TRUE(RowHas(s, 12, "1")) << s.Dump();   // the next free number is offered
    s.Send(Enter);
    WaitForEditor(s);
    s.Send("12 Oak Street");
    ASSERT_TRUE(s.WaitForText(1, "12 Oak Street", EditorWaitMs)) << s.Dump();
    SaveAndLeave(s);
    EXPECT_TRUE(RowHas(s, 2, "1  12 Oak Street")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 2, Today)) << s.Dump();
    EXPECT_TRUE(RowHas(s, 21, "Report 1 is closed.")) << s.Dump();
    // The exchange file went with the run; the data folder holds the data.
    for (const std::string& n : Names(UserDir(s) + "/work")) EXPECT_EQ(n.rfind("xchg-", 0), std::string::npos) << n;
    EXPECT_TRUE(fs::exists(DataDir(s) + "/ADDM.DAT"));
    s.Send(Esc);
    ASSERT_TRUE(s.WaitForText(24, "Leave the report desk? (Y/N) Y", 5000)) << s.Dump();
    s.Send("y");
    EXPECT_EQ(s.Exit(), 0);
}

// The footer prints in a font of plain ASCII: a footer line with an accented
// letter stays in the form, as typed, with what to type instead.
TEST(DeskProgram, AFooterLineWithALetterTheFooterCannotPrintIsAskedAgain) {
    rstest::PtySession s(DeskOptions());
    s.WaitForSync();
    s.SendSync("Soci\xc3\xa9t\xc3\xa9 Lavoie\r");
    EXPECT_TRUE(RowHas(s, 16, "The footer's font has no \xc3\xa9; type e instead.")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 13, "Soci\xc3\xa9t\xc3\xa9 Lavoie")) << s.Dump();
    EXPECT_EQ(s.Cursor().row, 13) << s.Dump();
    s.SendSync(std::string(14, '\b') + "Societe Lavoie\r");
    EXPECT_TRUE(RowHas(s, 16, "Enter takes a line")) << s.Dump();
    // A line holds what the init file keeps, and says so when full.
    s.SendSync(std::string(40, 'L'));
    EXPECT_TRUE(RowHas(s, 16, "A footer line holds at most 39 characters.")) << s.Dump();
    EXPECT_EQ(s.Text(14, 19, 40), std::string(39, 'L') + " ") << s.Dump();
    s.SendSync(CtrlEnd);   // nothing after the cursor: the line stays
    s.SendSync(Home);
    s.SendSync(CtrlEnd);
    s.SendSync("License RA-20417\r");
    EXPECT_TRUE(RowHas(s, 2, "No report is stored yet")) << s.Dump();
    InitSettings made{};
    ApplyInitRecord(reinterpret_cast<const uint8_t*>(ReadAll(UserDir(s) + "/init.dat").data()), made);
    EXPECT_STREQ(made.IdentLines[0], "Societe Lavoie");
    EXPECT_STREQ(made.IdentLines[3], "License RA-20417");
}

TEST(DeskProgram, FilterCopyDeleteAndUndoDelete) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    Seed(s, "7", "9 Harbor Way", "2026-01-02");
    s.SendSync(F10);   // stored by another program: seen after Refresh
    EXPECT_TRUE(RowHas(s, 2, "7  9 Harbor Way")) << s.Dump();   // newest first
    EXPECT_TRUE(RowHas(s, 3, "1042  17 Elm St")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 3, "$    1,450")) << s.Dump();

    // The filter holds what its row shows, and says so past it.
    s.SendSync(std::string(41, 'q'));
    EXPECT_TRUE(RowHas(s, 21, "The filter holds at most 40 characters.") ||
                RowHas(s, 22, "The filter holds at most 40 characters.")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 20, "Filter: " + std::string(40, 'q') + " ")) << s.Dump();
    s.SendSync(Esc);
    s.SendSync("ELM");
    EXPECT_TRUE(RowHas(s, 2, "1042")) << s.Dump();
    EXPECT_EQ(Row(s, 3).find_first_not_of("│ "), std::string::npos) << s.Dump();
    EXPECT_TRUE(RowHas(s, 20, "1 of 2")) << s.Dump();

    // Copy: a template under the next free number, saved today.
    s.SendSync("\x1bOR");
    EXPECT_TRUE(RowHas(s, 12, "1043")) << s.Dump();
    s.SendSync(Enter);
    EXPECT_TRUE(RowHas(s, 24, "Open report 1043 now? (Y/N) Y")) << s.Dump();
    s.SendSync("n");
    s.SendSync(Esc);   // the filter goes
    EXPECT_TRUE(RowHas(s, 2, "1043  17 Elm St")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 2, Today)) << s.Dump();

    // Delete 1042, which keeps its old date, and bring it back.
    s.SendSync("1042");
    s.SendSync(F4);
    EXPECT_EQ(Row(s, 24), "Delete report 1042 (17 Elm St)? (Y/N) N") << s.Dump();
    s.SendSync(Enter);   // the default is No
    EXPECT_TRUE(RowHas(s, 2, "1042")) << s.Dump();
    s.SendSync(F4);
    s.SendSync("y");
    EXPECT_TRUE(RowHas(s, 2, "No report matches the filter")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 21, "deleted; its copy stays in the trash for 90 days")) << s.Dump();
    std::vector<std::string> trash = Names(DataDir(s) + "/trash");
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_EQ(trash[0].rfind("1042-", 0), 0u) << trash[0];
    std::string exported = DataDir(s) + "/trash/" + trash[0];
    EXPECT_EQ(fs::status(exported).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(ReadAll(exported).find("\"17 Elm St\""), std::string::npos);

    s.SendSync(F5);
    EXPECT_TRUE(RowHas(s, 2, "1042  17 Elm St")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 2, "2025-03-04")) << s.Dump();
    EXPECT_TRUE(Names(DataDir(s) + "/trash").empty());
}

// The estimate as the printout has it: grouped as the init file says,
// whatever was typed; a text that is no number as it stands.
TEST(DeskProgram, TheEstimateIsShownAsThePageShowsIt) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    const struct { const char* id; const char* rent; const char* shown; } cases[] = {
        {"1", "2100", "$    2,100"}, {"2", "1,875", "$    1,875"}, {"3", "N/A", "$      N/A"}, {"4", "-75", "$      -75"}};
    for (const auto& c : cases) {
        const std::string file = s.WorkDir() + "/e" + c.id + ".json";
        std::ofstream(file) << "{\"file_id\": \"" << c.id << "\", \"estimate_rent\": \"" << c.rent << "\"}";
        ASSERT_EQ(Report(s, {"import", file}), 0);
    }
    s.SendSync(F10);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.Text(2 + i, 63, 10), cases[i].shown) << s.Dump();
}

// Typed on straight after Enter, before the editor is up: it reaches the
// editor, as it would reach it started from a shell.
TEST(DeskProgram, TypingAheadOfTheEditorReachesIt) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    s.SendSync(F10);
    s.Send(std::string(Enter) + "9");
    EXPECT_TRUE(s.WaitForText(1, "97 Elm St", EditorWaitMs)) << s.Dump();
    s.Send(Esc);
    ASSERT_TRUE(s.WaitForText(24, "Save Report? (Y/N) Y", EditorWaitMs)) << s.Dump();
    s.Send("n");
    s.WaitForSync();
}

TEST(DeskProgram, ADeleteIsRefusedWhenItsCopyCannotBeKeptOrTheReportChanged) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    Seed(s, "5", "1 First Ave", "2026-01-02");
    s.SendSync(F10);
    // The trash folder not writable: nothing is deleted.
    fs::create_directories(DataDir(s) + "/trash");
    ::chmod((DataDir(s) + "/trash").c_str(), 0500);
    s.SendSync(F4);
    s.SendSync("y");
    EXPECT_TRUE(RowHas(s, 21, "Nothing was deleted: the trash folder cannot be written")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 2, "5  1 First Ave")) << s.Dump();
    ::chmod((DataDir(s) + "/trash").c_str(), 0700);
    // Stored again by another program since the list was read.
    Seed(s, "5", "1 First Avenue", "2026-01-03", {}, true);
    s.SendSync(F4);
    s.SendSync("y");
    EXPECT_TRUE(RowHas(s, 21, "changed since the list was read; nothing was deleted")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 2, "1 First Avenue")) << s.Dump();
    EXPECT_TRUE(Names(DataDir(s) + "/trash").empty());
}

TEST(DeskProgram, NewRefusesFileIdsAParentWouldNotWriteAndStoredOnes) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    s.SendSync(F10);
    struct Case { const char* typed; const char* said; };
    const Case cases[] = {
        {"AB 12", "Spaces are not allowed in the File ID."},
        {"a*b", "A file ID holds letters, digits and - _ . / only."},
        {"1042", "File ID 1042 is already stored (17 Elm St, saved 2025-03-04)."},
    };
    for (const Case& c : cases) {
        s.SendSync(F2);
        s.SendSync("\b\b\b\b");
        s.SendSync(std::string(c.typed) + "\r");
        EXPECT_TRUE(RowHas(s, 21, c.said) || RowHas(s, 22, c.said)) << c.typed << "\n" << s.Dump();
        // Asked again with what was typed, to be put right.
        EXPECT_EQ(s.Text(12, 4, 10), std::string(c.typed) + std::string(10 - std::strlen(c.typed), ' ')) << s.Dump();
        s.SendSync(Esc);   // out of the question asked again
    }
    EXPECT_TRUE(RowHas(s, 20, "1 report,")) << s.Dump();
}

TEST(DeskProgram, PrintsToAPclFileAndAPdfAndSaysWhere) {
    rstest::PtySession s(DeskOptions({{"RENTSCHED_PRN", "out.pcl"}}));
    FirstRun(s);
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    s.SendSync(F10);
    s.SendSync(F6);
    std::string pcl = UserDir(s) + "/work/out.pcl";
    EXPECT_TRUE(RowHas(s, 21, "Printed to " + pcl) || RowHas(s, 22, "Printed to")) << s.Dump();
    ASSERT_TRUE(fs::exists(pcl));
    EXPECT_EQ(ReadAll(pcl).rfind("\x1b" "E", 0), 0u);

    // The PDF folder is asked the first time and remembered.
    s.SendSync(F7);
    EXPECT_TRUE(RowHas(s, 10, "Folder for the PDF files")) << s.Dump();
    std::string pdfDir = s.WorkDir() + "/pdfs";
    s.SendSync(std::string(40, '\b') + pdfDir + "\r");
    EXPECT_TRUE(RowHas(s, 21, "Printed to") || RowHas(s, 22, "Printed to")) << s.Dump();
    EXPECT_EQ(ReadAll(pdfDir + "/1042.pdf").rfind("%PDF", 0), 0u);
    EXPECT_NE(ReadAll(UserDir(s) + "/desk.conf").find("pdf=" + pdfDir), std::string::npos);

    // The folder is gone (moved, a share not mounted): it is asked again,
    // offered as it was, and the new one is remembered.
    fs::remove_all(pdfDir);
    s.SendSync(F7);
    EXPECT_TRUE(RowHas(s, 10, "The folder for the PDF files is gone")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 12, pdfDir)) << s.Dump();
    const std::string other = s.WorkDir() + "/other";
    s.SendSync(std::string(pdfDir.size(), '\b') + other + "\r");
    EXPECT_EQ(ReadAll(other + "/1042.pdf").rfind("%PDF", 0), 0u) << s.Dump();
    EXPECT_NE(ReadAll(UserDir(s) + "/desk.conf").find("pdf=" + other), std::string::npos);
}

TEST(DeskProgram, APrintThatFailsIsSaidAsAFailure) {
    rstest::PtySession s(DeskOptions({{"RENTSCHED_PRN", "no-such-folder/out.pcl"}}));
    FirstRun(s);
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    s.SendSync(F10);
    s.SendSync(F6);
    EXPECT_NE(s.Dump().find("Printer directory does not exist"), std::string::npos) << s.Dump();
    s.SendSync(Enter);   // the window of what it said, when it said more than two rows hold
    const std::string rows = Row(s, 21) + "\n" + Row(s, 22);
    EXPECT_EQ(rows.find("was printed"), std::string::npos) << s.Dump();
    EXPECT_TRUE(RowHas(s, 0, "Rent Schedule Desk")) << s.Dump();
}

// A print with more to say than the two message rows hold: every line is
// shown, none twice, and the rows keep the last.
TEST(DeskProgram, EverythingAPrintSaidIsShownOnce) {
    rstest::PtySession s(DeskOptions({{"RENTSCHED_PRN", "out.pcl"}}));
    FirstRun(s);
    std::string word(60, 'y'), comments;
    while (comments.size() + word.size() < 1399) comments += word + " ";
    std::ofstream(s.WorkDir() + "/long.json") << "{\"file_id\": \"1042\", \"subject.address1\": \"17 Elm St\", "
                                                 "\"comments\": \"" << comments << "\"}";
    ASSERT_EQ(Report(s, {"import", s.WorkDir() + "/long.json"}), 0);
    s.SendSync(F10);
    s.SendSync(F6);
    const std::string pcl = UserDir(s) + "/work/out.pcl";
    std::string screen = s.Dump();
    for (const std::string& said : {"Printed to " + pcl, std::string("Comments: the last"), std::string("The review found")}) {
        size_t at = screen.find(said);
        EXPECT_NE(at, std::string::npos) << said << "\n" << screen;
        if (at != std::string::npos) {
            EXPECT_EQ(screen.find(said, at + 1), std::string::npos) << said << "\n" << screen;
        }
    }
    s.SendSync(Enter);
    EXPECT_TRUE(RowHas(s, 0, "Rent Schedule Desk")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 22, "The review found")) << s.Dump();
    EXPECT_EQ(Row(s, 23).rfind("F1-Help", 0), 0u) << s.Dump();
}

// A printer file whose name is longer than a row, with a letter outside
// ASCII: the editor's closing row keeps the name's end, the desk says it
// whole, and the message rows keep its start.
TEST(DeskProgram, ALongPrinterFileNameIsSaidWholeAndKeepsItsStart) {
    const std::string folder = std::string(50, 'f') + "/" + std::string(20, 'g');
    rstest::PtySession s(DeskOptions({{"RENTSCHED_PRN", folder + "/Montr\xc3\xa9" "al.pcl"}}));
    FirstRun(s);
    fs::create_directories(UserDir(s) + "/work/" + folder);
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    s.SendSync(F10);
    s.SendSync(F6);
    const std::string pcl = UserDir(s) + "/work/" + folder + "/Montr\xc3\xa9" "al.pcl";
    ASSERT_TRUE(fs::exists(pcl)) << s.Dump();
    // The window first: the line whole, the name's end and its letter too.
    EXPECT_NE(s.Dump().find("Montr\xc3\xa9" "al.pcl"), std::string::npos) << s.Dump();
    s.SendSync(Enter);
    EXPECT_EQ(Row(s, 21).rfind(" Printed to /", 0), 0u) << s.Dump();
    EXPECT_EQ(Row(s, 21).substr(Row(s, 21).size() - 3), "...") << s.Dump();
    EXPECT_TRUE(RowHas(s, 22, "The review found")) << s.Dump();
}

// A printer command's first line stands on the closing screen alone and on
// standard error as "Printer command said: ...": the desk says it once, so.
TEST(DeskProgram, APrinterCommandsLineIsSaidOnceWithWhatSaidIt) {
    rstest::PtySession s(DeskOptions({{"RENTSCHED_PRN", "|/bin/sh said.sh"}}));
    FirstRun(s);
    std::ofstream(UserDir(s) + "/work/said.sh") << "cat > /dev/null; echo request id is lp-7\n";
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    s.SendSync(F10);
    s.SendSync(F6);
    std::string screen = s.Dump();
    if (screen.find("Any key returns") != std::string::npos) {
        s.SendSync(Enter);
        screen += s.Dump();
    }
    EXPECT_NE(screen.find("Printer command said: request id is lp-7"), std::string::npos) << screen;
    size_t bare = 0;
    for (size_t at = 0; (at = screen.find("request id is lp-7", at)) != std::string::npos; at += 1)
        bare += at < 22 || screen.compare(at - 22, 22, "Printer command said: ") != 0;
    EXPECT_EQ(bare, 0u) << screen;
}

// While a print runs, no cursor blinks on its screen; the desk's is as
// before afterwards.
TEST(DeskProgram, NoCursorShowsWhileAPrintRuns) {
    rstest::PtySession s(DeskOptions({{"RENTSCHED_PRN", "|/bin/sh slow.sh"}}));
    FirstRun(s);
    std::ofstream(UserDir(s) + "/work/slow.sh") << "cat > out.pcl; touch started; while [ ! -e go ]; do sleep 0.02; done\n";
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    s.SendSync(F10);
    const rstest::CursorPos before = s.Cursor();
    s.Send(F6);
    const std::string work = UserDir(s) + "/work/";
    for (int i = 0; i < 500 && !fs::exists(work + "started"); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(work + "started")) << s.Dump();
    s.WaitForText(11, "Processing", 200);   // takes in what was written meanwhile
    EXPECT_FALSE(s.Cursor().visible) << s.Dump();
    std::ofstream(work + "go") << "";
    s.WaitForSync();
    if (s.Dump().find("Any key returns") != std::string::npos) s.SendSync(Enter);
    EXPECT_TRUE(RowHas(s, 0, "Rent Schedule Desk")) << s.Dump();
    EXPECT_EQ(s.Cursor().visible, before.visible) << s.Dump();
}

TEST(DeskProgram, AKilledEditorLeavesTheJournalMarkUntilRecoveredAndSaved) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    s.SendSync(F2);
    s.Send(Enter);
    WaitForEditor(s);
    s.Send("8 Pine Rd");
    ASSERT_TRUE(s.WaitForText(1, "8 Pine Rd", EditorWaitMs)) << s.Dump();
    s.Send(Down);   // the field is left: its text is in the journal
    usleep(300000);
    pid_t editor = EditorOf(s.Pid());
    ASSERT_GT(editor, 0);
    ::kill(editor, SIGKILL);
    s.WaitForSync();
    // Only how it ended: the rows of the screen it was killed on are no message.
    EXPECT_TRUE(RowHas(s, 21, "the editor was ended by signal 9")) << s.Dump();
    EXPECT_EQ(Row(s, 22).find_first_not_of(' '), std::string::npos) << s.Dump();
    EXPECT_EQ(s.Text(2, 1, 1), "*") << s.Dump();

    s.Send(Enter);
    ASSERT_TRUE(s.WaitForText(24, "Recover them? (Y/N)", EditorWaitMs)) << s.Dump();
    s.Send("y");
    ASSERT_TRUE(s.WaitForText(1, "8 Pine Rd", EditorWaitMs)) << s.Dump();
    SaveAndLeave(s);
    EXPECT_EQ(s.Text(2, 1, 1), " ") << s.Dump();
    EXPECT_TRUE(RowHas(s, 2, "8 Pine Rd")) << s.Dump();
}

TEST(DeskProgram, BelowEightyByTwentyFiveTheEditorsNoticeShows) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    s.Resize(20, 70);
    s.TrySync(2000);
    EXPECT_NE(s.Dump().find("80"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.Dump().find("Rent Schedule Desk"), std::string::npos) << s.Dump();
    s.Resize(25, 80);
    s.TrySync(2000);
    EXPECT_TRUE(RowHas(s, 0, "Rent Schedule Desk")) << s.Dump();
}

TEST(DeskProgram, ADataFolderThatCannotBeMadeIsNamedWithItsCause) {
    rstest::PtyOptions o = DeskOptions({}, {"--data", "/dev/null/reports"});
    o.sync = false;
    rstest::PtySession s(o);
    EXPECT_EQ(s.Exit(), 1);
    // The line wraps at the terminal's 80 columns.
    EXPECT_EQ(s.Text(0) + s.Text(1),
              "rentsched-desk: the data folder cannot be made or written: /dev/null/reports: Not a directory")
        << s.Dump();
}

TEST(DeskProgram, TheSharedServerShowsWhatAnotherProgramStoredAfterRefresh) {
    std::string why;
    recmgr::testing::PgServer* server = recmgr::testing::PgServer::Shared(&why);
    if (!server) GTEST_SKIP() << why;
    Settings pg = {{"RENTSCHED_RECMGR", server->Uri()}};
    rstest::PtySession s(DeskOptions(pg));
    s.WaitForSync();
    EXPECT_NE(s.Dump().find("the PostgreSQL server, as D:\\ADDM.DAT"), std::string::npos) << s.Dump();
    s.SendSync("\r");
    s.SendSync("\r");
    EXPECT_TRUE(RowHas(s, 0, "reports on the PostgreSQL server")) << s.Dump();
    Seed(s, "77", "4 Server Lane", "2026-06-01", pg);
    EXPECT_FALSE(RowHas(s, 2, "4 Server Lane"));
    s.SendSync(F10);
    EXPECT_TRUE(RowHas(s, 2, "77  4 Server Lane")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 21, "1 report read.")) << s.Dump();
}

// The review's mark in the list, and Alt+C with the findings of the report
// as stored: the demo passes, a report with only an address does not.
TEST(DeskProgram, TheReviewMarksReportsWithAnErrorAndCheckListsTheFindings) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    std::ifstream in(RS_SOURCE_DIR "/demo/sample-report.json");
    std::string demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    demo.replace(demo.find('{'), 1, "{\"save_date\": \"2026-12-01\",");
    const std::string file = s.WorkDir() + "/demo.json";
    std::ofstream(file) << demo;
    ASSERT_EQ(Report(s, {"import", "--keep-date", file}), 0);
    Seed(s, "7", "9 Harbor Way", "2026-01-02");
    Seed(s, "ab-1", "3 Pier Rd", "2025-01-02");
    s.SendSync(F10);
    ASSERT_TRUE(RowHas(s, 2, "1042  418 Harbor View")) << s.Dump();
    ASSERT_TRUE(RowHas(s, 3, "7  9 Harbor Way")) << s.Dump();
    EXPECT_EQ(s.Text(2, 2, 1), " ");
    EXPECT_EQ(s.Text(3, 2, 1), "!");
    // A file ID written from the left keeps a blank from the mark.
    EXPECT_EQ(s.Text(4, 1, 18), " ! ab-1       3 Pi") << s.Dump();
    EXPECT_TRUE(RowHas(s, 24, "Alt+C-Check")) << s.Dump();

    s.SendSync(Down);
    s.SendSync(AltC);
    EXPECT_TRUE(RowHas(s, 2, " Review: 2 errors, 1 warning ")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 3, " Error    the final reconciliation is empty")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 4, " Error    the appraiser's name is empty")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 5, " Warning  the estimate's date is missing")) << s.Dump();
    s.SendSync(Esc);
    EXPECT_TRUE(RowHas(s, 21, "Report 7: 2 errors, 1 warning (rentsched-report check lists them too).")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 3, "7  9 Harbor Way")) << s.Dump();   // the list again

    s.SendSync(Up);
    s.SendSync(AltC);
    EXPECT_TRUE(RowHas(s, 2, " Review: nothing found ")) << s.Dump();
    s.SendSync(Enter);
    EXPECT_TRUE(RowHas(s, 21, "Report 1042: the review finds nothing.")) << s.Dump();
}

}  // namespace

namespace {

TEST(DeskProgram, AServerThatCannotBeReachedIsSaidWithItsCauseAndRefreshOffered) {
    // Nothing listens on the discard port of the loopback address.
    rstest::PtySession s(DeskOptions({{"RENTSCHED_RECMGR", "postgresql://127.0.0.1:9/reports"}}));
    FirstRun(s);
    EXPECT_TRUE(RowHas(s, 2, "The reports could not be read: F10 reads them again.")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 21, "The reports cannot be read: D:\\ADDM.DAT: connection to server at")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 22, "failed: Connection refused (status 2)")) << s.Dump();
    s.SendSync(F10);
    EXPECT_TRUE(RowHas(s, 22, "failed: Connection refused (status 2)")) << s.Dump();
}

TEST(DeskProgram, ADamagedDataFileIsRefusedWithItsCauseAndNeverWritten) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    std::string file = DataDir(s) + "/ADDM.DAT";
    std::ofstream(file) << std::string(3000, 'x');
    const std::string before = ReadAll(file);
    s.SendSync(F10);
    // The data folder's path is long: the cause runs on into the second row.
    EXPECT_TRUE(RowHas(s, 21, "The reports cannot be read: " + file.substr(0, 30))) << s.Dump();
    EXPECT_TRUE(RowHas(s, 22, "not a file of the record manager (status 30)")) << s.Dump();
    s.SendSync(F2);
    s.SendSync(Enter);
    EXPECT_NE((s.Text(21) + s.Text(22)).find("The report could not be stored"), std::string::npos) << s.Dump();
    EXPECT_EQ(ReadAll(file), before);
}

// A damaged init file of the user's is named with its cause and what to do,
// on a line of its own (the editor's reader would say only "no read").
TEST(DeskProgram, ADamagedInitFileIsNamedWithItsCause) {
    rstest::PtyOptions o = DeskOptions();
    o.files = {{".config/rentsched/init.dat", "0123456789"}};
    rstest::PtySession s(o);
    EXPECT_EQ(s.Exit(), 1);
    EXPECT_NE(s.Output().find("init.dat cannot be used: not an init file (10 bytes, 448 expected); move it away"),
              std::string::npos) << s.Output();
    EXPECT_EQ(s.Output().find("no read"), std::string::npos) << s.Output();
}

// A message longer than the two rows is shown whole in a window first (its
// end is the cause); the rows then keep its start.
TEST(DeskProgram, AMessageLongerThanTheRowsIsShownWholeFirst) {
    const std::string data = "an-office-share-with-a-rather-long-name/appraisals/rent-schedules/data";
    rstest::PtyOptions o = DeskOptions({}, {"--data", data});
    o.files = {{data + "/ADDM.DAT", std::string(3000, 'x')}};
    rstest::PtySession s(o);
    FirstRun(s);
    const std::string screen = s.Dump();
    EXPECT_NE(screen.find("Message"), std::string::npos) << screen;
    EXPECT_NE(screen.find("(status 30)"), std::string::npos) << screen;
    s.SendSync(Enter);
    EXPECT_EQ(Row(s, 21).rfind(" The reports cannot be read: /", 0), 0u) << s.Dump();
    EXPECT_EQ(Row(s, 22).substr(Row(s, 22).size() - 3), "...") << s.Dump();
    EXPECT_TRUE(RowHas(s, 2, "The reports could not be read")) << s.Dump();
}

TEST(DeskProgram, AnOfficesInitFileIsTakenOverWithTheDesksDataPath) {
    InitSettings office{};
    office.ScreenAttr = 0x1F;
    office.WindowAttr = 0x2E;
    office.FieldAttr = 0x1E;
    office.PromptAttr = 0x70;
    office.HighlightAttr = 0x4F;
    std::strcpy(office.DataPath, "F:\\OFFICE\\APR.DAT");
    std::strcpy(office.IdentLines[0], "Office Firm");
    uint8_t record[InitRecordSize];
    BuildInitRecord(office, record);
    rstest::PtyOptions o = DeskOptions({}, {"--init", "office.dat"});
    o.files = {{"office.dat", std::string(reinterpret_cast<const char*>(record), sizeof record)}};
    rstest::PtySession s(o);
    s.WaitForSync();   // no set-up form: the list, in the office's colours
    EXPECT_TRUE(RowHas(s, 0, "Rent Schedule Desk")) << s.Dump();
    EXPECT_EQ(s.Attr(0, 5), 0x2E);
    InitSettings taken{};
    ApplyInitRecord(reinterpret_cast<const uint8_t*>(ReadAll(UserDir(s) + "/init.dat").data()), taken);
    EXPECT_STREQ(taken.DataPath, "D:\\APR.DAT");
    EXPECT_STREQ(taken.IdentLines[0], "Office Firm");

    rstest::PtyOptions bad = DeskOptions({}, {"--init", "short.dat"});
    bad.files = {{"short.dat", std::string(100, 'x')}};
    bad.sync = false;
    rstest::PtySession t(bad);
    EXPECT_EQ(t.Exit(), 1);
    EXPECT_NE(t.Dump().find("short.dat: not an init file (100 bytes, 448 expected)"), std::string::npos) << t.Dump();
}

TEST(DeskProgram, ExportAndImportAskBeforeReplacing) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    s.SendSync(F10);
    s.SendSync(F8);
    EXPECT_TRUE(RowHas(s, 12, "1042.json")) << s.Dump();
    s.SendSync(Enter);
    // Said with the whole path: the desk's folder is no folder the user chose.
    EXPECT_TRUE(RowHas(s, 21, "Report 1042 written to " + s.WorkDir() + "/1042.json.")) << s.Dump();
    std::string exported = ReadAll(s.WorkDir() + "/1042.json");
    // A folder named takes the file under its own name.
    fs::create_directory(s.WorkDir() + "/out");
    s.SendSync(F8);
    s.SendSync(std::string(9, '\b') + s.WorkDir() + "/out\r");
    EXPECT_TRUE(RowHas(s, 21, "Report 1042 written to " + s.WorkDir() + "/out/1042.json.")) << s.Dump();
    EXPECT_EQ(ReadAll(s.WorkDir() + "/out/1042.json"), exported);
    EXPECT_NE(exported.find("\"save_date\": \"2025-03-04\""), std::string::npos) << exported;

    std::string changed = exported;
    changed.replace(changed.find("17 Elm St"), 9, "19 Elm St");
    std::ofstream(s.WorkDir() + "/changed.json") << changed;
    s.SendSync(F9);
    s.SendSync("changed.json\r");
    EXPECT_EQ(Row(s, 24), "Report 1042 is stored; replace it? (Y/N) N") << s.Dump();
    s.SendSync(Enter);   // No: nothing changes
    EXPECT_TRUE(RowHas(s, 2, "17 Elm St")) << s.Dump();
    s.SendSync(F9);
    s.SendSync("changed.json\r");
    s.SendSync("y");
    EXPECT_TRUE(RowHas(s, 21, "Report 1042 replaced; the one it replaced stays in the trash for 90 days.")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 2, "1042  19 Elm St")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 2, Today)) << s.Dump();
    // The report replaced is in the trash, whole.
    std::vector<std::string> trash = Names(DataDir(s) + "/trash");
    ASSERT_EQ(trash.size(), 1u);
    std::string kept = ReadAll(DataDir(s) + "/trash/" + trash[0]);
    EXPECT_NE(kept.find("17 Elm St"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\"save_date\": \"2025-03-04\""), std::string::npos) << kept;

    s.SendSync(F9);
    s.SendSync("missing.json\r");
    EXPECT_TRUE(RowHas(s, 21, "Nothing was stored:") && RowHas(s, 21, "missing.json: No such file or directory"))
        << s.Dump();
}

// A path longer than the prompt's field scrolls in it, inside the window's
// frame, and is taken whole; every key works over the whole text; at its
// limit the window says so and nothing typed is lost silently.
TEST(DeskProgram, APromptTakesAPathLongerThanItsField) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    Seed(s, "1042", "17 Elm St", "2025-03-04");
    s.SendSync(F10);
    const std::string folder = s.WorkDir() + "/" + std::string(45, 'a') + "/" + std::string(45, 'b');
    fs::create_directories(folder);
    s.SendSync(F8);
    s.SendSync(std::string(9, '\b') + folder + "/1042.jso");
    EXPECT_EQ(s.Text(12, 77, 1), "│") << s.Dump();   // the frame stands
    // The field shows the end, where the cursor is.
    const std::string typed = folder + "/1042.jso";
    EXPECT_EQ(s.Text(12, 4, 72), typed.substr(typed.size() - 71) + " ") << s.Dump();
    EXPECT_EQ(s.Cursor().col, 4 + 71) << s.Dump();
    s.SendSync(Home);
    EXPECT_EQ(s.Cursor().col, 4) << s.Dump();
    EXPECT_TRUE(RowHas(s, 12, s.WorkDir())) << s.Dump();
    s.SendSync(End);
    s.SendSync("n\r");
    EXPECT_TRUE(fs::exists(folder + "/1042.json")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 21, "Report 1042 written to " + s.WorkDir())) << s.Dump();
    // Written again: the question keeps the path's end, the file's name.
    s.SendSync(F8);
    s.SendSync(std::string(9, '\b') + folder + "/1042.json\r");
    EXPECT_EQ(Row(s, 24), "Replace ..." + (folder + "/1042.json").substr(folder.size() + 10 - 57) + "? (Y/N) N")
        << s.Dump();
    s.SendSync(Enter);

    // At the limit: said in the window; the text keeps what fitted.
    s.SendSync(F9);
    EXPECT_TRUE(RowHas(s, 10, "Import a report from the file:")) << s.Dump();
    s.SendSync(std::string(256, 'x'));
    EXPECT_TRUE(RowHas(s, 11, "At most 255 characters.")) << s.Dump();
    s.SendSync("\b");
    EXPECT_FALSE(RowHas(s, 11, "At most")) << s.Dump();
    s.SendSync(Esc);

    // A file ID: its own limit, said the same way.
    s.SendSync(F2);
    s.SendSync("\b\b\b\b123456789X");
    EXPECT_TRUE(RowHas(s, 11, "At most 9 characters.")) << s.Dump();
    EXPECT_EQ(s.Text(12, 4, 10), "123456789 ") << s.Dump();
    s.SendSync(Esc);
}

// A message longer than a window is shown a window at a time: its end,
// often the cause, is read too.
TEST(DeskProgram, AMessageLongerThanAWindowIsShownInTurn) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    std::string key;
    for (int i = 1; i <= 200; ++i) key += "word" + std::to_string(i) + " ";
    std::ofstream(s.WorkDir() + "/odd.json") << "{\"" << key << "END\": \"x\"}";
    s.SendSync(F9);
    s.SendSync("odd.json\r");
    std::string screens = s.Dump();
    ASSERT_NE(screens.find("(1 of 2)"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Any key shows more"), std::string::npos) << screens;
    s.SendSync(Enter);
    screens += s.Dump();
    EXPECT_NE(s.Dump().find("(2 of 2)"), std::string::npos) << s.Dump();
    EXPECT_NE(s.Dump().find("word200 END"), std::string::npos) << s.Dump();
    EXPECT_NE(s.Dump().find("Any key returns"), std::string::npos) << s.Dump();
    s.SendSync(Enter);
    EXPECT_TRUE(RowHas(s, 0, "Rent Schedule Desk")) << s.Dump();
    EXPECT_TRUE(RowHas(s, 21, "Nothing was stored:")) << s.Dump();
}

// A report stored from a file fills the comparables library as the report
// tool's import does, so F4 finds its rentals in the next report.
TEST(DeskProgram, AnImportFillsTheComparablesLibrary) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    std::ofstream(s.WorkDir() + "/in.json") << "{\"file_id\": \"1042\", \"comp1.address1\": \"12 Quarry Rd\", "
                                                "\"comp1.address2\": \"Bend OR\", \"comp1.rent\": \"1500\", "
                                                "\"comp1.lease_begin\": \"01/01/2026\"}";
    s.SendSync(F9);
    s.SendSync("in.json\r");
    EXPECT_TRUE(RowHas(s, 21, "Report 1042 stored.")) << s.Dump();
    const std::string list = s.WorkDir() + "/comps.txt";
    const std::string command =
        "HOME=" + s.WorkDir() + " LC_ALL=C.UTF-8 " + rstest::Program("rentsched-report") + " comps list >" + list;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(ReadAll(list).find("\"12 Quarry Rd\""), std::string::npos) << ReadAll(list);
}

TEST(DeskProgram, HelpNamesEveryActionAndGivesTheScreenBack) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    std::vector<std::string> before;
    for (int r = 0; r < 25; ++r) before.push_back(s.Text(r));
    s.SendSync(F1);
    for (const char* help : {"- open the report in the editor", "- delete the report (a copy goes to the trash)",
                             "- read the list again", "Deleted reports stay in trash/ in the data folder for 90 days."})
        EXPECT_NE(s.Dump().find(help), std::string::npos) << help << "\n" << s.Dump();
    EXPECT_EQ(Row(s, 24), " ESC to return");
    // Over the list's box, exactly: no frame beside it, the key bar kept.
    EXPECT_EQ(Row(s, 1).rfind("┌─ Help Screen ─", 0), 0u) << s.Dump();
    EXPECT_EQ(Row(s, 2).rfind("│ F1          - this help", 0), 0u) << s.Dump();
    EXPECT_EQ(Row(s, 20).rfind("└──", 0), 0u) << s.Dump();
    for (int r = 1; r <= 20; ++r) EXPECT_EQ(s.Text(r, 79, 1), r == 1 ? "┐" : r == 20 ? "┘" : "│") << r << "\n" << s.Dump();
    EXPECT_EQ(Row(s, 23), before[23]) << s.Dump();
    s.SendSync(Esc);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(s.Text(r), before[static_cast<size_t>(r)]) << r;
}

TEST(DeskProgram, AHangUpWhileTheEditorRunsEndsBothAndKeepsTheTypingInItsJournal) {
    rstest::PtySession s(DeskOptions());
    FirstRun(s);
    s.SendSync(F2);
    s.Send(Enter);
    WaitForEditor(s);
    s.Send("3 Bay St");
    ASSERT_TRUE(s.WaitForText(1, "3 Bay St", EditorWaitMs)) << s.Dump();
    usleep(300000);
    pid_t editor = EditorOf(s.Pid());
    ASSERT_GT(editor, 0);
    s.HangUp();
    EXPECT_EQ(s.Exit(), 4);
    for (int i = 0; i < 300 && ::kill(editor, 0) == 0; ++i) usleep(10000);
    EXPECT_NE(::kill(editor, 0), 0) << "the editor still runs";
    // The typing waits in the journal for the next start.
    EXPECT_FALSE(Names(s.WorkDir() + "/.local/state/rentsched/journal").empty());
}

TEST(DeskProgram, ADriveMappingTheUserSetIsKeptAndItsNamesMustFitTheEditor) {
    host::testing::TempDir data("/tmp/rs_dk_XXXXXX");
    // The data folder on a drive of the user's: the data path is Q:\APR.DAT.
    rstest::PtySession s(DeskOptions({{"RENTSCHED_DRIVE_Q", data.path().string()}}, {"--data", data.path().string()}));
    FirstRun(s);
    InitSettings taken{};
    ApplyInitRecord(reinterpret_cast<const uint8_t*>(ReadAll(UserDir(s) + "/init.dat").data()), taken);
    EXPECT_STREQ(taken.DataPath, "Q:\\APR.DAT");
    s.SendSync(F2);
    s.Send(Enter);
    WaitForEditor(s);
    s.Send(Esc);   // nothing typed: the editor leaves without a question
    s.WaitForSync();
    EXPECT_TRUE(RowHas(s, 2, "        1")) << s.Dump();
    EXPECT_TRUE(fs::exists(data.path() / "ADDM.DAT"));

    // Without a drive for it the data folder's DOS name is too long.
    rstest::PtyOptions o = DeskOptions({{"RENTSCHED_DRIVE_Q", "/nonexistent"}});
    o.sync = false;
    rstest::PtySession t(o);
    EXPECT_EQ(t.Exit(), 1);
    EXPECT_NE(t.Dump().find("longer than the 39"), std::string::npos) << t.Dump();
}

}  // namespace
