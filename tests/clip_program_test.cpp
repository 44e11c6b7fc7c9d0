// The clipboard as a user works it: save a paragraph of the comments screen
// under a name, then insert it into the same field of another report.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"

namespace {

using namespace rstest::xterm;

// Runs the rentsched program in a terminal session, sends it keys and checks the screen by row and
// column, then the exit code and the files in its work directory. Sessions share nothing directly:
// a test reads a file's bytes from one session and hands them to the next through Options.
// SendSync is for keys after which the program keeps running, Send for the key that ends it,
// followed by Exit.
std::string InitFile() {
    return rstest::InitFileBytes(rstest::TestUserSettings());
}

// Every session gets init.dat; the extra files are pairs of name and content, added after it.
rstest::PtyOptions Options(std::vector<std::string> args,
                           std::vector<std::pair<std::string, std::string>> files = {}) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = std::move(args);
    o.files = {{"init.dat", InitFile()}};
    for (auto& f : files) o.files.push_back(f);
    return o;
}

using host::testing::ReadAll;

// Tests by opening for reading, so a file that cannot be opened counts as absent.
bool Exists(const std::string& path) { return static_cast<bool>(std::ifstream(path)); }

// The label fills columns 0 to 23 of row 2, so the field's text starts at column 25, where the
// tests look for it. A failed ASSERT leaves only this helper; the calling test carries on.
void GoToComments(rstest::PtySession& s) {
    s.WaitForSync();
    s.SendSync(ShiftF3);
    ASSERT_EQ(s.Text(2, 0, 24), "Comments on market data:") << s.Dump();
}

// Types the paragraph, saves it under name, leaves without saving the
// report; returns the clipboard file's bytes.
std::string SaveParagraph(rstest::PtySession& s, const std::string& paragraph, const std::string& name,
                          const char* clipKey = F3) {
    // Needs a freshly started session and uses it up: the program has exited on return, and only
    // the work directory can still be examined.
    GoToComments(s);
    s.SendSync(paragraph);
    s.SendSync(clipKey);
    EXPECT_EQ(s.Text(3, 29, 10), "Select One") << s.Dump();
    EXPECT_EQ(s.Text(4, 30, 13), "Retrieve Text") << s.Dump();
    EXPECT_EQ(s.Text(5, 30, 9), "Save Text");
    s.SendSync("s");
    EXPECT_EQ(s.Text(23), "                 No response - Save to Memory      Esc - Return") << s.Dump();
    EXPECT_EQ(s.Text(24, 0, 22), "Enter Clipboard Name >");
    s.SendSync(name);
    // The prompt is 22 characters long and a blank follows it, so the typed name appears from
    // column 23.
    EXPECT_EQ(s.Text(24, 23, static_cast<int>(name.size())), name) << s.Dump();
    s.SendSync("\r");
    EXPECT_EQ(s.Text(23, 0, 60), std::string(60, ' ')) << s.Dump();
    EXPECT_EQ(s.Text(2, 25, static_cast<int>(paragraph.size())), paragraph) << "the field is as it was";
    s.SendSync("\x1b");
    EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.Send("n");
    EXPECT_EQ(s.Exit(), 0);
    // Read only after the exit, so the program has finished with the file. Answering N discards
    // the report but must not discard the clipboard text.
    return ReadAll(s.WorkDir() + "/RNTCLIP.DAT");
}

TEST(ClipProgram, SaveThenInsertIntoAnotherReport) {
    const std::string paragraph = "Market rents in the area are firm; vacancy is low.";
    std::string clip;
    {
        rstest::PtySession s(Options({"-IA1"}));
        clip = SaveParagraph(s, paragraph, "RENTS");
    }
    ASSERT_FALSE(clip.empty()) << "RNTCLIP.DAT was not written";

    // A different report number, with the clipboard file as the only thing carried over from the
    // first session.
    rstest::PtySession s(Options({"-IB2"}, {{"RNTCLIP.DAT", clip}}));
    GoToComments(s);
    s.SendSync("See: ");
    s.SendSync(F3);
    s.SendSync("r");
    EXPECT_EQ(s.Text(2, 4, 15), " Retrieve Text ") << s.Dump();
    EXPECT_EQ(s.Text(3, 4, 20), "RENTS               ");
    EXPECT_EQ(s.Attr(3, 4), 0x30);
    // The preview is 40 columns wide: the text up to "firm;" takes 34, and " vacancy" would bring
    // it to 42, so the line breaks there.
    EXPECT_EQ(s.Text(3, 28, 40), "Market rents in the area are firm;      ") << s.Dump();
    EXPECT_EQ(s.Text(4, 28, 15), "vacancy is low.");
    EXPECT_EQ(s.Text(24, 0, 22), "Enter Clipboard Name >");
    // Enter with no name typed takes the highlighted first entry.
    s.SendSync("\r");
    // "See: " and the 50-character paragraph make 55 characters, which from column 25 reach
    // exactly to column 79. A longer text would not fit this check of a single row.
    EXPECT_EQ(s.Text(2, 25, 5 + static_cast<int>(paragraph.size())), "See: " + paragraph) << s.Dump();
    EXPECT_EQ(s.Text(3, 26, 10), "          ") << "the window is closed";
    // The report changed: leaving asks to save it.
    s.SendSync("\x1b");
    EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.Send("n");
    EXPECT_EQ(s.Exit(), 0);
}

