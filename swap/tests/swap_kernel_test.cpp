// The run sequence: the command processor, EXEC's codes, the mouse and
// video state around the child, the kill key, and the launcher's messages.
#include <cstring>

#include "host/key_decoder.h"
#include "pc/bios.h"
#include "pc/crt.h"
#include "swap/launcher.h"
#include "swap/tests/kernel_fixture.h"

namespace swap::testing {
namespace {

// The tests call SwapExec, or RunSwapped in the launcher test, on a modelled machine and then
// check the result code, the vectors, the screen and the files left in C:\TEMP. The child is a
// lambda in g_child that runs in place of the command processor, and g_childRuns shows whether a
// run got that far. Environment, DOS services and hooks have to be set before the call. What one
// run leaves in the kernel data, such as the command processor path, is still there for the next
// run of the same test.
class SwapKernel : public KernelTest {
protected:
    // Copies the kernel's path buffer up to the first zero byte; the size bound ends the loop when
    // the path fills the whole buffer.
    std::string ComspecPath() {
        std::string s;
        for (uint16_t i = 0; i < kd::ComspecPathSize; ++i) {
            char c = static_cast<char>(kd::Get8(static_cast<uint16_t>(kd::ComspecPath + i)));
            if (!c) break;
            s += c;
        }
        return s;
    }
};

// The order of the cases matters: the first leaves drive D in the kernel's path buffer, so
// \COMMAND.COM in the second becomes D:\COMMAND.COM. Only D:\DOS holds the file, hence result 6.
TEST_F(SwapKernel, CommandProcessorPathFollowsComspecDriveRules) {
    mkdir((root + "/d/DOS").c_str(), 0755);
    HostWrite("d/DOS/COMMAND.COM", "");
    struct Case {
        const char* comspec;
        const char* path;
        uint16_t result;
    } cases[] = {
        {"D:\\DOS\\COMMAND.COM", "D:\\DOS\\COMMAND.COM", 0},
        {"\\COMMAND.COM", "D:\\COMMAND.COM", 6},   // keeps the drive of the path before
    };
    for (const Case& c : cases) {
        Environment({std::string("COMSPEC=") + c.comspec});
        EXPECT_EQ(SwapExec(""), c.result) << c.comspec;
        EXPECT_EQ(ComspecPath(), c.path) << c.comspec;
    }
}

TEST_F(SwapKernel, ComspecWithoutDriveOnTheFirstRunIsOnDriveC) {
    Environment({"COMSPEC=\\COMMAND.COM"});
    EXPECT_EQ(SwapExec(""), 0);
    EXPECT_EQ(ComspecPath(), "C:\\COMMAND.COM");
    EXPECT_EQ(g_childRuns, 1);
}

TEST_F(SwapKernel, MissingCommandProcessorChangesNothing) {
    Environment({"COMSPEC=C:\\NOPE.COM"});
    // Gives the vector table an entry that a run would replace while the image is out, so the
    // comparison below has something to detect.
    m().SetVector(0x1C, ProgramCode(0));
    std::vector<FarPtr> before = Vectors();
    EXPECT_EQ(SwapExec("C:\\TEMP;"), 6);
    EXPECT_EQ(Vectors(), before);
    EXPECT_TRUE(Files("c/TEMP").empty());
}

void NoMemoryExec(Machine&, Regs& r) { pc::DosFail(r, 8); }
void BadFormatExec(Machine&, Regs& r) { pc::DosFail(r, 11); }

// Code 8 from EXEC comes back as 19, while 11 passes through unchanged. The second registration
// takes over function 4Bh from the first.
TEST_F(SwapKernel, ExecErrorsAreReturnedAndEightBecomesNineteen) {
    pc::RegisterDosService(m(), 0x4B, NoMemoryExec);
    EXPECT_EQ(SwapExec("C:\\TEMP;"), 19);
    pc::RegisterDosService(m(), 0x4B, BadFormatExec);
    EXPECT_EQ(SwapExec("C:\\TEMP;"), 11);
    EXPECT_TRUE(Files("c/TEMP").empty()) << "the image was read back and its file deleted";
}

TEST_F(SwapKernel, MouseStateIsSavedAndGivenBack) {
    // One size below the 800-byte limit, one exactly on it and one above; the oversized state must
    // still let the run succeed.
    for (uint16_t size : {uint16_t(100), uint16_t(800), uint16_t(900)}) {
        pc::InstallMouseDriver(m(), size);
        uint32_t state = pc::map::Linear(pc::MouseSeg, pc::MouseStateOff);
        uint8_t first = m().Read8(state);
        g_child = [&](Machine& mm) { mm.Write8(state, static_cast<uint8_t>(first + 1)); };
        ASSERT_EQ(SwapExec(""), 0);
        if (size <= 800) EXPECT_EQ(m().Read8(state), first) << size;
        else EXPECT_EQ(m().Read8(state), first + 1) << "a state over 800 bytes is not saved";
    }
    // A vector 33h whose handler starts with IRET is no driver.
    m().PlaceNullHandler(pc::MouseEntry);
    // The last child refers to locals of the loop body that no longer exist, so it must go before
    // the next run.
    g_child = nullptr;
    EXPECT_EQ(SwapExec(""), 0);
}

TEST_F(SwapKernel, VideoModeChangedByTheChildIsSetBack) {
    g_child = [](Machine& mm) {
        Regs r;
        r.ax = 0x0001;   // 40 columns
        mm.Int(0x10, r);
    };
    ASSERT_EQ(SwapExec(""), 0);
    Regs r;
    // Function 0Fh returns the mode in AL and the column count in AH: mode 3 with 80 columns,
    // where the child had set mode 1.
    r.ah(0x0F);
    m().Int(0x10, r);
    EXPECT_EQ(r.al(), 3);
    EXPECT_EQ(r.ah(), 80);
}

TEST_F(SwapKernel, KillKeyEndsAProgramOutsideDosAndIsLostAtThePrompt) {
    const host::KeyEvent kill{host::CtrlAltIns, host::shift::Ctrl | host::shift::Alt};
    bool after = false;
    g_child = [&](Machine& mm) {
        Regs r;
        r.ah(0x2C);
        mm.Int(0x21, r);   // a DOS call has returned: the child runs outside DOS
        mm.KeyArrived(kill);
        // Reached only if KeyArrived returns; the kill key must end the child before that.
        after = true;
    };
    EXPECT_EQ(SwapExec(""), 0);
    EXPECT_FALSE(after) << "the kill key ended the child";

    // Waiting inside DOS (at the prompt) the key is lost; other keys pass.
    uint16_t got = 0;
    g_child = [&](Machine& mm) {
        Regs r;
        r.ah(0x08);
        mm.Int(0x21, r);
        got = r.al();
        after = true;
    };
    // The kill key is queued ahead of 'x', so reading 'x' first shows that it was dropped and did
    // not end the wait.
    t->console.Push(kill);
    t->console.Push('x');
    EXPECT_EQ(SwapExec(""), 0);
    EXPECT_TRUE(after);
    EXPECT_EQ(got, 'x');
    EXPECT_EQ(m().GetVector(0x09), pc::BiosInt09) << "the keyboard vector is back";
}

TEST_F(SwapKernel, TooManyHandlesDeletesTheMemoryFile) {
    const uint32_t count = pc::map::Linear(pc::map::PspSeg, pc::map::PspHandleCount);
    m().Write16(count, 256);
    EXPECT_EQ(SwapExec("C:\\TEMP;"), 14);
    EXPECT_TRUE(Files("c/TEMP").empty());
    EXPECT_EQ(g_childRuns, 0);
    // 255 handles are not too many; and the failure of the run before is
    // not the next run's (what the steps after the image hand back is kept
    // where the read-back cannot set it back).
    m().Write16(count, 255);
    EXPECT_EQ(SwapExec("C:\\TEMP;"), 0);
    EXPECT_EQ(g_childRuns, 1);
    m().Write16(count, 20);
}

TEST_F(SwapKernel, LauncherShowsTheKernelsFailure) {
    struct Case {
        const char* comspec;
        bool hookKeyboard;
        const char* message;
    } cases[] = {
        {"C:\\NOPE.COM", false, "Zedozu error = 6 "},
        {"C:\\COMMAND.COM", true, "Zedozu error with itnterupt, # 9 "},
    };
    // The hooked vector 09h has no keeper, so the kernel's result is 13 + 9 * 256 = 2317; the
    // message shows the 9 from its high byte.
    for (const Case& c : cases) {
        Environment({std::string("COMSPEC=") + c.comspec, "TMP=C:\\TEMP"});
        FarPtr keyboard = m().GetVector(0x09);
        if (c.hookKeyboard) {
            // The program's own keyboard hook, chaining to the BIOS.
            FarPtr hook = ProgramCode(0);
            m().PlaceCode(hook, [](Machine& mm, Regs& r) { mm.CallFar(pc::BiosInt09, r); });
            m().SetVector(0x09, hook);
        }
        t->console.screenInUse = true;
        std::string row;
        // The message row is read while the launcher waits for a key, before the N that answers it
        // can change the screen.
        t->console.refill = [&](host::HeadlessConsole& con) {
            row = t->Row(24, 0, static_cast<int>(std::strlen(c.message)));
            con.Push('N');
            return true;
        };
        RunSwapped();
        t->console.refill = nullptr;
        EXPECT_EQ(row, c.message);
        m().SetVector(0x09, keyboard);
    }
}

}  // namespace
}  // namespace swap::testing

