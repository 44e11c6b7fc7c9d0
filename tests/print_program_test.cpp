// The print-only run of the editor as a whole program: without a terminal
// (standard input not a terminal, as from a script) and in a terminal, with
// PRN going to a file, to a command, or to a destination that is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "tests/harness/pty_session.h"
#include "tests/support/init_file.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

using host::testing::ReadAll;

const char FormBytes[] = "\x1b" "E\x1b&l3A FORM\r\n\0\x1a";
const std::string FormLayer(FormBytes, sizeof FormBytes - 1);

struct RunResult {
    int code = -1;
    std::string err;
};

// A working directory with an init file and the prepared form file, where
// the editor runs with no terminal: standard input is /dev/null.
class PrintOnlyRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Exec(rstest::Program("rentsched-init"),
                       {"--ident1", "  Harbor Appraisal  ", "--ident4", "LIC 9", (dir_ / "init.dat").string()}, {})
                      .code,
                  0);
        std::ofstream(dir_ / "RntHP", std::ios::binary) << FormLayer;
    }
    void TearDown() override {
        ::chmod(dir_.c_str(), 0755);   // a test may have taken the rights away
    }

    // Standard input holds input and then ends.
    RunResult Exec(const std::string& binary, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& input = "") {
        std::vector<std::string> argv = {binary};
        argv.insert(argv.end(), args.begin(), args.end());
        rstest::ToolRun run = rstest::RunTool(dir_, argv, env, input);
        return {run.code, std::move(run.err)};
    }
    RunResult Editor(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const std::string& input = "") {
        return Exec(rstest::Program("rentsched"), args, env, input);
    }

    host::testing::TempDir temp_{"/tmp/rs_printrun_XXXXXX"};
    const fs::path dir_ = temp_.path();
};

// What every page must hold: the form layer first, the page set-up after it,
// the footer from the first and fourth identification lines, the form feed.
void ExpectPage(const std::string& out) {
    ASSERT_GE(out.size(), FormLayer.size());
    EXPECT_TRUE(out.compare(0, FormLayer.size(), FormLayer) == 0) << "the form layer comes first, unchanged";
    EXPECT_EQ(out.compare(FormLayer.size(), 7, "\x1b(9210X"), 0);
    EXPECT_NE(out.find("YHarbor Appraisal  LIC 9\f"), std::string::npos);
    // 79 lines: 78 line ends, each CR LF.
    size_t crlf = 0;
    for (size_t at = FormLayer.size(); (at = out.find("\r\n", at)) != std::string::npos; at += 2) ++crlf;
    EXPECT_EQ(crlf, 78u);
}

TEST_F(PrintOnlyRun, ToAFileTheFormLayerComesFirstAndTheRunEndsWithCodeZero) {
    RunResult run = Editor({"-P", "-I1042"}, {"RENTSCHED_PRN=out.pcl"});
    EXPECT_EQ(run.code, 0) << run.err;
    ExpectPage(ReadAll(dir_ / "out.pcl"));
    EXPECT_FALSE(fs::exists(dir_ / "PRN.pcl"));

    // Unset: PRN.pcl in the current directory, the same bytes.
    RunResult plain = Editor({"-P", "-I1042"}, {});
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(ReadAll(dir_ / "PRN.pcl"), ReadAll(dir_ / "out.pcl"));
}

