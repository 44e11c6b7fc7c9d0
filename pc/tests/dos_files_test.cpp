/*
 * Drives the DOS file, device and drive functions as a program would, by filling registers, making
 * the call and reading the answer from the registers that come back. Many results are checked a
 * second time from outside, against host files below root, the captured console text or a
 * recording printer. Names without a path resolve in the host folder work, the current directory
 * of drive C:. AX holds a handle or a count when carry is clear and an error code when it is set,
 * so the two have to be read together.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "host/printer.h"
#include "pc/dos.h"
#include "pc/tests/dos_fixture.h"

namespace pc::testing {
namespace {

using Files = DosFixture;

TEST_F(Files, CreateWriteSeekReadDeleteThroughHandles) {
    Regs r = NameCall(0x3C00, "REPORT.TXT");
    ASSERT_FALSE(r.cf);
    uint16_t h = r.ax;
    EXPECT_EQ(h, 5);   // 0-4 are the standard devices
    r = Write(h, "hello world");
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(r.ax, 11);

    Regs s;
    s.ax = 0x4200;     // from the start: offset 6
    s.bx = h;
    s.cx = 0;
    s.dx = 6;
    s = Call(s);
    ASSERT_FALSE(s.cf);
    EXPECT_EQ(s.ax, 6);
    // Asking for 100 bytes with five left (offsets 6 to 10) gives a short read, not an error, and
    // leaves the position at 11.
    EXPECT_EQ(Read(h, 100), "world");
    s.ax = 0x4202;     // from the end: -5
    // The registers returned by the last call replaced those in s, so the handle is set again
    // before each seek.
    s.bx = h;
    // CX:DX is one signed 32-bit offset with CX as the high half: FFFF:FFFB is -5, and 11 - 5
    // gives 6. With CX at 0 the same DX would mean +65531.
    s.cx = 0xFFFF;
    s.dx = static_cast<uint16_t>(-5);
    s = Call(s);
    ASSERT_FALSE(s.cf);
    EXPECT_EQ(s.ax, 6);
    s.ax = 0x4201;     // before the start is refused
    s.bx = h;
    // FFFF:FF00 is -256, which from position 6 would land at -250.
    s.cx = 0xFFFF;
    s.dx = 0xFF00;
    EXPECT_TRUE(Call(s).cf);
    ASSERT_FALSE(Close(h).cf);
    EXPECT_EQ(HostRead("work/REPORT.TXT"), "hello world");

    // Opened again: a write of 0 bytes sets the end of the file.
    r = NameCall(0x3D02, "report.txt");
    ASSERT_FALSE(r.cf);
    h = r.ax;
    // The position at the moment of the empty write becomes the file's length, so moving to 5
    // first keeps "hello" and cuts the six bytes after it.
    s.ax = 0x4200;
    s.bx = h;
    s.cx = 0;
    s.dx = 5;
    Call(s);
    ASSERT_FALSE(Write(h, "").cf);
    Close(h);
    EXPECT_EQ(HostRead("work/REPORT.TXT"), "hello");

    EXPECT_FALSE(NameCall(0x4100, "Report.Txt").cf);
    EXPECT_FALSE(HostExists("work/REPORT.TXT"));
}

TEST_F(Files, ErrorsAreDosErrorCodes) {
    mkdir((root + "/work/SUB").c_str(), 0755);
    HostWrite("work/locked.dat", "x");
    chmod((root + "/work/locked.dat").c_str(), 0444);   // owner write bit off: read-only even for root
    HostWrite("work/exists.dat", "x");

    // The high byte of ax is the function and, for the open calls (3Dh), the low byte is the
    // access wanted: 0 read, 1 write, 2 both, which leaves 3 as an invalid one. The text in what
    // identifies the row when a check fails.
    struct Case {
        const char* what;
        uint16_t ax;
        const char* name;
        uint16_t error;
    } cases[] = {
        {"open a missing file", 0x3D00, "NOFILE.DAT", doserr::FileNotFound},
        {"open in a missing directory", 0x3D00, "NODIR\\X.DAT", doserr::PathNotFound},
        {"create in a missing directory", 0x3C00, "C:\\NODIR\\X.DAT", doserr::PathNotFound},
        {"open read-only for writing", 0x3D01, "LOCKED.DAT", doserr::AccessDenied},
        {"open read-only for both", 0x3D02, "locked.dat", doserr::AccessDenied},
        {"create over a read-only file", 0x3C00, "LOCKED.DAT", doserr::AccessDenied},
        {"delete a read-only file", 0x4100, "LOCKED.DAT", doserr::AccessDenied},
        {"delete a missing file", 0x4100, "NOFILE.DAT", doserr::FileNotFound},
        {"open a directory", 0x3D00, "SUB", doserr::AccessDenied},
        {"create new over an existing file", 0x5B00, "EXISTS.DAT", doserr::FileExists},
        {"invalid access code", 0x3D03, "EXISTS.DAT", doserr::InvalidAccess},
        {"unknown drive", 0x3D00, "Q:\\X.DAT", doserr::PathNotFound},
    };
    for (const Case& c : cases) {
        Regs r = NameCall(c.ax, c.name);
        EXPECT_TRUE(r.cf) << c.what;
        EXPECT_EQ(r.ax, c.error) << c.what;
    }
    // Read-only may still be read.
    Regs r = NameCall(0x3D00, "LOCKED.DAT");
    ASSERT_FALSE(r.cf);
    // The byte still being there also shows that the refused create and delete above left the file
    // untouched.
    EXPECT_EQ(Read(r.ax, 10), "x");
    // A handle opened for reading does not write, and a closed one is invalid.
    EXPECT_EQ(Write(r.ax, "y").ax, doserr::AccessDenied);
    Close(r.ax);
    EXPECT_EQ(Close(r.ax).ax, doserr::InvalidHandle);
    EXPECT_EQ(Close(99).ax, doserr::InvalidHandle);
}

TEST_F(Files, HandlesRunOutWithErrorFour) {
    HostWrite("work/a.dat", "x");
    int opened = 0;
    Regs r;
    for (;;) {
        r = NameCall(0x3D00, "A.DAT");
        if (r.cf) break;
        ++opened;
        // Bounds the loop, which would otherwise not end if opening never failed.
        ASSERT_LT(opened, 100);
    }
    EXPECT_EQ(r.ax, doserr::TooManyOpenFiles);
    EXPECT_EQ(opened, 15);   // 20 job file table entries less the five standard ones
    // Handle 5 is the first one the loop was given, as 0 to 4 were taken at the start.
    ASSERT_FALSE(Close(5).cf);
    EXPECT_FALSE(NameCall(0x3D00, "A.DAT").cf);   // the freed handle is reused
}

// A machine that goes while files are open takes their host descriptors with
// it, so one process can run machine after machine (tests, fuzzing).
TEST_F(Files, HostFilesOpenWhenTheMachineGoesAreClosed) {
    // F_GETFD fails on a number that is not open, so this counts the open descriptors below 4096.
    // Two counts can be compared because both scan the same range.
    auto openDescriptors = [] {
        int n = 0;
        for (int fd = 0; fd < 4096; ++fd) n += fcntl(fd, F_GETFD) != -1;
        return n;
    };
    HostWrite("work/a.dat", "x");
    // The baseline is taken with no machine present, the same state as after each round, so
    // descriptors a machine holds for itself do not blur the comparison.
    t.reset();
    const int before = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        t = std::make_unique<TestMachine>();
        // Ten files stay open on purpose and fit within the 15 free handles. If they leaked, three
        // rounds would add 30 descriptors.
        for (int i = 0; i < 10; ++i) ASSERT_FALSE(NameCall(0x3D00, "A.DAT").cf);
        t.reset();
    }
    EXPECT_EQ(openDescriptors(), before);
    t = std::make_unique<TestMachine>();
}

TEST_F(Files, NamesAreFoundWithoutRegardToCaseAndCreatedAsGiven) {
    mkdir((root + "/Data").c_str(), 0755);
    mkdir((root + "/Data/Users").c_str(), 0755);
    HostWrite("Data/Users/Report.Dat", "abc");
    Regs r = NameCall(0x3D00, "c:\\DATA\\users/REPORT.dat");
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(Read(r.ax, 10), "abc");
    Close(r.ax);
    // .. and . move through the tree; .. at the root stays there.
    r = NameCall(0x3D00, "..\\..\\..\\data\\.\\USERS\\report.dat");
    // The first .. leaves work for the root and the other two stay there, so the rest of the name
    // leads to the same file as before.
    ASSERT_FALSE(r.cf);
    Close(r.ax);
    // The leading backslash starts at the root instead of work. The folders are matched to the
    // existing Data/Users, while the new last part keeps the spelling it was given.
    r = NameCall(0x3C00, "\\data\\users\\NewFile.Txt");
    ASSERT_FALSE(r.cf);
    Close(r.ax);
    EXPECT_TRUE(HostExists("Data/Users/NewFile.Txt"));
    // A per-user name: 7\RNTCLIP.DAT is the host path 7/RNTCLIP.DAT.
    mkdir((root + "/work/7").c_str(), 0755);
    r = NameCall(0x3C00, "7\\RNTCLIP.DAT");
    ASSERT_FALSE(r.cf);
    Close(r.ax);
    EXPECT_TRUE(HostExists("work/7/RNTCLIP.DAT"));
}

TEST_F(Files, FindFirstAndNextWithAttributes) {
    HostWrite("work/b.dat", "12345");
    HostWrite("work/a.dat", "1");
    HostWrite("work/c.txt", "1");
    HostWrite("work/.hidden.dat", "1");
    mkdir((root + "/work/dir.dat").c_str(), 0755);
    chmod((root + "/work/b.dat").c_str(), 0444);
    const uint16_t dta = map::ProgDataOff + 0x400;
    Regs d;
    d.ah(0x1A);
    d.ds = Seg;
    d.dx = dta;
    Call(d);
    d.ah(0x2F);
    d = Call(d);
    EXPECT_EQ(d.es, Seg);
    EXPECT_EQ(d.bx, dta);

    // Runs one whole search and returns each match as name/attribute, followed by the error code
    // that ended it: 18 when the matches ran out, 2 when nothing matched at all, 3 when the folder
    // is missing. The 4Fh call names no file, because the search continues from the state kept in
    // the transfer area at dta.
    auto findAll = [&](const std::string& spec, uint16_t attr) {
        std::string names;
        Regs r = NameCall(0x4E00, spec, attr);
        while (!r.cf) {
            // Thirteen bytes hold an 8.3 name and its terminator; c_str() cuts at the first NUL,
            // so remains of a longer earlier name are not picked up.
            names += GetBytes(dta + 0x1E, 13).c_str();
            // The attribute prints in decimal: 32 is archive, 33 adds read-only, 34 is archive
            // plus hidden, and 16 is a directory.
            names += "/" + std::to_string(m().Read8(map::Linear(Seg, dta + 0x15))) + " ";
            Regs n;
            n.ah(0x4F);
            r = Call(n);
        }
        return names + std::to_string(r.ax);
    };
    EXPECT_EQ(findAll("*.DAT", 0), "a.dat/32 b.dat/33 18");
    // 0x16 is directory, system and hidden together; these kinds are added to the ordinary files,
    // not searched for instead of them. The order is by name, although b.dat was written first.
    EXPECT_EQ(findAll("*.*", 0x16), ".hidden.dat/34 a.dat/32 b.dat/33 c.txt/32 dir.dat/16 18");
    EXPECT_EQ(findAll("?.TXT", 0), "c.txt/32 18");
    EXPECT_EQ(findAll("B.DAT", 0x27), "b.dat/33 18");
    EXPECT_EQ(findAll("*.XYZ", 0), "2");
    EXPECT_EQ(findAll("C:\\NODIR\\*.*", 0), "3");
    // A name without wildcards that is there as written is found without
    // the folder's listing, under the same attribute rules.
    EXPECT_EQ(findAll("a.dat", 0), "a.dat/32 18");
    EXPECT_EQ(findAll(".hidden.dat", 0), "2");
    EXPECT_EQ(findAll(".hidden.dat", 0x02), ".hidden.dat/34 18");
    EXPECT_EQ(findAll("dir.dat", 0), "2");
    EXPECT_EQ(findAll("dir.dat", 0x10), "dir.dat/16 18");
    // Needs a host file system that tells case apart, so that C.TXT and c.txt exist side by side.
    // The exact spelling then yields one match and the wildcard both.
    HostWrite("work/C.TXT", "1");
    EXPECT_EQ(findAll("C.TXT", 0), "C.TXT/32 18");
    EXPECT_EQ(findAll("?.TXT", 0), "C.TXT/32 c.txt/32 18");
    NameCall(0x4E00, "B.DAT", 0);
    // b.dat is the one file here of five bytes, so a size left over from another match would not
    // pass.
    EXPECT_EQ(m().Read32(map::Linear(Seg, dta + 0x1A)), 5u);
}

TEST_F(Files, AttributesGetAndSet) {
    HostWrite("work/f.dat", "1");
    Regs r = NameCall(0x4300, "F.DAT");
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(r.cx, 0x20);
    // The third argument carries the new attributes; setting read-only reads back as 0x21 because
    // the archive bit is still reported.
    ASSERT_FALSE(NameCall(0x4301, "F.DAT", 0x01).cf);
    EXPECT_EQ(NameCall(0x4300, "F.DAT").cx, 0x21);
    EXPECT_EQ(NameCall(0x3D01, "F.DAT").ax, doserr::AccessDenied);
    ASSERT_FALSE(NameCall(0x4301, "F.DAT", 0x20).cf);
    Regs w = NameCall(0x3D01, "F.DAT");
    EXPECT_FALSE(w.cf);
    Close(w.ax);
    EXPECT_EQ(NameCall(0x4300, "NONE.DAT").ax, doserr::FileNotFound);
}

TEST_F(Files, CurrentDriveAndDirectoryComeFromTheWorkingDirectory) {
    Regs r;
    r.ah(0x19);
    EXPECT_EQ(Call(r).al(), 2);   // C:
    r.ah(0x47);
    r.dl(0);
    r.ds = Seg;
    r.si = BufOff;
    r = Call(r);
    ASSERT_FALSE(r.cf);
    EXPECT_STREQ(GetBytes(BufOff, 64).c_str(), "work");
    r.ah(0x47);
    r.dl(4);                      // D: is not mapped
    EXPECT_EQ(Call(r).ax, 15);
    r.ah(0x0E);
    // Drive numbering differs by function: 47h and 36h count from 1 with 0 as the current drive,
    // so D: is 4 there, while 0Eh and 19h count from 0, so D: is 3 here.
    r.dl(3);
    r = Call(r);
    EXPECT_GE(r.al(), 5);
    r.ah(0x19);
    EXPECT_EQ(Call(r).al(), 2);   // selecting a missing drive changes nothing

    r.ah(0x36);
    r.dl(0);
    r = Call(r);
    // 64 sectors of 512 bytes make clusters of 32768 bytes; BX counts the free clusters and DX the
    // total.
    EXPECT_EQ(r.ax, 64);
    EXPECT_EQ(r.cx, 512);
    EXPECT_LE(r.bx, r.dx);
    r.ah(0x36);
    r.dl(4);
    EXPECT_EQ(Call(r).ax, 0xFFFF);
}

TEST_F(Files, DeviceInformationAndRawMode) {
    Regs r;
    r.ax = 0x4400;
    r.bx = 1;
    r = Call(r);
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(r.dx, 0x80D3);      // CON: device, console in and out, cooked
    r.ax = 0x4401;
    r.bx = 1;
    // The high byte must be zero when setting, so the 0x80 of the value read is left out; bit 0x20
    // is raw mode, and it reads back as 0x80F3.
    r.dx = 0x00D3 | 0x20;
    ASSERT_FALSE(Call(r).cf);
    r.ax = 0x4400;
    r.bx = 0;                     // the same device behind handle 0
    EXPECT_EQ(Call(r).dx, 0x80F3);
    r.ax = 0x4400;
    r.bx = 4;
    EXPECT_EQ(Call(r).dx & 0x80, 0x80);
    Regs c = NameCall(0x3C00, "F.DAT");
    r.ax = 0x4400;
    r.bx = c.ax;
    r = Call(r);
    EXPECT_EQ(r.dx & 0x80, 0);    // a file, on drive C:
    // For a file the low bits give the drive counted from 0, so 2 is C:.
    EXPECT_EQ(r.dx & 0x1F, 2);
    r.ax = 0x4401;
    r.bx = c.ax;
    r.dx = 0x20;
    EXPECT_EQ(Call(r).ax, doserr::InvalidFunction);
    r.ax = 0x4400;
    r.bx = 30;
    EXPECT_EQ(Call(r).ax, doserr::InvalidHandle);
}

TEST_F(Files, ConsoleOutputGoesToTheHostStreamUntilTheScreenIsInUse) {
    Write(1, "no open\r\n");
    Write(2, "err");
    EXPECT_EQ(t->console.stdoutText, "no open\r\n");
    EXPECT_EQ(t->console.stderrText, "err");
    t->console.screenInUse = true;
    Write(1, "Hi\a");
    EXPECT_EQ(t->Row(0, 0, 2), "Hi");
    EXPECT_EQ(t->console.bells, 1);
    EXPECT_EQ(t->console.stdoutText, "no open\r\n");
    // 09h writes a $-terminated string the same way.
    PutBytes(NameOff, "OK$ignored");
    Regs r;
    r.ah(0x09);
    r.ds = Seg;
    r.dx = NameOff;
    Call(r);
    // The text goes on at column 2, where "Hi" left the cursor. The blank fifth cell shows that
    // nothing after the $ was written.
    EXPECT_EQ(t->Row(0, 0, 5), "HiOK ");
}

class RecordingPrinter : public host::PrinterSink {
public:
    bool Write(const char* bytes, size_t n) override {
        // Refusing comes before the append, so a failed write leaves data as it was.
        if (fail) return false;
        data.append(bytes, n);
        return true;
    }
    std::string data;
    bool fail = false;
};

TEST_F(Files, PrnIsHandleFourAndTheNamedDevice) {
    RecordingPrinter sink;
    host::SetPrinterSink(&sink);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x1B escape.
    EXPECT_FALSE(Write(4, "\x1B" "E").cf);
    Regs r = NameCall(0x3D01, "prn");
    ASSERT_FALSE(r.cf);
    EXPECT_FALSE(Write(r.ax, "page\f").cf);
    Close(r.ax);
    // Handle 4 and the handle opened by name feed the same sink, in the order written, and closing
    // the second adds nothing.
    EXPECT_EQ(sink.data, "\x1B" "Epage\f");
    sink.fail = true;
    Regs w = Write(4, "x");
    EXPECT_TRUE(w.cf);
    EXPECT_EQ(w.ax, doserr::AccessDenied);
    host::SetPrinterSink(nullptr);
    EXPECT_FALSE(HostExists("work/prn"));
}

}  // namespace
}  // namespace pc::testing
