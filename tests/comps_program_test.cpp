// The comparables library as an appraiser uses it, in a pseudo-terminal: a
// report saved with a comparable, another report opened, its comparable 2
// filled from the library with F4 (the fields and the figures under the
// grid follow), Ctrl+Z putting the column back and Ctrl+Y the fill again,
// Alt+F1's page, and the report tool's export of what was saved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"
#include "tests/support/work_files.h"

namespace fs = std::filesystem;

namespace {

using namespace rstest::xterm;
using rstest::Files;

constexpr const char* F4 = "\x1bOS";
constexpr const char* AltF1 = "\x1b[1;3P";
constexpr int FieldAttr = 0x1E, PromptAttr = 0x30;

std::string InitFile() {
    InitSettings s = rstest::TestUserSettings();
    s.MarkChar = 'X';
    return rstest::InitFileBytes(s);
}

rstest::PtyOptions Options(const char* fileId, Files files) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = {std::string("-I") + fileId};
    o.env = {{"RENTSCHED_TEST_CLOCK", "20260701090000"}};
    files.emplace_back("init.dat", InitFile());
    o.files = std::move(files);
    return o;
}

// The data files as the editor left them, for the next run.
Files DataFiles(const std::string& dir) { return rstest::FilesIn(dir, {"ADDM.DAT", "RNTCOMP.DAT"}); }

// rentsched-report export of a file ID, in a directory with these files.
nlohmann::json Export(Files files, const char* fileId) {
    files.emplace_back("init.dat", InitFile());
    return nlohmann::json::parse(rstest::RunToolOver(files, {RS_REPORT_TOOL, "export", fileId}).out, nullptr, false);
}

TEST(CompsProgram, ASavedComparableFillsAnotherReportsColumn) {
    Files data;
    {
        // Report A1: comparable 1 typed in, saved.
        rstest::PtySession s(Options("A1", {}));
        s.WaitForSync();
        s.SendSync(Right);                            // comparable 1's address
        s.SendSync(std::string("88 Alder Ct") + Down);
        s.SendSync(std::string("Portland OR 97229") + Down);
        s.SendSync(std::string("1.1 mi W") + Down);   // proximity: not for the library
        s.SendSync(Down);
        s.SendSync(std::string("06/15/2026") + Down);
        s.SendSync(Down);
        s.SendSync(std::string("1900") + Down);
        s.SendSync("\x1b");
        ASSERT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
        s.Send("Y");
        EXPECT_EQ(s.Exit(), 0);
        data = DataFiles(s.WorkDir());
    }
    ASSERT_EQ(data.size(), 2u) << "the save left no library";
    {
        // Report B2: comparable 2 filled from the library.
        rstest::PtySession s(Options("B2", data));
        s.WaitForSync();
        s.SendSync(Right);
        s.SendSync(Right);                            // comparable 2's address
        s.SendSync(F4);
        ASSERT_NE(s.Text(1).find("Comparables Library: RENTAL #2"), std::string::npos) << s.Dump();
        EXPECT_NE(s.Text(2).find("1 entry"), std::string::npos) << s.Dump();
        EXPECT_EQ(s.Text(4, 2, 46), "88 Alder Ct          1900         06/15/2026  ") << s.Dump();
        EXPECT_EQ(s.Attr(4, 2), PromptAttr);
        EXPECT_NE(s.Text(17).find("Monthly rent  1900"), std::string::npos) << s.Dump();
        EXPECT_NE(s.Text(21).find("From report A1, RENTAL #1"), std::string::npos) << s.Dump();
        s.SendSync("zz");                             // no address has the words
        EXPECT_NE(s.Dump().find("No entry's address has the words typed."), std::string::npos) << s.Dump();
        s.SendSync("\x7f\x7f" "alder");
        EXPECT_NE(s.Text(2).find("1 of 1"), std::string::npos) << s.Dump();
        s.SendSync(Enter);
        // The column holds the entry, the figures follow its rent; the
        // address field is open again, for typing.
        EXPECT_EQ(s.Text(1, 39, 20), "88 Alder Ct         ") << s.Dump();
        EXPECT_EQ(s.Attr(1, 40), PromptAttr);
        EXPECT_EQ(s.Text(2, 39, 20), "Portland OR 97229___");
        EXPECT_EQ(s.Text(3, 39, 20), "____________________");   // proximity is this report's own
        EXPECT_EQ(s.Text(5, 39, 10), "06/15/2026");
        EXPECT_EQ(s.Text(7, 40, 4), "1900");
        EXPECT_EQ(s.Text(19, 39, 20), "X(+) _(-) $ 0_______") << s.Dump();
        EXPECT_EQ(s.Text(20, 39, 20), "0_%  0_% $  1900____");
        EXPECT_EQ(s.Attr(7, 40), FieldAttr);

        // One Ctrl+Z puts the column back, Ctrl+Y fills it again.
        s.SendSync(CtrlZ);
        EXPECT_EQ(s.Text(1, 39, 20), "                    ") << s.Dump();
        EXPECT_EQ(s.Text(7, 40, 4), "____");
        EXPECT_EQ(s.Text(20, 39, 20), "__%  __% $  ________");
        s.SendSync(CtrlY);
        EXPECT_EQ(s.Text(1, 39, 20), "88 Alder Ct         ") << s.Dump();
        EXPECT_EQ(s.Text(20, 39, 20), "0_%  0_% $  1900____");

        // Alt+F1: the page of the added keys, and back.
        s.SendSync(AltF1);
        EXPECT_EQ(s.Text(14, 1, 12), " Added Keys ") << s.Dump();
        EXPECT_NE(s.Text(17).find("F4"), std::string::npos);
        s.SendSync(Esc);
        EXPECT_EQ(s.Text(14, 0, 4), "    ") << s.Dump();

        s.SendSync("\x1b");
        ASSERT_EQ(s.Text(24), "Save Report? (Y/N) Y") << s.Dump();
        s.Send("Y");
        EXPECT_EQ(s.Exit(), 0);
        data = DataFiles(s.WorkDir());
    }
    nlohmann::json j = Export(data, "B2");
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["comp2.address1"], "88 Alder Ct");
    EXPECT_EQ(j["comp2.address2"], "Portland OR 97229");
    EXPECT_EQ(j["comp2.lease_begin"], "06/15/2026");
    EXPECT_EQ(j["comp2.rent"], "1900");
    EXPECT_EQ(j["comp2.prox1"], "");
    EXPECT_EQ(j["comp2.adjusted_rent"], "1900");
    EXPECT_EQ(j["comp1.address1"], "");
}

}  // namespace