// A text saved with no name ("Save to Memory") is offered first in the
// retrieve list of another field, and inserted from there.
TEST(ClipProgram, AMemoryTextIsRetrievedInAnotherField) {
    // Both fields are visited in one session, because a text saved without a name is not written
    // to the file and would be gone in a second one.
    rstest::PtySession s(Options({"-IA1"}));
    GoToComments(s);
    s.SendSync("Vacancy is low.");
    s.SendSync(F3);
    s.SendSync("s");
    s.SendSync("\r");   // no name: to memory
    s.SendSync(PgDn);
    ASSERT_EQ(s.Text(2, 0, 21), "Final Reconciliation:") << s.Dump();
    s.SendSync("Rent: ");
    s.SendSync(F3);
    s.SendSync("r");
    EXPECT_EQ(s.Text(3, 4, 20), "<memory>            ") << s.Dump();
    EXPECT_EQ(s.Attr(3, 4), 0x30);
    EXPECT_EQ(s.Text(3, 28, 40), "Vacancy is low.                         ");
    s.SendSync("\r");
    // The label is 21 characters, so the text starts at column 22. The result has 21 characters;
    // the 22nd column checks that a blank follows.
    EXPECT_EQ(s.Text(2, 22, 22), "Rent: Vacancy is low. ") << s.Dump();
    s.SendSync("\x1b");
    EXPECT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
    s.Send("n");
    EXPECT_EQ(s.Exit(), 0);
    // Holds when the file is absent as well as when it exists without the text; the existence test
    // comes first so that a missing file is not read.
    EXPECT_FALSE(Exists(s.WorkDir() + "/RNTCLIP.DAT") &&
                 ReadAll(s.WorkDir() + "/RNTCLIP.DAT").find("Vacancy") != std::string::npos)
        << "a memory text is not stored in the file";
}

// Typing the name a text is saved under changes no report: leaving a
// stored report afterwards asks nothing.
TEST(ClipProgram, SavingATextUnderANameLeavesTheReportUnchanged) {
    std::string data;
    {
        // The first session only produces a stored report. Starting from it, the second has no
        // unsaved typing that could itself cause the save question.
        rstest::PtySession s(Options({"-IA1"}));
        GoToComments(s);
        s.SendSync("Stored.");
        s.SendSync("\x1b");
        s.Send("Y");
        ASSERT_EQ(s.Exit(), 0);
        data = ReadAll(s.WorkDir() + "/ADDM.DAT");
    }
    ASSERT_FALSE(data.empty());
    rstest::PtySession s(Options({"-IA1"}, {{"ADDM.DAT", data}}));
    GoToComments(s);
    ASSERT_EQ(s.Text(2, 25, 7), "Stored.") << s.Dump();
    s.SendSync(F3);
    s.SendSync("s");
    s.SendSync("NOTE");
    s.SendSync("\r");
    // Sent without waiting for a sync, since this Esc should already end the program.
    s.Send("\x1b");   // leaves at once, with no question to answer
    EXPECT_EQ(s.Exit(), 0) << s.Dump();
    EXPECT_NE(s.Dump().find("Processing Please Wait..."), std::string::npos) << s.Dump();
    EXPECT_NE(ReadAll(s.WorkDir() + "/RNTCLIP.DAT").find("NOTE"), std::string::npos) << "the text was stored";
}

// The directory 7 exists but holds no clipboard file, so the new one must appear in the current
// directory and not in 7. The menu is opened with Alt-C here, which covers the second key for it.
TEST(ClipProgram, UserWithoutOwnFileUsesTheCurrentDirectory) {
    rstest::PtySession s(Options({"-U7", "-IA1"}, {{"7/note.txt", "the user's directory\n"}}));
    std::string clip = SaveParagraph(s, "Shared text.", "SHARED", AltC);
    EXPECT_FALSE(clip.empty()) << "RNTCLIP.DAT was not created in the current directory";
    EXPECT_FALSE(Exists(s.WorkDir() + "/7/RNTCLIP.DAT"));
}

TEST(ClipProgram, RetrieveInAFieldWithoutTextsChangesNothing) {
    rstest::PtySession s(Options({"-IA1"}));
    GoToComments(s);
    s.SendSync("Kept.");
    s.SendSync(F3);
    s.SendSync("r");
    EXPECT_EQ(s.Text(2, 25, 5), "Kept.") << s.Dump();
    // Text with only a row number drops trailing blanks, so an empty row compares equal to "".
    EXPECT_EQ(s.Text(3), "") << "no window is left open";
    s.SendSync("\x1b");
    // The typed "Kept." is an unsaved change, so Esc brings up the save question and N answers it.
    s.Send("n");
    EXPECT_EQ(s.Exit(), 0);
}

}  // namespace
