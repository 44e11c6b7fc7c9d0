// The desk's parts that need no terminal: the list's orders, filter and
// selection, the names it makes, what it reads back from the editor's
// screen and from a report's JSON, the trash's days, and the init file it
// writes for a new user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desk/desk.h"
#include "desk/editor_run.h"
#include "desk/init_setup.h"
#include "desk/line_entry.h"
#include "desk/list.h"
#include "desk/trash.h"
#include "host/test_files.h"
#include "session/init_record.h"

namespace fs = std::filesystem;

namespace {

// Builds a list row by hand. The sample IDs are in their stored form, nine characters wide:
// numbers padded on the left, other names on the right. The search text must be lower case with
// the leading blanks gone, so 1042 gives "1042", a line end and "17 elm st".
desk::Listed Line(const char* id, const char* address, int y, int m, int d) {
    desk::Listed l;
    std::snprintf(l.fileId, sizeof l.fileId, "%s", id);
    l.address1 = address;
    l.date = RecordDate{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint16_t>(y)};
    std::string lower = std::string(id) + "\n" + address;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    l.search = lower.substr(lower.find_first_not_of(' '));
    return l;
}

// The IDs after filter and order are applied, so one comparison checks both which rows show and
// their sequence.
std::vector<std::string> ShownIds(const desk::ReportList& list) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < list.Shown(); ++i) ids.push_back(list.At(i).fileId);
    return ids;
}

// The rows are picked for their edge cases: 7 and abc share a date, abc is no number, two
// addresses hold "Elm", and the order given here is none of the orders tested.
desk::ReportList Sample() {
    desk::ReportList list;
    list.Take({Line("     1042", "17 Elm St", 2025, 3, 4), Line("        7", "9 Harbor Way", 2026, 1, 2),
               Line("abc      ", "2 Oak Ave", 2026, 1, 2), Line("       12", "Elm Court", 2024, 12, 30)});
    return list;
}

TEST(DeskList, OrdersCycleFromNewestToFileIdToAddress) {
    desk::ReportList list = Sample();
    using V = std::vector<std::string>;
    // Newest first; a tie goes by file ID, whose stored form puts numbers first.
    EXPECT_EQ(ShownIds(list), (V{"        7", "abc      ", "     1042", "       12"}));
    list.SetOrder(desk::NextOrder(list.GetOrder()));
    // Padding on the left makes text order agree with number order: a blank sorts before a digit,
    // so 7, 12 and 1042 come in turn, and letters follow.
    EXPECT_EQ(ShownIds(list), (V{"        7", "       12", "     1042", "abc      "}));
    list.SetOrder(desk::NextOrder(list.GetOrder()));
    // Addresses compare as text, not by house number: "17 Elm St" comes before "2 Oak Ave", and
    // "Elm Court" after all the digits.
    EXPECT_EQ(ShownIds(list), (V{"     1042", "abc      ", "        7", "       12"}));
    // The third step leads back to the first order.
    EXPECT_EQ(desk::NextOrder(list.GetOrder()), desk::Order::Newest);
}

// The blank in "ELM C" counts, so it finds Elm Court but not 17 Elm St, and "104" is found inside
// 1042. An empty filter shows every row.
TEST(DeskList, TheFilterMatchesFileIdOrAddressAnywhereWithoutCase) {
    struct Case { const char* filter; std::vector<std::string> ids; };
    const Case cases[] = {
        {"elm", {"     1042", "       12"}},
        {"ELM C", {"       12"}},
        {"104", {"     1042"}},
        {"ABC", {"abc      "}},
        {"harbor way", {"        7"}},
        {"zzz", {}},
        {"", {"        7", "abc      ", "     1042", "       12"}},
    };
    for (const Case& c : cases) {
        desk::ReportList list = Sample();
        list.SetFilter(c.filter);
        EXPECT_EQ(ShownIds(list), c.ids) << c.filter;
        // Total counts the rows taken in, not those shown: it stays 4 even for "zzz", which shows
        // none.
        EXPECT_EQ(list.Total(), 4u);
    }
}

