/*
 * Checks how the run-time library's spawn call runs built-in programs and host scripts, and what
 * each leaves behind in exit codes, error numbers, memory blocks and the current PSP. The fixture
 * lays out a scratch directory tree and starts the process with a PATH into it; tests then write
 * scripts there or register built-ins and spawn them by DOS names. The last tests feed keys to see
 * that keyboard and Ctrl-C interrupts reach their handlers.
 */
#include <sys/stat.h>

#include <chrono>

#include "pc/builtin.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/dos_memory.h"
#include "pc/process.h"
#include "pc/tests/dos_fixture.h"

namespace pc::testing {
namespace {

class Exec : public DosFixture {
protected:
    // The process is set up a second time because the environment block is written only there; the
    // base fixture must run first, as it provides root and the machine.
    void SetUp() override {
        DosFixture::SetUp();
        mkdir((root + "/bin").c_str(), 0755);
        ProcessOptions o;
        o.useHostEnvironment = false;
        o.environment = {"PATH=" + root + "/bin", "TMP=" + root + "/work", "SHELL=/bin/sh"};
        InitProcess(m(), o);
    }
    void Script(const std::string& rel, const std::string& body, mode_t mode = 0755) {
        HostWrite(rel, "#!/bin/sh\n" + body + "\n");
        chmod((root + "/" + rel).c_str(), mode);
    }
    // The list must include the program's own name as its first entry; the null pointer added here
    // ends it, as C argument vectors require.
    int Spawn(const char* path, std::initializer_list<const char*> args) {
        std::vector<const char*> v(args);
        v.push_back(nullptr);
        return CrtSpawn(path, v.data());
    }
};

// Filled by RecordingMain during a spawn and read by the test after it returns.
std::vector<std::string> g_seenArgs;
uint16_t g_seenPsp = 0;

int RecordingMain(Machine& m, const std::vector<std::string>& argv) {
    g_seenArgs = argv;
    g_seenPsp = CurrentPsp(m);
    return 7;
}

// Allocates 0x40 paragraphs (1 KiB) and returns without freeing them, which is what makes it stay
// resident.
int ResidentMain(Machine& m, const std::vector<std::string>&) {
    Regs r;
    r.ah(0x48);
    r.bx = 0x40;
    m.Int(0x21, r);
    return r.cf ? 1 : 0;
}

// The exit code is AL, so the parent sees 9; a 1 would mean that function 4Ch had returned.
int ExitingMain(Machine& m, const std::vector<std::string>&) {
    Regs r;
    r.ax = 0x4C09;
    m.Int(0x21, r);
    return 1;   // not reached
}

TEST_F(Exec, BuiltinsComeFirstWithTheirArgumentsAndOwnPsp) {
    // Registered with an extension in lower case and spawned without one in upper case, so the
    // lookup must ignore both.
    RegisterBuiltin(m(), "tester.exe", RecordingMain);
    EXPECT_EQ(Spawn("TESTER", {"tester", "a b", "c"}), 7);
    EXPECT_EQ(g_seenArgs, (std::vector<std::string>{"tester", "a b", "c"}));
    EXPECT_NE(g_seenPsp, map::PspSeg);
    EXPECT_EQ(CurrentPsp(m()), map::PspSeg);
    // Its PSP block is given back: nothing else stays owned by it.
    bool left = false;
    WalkArena(m(), [&](const ArenaBlock& b) { if (b.owner == g_seenPsp) left = true; });
    EXPECT_FALSE(left);
    UnregisterBuiltin(m(), "TESTER");
    EXPECT_EQ(Spawn("tester.exe", {"tester"}), -1);
    EXPECT_EQ(CrtErrno(), CrtENOENT);
}

TEST_F(Exec, ABuiltinThatKeepsABlockStaysResidentAndFourCEndsOnlyIt) {
    RegisterBuiltin(m(), "resident", ResidentMain);
    RegisterBuiltin(m(), "quitter", ExitingMain);
    EXPECT_EQ(Spawn("resident.com", {"resident"}), 0);
    int owned = 0;
    // Free blocks, the program's own and DOS's are skipped, so what remains belongs to the
    // resident.
    WalkArena(m(), [&](const ArenaBlock& b) {
        if (b.owner != 0 && b.owner != map::PspSeg && b.owner != map::DosOwner) ++owned;
    });
    EXPECT_EQ(owned, 2);   // its PSP and its own block
    EXPECT_EQ(Spawn("quitter", {"quitter"}), 9);
    EXPECT_EQ(CurrentPsp(m()), map::PspSeg);
}

// The same function 4Ch that only ends a child throws SessionEnd when the program itself calls it,
// with AL as the exit code.
TEST_F(Exec, FourCInTheProgramEndsTheSession) {
    Regs r;
    r.ax = 0x4C02;
    try {
        Call(r);
        FAIL();
    } catch (const SessionEnd& e) {
        EXPECT_EQ(e.exitCode, 2);
    }
}

TEST_F(Exec, HostProgramsWithoutRegardToCaseAndExtensionKeepTheirArguments) {
    // Each argument is written with a bar after it, so a split or joined argument would change the
    // text; the script's own name is not among them.
    Script("work/prog", "printf '%s|' \"$@\" > \"$(dirname \"$0\")/args.out\"; exit 5");
    EXPECT_EQ(Spawn("PROG.EXE", {"PROG.EXE", "2", "123 Main St", "C:\\X"}), 5);
    EXPECT_EQ(HostRead("work/args.out"), "2|123 Main St|C:\\X|");
    // Found on PATH when not in the current directory.
    Script("bin/tool", "exit 3");
    EXPECT_EQ(Spawn("TOOL.EXE", {"TOOL.EXE"}), 3);
    // One suspend and one resume for each of the two host programs spawned above.
    EXPECT_EQ(t->console.suspends, 2);
    EXPECT_EQ(t->console.resumes, 2);
}

TEST_F(Exec, SpawnFailuresCarryTheirRunTimeErrors) {
    Script("work/noexec", "exit 0", 0644);
    HostWrite("work/noshell", "#!/nonexistent/sh\nexit 0\n");
    chmod((root + "/work/noshell").c_str(), 0755);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    HostWrite("work/garbage", "\x7f" "ELF?not really");
    chmod((root + "/work/garbage").c_str(), 0755);
    struct Case {
        const char* what;
        const char* path;
        int err;
    } cases[] = {
        {"missing", "ADDENDUM.EXE", CrtENOENT},
        {"missing directory", "C:\\NODIR\\ADDENDUM.EXE", CrtENOENT},
        {"no execute permission", "NOEXEC", CrtENOEXEC},
        // There, but what runs it is not: DOS's "file not found", as for a
        // command processor on its pseudo-terminal.
        {"its interpreter missing", "NOSHELL", CrtENOENT},
        {"not a program", "GARBAGE", CrtENOEXEC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Spawn(c.path, {c.path}), -1) << c.what;
        EXPECT_EQ(CrtErrno(), c.err) << c.what;
    }
    // 130 characters exceed the 126 a PSP command tail holds. NOEXEC alone gives CrtENOEXEC, so
    // this also shows that the length error comes first.
    std::string longArg(130, 'x');
    EXPECT_EQ(Spawn("NOEXEC", {"NOEXEC", longArg.c_str()}), -1);
    EXPECT_EQ(CrtErrno(), CrtE2BIG);
}

TEST_F(Exec, NoFreeMemoryIsErrorEight) {
    Script("work/prog", "exit 0");
    Regs r;
    r.ah(0x48);
    r.bx = 0xFFFF;
    // Asking for 0xFFFF paragraphs must fail, and DOS then returns the largest free size in BX.
    // The next call reuses that BX but sets AH again, since AX now holds the error code.
    r = Call(r);
    ASSERT_TRUE(r.cf);
    r.ah(0x48);   // take all that is left
    r = Call(r);
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(Spawn("PROG", {"PROG"}), -1);
    EXPECT_EQ(CrtErrno(), CrtENOMEM);
}

TEST_F(Exec, AChildLeavesItsBytesInTheFreeMemory) {
    Script("work/prog", "exit 0");
    uint16_t freeSeg = 0;
    // A block's header takes one paragraph, so its usable memory starts at mcb + 1; the first free
    // block is taken.
    WalkArena(m(), [&](const ArenaBlock& b) { if (b.owner == 0 && !freeSeg) freeSeg = static_cast<uint16_t>(b.mcb + 1); });
    ASSERT_NE(freeSeg, 0);
    m().Write8(map::Linear(freeSeg, 0x100), 0x12);
    EXPECT_EQ(Spawn("PROG", {"PROG"}), 0);
    EXPECT_NE(m().Read8(map::Linear(freeSeg, 0x100)), 0x12);
    // 'Z' marks the last header in the chain, so the free block must again be the final one after
    // the child has gone.
    EXPECT_EQ(m().Read8(map::Linear(static_cast<uint16_t>(freeSeg - 1), 0)), 'Z');   // headers untouched
}

// A keyboard handler like the swap kernel's kill key: Ctrl+Alt+Ins ends the
// running program when DOS is not busy.
void KillKey(Machine& m, Regs&) {
    // 0x0C is Ctrl (0x04) plus Alt (0x08), and both must be down. Masking with 0x7F drops the
    // release bit, so 0x52 and 0xD2 both count as Ins.
    uint8_t flags = m.Read8(map::Linear(map::BdaSeg, map::BdaShiftFlags));
    if ((flags & 0x0C) == 0x0C && (m.In(0x60) & 0x7F) == 0x52 && !m.InDos()) {
        Regs t;
        t.ax = 0x4C00;
        m.Int(0x21, t);
    }
}

TEST_F(Exec, KeysRaiseTheKeyboardInterruptWhileAHostChildRuns) {
    // Exit code 0 instead of 4, well before the 20 seconds are over, proves that the handler ended
    // the child.
    Script("work/slow", "sleep 20; exit 4");
    FarPtr handler{map::ImageSeg, map::KernelCodeOff};   // where the kernel's resident code is
    m().PlaceCode(handler, KillKey);
    m().SetVector(0x09, handler);
    t->console.Push(0x5200, 0x0C);   // Ctrl+Alt+Ins
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Spawn("SLOW", {"SLOW"}), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Exec, CtrlCReachesTheRunTimeHookAndIsDropped) {
    // 0x2E03 is Ctrl-C and 0x1E61 is 'a'. The hook clears carry, so the read goes on and returns
    // the second key.
    t->Keys({0x2E03, 0x1E61});
    Regs r;
    r.ah(0x08);
    r = Call(r);
    EXPECT_EQ(r.al(), 'a');
    EXPECT_EQ(m().GetVector(0x23), CrtCtrlCHook);
}

}  // namespace
}  // namespace pc::testing