namespace swap::testing {
namespace {

inline uint8_t g_dosMajor = 5;
void VersionOfTheTest(Machine&, Regs& r) {
    r.al(g_dosMajor);
    r.ah(0);
    r.bx = r.cx = 0;
}

// INT 24h while the child runs is the kernel's: ignore (0) under DOS 2,
// fail (3) under DOS 3 and later.
TEST_F(SwapKernel, TheCriticalErrorAnswerFollowsTheDosVersion) {
    const struct {
        uint8_t major, answer;
    } cases[] = {{5, 3}, {3, 3}, {2, 0}};
    for (const auto& c : cases) {
        g_dosMajor = c.major;
        pc::RegisterDosService(m(), 0x30, VersionOfTheTest);
        int answer = -1;
        g_child = [&](Machine& mm) {
            Regs r;
            r.ax = 0x1A00;   // what DOS passes: a write error on drive A:
            mm.Int(0x24, r);
            answer = r.al();
        };
        ASSERT_EQ(SwapExec(""), 0) << int{c.major};
        EXPECT_EQ(answer, c.answer) << "DOS " << int{c.major};
    }
}

// Step 21 puts the PSP's dword at 2Eh, its handle count and pointer and the
// handle table back as they were, before the memory file is opened again:
// a child that leaves them wrong (here no handle left to open a file with)
// neither loses the program's files nor the read-back.
TEST_F(SwapKernel, ThePspHandleTableIsPutBackBeforeTheReadBack) {
    const uint32_t psp = pc::map::Linear(pc::map::PspSeg, 0);
    auto psps = [&] {
        return std::string(reinterpret_cast<const char*>(m().Mem()) + psp + pc::map::PspJft, 20) +
               std::string(reinterpret_cast<const char*>(m().Mem()) + psp + pc::map::PspDword2E, 10);
    };
    pc::CrtOpen("C:\\COMMAND.COM", "r");   // a file of the program's own: a handle in the table
    const std::string before = psps();
    g_child = [&](Machine& mm) {
        for (uint16_t i = 0; i < 20; ++i) mm.Write8(psp + pc::map::PspJft + i, 0xFF);
        mm.Write32(psp + pc::map::PspDword2E, 0xDEADBEEF);
        mm.Write16(psp + pc::map::PspHandleCount, 0);
        mm.Write32(psp + pc::map::PspHandleTable, 0x12345678);
    };
    ASSERT_EQ(SwapExec(""), 0);
    EXPECT_EQ(psps(), before);
}

// Step 7 gives the child the usual cursor: lines 6 and 7 in the colour text
// modes, 12 and 13 in mode 7, whatever shape the program had.
TEST_F(SwapKernel, TheChildGetsTheCursorShapeOfItsMode) {
    for (bool mono : {false, true}) {
        TearDown();
        SetUp();
        if (mono) {
            Regs mode;
            mode.ax = 0x0007;
            m().Int(0x10, mode);
        }
        Regs hide;
        hide.ah(0x01);
        hide.cx = 0x2000;   // the program keeps the cursor hidden
        m().Int(0x10, hide);
        uint16_t shape = 0;
        g_child = [&](Machine& mm) {
            Regs r;
            r.ah(0x03);
            r.bh(0);
            mm.Int(0x10, r);
            shape = r.cx;
        };
        ASSERT_EQ(SwapExec(""), 0);
        EXPECT_EQ(shape, mono ? 0x0C0D : 0x0607) << (mono ? "mode 7" : "mode 3");
    }
}

// A mouse vector whose handler starts with IRET, or whose offset is 0, is no
// driver: it is never called.
TEST_F(SwapKernel, AMouseVectorThatIsNoDriverIsNotCalled) {
    int calls = 0;
    const FarPtr iretFirst = pc::MouseEntry;
    const FarPtr offsetZero{0x0120, 0x0000};
    for (FarPtr at : {iretFirst, offsetZero}) {
        calls = 0;
        m().PlaceCode(at, [&](Machine&, Regs& r) {
            ++calls;
            r.bx = 16;   // a state size a caller would take
        }, at.off == 0 ? 0xFB : 0xCF);
        m().SetVector(0x33, at);
        ASSERT_EQ(SwapExec(""), 0);
        EXPECT_EQ(calls, 0) << at.seg << ":" << at.off;
    }
}

}  // namespace
}  // namespace swap::testing