TEST(DeskList, TheSelectionStaysOnItsReportAndTheViewFollowsIt) {
    desk::ReportList list = Sample();
    // From the first row two steps down in newest order: 7, abc, 1042.
    list.Move(2);   // 1042
    // "9 Harbor Way" has no e, so report 7 drops out and 1042 moves from index 2 to 1. The
    // selection must follow the report, not the index.
    list.SetFilter("e");
    ASSERT_NE(list.Selected(), nullptr);
    EXPECT_STREQ(list.Selected()->fileId, "     1042");
    list.SetOrder(desk::Order::Address);
    EXPECT_STREQ(list.Selected()->fileId, "     1042");
    // The list is replaced by a single row with a new date. It still matches the filter "e", and
    // the selection finds it again by its file ID.
    list.Take({Line("     1042", "17 Elm St", 2027, 1, 1)});   // read again
    EXPECT_STREQ(list.Selected()->fileId, "     1042");

    std::vector<desk::Listed> many;
    // The remainder keeps the day between 1 and 28, valid in any month.
    for (int i = 1; i <= 40; ++i) many.push_back(Line(std::to_string(i).c_str(), "x", 2020, 1, i % 28 + 1));
    desk::ReportList big;
    big.SetOrder(desk::Order::FileId);
    big.Take(many);
    big.Move(desk::ReportList::Rows);   // PgDn
    // The view shows indexes 0 to Rows - 1 at first, so index Rows lies one below it and the top
    // moves by just one row.
    EXPECT_EQ(big.SelectedIndex(), static_cast<size_t>(desk::ReportList::Rows));
    EXPECT_EQ(big.Top(), 1u);
    big.End();
    EXPECT_EQ(big.SelectedIndex(), 39u);
    // The last page stays full: 40 rows less one screenful is the highest top, with row 39 on the
    // bottom line.
    EXPECT_EQ(big.Top(), 40u - desk::ReportList::Rows);
    // A move past the start stops at the first row and takes the view along.
    big.Move(-100);
    EXPECT_EQ(big.SelectedIndex(), 0u);
    EXPECT_EQ(big.Top(), 0u);
}

// In the sample the largest number is 1042; abc takes no part, and the gap between 7 and 12 is not
// filled. An empty list starts at 1.
TEST(DeskList, TheNextFreeNumberIsOnePastTheLargestNumber) {
    EXPECT_EQ(desk::ReportList{}.NextFreeNumber(), "1");
    EXPECT_EQ(Sample().NextFreeNumber(), "1043");
}

// Blanks around an ID are trimmed but one inside becomes "_". In ".." only the first dot changes,
// which already keeps the name from meaning the parent folder. An ID of blanks alone still gets a
// name.
TEST(DeskNames, AFileIdBecomesASafeFileName) {
    struct Case { const char* id; const char* name; };
    const Case cases[] = {
        {"     1042", "1042"}, {"A/B 7", "A_B_7"}, {"..", "_."}, {"x*?", "x__"}, {"         ", "_"}, {"ok-1_2.3", "ok-1_2.3"},
    };
    for (const Case& c : cases) EXPECT_EQ(desk::SafeFileName(c.id), c.name) << c.id;
}

TEST(DeskNames, TheExchangeFileHasSevenLinesWithinTheirLimits) {
    desk::EditorRequest r;
    r.fileId = "     1042";
    r.address = std::string(80, 'A') + "\nB";
    std::string text = desk::ExchangeText(r, "2026-12-22");
    std::vector<std::string> lines;
    // Only text closed by a line end is collected, so the count of seven also proves that the last
    // line is ended.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "0");
    EXPECT_EQ(lines[1], "1042");
    // Of the 80 letters 59 are left, the most this line holds here.
    EXPECT_EQ(lines[2], std::string(59, 'A'));   // a line end in the text never splits a line
    EXPECT_EQ(lines[3], "2026-12-22");
    EXPECT_EQ(lines[4], "RENT");
    EXPECT_EQ(lines[5], "8");
    EXPECT_EQ(lines[6], "DESK");
}

