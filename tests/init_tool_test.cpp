// rentsched-init as a program: texts given in the host's UTF-8 are stored in
// code page 437 and shown back in UTF-8; values that the record cannot hold
// are refused and no file is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/init_record.h"
#include "tests/harness/pty_session.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

using rstest::ToolRun;

class InitTool : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/rs_inittool_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        file_ = (dir_ / "init.dat").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Runs the tool in the test's folder to its end, its output and errors kept.
    ToolRun Tool(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{rstest::Program("rentsched-init")};
        argv.insert(argv.end(), args.begin(), args.end());
        return rstest::RunTool(dir_, argv, {});
    }
    InitSettings Read() {
        std::ifstream in(file_, std::ios::binary);
        uint8_t record[InitRecordSize] = {};
        in.read(reinterpret_cast<char*>(record), sizeof record);
        InitSettings s;
        ApplyInitRecord(record, s);
        return s;
    }
    fs::path dir_;
    std::string file_;
};

TEST_F(InitTool, TextsAreStoredInTheCodePageAndShownBackAsTyped) {
    ASSERT_EQ(Tool({"--ident1", "Müller & Söhne ½", "--data-path", "C:\\DATÉN\\APR.DAT", "--mark-char", "√", file_}).code, 0);
    InitSettings s = Read();
    // In code page 437 ü is 0x81, ö is 0x94 and ½ is 0xAB, one byte each where UTF-8 takes two.
    EXPECT_STREQ(s.IdentLines[0], "M\x81ller & S\x94hne \xAB");
    EXPECT_STREQ(s.DataPath, "C:\\DAT\x90N\\APR.DAT");
    EXPECT_EQ(s.MarkChar, 0xFB);

    ToolRun shown = Tool({"--show", file_});
    EXPECT_EQ(shown.code, 0);
    // The name is padded to 17 columns: 6 letters and 11 blanks here, 9 and 8 for data-path.
    EXPECT_NE(shown.out.find("ident1           Müller & Söhne ½\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("data-path        C:\\DATÉN\\APR.DAT\n"), std::string::npos) << shown.out;
}

// A damaged or hostile init file may hold control codes: they are shown as
// the PC's glyphs, never sent to the terminal.
TEST_F(InitTool, ControlCodesFromTheFileAreShownAsGlyphs) {
    // The record is built here and not by the tool, so the control codes are certain to be in the
    // file.
    InitSettings s;
    std::snprintf(s.IdentLines[0], sizeof s.IdentLines[0], "A\x1b[2JB");
    std::snprintf(s.DataPath, sizeof s.DataPath, "C:\\\x07X");
    uint8_t record[InitRecordSize] = {};
    BuildInitRecord(s, record);
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(record), sizeof record);
    ToolRun shown = Tool({"--show", file_});
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find('\x07'), std::string::npos) << shown.out;
    // 0x1B appears as a left arrow and 0x07 as a bullet; the [2J after the escape is then plain
    // text.
    EXPECT_NE(shown.out.find("ident1           A\u2190[2JB\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("data-path        C:\\\u2022X\n"), std::string::npos) << shown.out;
}

TEST_F(InitTool, ValuesTheRecordCannotHoldAreRefusedAndNothingIsWritten) {
    struct Case { std::vector<std::string> args; };
    const Case cases[] = {
        {{"--ident1", "price in €"}},                 // no such character in the code page
        {{"--mark-char", "€"}},
        {{"--data-path", std::string(40, 'x')}},
        {{"--ident2", std::string(38, 'x') + "éé"}},  // 40 characters, fewer bytes would pass
        {{"--screen-attr", "0x1FF"}},                  // stored in one byte
        {{"--prompt-attr", "256"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(file_);
        SCOPED_TRACE(args[0] + " " + args[1]);
        // Removed before each case, so the exists check below speaks for this run alone.
        fs::remove(file_);
        // 2 stands for a refused value; a file that cannot be written gives 1, as the read-only
        // test expects.
        EXPECT_EQ(Tool(args).code, 2);
        EXPECT_FALSE(fs::exists(file_));
    }
    // The two-byte colours take the whole 16 bits; 39 characters fit.
    ASSERT_EQ(Tool({"--field-attr", "0x1FF", "--ident2", std::string(37, 'x') + "éé", file_}).code, 0);
    EXPECT_EQ(Read().FieldAttr, 0x1FF);
    // Each é is two bytes as typed but one as stored: 37 + 2 = 39, although the argument is 41
    // bytes long.
    EXPECT_EQ(std::string(Read().IdentLines[1]).size(), 39u);
}

TEST_F(InitTool, AReadOnlyInitFileIsLeftAsItIs) {
    {
        // The inner block closes the stream, so the text is on disk before the mode changes and
        // the tool runs.
        std::ofstream(file_, std::ios::binary) << "keep";
    }
    ::chmod(file_.c_str(), 0444);   // refused even to root
    EXPECT_EQ(Tool({"--ident1", "new", file_}).code, 1);
    std::ifstream in(file_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

// A file that cannot be read or written is named with the host's reason.
TEST_F(InitTool, AFileThatCannotBeUsedIsNamedWithTheReason) {
    const std::string missing = (dir_ / "none" / "init.dat").string();
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--show", missing}, "rentsched-init: cannot read " + missing + ": No such file or directory\n"},
        {{"--args", missing, file_}, "rentsched-init: cannot read " + missing + ": No such file or directory\n"},
        {{"--ident1", "x", missing}, "rentsched-init: cannot write " + missing + ": No such file or directory\n"},
        {{"--show", dir_.string()}, "rentsched-init: cannot read " + dir_.string() + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ToolRun r = Tool(c.args);
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(r.err, c.said);
    }
}

}  // namespace
