// The exchange file and the start-up's record manager handling, on a booted
// headless machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/settings.h"
#include "pc/process.h"
#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "session/init_record.h"
#include "session/session.h"
#include "tests/support/init_file.h"
#include "tui/state.h"

namespace fs = std::filesystem;

namespace {

// Gives a test its own directory on the host and removes it with everything in it at the end.
// Tests write through the host path but hand the code under test the DOS name.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/rssessionXXXXXX";
        // mkdtemp writes the final name over the six X's, so the template has to be a writable
        // array.
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    // The DOS name of a file in it (C: is the host root).
    std::string Dos(const std::string& name) const {
        return rstest::DosName(path + "/" + name);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before its name is returned. Binary mode keeps CR LF as given.
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
        return Dos(name);
    }
    std::string path;
};

class ExchangeFile : public ::testing::Test {
protected:
    pc::testing::TestMachine t;
    TempDir dir;
};

TEST_F(ExchangeFile, LinesGiveTheUserAndTheFileId) {
    struct Case { std::string line1, line2; int32_t user; const char* fileId; };
    const Case cases[] = {
        {"12", " 123 ", 12, "      123"},
        {"  -7x", "AB 12", -7, "AB 12    "},
        {"letters", "abc", 0, "abc      "},
    };
    for (const auto& c : cases) {
        // Seven lines in all: user, file ID, then the five kept ones, so "e" lands in
        // ExchangeLines[4].
        std::string name = dir.Write("x.txt", c.line1 + "\r\n" + c.line2 + "\r\na\r\nb\r\nc\r\nd\r\ne\r\n");
        ASSERT_EQ(ReadExchangeFile(name.c_str()), 0);
        EXPECT_EQ(Session().UserNumber, c.user) << c.line1;
        EXPECT_STREQ(Session().FileId, c.fileId) << c.line2;
        EXPECT_STREQ(Session().ExchangeLines[4], "e");
    }
}

TEST_F(ExchangeFile, ALongLineIsCutAndTheNextLineStillFollows) {
    // ReadLine keeps 97 of the 120 nines; its next read takes the other 23 with the line end, so
    // the third line is read from its start.
    std::string line2(120, '9');
    std::string name = dir.Write("x.txt", "5\n" + line2 + "\nTHIRD LINE\n");
    ASSERT_EQ(ReadExchangeFile(name.c_str()), 0);
    EXPECT_EQ(Session().UserNumber, 5);
    EXPECT_STREQ(Session().FileId, "999999999");   // 97 digits, formatted in 9 columns
    EXPECT_STREQ(Session().ExchangeLines[0], "THIRD LINE");
}

