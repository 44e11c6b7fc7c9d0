// The host destination of PRN: chosen by RENTSCHED_PRN, opened at the first
// byte, refusals and failing commands reported once, without a crash.
#include "host/printer.h"

#include "host/settings.h"
#include "host/signals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/test_files.h"

namespace fs = std::filesystem;

namespace {

using host::testing::ReadAll;

// Each test runs in a fresh directory with its own RENTSCHED_PRN.
class PrinterDestination : public ::testing::Test {
protected:
    // The old directory is saved before the change. The variable is removed before the reload and
    // the printer reset comes last, so a test starts with default settings and no open
    // destination.
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_);
        ::unsetenv("RENTSCHED_PRN");
        host::ReloadConfig();
        host::PrinterReset();
    }
    void TearDown() override {
        // The printer is reset while the test directory is still current; the directory is left
        // before temp_ is destroyed, which happens after TearDown.
        host::PrinterReset();
        ::unsetenv("RENTSCHED_PRN");
        host::ReloadConfig();
        fs::current_path(old_);
    }
    static void SetPrn(const std::string& value) {
        ::setenv("RENTSCHED_PRN", value.c_str(), 1);
        // The setting is read through the configuration, so changing the variable has no effect
        // until it is reloaded.
        host::ReloadConfig();
    }
    static bool Send(const std::string& s) { return host::PrinterWrite(s.data(), s.size()); }
    fs::path old_;
    // Must be declared before dir_, since members are initialised in order and dir_ takes its path
    // from here.
    host::testing::TempDir temp_{"/tmp/rs_prn_XXXXXX"};
    const fs::path dir_ = temp_.path();
};

TEST_F(PrinterDestination, UnsetMeansPrnPclInTheCurrentDirectoryCreatedAtTheFirstByte) {
    EXPECT_FALSE(fs::exists(dir_ / "PRN.pcl"));
    EXPECT_FALSE(host::PrinterUsed());
    ASSERT_TRUE(Send("\x1b" "E"));
    // The explicit length carries the zero byte through; built from the literal alone, the string
    // would stop after "a". Together with ESC E that makes the 7 bytes expected below.
    ASSERT_TRUE(Send(std::string("a\0b\r\n", 5)));
    EXPECT_TRUE(host::PrinterClose());
    EXPECT_TRUE(host::PrinterUsed());
    EXPECT_EQ(ReadAll(dir_ / "PRN.pcl"), std::string("\x1b" "Ea\0b\r\n", 7));
    // canonical resolves symbolic links, so the comparison also holds where the temporary
    // directory is reached through one.
    EXPECT_EQ(host::PrinterHostPath(), (fs::canonical(dir_) / "PRN.pcl").string());
}

TEST_F(PrinterDestination, APathReplacesAnOldFileAndARelativeOneIsShownAbsolute) {
    { std::ofstream(dir_ / "out.pcl") << "old contents that must go"; }
    SetPrn("out.pcl");
    // The old contents go at the first open in a run. After PrinterClose, the next write opens the
    // same file again and appends.
    ASSERT_TRUE(Send("new"));
    EXPECT_TRUE(host::PrinterClose());
    EXPECT_EQ(ReadAll(dir_ / "out.pcl"), "new");
    EXPECT_EQ(host::PrinterHostPath().front(), '/');
    // A second print in the same run adds to the first, never truncates it.
    ASSERT_TRUE(Send("+more"));
    EXPECT_TRUE(host::PrinterClose());
    EXPECT_EQ(ReadAll(dir_ / "out.pcl"), "new+more");
}