// The notices come back trimmed and in screen order, from whichever row they stand on. The
// "Processing" row is on the screen too but is not among them.
TEST(DeskEditorRun, TheClosingScreensNoticesAreReadBack) {
    std::vector<std::string> screen(25);
    screen[11] = std::string(28, ' ') + "Processing Please Wait...";
    screen[13] = "      Printed to /home/a/PRN.pcl";
    screen[14] = "Comments: the last 12 characters did not fit on the page.";
    screen[24] = "Cannot open the printer file (No such file or directory): out/PRN.pcl";
    EXPECT_EQ(desk::ClosingNotices(screen, true),
              (std::vector<std::string>{"Printed to /home/a/PRN.pcl", "Comments: the last 12 characters did not fit on the page.",
                                        "Cannot open the printer file (No such file or directory): out/PRN.pcl"}));
    std::vector<std::string> early(25);
    // With the second argument false, a line at the very top is taken as a message.
    early[0] = "no open";
    EXPECT_EQ(desk::ClosingNotices(early, false), (std::vector<std::string>{"no open"}));
    // Killed on its own screen: nothing of it is a message.
    std::vector<std::string> editing(25);
    editing[0] = "ITEM|   SUBJECT";
    editing[24] = "F3-Clipboard";
    EXPECT_TRUE(desk::ClosingNotices(editing, true).empty());
    // A normal end has nothing to tell, so the text is empty.
    EXPECT_EQ(desk::EndedHow(0), "");
    EXPECT_EQ(desk::EndedHow(3), "the editor ended with exit code 3");
    // 137 is 128 + 9, the usual exit code for a program ended by signal 9. rfind from position 0
    // tests only how the text begins and leaves the rest of the wording open.
    EXPECT_EQ(desk::EndedHow(137).rfind("the editor was ended by signal 9", 0), 0u);
}