TEST_F(ExchangeFile, ShortBinaryAndUnterminatedFilesAreReadSoundly) {
    Session().UserNumber = 3;
    std::string name = dir.Write("x.txt", "42");   // one line without a line end
    // The second ReadLine meets the end of the file and gives false, so SetFileId is not called.
    ASSERT_EQ(ReadExchangeFile(name.c_str()), 0);
    EXPECT_EQ(Session().UserNumber, 42);             // its last character is kept
    EXPECT_STREQ(Session().FileId, "");              // missing lines change nothing

    std::string binary;
    // 37 is odd, so 256 steps pass through every byte value, line ends and zeros included. The
    // first byte is already zero, which gives strlen a length of 0.
    for (int i = 0; i < 600; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    name = dir.Write("b.bin", binary);
    EXPECT_EQ(ReadExchangeFile(name.c_str()), 0);
    EXPECT_LE(std::strlen(Session().FileId), 9u);
}

// A device that never ends a line (or never ends) must not hold start-up.
TEST_F(ExchangeFile, AnEndlessStreamIsReadForItsFirstLinesOnly) {
    // No line end ever comes, so each ReadLine stops after its first piece and 64 more. The zeros
    // read as an empty line, which gives user 0 and a file ID of nine blanks.
    ASSERT_EQ(ReadExchangeFile("C:\\dev\\zero"), 0);
    EXPECT_EQ(Session().UserNumber, 0);
    EXPECT_STREQ(Session().FileId, "         ");
}

TEST_F(ExchangeFile, AMissingFileIsAnsweredWithEnterAndChangesNothing) {
    Session().UserNumber = 9;
    // Enter is queued beforehand because ReadExchangeFile waits in its message prompt before it
    // returns 1.
    t.Keys({0x1C0D});
    EXPECT_EQ(ReadExchangeFile(dir.Dos("none.txt").c_str()), 1);
    EXPECT_EQ(Session().UserNumber, 9);
}

TEST_F(ExchangeFile, AHugeInitFileIsReadForItsFirstRecordOnly) {
    InitSettings in;
    in.WindowAttr = 0x3F;
    uint8_t record[InitRecordSize];
    BuildInitRecord(in, record);
    std::string bytes(reinterpret_cast<char*>(record), sizeof record);
    // The valid record stays at the front of the 10 MiB; ReadInitRecord asks for 448 bytes and
    // leaves the rest unread.
    bytes.resize(10 * 1024 * 1024, 'x');
    std::string name = dir.Write("init.dat", bytes);
    EXPECT_EQ(ReadInitFile(name.c_str()), 1);
    EXPECT_EQ(Settings().WindowAttr, 0x3F);
}

// The report tool takes the data path alone; every other setting stays as
// the tool set it, and a file short of its record is refused.
TEST_F(ExchangeFile, TheReportToolTakesOnlyTheDataPathFromAWholeRecord) {
    InitSettings in;
    in.WindowAttr = 0x3F;
    std::snprintf(in.DataPath, sizeof in.DataPath, "C:\\APPR\\");
    uint8_t record[InitRecordSize];
    BuildInitRecord(in, record);
    std::string whole(reinterpret_cast<char*>(record), sizeof record);
    std::string name = dir.Write("init.dat", whole);
    // ReadInitDataPath opens with "rb", so read permission is enough; ReadInitFile uses "r+b" and
    // needs writing too.
    fs::permissions(dir.path + "/init.dat", fs::perms::owner_read);
    EXPECT_EQ(ReadInitDataPath(name.c_str()), 1);
    EXPECT_STREQ(Settings().DataPath, "C:\\APPR\\");
    // The record holds 0x3F here; it went into a local InitSettings, from which DataPath alone is
    // copied.
    EXPECT_EQ(Settings().WindowAttr, 0);

    std::snprintf(Settings().DataPath, sizeof Settings().DataPath, "KEPT");
    // 447 bytes, one short of a record. This file and the missing one both return before DataPath
    // is copied.
    std::string shortName = dir.Write("short.dat", whole.substr(0, InitRecordSize - 1));
    EXPECT_EQ(ReadInitDataPath(shortName.c_str()), 0);
    EXPECT_EQ(ReadInitDataPath(dir.Dos("none.dat").c_str()), 0);
    EXPECT_STREQ(Settings().DataPath, "KEPT");
}

class StartUpRecordManager : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("RENTSCHED_JOURNAL", "off", 1);   // never the user's own state folder
        // Reloaded after the variable is set, so that the configuration is read with it in place.
        host::ReloadConfig();
        InitSettings s;
        s.WindowAttr = 0x3F;
        std::snprintf(s.DataPath, sizeof s.DataPath, "APR.DAT");
        uint8_t record[InitRecordSize];
        BuildInitRecord(s, record);
        dir.Write("init.dat", std::string(reinterpret_cast<char*>(record), sizeof record));
        // ProgramMain puts "init.dat" straight after InitDir, so the directory name must bring its
        // own separator; the empty file name leaves it at the end.
        initDir = "-R" + dir.Dos("");
        // Start-up sets this flag but does not clear it, so each test has to begin from false.
        LoadedRecordManager() = false;
    }
    void TearDown() override {
        ::unsetenv("RENTSCHED_JOURNAL");
        host::ReloadConfig();
    }
    int Run() {
        t.Keys({0x011B});   // Esc on the first screen: the session ends
        const char* argv[] = {"RENTSCHED.EXE", initDir.c_str(), nullptr};
        return ProgramMain(2, argv);
    }
    // Declared before the machine, so it is destroyed after it and the files outlast the machine
    // using them.
    TempDir dir;
    pc::testing::TestMachine t;
    std::string initDir;
};

TEST_F(StartUpRecordManager, LoadedThroughBtrieveIsStoppedAtTheEnd) {
    // With the manager absent, the Version call reports NotLoaded; start-up then runs btrieve.exe
    // and sets the flag that makes ProgramMain send Stop after the closing screen.
    recmgr::InstallRecordManager(t.machine, recmgr::Presence::Absent, "sqlite");
    ASSERT_FALSE(recmgr::RecordManagerResident(t.machine));
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(LoadedRecordManager());
    EXPECT_FALSE(recmgr::RecordManagerResident(t.machine));
    EXPECT_NE(t.Row(11).find("Processing Please Wait..."), std::string::npos);
}

TEST_F(StartUpRecordManager, AlreadyResidentIsLeftAlone) {
    // Here the Version call finds a manager, the flag stays false and no Stop is sent, so one that
    // was loaded beforehand survives the program.
    recmgr::InstallRecordManager(t.machine, recmgr::Presence::Present, "sqlite");
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(LoadedRecordManager());
    EXPECT_TRUE(recmgr::RecordManagerResident(t.machine));
}

}  // namespace
