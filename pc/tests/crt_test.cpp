/*
 * Exercises the run-time library's streams, handles, environment lookup and clock against a booted
 * machine, and checks the results in host files, captured console text and model memory. Files are
 * opened by DOS name and compared by host path, so the name mapping is tested along the way. Two
 * tests call InitProcess again to rebuild the environment block and the PSP from chosen options.
 */
#include <cstring>

#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/process.h"
#include "pc/tests/dos_fixture.h"

namespace pc::testing {
namespace {

using Crt = DosFixture;

// Counts returned to the caller are in untranslated characters. The CrtPrintf below yields 5 for
// "a", LF, "12", LF, although seven bytes reach the file.
TEST_F(Crt, TextModeTurnsLineFeedsIntoCrLfAndBinaryModeDoesNot) {
    CrtFile* f = CrtOpen("TEXT.TXT", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CrtPrintf(f, "%s\n%d\n", "a", 12), 5);
    CrtClose(f);
    EXPECT_EQ(HostRead("work/TEXT.TXT"), "a\r\n12\r\n");

    f = CrtOpen("BIN.DAT", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CrtWrite("a\nb\r\n", 1, 5, f), 5u);
    CrtClose(f);
    EXPECT_EQ(HostRead("work/BIN.DAT"), "a\nb\r\n");

    // On a handle: setmode switches the translation.
    f = CrtOpen("MODE.TXT", "wb");
    int h = CrtFileno(f);
    // CrtSetMode returns the mode that was in force before the call, which is how the two switches
    // here are checked.
    EXPECT_EQ(CrtSetMode(h, CrtTextMode), CrtBinaryMode);
    // Three bytes are reported as written, though the added CR makes four in the file.
    EXPECT_EQ(CrtWriteHandle(h, "x\ny", 3), 3);
    EXPECT_EQ(CrtSetMode(h, CrtBinaryMode), CrtTextMode);
    EXPECT_EQ(CrtWriteHandle(h, "\n", 1), 1);
    CrtClose(f);
    EXPECT_EQ(HostRead("work/MODE.TXT"), "x\r\ny\n");
    // Nothing has been opened on handle 17, so the call fails.
    EXPECT_EQ(CrtSetMode(17, CrtTextMode), -1);
}

TEST_F(Crt, TextReadingEndsLinesAndStopsAtCtrlZ) {
    // The literal is split after \x1A because the letters a and f are hex digits and would be read
    // as part of the escape.
    HostWrite("work/in.txt", "one\r\ntwo\rx\r\nlast\x1A" "after");
    CrtFile* f = CrtOpen("IN.TXT", "r");
    ASSERT_NE(f, nullptr);
    char line[64];
    std::vector<std::string> lines;
    while (CrtGets(line, sizeof line, f)) lines.push_back(line);
    // A CR followed by LF becomes one LF, while the lone CR in the second line is kept. Ctrl-Z
    // ends the input, so "after" is never seen and the last line has no LF.
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\rx\n", "last"}));
    EXPECT_TRUE(CrtEof(f));
    CrtClose(f);
    // Binary reading sees every byte; a short buffer splits the line.
    f = CrtOpen("in.txt", "rb");
    char buf[64] = {};
    // All 22 bytes arrive: 5 and 7 for the two full lines, 4 for "last", 1 for Ctrl-Z and 5 for
    // "after".
    EXPECT_EQ(CrtRead(buf, 1, sizeof buf, f), 22u);
    EXPECT_EQ(std::string(buf, 22), std::string("one\r\ntwo\rx\r\nlast\x1A" "after"));
    CrtClose(f);
    f = CrtOpen("in.txt", "r");
    // The size includes the terminating zero, which leaves room for two characters.
    EXPECT_STREQ(CrtGets(line, 3, f), "on");
    CrtClose(f);
}

// A stream, its read-ahead and errno are the program's data: gone while
// the image is away, whole again after a correct read-back.
TEST_F(Crt, StreamsLiveInTheProgramsMemory) {
    HostWrite("work/lines.txt", "one\r\ntwo\r\nthree\r\n");
    CrtFile* f = CrtOpen("LINES.TXT", "r");
    ASSERT_NE(f, nullptr);
    char line[16];
    ASSERT_STREQ(CrtGets(line, sizeof line, f), "one\n");   // the rest waits in the read-ahead
    // This failure puts ENOENT in errno before the copy is taken, so the value must come back with
    // the image.
    EXPECT_EQ(CrtOpen("NONE.TXT", "r"), nullptr);
    const std::vector<uint8_t> image = CopyOutImage(m());
    // Zero is the fill because errno must then read as 0 and the stream as closed.
    PoisonImage(m(), 0x00);
    EXPECT_EQ(CrtGets(line, sizeof line, f), nullptr);   // no open stream there now
    EXPECT_EQ(CrtErrno(), 0);
    CopyBackImage(m(), image);
    EXPECT_EQ(CrtErrno(), CrtENOENT);
    EXPECT_STREQ(CrtGets(line, sizeof line, f), "two\n");
    EXPECT_STREQ(CrtGets(line, sizeof line, f), "three\n");
    EXPECT_EQ(CrtClose(f), 0);
}

TEST_F(Crt, UpdateModeSeeksAndTellsAcrossReadAhead) {
    HostWrite("work/rec.dat", "AAAABBBBCCCC");
    CrtFile* f = CrtOpen("REC.DAT", "r+b");
    ASSERT_NE(f, nullptr);
    // The fifth byte stays zero and ends the string for EXPECT_STREQ, since CrtRead adds no
    // terminator.
    char buf[5] = {};
    ASSERT_EQ(CrtRead(buf, 4, 1, f), 1u);
    // The position told is the program's own, four bytes in, however much the read-ahead has taken
    // from the file.
    EXPECT_EQ(CrtTell(f), 4);
    EXPECT_EQ(CrtWrite("bbbb", 1, 4, f), 4u);   // lands after what was read, not after the read-ahead
    // Origin 2 is the end of the file: 12 - 4 = 8, where CCCC starts. The seek also separates the
    // write from the read that follows, as C requires of an update stream.
    ASSERT_EQ(CrtSeek(f, -4, 2), 0);
    ASSERT_EQ(CrtRead(buf, 4, 1, f), 1u);
    EXPECT_STREQ(buf, "CCCC");
    CrtClose(f);
    EXPECT_EQ(HostRead("work/rec.dat"), "AAAAbbbbCCCC");

    f = CrtOpen("REC.DAT", "a");
    CrtPuts("+", f);
    CrtClose(f);
    EXPECT_EQ(HostRead("work/rec.dat"), "AAAAbbbbCCCC+");
}

TEST_F(Crt, OpenFailuresSetErrno) {
    HostWrite("work/ro.dat", "x");
    // With write permission gone, "r+b" and "w" must both report EACCES, not ENOENT, while "rb"
    // still opens.
    chmod((root + "/work/ro.dat").c_str(), 0444);
    EXPECT_EQ(CrtOpen("MISSING.DAT", "r"), nullptr);
    EXPECT_EQ(CrtErrno(), CrtENOENT);
    EXPECT_EQ(CrtOpen("RO.DAT", "r+b"), nullptr);
    EXPECT_EQ(CrtErrno(), CrtEACCES);
    EXPECT_EQ(CrtOpen("RO.DAT", "w"), nullptr);
    EXPECT_EQ(CrtErrno(), CrtEACCES);
    CrtFile* f = CrtOpen("RO.DAT", "rb");
    ASSERT_NE(f, nullptr);
    // Writing to a stream opened for reading transfers no elements and sets its error flag.
    EXPECT_EQ(CrtWrite("y", 1, 1, f), 0u);
    EXPECT_TRUE(CrtError(f));
    CrtClose(f);
}

TEST_F(Crt, StandardStreamsAreHandlesOneTwoAndFour) {
    EXPECT_EQ(CrtFileno(CrtStdout()), 1);
    EXPECT_EQ(CrtFileno(CrtStderr()), 2);
    EXPECT_EQ(CrtFileno(CrtStdprn()), 4);
    CrtPuts("no open\n", CrtStdout());
    CrtPrintf(CrtStderr(), "e%d", 1);
    EXPECT_EQ(t->console.stdoutText, "no open\r\n");
    EXPECT_EQ(t->console.stderrText, "e1");
    // The bell becomes the terminal bell once the screen is in use.
    t->console.screenInUse = true;
    // Character 7 must now be counted as a bell by the console.
    CrtPutc(7, CrtStdout());
    EXPECT_EQ(t->console.bells, 1);
}

TEST_F(Crt, GetenvReadsTheEnvironmentBlockInDosForm) {
    ProcessOptions o;
    o.useHostEnvironment = false;
    // No COMSPEC is given, so its expected value comes from SHELL. FOO and FOOD share a prefix, to
    // show that a lookup matches whole names.
    o.environment = {"TMP=" + root + "/work", "PATH=/usr/bin:/bin", "FOO=bar", "SHELL=" + root + "/bin/bash", "FOOD=x"};
    o.args = {"-U5", "-IABC.DEF"};
    InitProcess(m(), o);
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"TMP", "C:\\work"},
        {"COMSPEC", "C:\\bin\\bash"},
        {"PATH", "/usr/bin:/bin"},
        {"FOO", "bar"},
        {"FOOD", "x"},
        {"FO", nullptr},
        {"foo", nullptr},
        {"NONE", nullptr},
    };
    // "FO" fails because the byte after the name must be '=', and "foo" because case counts.
    for (const Case& c : cases) {
        const char* v = CrtGetenv(c.name);
        if (!c.value) {
            EXPECT_EQ(v, nullptr) << c.name;
        } else {
            ASSERT_NE(v, nullptr) << c.name;
            EXPECT_STREQ(v, c.value) << c.name;
        }
    }
    // The value is a view of the block itself.
    const char* tmp = CrtGetenv("TMP");
    // TMP is expected to be the block's first string, so its value starts after the four
    // characters of "TMP=".
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(tmp) - m().Mem(),
              static_cast<long>(map::Linear(map::EnvSeg, 0) + 4));

    // The PSP as the program finds it.
    auto w = [&](uint16_t off) { return m().Read16(map::Linear(map::PspSeg, off)); };
    EXPECT_EQ(w(map::PspEnvSeg), map::EnvSeg);
    EXPECT_EQ(w(map::PspHandleCount), 20);
    EXPECT_EQ(w(map::PspHandleTable), map::PspJft);
    EXPECT_EQ(w(map::PspHandleTable + 2), map::PspSeg);
    uint8_t n = m().Read8(map::Linear(map::PspSeg, map::PspTail));
    std::string tail;
    // The loop runs to n inclusive to take in the CR, which the length byte does not count: 14
    // characters here, 15 bytes read.
    for (uint8_t i = 0; i <= n; ++i) tail += static_cast<char>(m().Read8(map::Linear(map::PspSeg, static_cast<uint16_t>(map::PspTail + 1 + i))));
    EXPECT_EQ(tail, " -U5 -IABC.DEF\r");
    std::string fcb2;
    for (uint16_t i = 0; i < 12; ++i) fcb2 += static_cast<char>(m().Read8(map::Linear(map::PspSeg, static_cast<uint16_t>(map::PspFcb2 + i))));
    // Drive 0 means none was named; "-IABC" is padded to eight characters and DEF follows without
    // the dot. The explicit length 12 keeps the leading zero from ending the string.
    EXPECT_EQ(fcb2, std::string("\0-IABC   DEF", 12));
}

