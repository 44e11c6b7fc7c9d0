// rentsched-report as its user runs it: in a working directory with the
// init file, against the ADDM.DAT its data path names.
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
#include "store/report_json.h"
#include "tests/support/init_file.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    // The -1 shows only in a Result that Run did not fill, since Run sets all three members.
    int exit = -1;
    std::string out, err;
};

using host::testing::ReadAll;

class ReportToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/rsreportXXXXXX";
        dir = mkdtemp(tmpl);
        // Only the directory is made here. ADDM.DAT is absent until the tool stores a first
        // report, which lets a test ask whether an import created it.
        fs::create_directory(fs::path(dir) / "data");
        InitSettings s;
        // The init file names APR.DAT, yet the tests look for ADDM.DAT beside it: the tool takes
        // the directory from this path and puts its own file name in.
        rstest::SetDataPath(s, dir + "/data/APR.DAT");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a tool run can read it.
        std::ofstream(fs::path(dir) / "init.dat", std::ios::binary) << rstest::InitFileBytes(s);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path Addm() const { return fs::path(dir) / "data" / "ADDM.DAT"; }

    // Takes args by value because the program's path is inserted at the front. Each call is a
    // separate process, so what one run leaves for the next is only what it wrote under dir.
    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), RS_REPORT_TOOL);
        // The fixed clock, 1988-01-05 12:00:00, is where the save dates and entry stamps expected
        // below come from. Changing it means changing those texts too.
        std::vector<std::string> env = {"RENTSCHED_TEST_CLOCK=19880105120000"};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        rstest::ToolRun run = rstest::RunTool(dir, args, env);
        return {run.code, std::move(run.out), std::move(run.err)};
    }
    std::string Write(const std::string& name, const std::string& text) {
        // Replaces an existing file of that name, and binary mode keeps the bytes as given. The
        // name may lead into a subdirectory that already exists, such as data/RNTCOMP.DAT.
        std::ofstream(fs::path(dir) / name, std::ios::binary) << text;
        return (fs::path(dir) / name).string();
    }

    std::string dir;
    // Stays in force until it is assigned again, so a test that sets it affects each later Run of
    // the same test. The fixture is built anew for each test, so nothing carries over to another.
    std::vector<std::string> extraEnv;   // "NAME=value" for the next runs
};

// A report with every key, each at its full length, CP437 beyond ASCII.
nlohmann::ordered_json FullReport() {
    nlohmann::ordered_json j;
    int n = 0;
    // Texts take these in turn as their first character. In UTF-8 each is two or three bytes long
    // but a single character of the report, so a length counted in bytes would show up as a
    // refusal or a cut text.
    const char* extra[] = {"\u00e9", "\u2592", "\u00bd", "\u03a3", "\u00c7"};
    for (const ReportKey& k : ReportKeys()) {
        if (k.name == "file_id") {
            // Given in the stored form, nine characters with the number at the right, because the
            // round trip compares texts exactly. A plain "123" would come back padded and not
            // match.
            j["file_id"] = "      123";
            continue;
        }
        std::string t = extra[n++ % 5];
        // Counts characters, not bytes: t already holds one character here, whatever its size in
        // bytes.
        size_t chars = 1;
        while (chars < k.length) {
            // n was raised above, so it shifts the letters from key to key: the first key goes on
            // with (1 + 1) % 26, a C, the second with (1 + 2) % 26, a D. Two fields of equal
            // length that were swapped in the record would therefore differ from what was put in.
            t += static_cast<char>('A' + (chars + n) % 26);
            ++chars;
        }
        j[k.name] = t;
    }
    return j;
}

TEST_F(ReportToolTest, ImportThenExportGivesEveryKeyBack) {
    nlohmann::ordered_json in = FullReport();
    std::string file = Write("in.json", in.dump());
    Result imp = Run({"import", file});
    ASSERT_EQ(imp.exit, 0) << imp.err;
    ASSERT_TRUE(fs::exists(Addm()));

    Result exp = Run({"export", "123"});
    ASSERT_EQ(exp.exit, 0) << exp.err;
    nlohmann::json out = nlohmann::json::parse(exp.out);
    EXPECT_EQ(out["save_date"], "1988-01-05");
    // The loop covers only the keys that went in, and a key lacking in the export makes get throw
    // on a null. Keys too many are left to the size check below.
    for (auto it = in.begin(); it != in.end(); ++it)
        EXPECT_EQ(out[it.key()].get<std::string>(), it.value().get<std::string>()) << it.key();
    EXPECT_EQ(out.size(), in.size() + 2);   // save_date and base_digest

    // The expected address is made with dump(), which adds the quotes and the JSON escapes that
    // the tool's list prints too.
    Result list = Run({"list"});
    ASSERT_EQ(list.exit, 0) << list.err;
    // Per report its file ID, save date and the subject's first address line.
    EXPECT_EQ(list.out, "\"      123\"  1988-01-05  " + in["subject.address1"].dump() + "\n");
}