TEST_F(PrintOnlyRun, ThroughACommandTheSameBytesArrive) {
    ASSERT_EQ(Editor({"-P", "-I1042"}, {"RENTSCHED_PRN=out.pcl"}).code, 0);
    const fs::path piped = dir_ / "piped.pcl";
    RunResult run = Editor({"-P", "-I1042"}, {"RENTSCHED_PRN=|dd of=" + piped.string() + " status=none"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadAll(piped), ReadAll(dir_ / "out.pcl"));
}

TEST_F(PrintOnlyRun, ARefusedDestinationGivesOneMessageAndCodeZero) {
    std::ofstream(dir_ / "locked.pcl") << "keep";
    ::chmod((dir_ / "locked.pcl").c_str(), 0444);   // refused even as root
    struct Case { std::string setting; std::string says; };
    const Case cases[] = {
        {"RENTSCHED_PRN=locked.pcl", "read-only"},
        {"RENTSCHED_PRN=nodir/out.pcl", "does not exist"},
        {"RENTSCHED_PRN=|no-such-printer-command", "no-such-printer-command"},
        {"RENTSCHED_PRN=|false", "exit status 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        RunResult run = Editor({"-P"}, {c.setting});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // One message: it names the problem once.
        EXPECT_EQ(run.err.find(c.says), run.err.rfind(c.says)) << run.err;
        EXPECT_EQ(run.err.find("Printed to"), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadAll(dir_ / "locked.pcl"), "keep");
}

// Without a terminal, P and Esc on standard input reach the print as typed
// keys do; the end of that input cancels nothing.
TEST_F(PrintOnlyRun, PAndEscOnStandardInputPauseResumeAndCancel) {
    RunResult cancelled = Editor({"-P"}, {"RENTSCHED_PRN=cancelled.pcl"}, "p\x1b");
    EXPECT_EQ(cancelled.code, 0) << cancelled.err;
    const std::string part = ReadAll(dir_ / "cancelled.pcl");
    EXPECT_NE(part.find("\x1b&k10.0H"), std::string::npos) << "the page set-up went out";
    EXPECT_EQ(part.find('\x0c'), std::string::npos) << "cancelled: no footer, no form feed";

    RunResult resumed = Editor({"-P"}, {"RENTSCHED_PRN=resumed.pcl"}, "pg");
    EXPECT_EQ(resumed.code, 0) << resumed.err;
    ExpectPage(ReadAll(dir_ / "resumed.pcl"));
    EXPECT_NE(resumed.err.find("<Esc>-Cancel Print    <P>-Pause"), std::string::npos) << resumed.err;
}

TEST_F(PrintOnlyRun, ARunThatPrintsNothingCreatesNoPrinterFile) {
    RunResult edit = Editor({}, {});   // the editor: end of input before anything is printed
    EXPECT_NE(edit.code, 127);
    fs::remove(dir_ / "init.dat");
    RunResult noInit = Editor({"-P"}, {});   // stops at "no open" before printing
    EXPECT_EQ(noInit.code, 0);
    EXPECT_FALSE(fs::exists(dir_ / "PRN.pcl"));
}

// A report that could not be read is not printed: its blank form would
// pass for it. Without a terminal nobody answers the error lines; the run
// goes on to say what was not printed and why, and ends with code 1.
TEST_F(PrintOnlyRun, AReportThatCouldNotBeReadIsNotPrintedAndTheCauseIsSaid) {
    ASSERT_EQ(Exec(rstest::Program("rentsched-init"), {"--data-path", "D:\\APR.DAT", (dir_ / "d-init.dat").string()}, {})
                  .code,
              0);
    const std::string addm = (dir_ / "ADDM.DAT").string();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> args;
        std::string firstError;
    };
    const Case cases[] = {
        {"not a keyed file", [&] { std::ofstream(addm) << "not a keyed file\n"; }, {"-P", "-I1042"},
         addm + ": not a file of the record manager (status 30)"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(addm.c_str(), 0644), 0); }, {"-P", "-I1042"},
         addm + ": not a regular file (status 46)"},
        {"an unmapped drive", [&] {}, {"-P", "-I1042", "-R" + (dir_ / "d-").string()},
         "D:\\ADDM.DAT: drive D: is not mapped to a host directory (set RENTSCHED_DRIVE_D) (status 25)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(addm);
        c.arrange();
        RunResult run = Editor(c.args, {"RENTSCHED_PRN=out.pcl"});
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_FALSE(fs::exists(dir_ / "out.pcl"));
        EXPECT_NE(run.err.find("Error on Btrieve Call error code = "), std::string::npos) << run.err;
        // Every error line's cause, the first one's first; the refusal last.
        EXPECT_NE(run.err.find("rentsched: " + c.firstError + "\n"), std::string::npos) << run.err;
        const std::string refused =
            "rentsched: not printed: the report with file ID 1042 could not be read: " + c.firstError + "\n";
        ASSERT_GE(run.err.size(), refused.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - refused.size()), refused) << run.err;
    }
}