TEST_F(Crt, ALongHostEnvironmentKeepsWhatTheProgramReads) {
    ProcessOptions o;
    o.useHostEnvironment = false;
    // The two long strings come first in the list, so the short ones survive only if they are
    // sorted ahead or still tried after one that did not fit.
    o.environment = {"LS_COLORS=" + std::string(1500, 'c'), "A=" + std::string(600, 'a'), "TMP=" + root + "/tmp",
                     "COMSPEC=" + root + "/bin/sh", "B=b"};
    InitProcess(m(), o);
    EXPECT_STREQ(CrtGetenv("TMP"), "C:\\tmp");
    EXPECT_STREQ(CrtGetenv("COMSPEC"), "C:\\bin\\sh");
    EXPECT_STREQ(CrtGetenv("B"), "b");
    EXPECT_EQ(CrtGetenv("LS_COLORS"), nullptr);
    // The block still ends with the count word and the program's name.
    uint32_t base = map::Linear(map::EnvSeg, 0), at = 0;
    while (m().Read8(base + at) || m().Read8(base + at + 1)) ++at;
    // The scan stops at the last string's terminator, with the empty string's zero next to it. The
    // count word is therefore two bytes on and the program's name four.
    EXPECT_EQ(m().Read16(base + at + 2), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(m().Mem() + base + at + 4), "C:\\RENTSCHED.EXE");
}

TEST_F(Crt, DateAndTimeComeFromTheFixedTestClock) {
    // The digits read as 1988-01-05 14:05:09. The configuration is reloaded after the variable is
    // set, and again after it is removed, so the fixed clock does not carry over into later tests.
    setenv("RENTSCHED_TEST_CLOCK", "19880105140509", 1);
    host::ReloadConfig();
    Regs r;
    r.ah(0x2A);
    r = Call(r);
    EXPECT_EQ(r.cx, 1988);
    EXPECT_EQ(r.dh(), 1);
    EXPECT_EQ(r.dl(), 5);
    EXPECT_EQ(r.al(), 2);   // a Tuesday
    r.ah(0x2C);
    r = Call(r);
    EXPECT_EQ(r.ch(), 14);
    EXPECT_EQ(r.cl(), 5);
    EXPECT_EQ(r.dh(), 9);
    // DL holds hundredths of a second, which the fixed clock leaves at zero.
    EXPECT_EQ(r.dl(), 0);
    unsetenv("RENTSCHED_TEST_CLOCK");
    host::ReloadConfig();
}

}  // namespace
}  // namespace pc::testing