// A stored report is replaced only when asked; either way the tool says
// which file ID it stored.
TEST_F(ReportToolTest, ImportReplacesAStoredReportOnlyWithReplace) {
    Result first = Run({"import", Write("a.json", FullReport().dump())});
    ASSERT_EQ(first.exit, 0) << first.err;
    EXPECT_EQ(first.out, "stored file ID \"      123\"\n");
    // The whole file is kept, so that the comparison after the refusal also notices a write that
    // changed no report text.
    const std::string before = ReadAll(Addm());
    // The bare "123" has to meet the stored "      123": the ID is padded before the lookup,
    // otherwise this would be stored as a second report.
    std::string subset = Write("b.json", R"({"file_id":"123","appraiser":"Ann Lee"})");

    Result refused = Run({"import", subset});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find(R"(file ID "      123" is already stored)"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--replace"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(ReadAll(Addm()), before);

    Result replaced = Run({"import", "--replace", subset});
    ASSERT_EQ(replaced.exit, 0) << replaced.err;
    EXPECT_EQ(replaced.out, "stored file ID \"      123\", replacing the stored report\n");
}

// An export carries the digest of the stored record it was read from: its
// import --replace is refused once the stored report was saved again, so
// the later save is not undone; a file without the key imports as before.
TEST_F(ReportToolTest, AnExportsBaseDigestRefusesItsReplaceOnceTheReportWasSavedAgain) {
    ASSERT_EQ(Run({"import", Write("a.json", FullReport().dump())}).exit, 0);
    Result exported = Run({"export", "123"});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    nlohmann::json e = nlohmann::json::parse(exported.out);
    ASSERT_TRUE(e["base_digest"].is_string());
    EXPECT_EQ(e["base_digest"].get<std::string>().size(), 16u);
    // The edit is needed for the second half of the test: it makes the record stored next differ
    // from the exported one, while base_digest in the file still describes the exported one.
    e["appraiser"] = "Edited Copy";
    std::string edited = Write("e.json", e.dump());

    // Nobody saved since the export: it replaces the report.
    Result again = Run({"import", "--replace", edited});
    ASSERT_EQ(again.exit, 0) << again.err;
    // Read back through the tool, since exit code 0 alone would not show that the edited text was
    // stored.
    EXPECT_EQ(nlohmann::json::parse(Run({"export", "123"}).out)["appraiser"], "Edited Copy");

    // Saved again since (by that very import): the same file is refused.
    const std::string before = ReadAll(Addm());
    Result refused = Run({"import", "--replace", edited});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("was saved again since"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("base_digest"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadAll(Addm()), before);

    // Without the key there is nothing to compare, so the same edited content that was just
    // refused is stored.
    e.erase("base_digest");
    ASSERT_EQ(Run({"import", "--replace", Write("f.json", e.dump())}).exit, 0);
    // A malformed digest is refused as a bad value of its key, not ignored as if the key were
    // absent.
    e["base_digest"] = "not a digest";
    Result bad = Run({"import", "--replace", Write("g.json", e.dump())});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(bad.err.find("key \"base_digest\""), std::string::npos) << bad.err;
}

TEST_F(ReportToolTest, ImportOfASubsetReplacesTheWholeReport) {
    ASSERT_EQ(Run({"import", Write("a.json", FullReport().dump())}).exit, 0);
    // Here --replace follows the file name, while the tests above put it first; both orders have
    // to work.
    ASSERT_EQ(Run({"import", Write("b.json", R"({"file_id":"123","appraiser":"Ann Lee"})"), "--replace"}).exit, 0);
    // The ID has two blanks of the six it is stored with and is still found. The command is also
    // recognised with -U0 in front of it.
    Result exp = Run({"-U0", "export", "  123"});
    ASSERT_EQ(exp.exit, 0) << exp.err;
    nlohmann::json out = nlohmann::json::parse(exp.out);
    EXPECT_EQ(out["appraiser"], "Ann Lee");
    // FullReport had filled these two. They come back empty because the import builds a whole new
    // record and does not merge the given keys into the old one.
    EXPECT_EQ(out["comments"], "");
    EXPECT_EQ(out["comp1.rent"], "");
}

TEST_F(ReportToolTest, RefusalsStoreNothing) {
    ASSERT_EQ(Run({"import", Write("a.json", R"({"file_id":"7","comments":"kept"})")}).exit, 0);
    const std::string before = ReadAll(Addm());
    struct Case { const char* json; const char* key; };
    const Case cases[] = {
        {R"({"file_id":"7","subject.rent_conc1":"x"})", "subject.rent_conc1"},
        {R"({"file_id":"7","comp1.plus":"XX"})", "comp1.plus"},
        {R"({"file_id":"7","appraiser":"\u20ac"})", "appraiser"},
        // A report without a file ID could never be reached again.
        {R"({"file_id":"","comments":"x"})", "file_id"},
        {R"({"file_id":"   ","comments":"x"})", "file_id"},
        {R"({"comments":"x"})", "file_id"},
    };
    for (const Case& c : cases) {
        Result r = Run({"import", Write("bad.json", c.json)});
        EXPECT_NE(r.exit, 0) << c.json;
        // File ID 7 is already stored and --replace is not given, so a non-zero exit alone could
        // have that cause. Only the key in the message shows that the intended check refused the
        // file.
        EXPECT_NE(r.err.find(c.key), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(Addm()), before) << c.json;
    }
    Result exp = Run({"export", "7"});
    ASSERT_EQ(exp.exit, 0) << exp.err;
    EXPECT_EQ(nlohmann::json::parse(exp.out)["comments"], "kept");
}

TEST_F(ReportToolTest, ForeignFileIsRefusedAndLeftAlone) {
    const std::string garbage(3000, '\x5a');
    {
        std::ofstream(Addm(), std::ios::binary) << garbage;
    }
    // The first element names its type so that the braces deduce a list of string vectors. The
    // call of Write in the last one runs once, while the list is built.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"export", "7"}, {"list"},
          {"import", Write("a.json", R"({"file_id":"7"})")}}) {
        Result r = Run(args);
        EXPECT_EQ(r.exit, 1) << args[0];
        // The host path and the cause in words, the status after it.
        EXPECT_NE(r.err.find(Addm().string() + ": not a file of the record manager (status 30)\n"),
                  std::string::npos) << r.err;
        // The tool runs unattended here, so the error must not come with a prompt that waits for a
        // key.
        EXPECT_EQ(r.err.find("Press any key"), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(Addm()), garbage) << args[0];
    }
}