// The message rows keep every message's start, the part a user reads
// first: a long one its first rows, older ones whole or their first rows.
TEST(DeskMessages, EveryMessageShownKeepsItsStart) {
    const std::string a = "Report 7 is back, saved 2026-01-02.";
    // 23 + 70 + 8 = 101 characters, too long for one row, while veryLong with its 211 needs more
    // than the two rows shown.
    const std::string longPath = "Printed to /srv/office/" + std::string(70, 'p') + "/PRN.pcl";
    const std::string veryLong = "Cannot " + std::string(200, 'x') + " END";
    auto texts = [](const std::vector<desk::Message>& rows) {
        std::vector<std::string> out;
        for (const desk::Message& m : rows) out.push_back(m.text);
        return out;
    };
    // Feeds the messages in one at a time, each onto the rows the one before it left, as they
    // would arrive at the desk.
    auto say = [](std::vector<desk::Message> rows, const std::vector<std::string>& said) {
        for (const std::string& t : said) rows = desk::MessageRowsAfter(rows, t, false);
        return rows;
    };
    const std::vector<std::string> longRows = desk::MessageRows(longPath);
    // An ASSERT, since the cases below index into longRows and mean nothing if the path fits on
    // one row.
    ASSERT_EQ(longRows.size(), 2u);
    struct Case {
        std::vector<std::string> said;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {{a}, {a}},
        {{a, "B."}, {a, "B."}},
        {{a, "B.", "C."}, {"B.", "C."}},
        {{longPath}, longRows},
        // The older message keeps its first row, not its tail.
        {{longPath, "C."}, {longRows[0].substr(0, 75) + "...", "C."}},
        {{a, longPath}, longRows},
        {{veryLong}, {desk::MessageRows(veryLong)[0], desk::MessageRows(veryLong)[1].substr(0, 75) + "..."}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(say({}, c.said)), c.rows) << c.said.back();
}

// A prompt's text scrolls in its field: every key works over the whole
// text, the view follows the cursor and stays filled, and the limit holds.
TEST(DeskLineEntry, TheTextScrollsInItsFieldAndKeepsItsLimit) {
    using desk::LineEntry;
    using Took = LineEntry::Took;
    struct Case {
        const char* start;   // offered; the cursor after it
        std::vector<KeyCode> keys;
        const char* text;
        // cursor counts characters from the start of the text; first is the character in the
        // leftmost cell. The cursor needs a cell of its own after the text, so 7 characters in 5
        // cells give first = 7 + 1 - 5 = 3.
        size_t cursor, first;
        Took last;
    };
    // A field of 5 cells, 8 characters at most.
    const Case cases[] = {
        {"", {'a', 'b', 'c', 'd', 'e'}, "abcde", 5, 1, Took::Changed},   // the cursor's cell after the text
        {"abcdefg", {}, "abcdefg", 7, 3, Took::Ignored},
        {"abcdefg", {key::Home}, "abcdefg", 0, 0, Took::Moved},
        {"abcdefg", {key::Home, 'X'}, "Xabcdefg", 1, 0, Took::Changed},
        {"abcdefg", {key::Home, key::End}, "abcdefg", 7, 3, Took::Moved},
        {"abcdefg", {key::Home, key::Right, key::Right, key::Right, key::Right, key::Right}, "abcdefg", 5, 1, Took::Moved},
        {"abcdefg", {key::Left, key::Left, key::Backspace}, "abcdfg", 4, 2, Took::Changed},
        {"abcdefg", {key::Home, key::Del}, "bcdefg", 0, 0, Took::Changed},
        // A deletion at the end shows more of the text, not a blank tail.
        {"abcdefg", {key::Backspace, key::Backspace}, "abcde", 5, 1, Took::Changed},
        {"abcdefg", {key::Home, key::Right, key::Right, key::CtrlEnd}, "ab", 2, 0, Took::Changed},
        {"abcdefgh", {'z'}, "abcdefgh", 8, 4, Took::Full},
        {"abcdefgh", {key::Home, 'z'}, "abcdefgh", 0, 0, Took::Full},
        {"abcdefghij", {}, "abcdefgh", 8, 4, Took::Ignored},   // an offer longer than the limit is cut to it
        {"", {key::Backspace}, "", 0, 0, Took::Ignored},
        {"ab cd", {key::CtrlLeft}, "ab cd", 3, 1, Took::Moved},
        {"ab cd", {key::CtrlLeft, key::CtrlLeft, key::CtrlRight}, "ab cd", 3, 0, Took::Moved},
        {"ab", {key::F5}, "ab", 2, 0, Took::Ignored},
    };
    // The view depends on the way taken as well as on the cursor. "ab cd" has its cursor at 3 in
    // two cases: coming from the end the view stays at 1, coming back from the start it stays at
    // 0. In the case of two Lefts and a Backspace, 6 characters remain and first falls from 3 to 6
    // + 1 - 5 = 2, which keeps the field filled.
    for (const Case& c : cases) {
        LineEntry e = desk::StartEntry(c.start, 5, 8);
        // Cases without keys never enter the loop and expect this starting value.
        Took last = Took::Ignored;
        for (KeyCode k : c.keys) last = e.Apply(k);
        SCOPED_TRACE(std::string(c.start) + " -> " + c.text);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.cursor, c.cursor);
        EXPECT_EQ(e.first, c.first);
        EXPECT_EQ(last, c.last);
        // The visible text is filled with blanks to the field's width: "abcde" seen from 1 is
        // "bcde" and one blank.
        EXPECT_EQ(e.Visible(), (e.text + std::string(5, ' ')).substr(e.first, 5));
        EXPECT_LT(e.CursorCell(), 5u);
    }
}