// A report not stored under the file ID prints as a blank form, which an
// office may fill in by hand, and the run says so; one that is stored
// prints without that word.
TEST_F(PrintOnlyRun, AReportNotStoredPrintsABlankFormAndSaysSo) {
    RunResult run = Editor({"-P", "-I9999"}, {"RENTSCHED_PRN=out.pcl"});
    EXPECT_EQ(run.code, 0) << run.err;
    ExpectPage(ReadAll(dir_ / "out.pcl"));
    EXPECT_EQ(run.err, "No report with file ID 9999 is stored; a blank form was printed.\n");

    const fs::path json = dir_ / "r.json";
    std::ofstream(json) << R"({"file_id": "9999", "subject.address1": "1 Elm St"})";
    ASSERT_EQ(Exec(rstest::Program("rentsched-report"), {"import", json.string()}, {}).code, 0);
    RunResult stored = Editor({"-P", "-I9999"}, {"RENTSCHED_PRN=stored.pcl"});
    EXPECT_EQ(stored.code, 0) << stored.err;
    EXPECT_EQ(stored.err.find("No report"), std::string::npos) << stored.err;
    EXPECT_NE(ReadAll(dir_ / "stored.pcl").find("1 Elm St"), std::string::npos);
}

TEST(PrintOnlyTerminal, TheClosingScreenNamesWhereThePageWent) {
    std::string init;
    {
        host::testing::TempDir temp("/tmp/rs_printinit_XXXXXX");
        const fs::path& d = temp.path();
        rstest::RunTool(d, {rstest::Program("rentsched-init"), "--ident1", "A", (d / "init.dat").string()}, {});
        init = ReadAll(d / "init.dat");
    }
    ASSERT_EQ(init.size(), 448u);
    rstest::PtySession s({.binary = rstest::Program("rentsched"),
                          .args = {"-P"},
                          .env = {{"RENTSCHED_PRN", "page.pcl"}},
                          .files = {{"init.dat", init}, {"RntHP", FormLayer}},
                          .sync = false});
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_EQ(s.Text(11), std::string(28, ' ') + "Processing Please Wait...");
    const std::string path = (fs::path(s.WorkDir()) / "page.pcl").string();
    EXPECT_NE(s.Text(13).find("Printed to " + path), std::string::npos) << s.Dump();
    EXPECT_EQ(ReadAll(path).compare(0, FormLayer.size(), FormLayer), 0);
}

TEST(PrintOnlyTerminal, ARefusedDestinationIsNotReportedAsPrinted) {
    rstest::PtySession s({.binary = rstest::Program("rentsched"),
                          .args = {"-P"},
                          .env = {{"RENTSCHED_PRN", "nodir/page.pcl"}},
                          .files = {{"init.dat", std::string(448, '\0')}},
                          .sync = false});
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_EQ(s.Text(11), std::string(28, ' ') + "Processing Please Wait...");
    EXPECT_EQ(s.Text(13), "") << s.Dump();
}

// The print's pause and cancel keys reach it on a terminal that the run has
// not drawn on yet: P typed ahead pauses after the first line, Esc then
// cancels, and neither the footer nor the form feed is sent.
TEST(PrintOnlyTerminal, PAndEscTypedDuringThePrintPauseAndCancelIt) {
    rstest::PtySession s({.binary = rstest::Program("rentsched"),
                          .args = {"-P"},
                          .env = {{"RENTSCHED_PRN", "page.pcl"}},
                          .files = {{"init.dat", std::string(448, '\0')}}});
    s.Send("p");
    s.WaitForSync();   // paused: waiting for a key
    const std::string path = (fs::path(s.WorkDir()) / "page.pcl").string();
    std::string sofar = ReadAll(path);
    EXPECT_NE(sofar.find("\x1b&k10.0H"), std::string::npos);   // the page set-up went out
    s.Send("\x1b");
    EXPECT_EQ(s.Exit(), 0);
    std::string page = ReadAll(path);
    EXPECT_EQ(page.find('\x0c'), std::string::npos);
    EXPECT_EQ(page.find("\x1b*p"), std::string::npos);
}