TEST_F(PrinterDestination, RefusedDestinationsFailOnceWithAMessageAndWriteNothing) {
    fs::create_directory(dir_ / "adir");
    { std::ofstream(dir_ / "ro.pcl") << "keep"; }
    ::chmod((dir_ / "ro.pcl").c_str(), 0444);   // refused even for root
    struct Case { std::string setting; std::string says; };
    const Case cases[] = {
        {(dir_ / "ro.pcl").string(), "read-only"},
        {(dir_ / "adir").string(), "directory"},
        {(dir_ / "missing" / "x.pcl").string(), "does not exist"},
        {"|", "No printer command"},
        {"|no-such-printer-command-here -x", "not found: no-such-printer-command-here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A failure sticks until a reset, so without this each case after the first would still
        // report the first one's message.
        host::PrinterReset();
        SetPrn(c.setting);
        EXPECT_FALSE(Send("data"));
        EXPECT_NE(host::PrinterError().find(c.says), std::string::npos) << host::PrinterError();
        EXPECT_EQ(host::PrinterError().find('\n'), std::string::npos);
        EXPECT_FALSE(Send("again"));   // stays failed: one message, no retry
        EXPECT_FALSE(host::PrinterClose());
        EXPECT_FALSE(host::PrinterUsed());
    }
    EXPECT_EQ(ReadAll(dir_ / "ro.pcl"), "keep");
    // The refusal must not create the missing parent directory on the way.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(PrinterDestination, ACommandGetsTheBytesSplitAtBlanksWithoutAShell) {
    fs::path out = dir_ / "piped.pcl";
    // Three blanks in a row separate two arguments without producing empty ones, yet
    // PrinterHostPath returns the setting with its blanks unchanged.
    SetPrn(("|dd   of=" + out.string() + " status=none"));
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // 300 blocks of 256 bytes are 76,800 bytes, more than the 64 KiB a Linux pipe holds by
    // default, so the writing has to carry on while dd drains the pipe. The blocks hold each byte
    // value once, zero included.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(Send(bytes));
    // The file is compared right afterwards, so closing has to wait until the command has
    // finished.
    EXPECT_TRUE(host::PrinterClose()) << host::PrinterError();
    std::string want;
    for (int i = 0; i < 300; ++i) want += bytes;
    EXPECT_EQ(ReadAll(out), want);
    EXPECT_EQ(host::PrinterHostPath(), "|dd   of=" + out.string() + " status=none");

    // With a shell the ';' would start a second command; here it is part of a name.
    host::PrinterReset();
    // The command reads its input, so it cannot end before the byte is written.
    SetPrn(("|dd of=" + (dir_ / "a;touch").string() + " status=none"));
    ASSERT_TRUE(Send("x"));
    EXPECT_TRUE(host::PrinterClose()) << host::PrinterError();
    EXPECT_EQ(ReadAll(dir_ / "a;touch"), "x");
    EXPECT_FALSE(fs::exists(dir_ / "a"));
}

TEST_F(PrinterDestination, ACommandThatFailsOrStopsReadingIsReportedNotFatal) {
    SetPrn("|false");
    // The result is not checked because it depends on timing: the command may end before or after
    // the byte block reaches the pipe. The exit status seen at closing is what counts.
    Send("page");
    EXPECT_FALSE(host::PrinterClose());
    EXPECT_FALSE(host::PrinterUsed());
    EXPECT_NE(host::PrinterError().find("exit status 1"), std::string::npos) << host::PrinterError();

    // A reader that goes away: the writer gets an error, not SIGPIPE.
    host::PrinterReset();
    SetPrn("|true");
    std::string block(1 << 16, 'x');
    bool ok = true;
    // Up to 64 blocks of 64 KiB, 4 MiB in all, are far more than the pipe can hold, so a write
    // must fail once the reader has gone. The loop stops at that first failure.
    for (int i = 0; i < 64 && ok; ++i) ok = Send(block);
    EXPECT_FALSE(ok);
    EXPECT_NE(host::PrinterError().find("stopped reading"), std::string::npos) << host::PrinterError();
    EXPECT_FALSE(host::PrinterClose());
}

// A printer command starts as every host child does: the signals the editor
// ignores (a write to a gone reader, a file grown past its limit) reach it
// as they reach any program, not ignored.
TEST_F(PrinterDestination, ACommandMeetsTheSignalsTheEditorIgnoresAsAnyProgramDoes) {
    host::InstallSignalHandlers();
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        host::PrinterReset();
        std::ofstream(dir_ / "sig.sh") << "cat >/dev/null\nkill -" << sig << " $$\nexit 0\n";
        SetPrn("|/bin/sh " + (dir_ / "sig.sh").string());
        ASSERT_TRUE(Send("page")) << sig;
        EXPECT_FALSE(host::PrinterClose()) << sig;
        EXPECT_NE(host::PrinterError().find("ended by signal " + std::to_string(sig)), std::string::npos)
            << host::PrinterError();
    }
}

// A command that never ends (it takes no input and writes without end) is
// ended after the print: SIGTERM to its group 10 s after its input closed,
// SIGKILL 2 s later for one that ignores SIGTERM. The page went in whole, so
// the print has not failed; what the command said is kept.
TEST_F(PrinterDestination, ACommandThatNeverEndsIsEndedAfterThePrint) {
    std::ofstream(dir_ / "endless.sh") << "trap '' TERM\nwhile :; do echo y; done\n";
    SetPrn("|/bin/sh " + (dir_ / "endless.sh").string());
    ASSERT_TRUE(Send("page"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(host::PrinterClose()) << host::PrinterError();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::seconds(12)) << "SIGKILL comes 2 s after the SIGTERM it ignores";
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_TRUE(host::PrinterCommandStopped());
    EXPECT_TRUE(host::PrinterUsed());
    EXPECT_EQ(host::PrinterCommandFirstLine(), "y");

    host::PrinterReset();   // a command that ends is not stopped
    SetPrn("|cat");
    ASSERT_TRUE(Send("page"));
    EXPECT_TRUE(host::PrinterClose()) << host::PrinterError();
    EXPECT_FALSE(host::PrinterCommandStopped());
}

TEST_F(PrinterDestination, ASinkTakesEveryByteAndOpensNothing) {
    struct Recorder : host::PrinterSink {
        std::string bytes;
        bool Write(const char* b, size_t n) override { bytes.append(b, n); return true; }
    } rec;
    host::SetPrinterSink(&rec);
    EXPECT_TRUE(Send(std::string("\x0c\0", 2)));
    // The sink is a local object known to the printer by its address, so it is taken out before
    // rec goes out of scope.
    host::SetPrinterSink(nullptr);
    EXPECT_EQ(rec.bytes, std::string("\x0c\0", 2));
    EXPECT_FALSE(fs::exists(dir_ / "PRN.pcl"));
}

}  // namespace