// The refused cases stop at different points: the empty and the overlong text at the length, month
// 13 at the range, and the missing key and the text that is no JSON before any date is looked at.
TEST(DeskTrash, TheSaveDateOfAnExportIsReadBack) {
    struct Case { const char* json; bool ok; int y, m, d; };
    const Case cases[] = {
        {R"({"save_date": "2025-03-04"})", true, 2025, 3, 4},
        {R"({"save_date": ""})", false, 0, 0, 0},
        {R"({"save_date": "2025-13-04"})", false, 0, 0, 0},
        {R"({"save_date": "2025-03-04x"})", false, 0, 0, 0},
        {R"({"file_id": "1"})", false, 0, 0, 0},
        {"not json", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        RecordDate d{};
        EXPECT_EQ(desk::SaveDateOfJson(c.json, d), c.ok) << c.json;
        // A refused text promises nothing about d, so d is compared only after a success.
        if (c.ok) {
            EXPECT_TRUE(d.Year == c.y && d.Month == c.m && d.Day == c.d) << c.json;
        }
    }
}

TEST(DeskTrash, ExportsArePrivateAndGoAfterNinetyDays) {
    host::testing::TempDir temp("/tmp/rs_desk_trash_XXXXXX");
    std::string dir = temp.path().string();
    AddendumRecord r{};
    std::strcpy(r.FileId, "     1042");
    std::strcpy(r.Subject.Address1, "17 Elm St");
    // A fixed time, handed to both WriteTrash and CleanTrash, makes the ages below exact whatever
    // the clock says.
    std::time_t now = 1800000000;
    std::string first, second, why;
    ASSERT_TRUE(desk::WriteTrash(dir, r, now, first, why)) << why;
    ASSERT_TRUE(desk::WriteTrash(dir, r, now, second, why)) << why;   // the same second: a name of its own
    EXPECT_NE(first, second);
    struct stat st{};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(host::testing::ReadAll(first).find("\"17 Elm St\""), std::string::npos);
    // One older than the days kept, one just within them.
    struct utimbuf old{now - 91L * 86400, now - 91L * 86400}, recent{now - 89L * 86400, now - 89L * 86400};
    ::utime(first.c_str(), &old);
    ::utime(second.c_str(), &recent);
    // Both names carry the same time stamp, so only the file times set above can tell them apart:
    // 91 days goes, 89 stays.
    EXPECT_EQ(desk::CleanTrash(dir, now), 1);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    // A folder that cannot be written: refused, nothing left behind.
    std::string missing = dir + "/no/such";
    // The folder is missing, so the first open fails for a cause other than a name in use and no
    // further names are tried.
    EXPECT_FALSE(desk::WriteTrash(missing, r, now, first, why));
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

#ifdef RS_INIT_TOOL
// The init file of a new user holds the demo user's settings and colours.
TEST(DeskInit, ANewUsersSettingsAreTheDemos) {
    host::testing::TempDir temp("/tmp/rs_desk_init_XXXXXX");
    std::string dir = temp.path().string();
    std::string demo = dir + "/demo.dat", ours = dir + "/desk.dat", why;
    // The tool and the source folder are macros set by the build; the demo's init file is made
    // afresh from its argument file on each run.
    std::string cmd = std::string(RS_INIT_TOOL) + " --args " RS_SOURCE_DIR "/demo/init-args " + demo + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    InitSettings fromDemo;
    ASSERT_TRUE(desk::ReadInitSettings(demo, fromDemo, why)) << why;
    ASSERT_TRUE(desk::WriteInitFile(ours, desk::DeskInitSettings(), why)) << why;
    InitSettings written;
    // Both files go through the same reader, so the comparison is between two records read back,
    // not between what was meant to be written.
    ASSERT_TRUE(desk::ReadInitSettings(ours, written, why)) << why;
    // All but the demo's own data path and identification lines.
    std::memset(fromDemo.DataPath, 0, sizeof fromDemo.DataPath);
    // With these two fields zeroed in the demo's record, the comparison also demands that the new
    // user's file holds zeros there.
    std::memset(fromDemo.IdentLines, 0, sizeof fromDemo.IdentLines);
    // Compares every byte of the record, so leftovers behind the end of a text would show as well.
    EXPECT_EQ(std::memcmp(&fromDemo, &written, sizeof written), 0);
    // A folder given in place of a file must be refused.
    EXPECT_FALSE(desk::ReadInitSettings(dir, written, why));
}
#endif

}  // namespace