// Keys typed while the print waits on its printer command are not echoed
// over the screen the run has not drawn on (a parent's, the desk's), and
// the terminal's own modes come back at the end.
TEST(PrintOnlyTerminal, KeysTypedWhileThePrinterTakesItsTimeAreNotEchoed) {
    rstest::PtySession s({.binary = rstest::Program("rentsched"),
                          .args = {"-P"},
                          .env = {{"RENTSCHED_PRN", "|/bin/sh slow.sh"}},
                          .files = {{"init.dat", std::string(448, '\0')}, {"slow.sh", "cat > page.pcl; sleep 1\n"}}});
    const std::string path = (fs::path(s.WorkDir()) / "page.pcl").string();
    for (int i = 0; i < 1000 && ReadAll(path).find('\x0c') == std::string::npos; ++i) usleep(10000);
    ASSERT_NE(ReadAll(path).find('\x0c'), std::string::npos) << "the page reached the command";
    s.Send("xyz");
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_EQ(s.Output().find("xyz"), std::string::npos) << s.Dump();
    const struct termios modes = s.Modes();
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ICANON);
}

// After a pause, G resumes the print and shows the key help on row 24; it
// reaches the terminal while the print goes on, not only at the next key.
TEST(PrintOnlyTerminal, TheKeyHelpAfterGIsShownWhileThePrintGoesOn) {
    rstest::PtySession s({.binary = rstest::Program("rentsched"),
                          .args = {"-P"},
                          .env = {{"RENTSCHED_PRN", "page.pcl"}},
                          .files = {{"init.dat", rstest::InitFileBytes(rstest::TestUserSettings())}}});
    s.Send("p");
    s.WaitForSync();   // paused: waiting for a key
    const size_t before = s.OutputSize();
    s.Send("g");
    EXPECT_EQ(s.Exit(), 0);
    const std::string drawn = s.Output().substr(before);
    EXPECT_NE(drawn.find("<Esc>-Cancel Print"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("<P>-Pause"), std::string::npos);
    const std::string page = ReadAll(fs::path(s.WorkDir()) / "page.pcl");
    EXPECT_NE(page.find('\x0c'), std::string::npos) << "the print went on to the end";
}

}  // namespace

namespace {

const char* const NotAFormFile = "RntHP is not a prepared form file; printed without it.";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

}  // namespace

// A device or a FIFO in the place of the prepared form is not copied (it
// could never end): the page goes out without it and the run says so once.
TEST_F(PrintOnlyRun, ADeviceOrFifoAsThePreparedFormIsLeftOutAndSaidOnce) {
    for (const char* kind : {"device", "fifo"}) {
        fs::remove(dir_ / "RntHP");
        if (std::string(kind) == "device") fs::create_symlink("/dev/zero", dir_ / "RntHP");
        else ASSERT_EQ(::mkfifo((dir_ / "RntHP").c_str(), 0644), 0);
        fs::remove(dir_ / "out.pcl");
        RunResult run = Editor({"-P", "-I1042"}, {"RENTSCHED_PRN=out.pcl"});
        EXPECT_EQ(run.code, 0) << kind << run.err;
        EXPECT_EQ(Count(run.err, NotAFormFile), 1u) << kind << run.err;
        std::string out = ReadAll(dir_ / "out.pcl");
        EXPECT_LT(out.size(), 20000u) << kind;
        EXPECT_EQ(out.compare(0, 7, "\x1b(9210X"), 0) << kind;   // the page set-up comes first
        EXPECT_NE(out.find("YHarbor Appraisal  LIC 9\f"), std::string::npos) << kind;
    }
}