// A data path on a drive that no host directory stands for is named for
// what it is, before any record manager call.
TEST_F(ReportToolTest, DataPathOnAnUnmappedDriveIsExplained) {
    InitSettings s;
    // Put into the field directly as a DOS path, where SetUp hands a host path to SetDataPath.
    std::strncpy(s.DataPath, "D:\\APR.DAT", sizeof s.DataPath - 1);
    std::ofstream(fs::path(dir) / "init.dat", std::ios::binary | std::ios::trunc) << rstest::InitFileBytes(s);
    for (std::vector<std::string> args : {std::vector<std::string>{"list"}, {"export", "7"}}) {
        Result r = Run(args);
        EXPECT_EQ(r.exit, 1) << args[0];
        // The whole of stderr is compared, so a second message from a later step would fail the
        // test. The path shown has ADDM.DAT in place of APR.DAT, with the drive kept.
        EXPECT_EQ(r.err, "rentsched-report: D:\\ADDM.DAT: drive D: is not mapped to a host directory "
                         "(set RENTSCHED_DRIVE_D)\n") << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

TEST_F(ReportToolTest, ExportOfAnUnknownIdOrWithoutInitFile) {
    // No report was stored yet, so ADDM.DAT does not exist either. The error still has to name the
    // ID asked for, and stdout stays empty so that a caller does not take something else for a
    // report.
    Result r = Run({"export", "999"});
    EXPECT_NE(r.exit, 0);
    EXPECT_NE(r.err.find("999"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    fs::remove(fs::path(dir) / "init.dat");
    r = Run({"list"});
    EXPECT_NE(r.exit, 0);
    EXPECT_NE(r.err.find("init.dat"), std::string::npos) << r.err;
}

}  // namespace

// Control characters from a file reach the terminal only as visible escapes,
// so a hostile key or file ID cannot send the terminal its own commands.
TEST_F(ReportToolTest, ControlCharactersAreShownEscaped) {
    Result bad = Run({"import", Write("a.json", R"({"file_id":"7","x\u001b[2Jy":"z"})")});
    EXPECT_NE(bad.exit, 0);
    EXPECT_EQ(bad.err.find('\x1b'), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find(R"(unknown key "x\u001b[2Jy")"), std::string::npos) << bad.err;

    // This ID has five characters: ESC, ], 0, ; and BEL. It is no number, so it is padded on the
    // right, with four blanks to make nine; the next one, say "hi", has eight and gets one blank.
    // Numbers such as 123 get their blanks on the left.
    ASSERT_EQ(Run({"import", Write("b.json", R"({"file_id":"\u001b]0;\u0007"})")}).exit, 0);
    ASSERT_EQ(Run({"import", Write("c.json", R"({"file_id":"say \"hi\"","subject.address1":"\u001b[2J"})")}).exit, 0);
    Result list = Run({"list"});
    ASSERT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(R"("\u001b]0;\u0007    "  1988-01-05)"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(R"("say \"hi\" "  1988-01-05  "\u001b[2J")"), std::string::npos) << list.out;
}

// A file no report could fill, even an endless one, is refused once it has
// passed any report's size, instead of being read until memory runs out.
TEST_F(ReportToolTest, EndlessHugeOrUnreadableFileIsRefused) {
    // The device never ends and is not JSON, so the size has to be checked while reading, before
    // the parser sees anything.
    Result r = Run({"import", "/dev/zero"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("/dev/zero: longer than any report"), std::string::npos) << r.err;
    // The refusal comes before the data file is touched: not even an empty ADDM.DAT is created.
    EXPECT_FALSE(fs::exists(Addm()));

    // Blank padding is still JSON; a report padded past the limit is refused the same way.
    r = Run({"import", Write("big.json", std::string(2 << 20, ' ') + R"({"file_id":"7"})")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("longer than any report"), std::string::npos) << r.err;

    // A directory opens but cannot be read: said so with the host's reason,
    // not blamed on its JSON; a missing file likewise.
    r = Run({"import", dir});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("cannot read " + dir + ": Is a directory"), std::string::npos) << r.err;
    r = Run({"import", dir + "/none.json"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("cannot read " + dir + "/none.json: No such file or directory"), std::string::npos) << r.err;
}

// ---- check: the review before delivery ------------------------------------

// The demo report with some texts changed; the figures under the grid are
// given as the grid computes them for the changed adjustments.
std::string DemoWith(const char* fileId, std::vector<std::pair<std::string, std::string>> edits) {
    std::ifstream in(RS_SOURCE_DIR "/demo/sample-report.json");
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(in);
    j["file_id"] = fileId;
    // Overwrites or adds. A misspelt key would become a new one, which the import refuses as
    // unknown, so such a slip in the tables below does not pass unnoticed.
    for (auto& [key, text] : edits) j[key] = text;
    return j.dump();
}

class ReportCheckTest : public ReportToolTest {
protected:
    void Import(const std::string& name, const std::string& json) {
        // The name serves only for the JSON file; the report's ID is the one inside the text.
        Result r = Run({"import", Write(name + ".json", json)});
        // ASSERT_EQ returns from this function only. ImportReports goes on with its next report,
        // and the test is marked as failed.
        ASSERT_EQ(r.exit, 0) << r.err;
    }
    // 2001 and 2002 hold one finding of each rule between them; 2003 one
    // warning only; 1042 is the demo as shipped.
    void ImportReports() {
        Import("demo", DemoWith("1042", {}));
        // The rents follow from the figures. RENTAL #1 has 2030 - 235 = 1795, and its 1850 leaves
        // out the new +180, which gives figures-stale. RENTAL #2 has 1610 + 290 = 1900 and RENTAL
        // #3 1917 - 192 = 1725, both consistent. Against the estimate's date 12/22/2026 the leases
        // of #1 and #3 miss by one day: 12/23/2026 is after it, and 12/21/2025 is just over 12
        // months before it.
        Import("a", DemoWith("2001", {
            {"comp1.loc_view1_adj", "+180"}, {"comp1.lease_begin", "12/23/2026"}, {"comp1.lease_end", "02/28/2025"},
            {"comp1.net_adj", "235"}, {"comp1.adjusted_rent", "1850"}, {"comp1.net_pct", "13"}, {"comp1.gross_pct", "13"},
            {"comp2.loc_view1_adj", "-180"}, {"comp2.gla_adj", "-150"}, {"comp2.rent_conc2_adj", "(25)"},
            {"comp2.lease_begin", "mid June"},
            {"comp2.net_adj", "290"}, {"comp2.adjusted_rent", "1610"}, {"comp2.net_pct", "15"}, {"comp2.gross_pct", "19"},
            {"comp3.other2_adj", "-100"}, {"comp3.other3_adj", "+102"}, {"comp3.bedrooms", "-3"},
            {"comp3.lease_begin", "12/21/2025"}, {"comp3.address1", "1207 Cedar Ln"}, {"comp3.address2", "Portland OR 97210"},
            {"comp3.net_adj", "192"}, {"comp3.adjusted_rent", "1917"}, {"comp3.net_pct", "11"}, {"comp3.gross_pct", "25"},
            {"subject.utilities", "Tenant pays"}, {"estimate_rent", "2,100"}, {"reconciliation", ""}, {"appraiser", ""}}));
        // With its rent emptied RENTAL #1 counts as 0 plus its net adjustment of 55, so
        // adjusted_rent must be 55 or figures-stale would be reported as well. The empty estimate
        // also keeps the range and distance rules out of this report.
        Import("b", DemoWith("2002", {
            {"comp1.rent", ""}, {"comp1.adjusted_rent", "55"}, {"comp2.address1", ""}, {"comp2.address2", ""},
            {"comp3.address1", "418 Harbor View"}, {"comp3.address2", "Portland OR 97210"},
            {"estimate_rent", ""}, {"estimate_as_of", ""}}));
        // 2500 + 190 = 2690, and 190 / 2500 is 7.6%, given as 7: the grid cuts percentages and
        // does not round them. The raised rent also puts the estimate of 2250 inside the range of
        // adjusted rents, so that only its distance is reported.
        Import("c", DemoWith("2003", {
            {"comp3.rent", "2500"}, {"comp3.adjusted_rent", "2690"}, {"comp3.net_pct", "7"}, {"comp3.gross_pct", "9"},
            {"estimate_rent", "2,250"}}));
    }
};

TEST_F(ReportCheckTest, OneLinePerFindingAndTheExitCodes) {
    // The exit codes seen in this test are 0 for no findings, 3 for warnings only, 4 when there is
    // an error among the findings, 1 for a failed run and 2 for wrong usage.
    ImportReports();
    Result r = Run({"check", "1042"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "");

    r = Run({"check", "2001", "2002", "2003"});
    EXPECT_EQ(r.exit, 4) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
        "2001  error  figure-not-number  RENTAL #2 Rnt/Conc 2 adjustment: \"(25)\" is not a number (read as 0)\n"
        "2001  error  negative  RENTAL #3 bedrooms: -3 is negative\n"
        "2001  error  lease-order  RENTAL #1: the lease ends 02/28/2025 before it begins 12/23/2026\n"
        "2001  error  reconciliation-empty  the final reconciliation is empty\n"
        "2001  error  appraiser-empty  the appraiser's name is empty\n"
        "2001  error  figures-stale  RENTAL #1: the figures under the grid do not match its adjustments "
        "(should be adjusted rent 2030); retype its rent\n"
        "2001  warning  line-adjustment  RENTAL #1: Loc/View 1 adjustment +180 is 10% of the rent (limit 10%)\n"
        "2001  warning  net-adjustment  RENTAL #2: net adjustment -290 is 15% of the rent (limit 15%)\n"
        "2001  warning  gross-adjustment  RENTAL #3: gross adjustment 432 is 25% of the rent (limit 25%)\n"
        "2001  warning  not-number  subject utilities: \"Tenant pays\" is not a number\n"
        "2001  warning  date-unreadable  RENTAL #2 lease begins: the date \"mid June\" cannot be read\n"
        "2001  warning  lease-old  RENTAL #3: the lease begins 12/21/2025, more than 12 months before the "
        "estimate's date 12/22/2026\n"
        "2001  warning  lease-after  RENTAL #1: the lease begins 12/23/2026, after the estimate's date 12/22/2026\n"
        "2001  warning  estimate-range  the estimate 2100 is outside the adjusted rents 1610 to 2030\n"
        "2001  warning  same-address  RENTAL #1 and RENTAL #3 have the same address \"1207 Cedar Ln Portland OR 97210\"\n"
        "2002  error  estimate-missing  the estimated monthly rent is empty\n"
        "2002  error  address-no-rent  RENTAL #1: an address and no rent\n"
        "2002  error  rent-no-address  RENTAL #2: a rent and no address\n"
        "2002  warning  estimate-date-missing  the estimate's date is missing\n"
        "2002  warning  subject-address  RENTAL #3 has the subject's address \"418 Harbor View Portland OR 97210\"\n"
        "2003  warning  estimate-distance  the estimate 2250 is 20% from the nearest adjusted rent 1865 (limit 10%)\n");

    r = Run({"check", "2003"});
    EXPECT_EQ(r.exit, 3);
    // A missing report fails the run, and the others are still checked.
    r = Run({"check", "404", "2003"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "rentsched-report: no report with the file ID \"404\"\n");
    // rfind from position 0 can match only at the start, so this asks whether the output begins
    // with the finding.
    EXPECT_EQ(r.out.rfind("2003  warning  estimate-distance", 0), 0u) << r.out;

    // In turn: no ID, --all together with an ID, --json with nothing to check, and an unknown
    // option.
    for (std::vector<std::string> wrong : {std::vector<std::string>{"check"}, {"check", "--all", "1042"},
                                           {"check", "--json"}, {"check", "--every"}})
        EXPECT_EQ(Run(wrong).exit, 2) << wrong.back();
}

TEST_F(ReportCheckTest, AllAsJsonAndTheLimitsSetting) {
    ImportReports();
    Result r = Run({"check", "--all", "--json"});
    EXPECT_EQ(r.exit, 4) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    // The clean report 1042 counts as checked but adds no finding. The 21 are 15 of 2001, 5 of
    // 2002 and 1 of 2003.
    EXPECT_EQ(j["checked"], 4);
    ASSERT_EQ(j["findings"].size(), 21u);
    EXPECT_EQ(j["findings"][0], nlohmann::json({{"file_id", "2001"}, {"severity", "error"}, {"rule", "figure-not-number"},
                                                {"text", "RENTAL #2 Rnt/Conc 2 adjustment: \"(25)\" is not a number (read as 0)"},
                                                {"field", "comp2.rent_conc2_adj"}}));
    EXPECT_EQ(j["findings"][20]["field"], "estimate_rent");

    // A wider estimate limit lets 2003 pass; a limit that is no limit is refused.
    extraEnv = {"RENTSCHED_REVIEW_LIMITS=estimate=25"};
    r = Run({"check", "2003"});
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    // Lacks the = and a number. The run fails with 1, so a mistyped setting is not passed over in
    // favour of the standard limits.
    extraEnv = {"RENTSCHED_REVIEW_LIMITS=estimate"};
    r = Run({"check", "2003"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("RENTSCHED_REVIEW_LIMITS: \"estimate\" is not a limit"), std::string::npos) << r.err;
}

// ---- the comparables library ------------------------------------------

const char CompsCsv[] =
    "MLS #,Address,City,State,Zip,Close Price,Lease Date,Beds,Baths,Sq Ft\n"
    "23104,1207 Cedar Ln,Portland,OR,97210,1795,03/01/2026,2,1,980\n"
    "23377,3350 Birch St,Portland,OR,97211,1725,09/01/2026,2,1,1020\n";

TEST_F(ReportToolTest, CompsImportListExportAndDelete) {
    Result imp = Run({"comps", "import", Write("mls.csv", CompsCsv)});
    ASSERT_EQ(imp.exit, 0) << imp.err;
    EXPECT_EQ(imp.out, "2 comparables stored from " + dir + "/mls.csv (0 replacing older entries)\n");
    ASSERT_TRUE(fs::exists(fs::path(dir) / "data" / "RNTCOMP.DAT"));

    Result list = Run({"comps", "list"});
    ASSERT_EQ(list.exit, 0) << list.err;
    // Both entries have the same stamp and come in address order. City, state and zip are joined
    // into the second address line, and the source is shown by file name without its directory.
    EXPECT_EQ(list.out,
              "1988-01-05 12:00:00  \"1207 Cedar Ln\"  \"Portland, OR 97210\"  rent \"1795\"  lease \"03/01/2026\"  "
              "import \"mls.csv\" line 2\n"
              "1988-01-05 12:00:00  \"3350 Birch St\"  \"Portland, OR 97211\"  rent \"1725\"  lease \"09/01/2026\"  "
              "import \"mls.csv\" line 3\n");

    Result exp = Run({"comps", "export"});
    ASSERT_EQ(exp.exit, 0) << exp.err;
    nlohmann::json all = nlohmann::json::parse(exp.out);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["address1"], "1207 Cedar Ln");
    // Put together from the MLS # column and a prefix; the other columns checked here go over as
    // text, unchanged.
    EXPECT_EQ(all[0]["source1"], "MLS 23104");
    EXPECT_EQ(all[0]["gla"], "980");
    EXPECT_EQ(all[0]["origin"], "import");
    EXPECT_EQ(all[0]["line"], 2);
    EXPECT_EQ(all[1]["stored"], "1988-01-05 12:00:00");

    Result del = Run({"comps", "delete", "1207 Cedar Rd"});
    EXPECT_EQ(del.exit, 1);
    EXPECT_NE(del.err.find("no entry has the address \"1207 Cedar Rd\""), std::string::npos) << del.err;
    // Found although case and street type are written differently, because both addresses are
    // reduced to one form, 1207 CEDAR LN. Rd above is another street type and not another
    // spelling, so it finds nothing. The town may be left out.
    del = Run({"comps", "delete", "1207 cedar lane"});
    ASSERT_EQ(del.exit, 0) << del.err;
    EXPECT_EQ(del.out, "deleted 1 entry of 1207 CEDAR LN PORTLAND OR 97210\n");
    exp = Run({"comps", "export"});
    EXPECT_EQ(nlohmann::json::parse(exp.out).size(), 1u);
}

// One bad row refuses the file: each bad line is named and what the library
// held before is all it holds afterwards.
TEST_F(ReportToolTest, CompsImportIsAllOrNothing) {
    ASSERT_EQ(Run({"comps", "import", Write("good.csv", CompsCsv)}).exit, 0);
    std::string bad = std::string(CompsCsv) + ",,Portland,OR,1,1,1,1,1,1\n" +
                      "9,9 Ninth St,Portland,OR,9,9,9,9,9,9,too many\n" + "10,10 Tenth St,Portland,OR,1,1,1,1,1,1\n";
    // The same two leases again, newer: stored only if the file is.
    Result r = Run({"comps", "import", Write("bad.csv", bad)});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("bad.csv line 4: no address"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad.csv line 5: 11 fields where the header names 10"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("refused; nothing stored"), std::string::npos) << r.err;
    Result exp = Run({"comps", "export"});
    nlohmann::json all = nlohmann::json::parse(exp.out);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["file"], "good.csv");
}

TEST_F(ReportToolTest, CompsImportRefusesWhatIsNoExport) {
    struct Bad {
        std::string name, bytes, says;
    };
    // The unclosed quote is reported at the line where it opens, not at the end of the file. In
    // junk.bin the length 12 is given because the bytes include zeros, which would end a plain C
    // string, and the literal is split after \x7f since the E would otherwise be read as another
    // hex digit.
    const Bad bads[] = {
        {"noheader.csv", "1207 Cedar Ln,Portland,1795\n", "line 1: the first line is not a header"},
        {"quote.csv", "Address,Rent\n\"1 A St,10\n2 B St,20\n", "line 2: a quote opened here is never closed"},
        {"junk.bin", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 12) + std::string(5000, '\xff'), "line 1: the control character 0x02: this is not a text export"},
        {"empty.csv", "", "no header row"},
    };
    for (const Bad& b : bads) {
        Result r = Run({"comps", "import", Write(b.name, b.bytes)});
        EXPECT_EQ(r.exit, 1) << b.name;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << b.name << ": " << r.err;
    }
    // Larger than 64 MB: refused by its size, never read.
    std::string huge = dir + "/huge.csv";
    { std::ofstream(huge) << "Address\n"; }
    // One byte over the limit. Resizing extends the file without writing 64 MB of data, which
    // keeps the test quick.
    fs::resize_file(huge, (64u << 20) + 1);
    Result r = Run({"comps", "import", huge});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("larger than 64 MB; nothing stored"), std::string::npos) << r.err;
    // Endless, a directory, nothing there.
    r = Run({"comps", "import", "/dev/zero"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("/dev/zero: larger than 64 MB; nothing stored"), std::string::npos) << r.err;
    r = Run({"comps", "import", dir});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("cannot read " + dir + ": Is a directory"), std::string::npos) << r.err;
    r = Run({"comps", "import", dir + "/none.csv"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("cannot read " + dir + "/none.csv: No such file or directory"), std::string::npos) << r.err;
    // A map that is no map.
    r = Run({"comps", "import", Write("m.csv", CompsCsv), "--map", Write("map.json", "{\"rent\": \"Close Price\"}")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("names no column for address1"), std::string::npos) << r.err;
    // Either there is no library file or it holds no entry. The export runs only if the file
    // exists.
    EXPECT_FALSE(fs::exists(fs::path(dir) / "data" / "RNTCOMP.DAT") &&
                 Run({"comps", "export"}).out != "[]\n");
}

TEST_F(ReportToolTest, CompsRebuildFillsTheLibraryFromTheStoredReports) {
    nlohmann::ordered_json j;
    j["file_id"] = "4711";
    j["comp1.address1"] = "88 Alder Ct";
    j["comp1.lease_begin"] = "06/15/2026";
    j["comp1.rent"] = "$1,900";
    j["comp1.loc_view1"] = "Superior";
    j["comp3.address1"] = "3350 Birch St";
    ASSERT_EQ(Run({"import", Write("r.json", j.dump())}).exit, 0);
    // Importing a report already fills the library. Removing the file makes sure that what is
    // found below was rebuilt from ADDM.DAT.
    fs::remove(fs::path(dir) / "data" / "RNTCOMP.DAT");
    Result r = Run({"comps", "rebuild"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // RENTAL #2 was left empty and gives no entry, so the columns 1 and 3 make two.
    EXPECT_EQ(r.out, "2 comparables of 1 report stored in " + dir + "/data/RNTCOMP.DAT\n");
    nlohmann::json all = nlohmann::json::parse(Run({"comps", "export"}).out);
    ASSERT_EQ(all.size(), 2u);
    // The order is by text and not by house number: 3350 comes before 88 because 3 sorts before 8.
    EXPECT_EQ(all[0]["address1"], "3350 Birch St");   // same stamp: address order
    EXPECT_EQ(all[1]["rent"], "$1,900");
    // The report had "Superior" here, but this text is not taken over into the library.
    EXPECT_EQ(all[1]["loc_view1"], "");
    EXPECT_EQ(all[1]["origin"], "report");
    EXPECT_EQ(all[1]["file_id"], "     4711");
    EXPECT_EQ(all[1]["column"], 1);
    // A report holds only a date, so its entries are stamped at midnight, while a CSV import takes
    // the time of the clock, 12:00:00.
    EXPECT_EQ(all[1]["stored"], "1988-01-05 00:00:00");
}

// A report brought back with its own date fills the library as a save
// does, its entries stamped with that date.
TEST_F(ReportToolTest, AnImportKeepingItsDateFillsTheLibraryStampedWithThatDate) {
    nlohmann::ordered_json j;
    j["file_id"] = "4712";
    // Differs from the test clock's 1988-01-05, so the stamp checked at the end can only come from
    // the file.
    j["save_date"] = "2026-11-30";
    j["comp2.address1"] = "12 Quarry Rd";
    j["comp2.lease_begin"] = "01/01/2026";
    j["comp2.rent"] = "1500";
    Result r = Run({"import", "--keep-date", Write("kept.json", j.dump())});
    ASSERT_EQ(r.exit, 0) << r.err;
    nlohmann::json all = nlohmann::json::parse(Run({"comps", "export"}).out);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["address1"], "12 Quarry Rd");
    EXPECT_EQ(all[0]["column"], 2);
    EXPECT_EQ(all[0]["stored"], "2026-11-30 00:00:00");
}

TEST_F(ReportToolTest, CompsOnAFileThatIsNotTheLibrary) {
    Write("data/RNTCOMP.DAT", "not a keyed file at all");
    for (const char* c : {"list", "export", "rebuild"}) {
        Result r = Run({"comps", c});
        EXPECT_EQ(r.exit, 1) << c;
        EXPECT_NE(r.err.find("RNTCOMP.DAT: not a comparables library (status 30)"), std::string::npos) << r.err;
    }
    // A report is stored all the same; the library's failure is said.
    Result imp = Run({"import", Write("r.json", R"({"file_id":"9","comp1.address1":"1 A St"})")});
    EXPECT_EQ(imp.exit, 0) << imp.err;
    EXPECT_EQ(imp.out, "stored file ID \"        9\"\n");
    EXPECT_EQ(imp.err, "rentsched-report: the report is stored, but the comparables library could not be written "
                       "(status 30); rentsched-report comps rebuild mends it\n");
    // Neither the rebuild nor the import may overwrite a file that is not recognised as a library.
    EXPECT_EQ(ReadAll(dir + "/data/RNTCOMP.DAT"), "not a keyed file at all");
    Result usage = Run({"comps", "frobnicate"});
    EXPECT_EQ(usage.exit, 2);
}