// What a printer command writes on its own output ("request id is …") is
// kept off the editor's streams, however much it writes; its first line is
// told on standard error after the run.
TEST_F(PrintOnlyRun, APrinterCommandsOwnOutputIsKeptAndItsFirstLineToldAtTheEnd) {
    ASSERT_EQ(Editor({"-P", "-I1042"}, {"RENTSCHED_PRN=out.pcl"}).code, 0);
    const fs::path script = dir_ / "talky";
    std::ofstream(script) << "#!/bin/sh\n"
                             "echo 'request id is lp-42 (1 file(s))'\n"
                             "head -c 3000000 /dev/zero | tr '\\0' y\n"   // far more than any pipe holds
                             "cat > \"$1\"\n"
                             "echo done >&2\n";
    ::chmod(script.c_str(), 0755);
    const fs::path piped = dir_ / "piped.pcl";
    RunResult run = Editor({"-P", "-I1042"}, {"RENTSCHED_PRN=|" + script.string() + " " + piped.string()});
    EXPECT_EQ(run.code, 0) << run.err.substr(0, 400);
    EXPECT_EQ(ReadAll(piped), ReadAll(dir_ / "out.pcl"));
    EXPECT_EQ(run.err,
              "No report with file ID 1042 is stored; a blank form was printed.\n"
              "Printer command said: request id is lp-42 (1 file(s))\n")
        << run.err.substr(0, 400);
}

TEST(PrintOnlyTerminal, APrinterCommandsFirstLineIsOnRow16OfTheClosingScreen) {
    rstest::PtySession s({.binary = rstest::Program("rentsched"),
                          .args = {"-P"},
                          .env = {{"RENTSCHED_PRN", "|sh talk"}},
                          .files = {{"init.dat", std::string(448, '\0')},
                                    {"talk", "echo request id is lp-7\ncat >/dev/null\n"}},
                          .sync = false});
    EXPECT_EQ(s.Exit(), 0);
    // The line on standard error after the end scrolled the closing screen
    // up by one: row 16 is now row 15.
    EXPECT_EQ(s.Text(10), std::string(28, ' ') + "Processing Please Wait...") << s.Dump();
    EXPECT_EQ(s.Text(15), std::string(31, ' ') + "request id is lp-7") << s.Dump();
    EXPECT_EQ(s.Text(23), "Printer command said: request id is lp-7") << s.Dump();
}

// A printer command that never ends its output ("|yes" reads nothing and
// writes for ever) is ended 10 s after the print went in, and the closing
// screen and standard error say so with what it said first.
TEST(PrintOnlyTerminal, APrinterCommandThatNeverEndsIsStoppedAfterThePrint) {
    rstest::PtySession s({.binary = rstest::Program("rentsched"),
                          .args = {"-P"},
                          .env = {{"RENTSCHED_PRN", "|yes"}},
                          .files = {{"init.dat", std::string(448, '\0')}},
                          .sync = false,
                          .timeoutMs = 30000});
    EXPECT_EQ(s.Exit(), 0);
    const std::string said = "Printer command did not end and was stopped 10 s after the print: y";
    // Row 16, scrolled up by the line on standard error after the end.
    EXPECT_EQ(s.Text(15), std::string((81 - said.size()) / 2, ' ') + said) << s.Dump();
    EXPECT_EQ(s.Text(23), said) << s.Dump();
}

// A destination's name in its message is outside text: on standard error
// its control codes arrive as the glyphs the screen shows, never raw.
TEST_F(PrintOnlyRun, AnEscapeInTheDestinationNeverReachesStandardErrorRaw) {
    RunResult run = Editor({"-P", "-I1042"}, {"RENTSCHED_PRN=nodir\x1b[31m/out.pcl"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.err.find("nodir\u2190[31m"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}
