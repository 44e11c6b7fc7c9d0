// The vector policy as the child sees it: what each vector holds while the
// command processor runs, and that every vector is back afterwards.
#include <map>

#include "pc/bios.h"
#include "pc/process.h"
#include "swap/tests/kernel_fixture.h"

namespace swap::testing {
namespace {

enum class During { Same, Null, Critical, Terminate, Keeper };

struct VectorCase {
    const char* name;
    uint8_t vector;
    bool inProgram;   // hooked by the program above the cut (else a BIOS address)
    During during;
};

class VectorPolicy : public KernelTest {
protected:
    FarPtr Expected(During d, uint8_t v, FarPtr before) {
        switch (d) {
            case During::Same: return before;
            case During::Null: return kd::At(kd::NullHandler);
            case During::Critical: return kd::At(kd::CriticalHandler);
            case During::Terminate:
                return FarPtr{m().Read16(pc::map::Linear(pc::map::PspSeg, 0x0C)), m().Read16(pc::map::Linear(pc::map::PspSeg, 0x0A))};
            case During::Keeper:
                return FarPtr{m().Read16(pc::map::Linear(pc::KeeperSeg, static_cast<uint16_t>(pc::KeeperTableOff + v * 4 + 2))),
                              m().Read16(pc::map::Linear(pc::KeeperSeg, static_cast<uint16_t>(pc::KeeperTableOff + v * 4)))};
        }
        return before;
    }
    void Check(const std::vector<VectorCase>& cases) {
        for (size_t i = 0; i < cases.size(); ++i)
            m().SetVector(cases[i].vector, cases[i].inProgram ? ProgramCode(static_cast<uint16_t>(0x10 * i)) : pc::BiosDummyIret);
        std::vector<FarPtr> before = Vectors();
        std::vector<FarPtr> seen;
        uint8_t maskSeen = 0;
        g_child = [&](Machine& mm) {
            for (int v = 0; v < 256; ++v) seen.push_back(mm.GetVector(static_cast<uint8_t>(v)));
            seen[0x09] = kd::GetFar(kd::SavedKeyboard);   // under the kill key
            maskSeen = mm.In(0x21);
            // A resident the child leaves behind hooks DOS and chains on.
            FarPtr hook{0x9000, 0x0000};
            mm.PlaceCode(hook, [](Machine& m2, Regs& r) { m2.CallFar(pc::DosInt21, r); });
            mm.SetVector(0x21, hook);
            mm.SetVector(0x60, pc::BiosDummyIret);
        };
        // Every IRQ unmasked to begin with, so that each bit the run masks is seen.
        m().Out(0x21, 0x00);
        const uint8_t mask = 0x00;
        ASSERT_EQ(SwapExec(""), 0);
        ASSERT_EQ(g_childRuns, 1);
        for (const VectorCase& c : cases) {
            FarPtr want = Expected(c.during, c.vector, before[c.vector]);
            EXPECT_EQ(seen[c.vector], want) << c.name;
        }
        bool irq3 = false, irq4 = false;
        for (const VectorCase& c : cases) {
            irq3 |= c.vector == 0x0B && c.inProgram;
            irq4 |= c.vector == 0x0C && c.inProgram;
        }
        EXPECT_EQ(maskSeen, mask | (irq3 ? 0x08 : 0) | (irq4 ? 0x10 : 0));
        EXPECT_EQ(m().In(0x21), mask) << "the saved mask is back";
        std::vector<FarPtr> after = Vectors();
        for (int v = 0; v < 256; ++v) EXPECT_EQ(after[v], before[v]) << "vector " << v;
    }
};

TEST_F(VectorPolicy, EachClassWithoutKeeper) {
    Check({
        {"INT 00h replaced in every run", 0x00, true, During::Null},
        {"INT 01h replaced even when it points elsewhere", 0x01, false, During::Null},
        {"INT 02h replaced even when it points elsewhere", 0x02, false, During::Null},
        {"INT 03h replaced even when it points elsewhere", 0x03, false, During::Null},
        {"Ctrl-C 23h replaced even when it points elsewhere", 0x23, false, During::Null},
        {"INT 1Ch in the program: the null handler", 0x1C, true, During::Null},
        {"INT 05h in the BIOS stays", 0x05, false, During::Same},
        {"emulator vector 34h", 0x34, true, During::Null},
        {"emulator vector 3Dh", 0x3D, true, During::Null},
        {"terminate address 22h", 0x22, true, During::Terminate},
        {"critical error 24h", 0x24, false, During::Critical},
        {"IRQ 3 is masked, not replaced", 0x0B, true, During::Same},
        {"IRQ 4 is masked, not replaced", 0x0C, true, During::Same},
        {"a restore-only vector stays", 0x60, true, During::Same},
        {"Ctrl-Break 1Bh replaced even when it points elsewhere", 0x1B, false, During::Null},
    });
}

TEST_F(VectorPolicy, EachClassWithKeeper) {
    pc::InstallVectorKeeper(m());
    Check({
        {"INT 00h from the keeper", 0x00, true, During::Keeper},
        {"INT 09h hooked in the program: the keeper's value", 0x09, true, During::Keeper},
        {"INT 1Ch from the keeper", 0x1C, true, During::Keeper},
        {"critical error stays the kernel's", 0x24, true, During::Critical},
        {"terminate address stays the program's", 0x22, true, During::Terminate},
        {"IRQ 4 masked", 0x0C, true, During::Same},
    });
}

TEST_F(VectorPolicy, KeeperOnlyVectorWithoutKeeperFailsBeforeAnythingIsWritten) {
    m().SetVector(0x09, ProgramCode(0));
    m().SetVector(0x1C, ProgramCode(0x10));
    std::vector<FarPtr> before = Vectors();
    uint8_t mask = m().In(0x21);
    EXPECT_EQ(SwapExec("C:\\TEMP;"), 0x090D);
    EXPECT_EQ(g_childRuns, 0);
    EXPECT_TRUE(Files("c/TEMP").empty());
    EXPECT_EQ(Vectors(), before);
    EXPECT_EQ(m().In(0x21), mask);
}

// A keeper that stops answering while the child runs: after the child the
// vector still gets a value that does not lead into the missing image.
TEST_F(VectorPolicy, KeeperThatFallsSilentLeavesTheNullHandler) {
    pc::InstallVectorKeeper(m());
    m().SetVector(0x1C, ProgramCode(0));
    g_child = [this](Machine&) {
        pc::SilenceVectorKeeper(m(), true);
        std::remove(MemoryFileHostPath().c_str());
    };
    // The insert-disk prompt comes after the after-child pass.
    FarPtr atPrompt{};
    t->console.refill = [&](host::HeadlessConsole& c) {
        atPrompt = m().GetVector(0x1C);
        c.Push(0x011B);
        c.Push(0x2166);
        c.refill = nullptr;
        return true;
    };
    EXPECT_THROW(SwapExec(""), pc::SessionEnd);
    EXPECT_EQ(atPrompt, kd::At(kd::NullHandler));
}

// Without the replace pass a timer tick in the child reaches the program's
// poisoned code, and the model says so.
TEST_F(VectorPolicy, WithoutTheReplacePassTheChildReachesPoisonedCode) {
    m().SetVector(0x1C, ProgramCode(0));
    g_child = [](Machine& mm) {
        Regs r;
        mm.Int(0x1C, r);
    };
    ASSERT_EQ(SwapExec(""), 0) << "with the policy the tick reaches the null handler";
    SetReplacePassEnabled(false);
    try {
        SwapExec("");
        FAIL() << "the child ran the program's swapped-out code";
    } catch (const pc::SessionEnd& e) {
        EXPECT_EQ(e.exitCode, pc::ExitInternalError);
    }
    SetReplacePassEnabled(true);
}

// What INT 00h (replaced by the null handler or the keeper's value in the
// run) holds when the program has ended: R restarts the machine as it
// stands, F first sets every saved value back, the run-time library's
// divide hook in the lost image among them.
enum class Int0At { Null, Saved, Keeper };

struct FatalCase {
    const char* name;
    bool keeper;
    std::vector<uint16_t> keys;   // after Esc at the insert-disk prompt
    bool asked;
    int exitCode;
    Int0At int0;
};

TEST_F(VectorPolicy, FatalExitAsksOnlyWithoutKeeper) {
    const FatalCase cases[] = {
        {"no keeper, R reboots", false, {0x2D78, 0x1372}, true, pc::ExitRestart, Int0At::Null},
        {"no keeper, F flushes", false, {0x2166}, true, 2, Int0At::Saved},
        {"keeper: no question", true, {}, false, 2, Int0At::Keeper},
    };
    for (const FatalCase& c : cases) {
        TearDown();
        SetUp();
        if (c.keeper) pc::InstallVectorKeeper(m());
        g_child = [this](Machine&) { std::remove(MemoryFileHostPath().c_str()); };
        t->console.Push(0x011B);   // Esc at the insert-disk prompt
        for (uint16_t k : c.keys) t->console.Push(k);
        int code = -1;
        try {
            SwapExec("");
        } catch (const pc::SessionEnd& e) {
            code = e.exitCode;
        }
        EXPECT_EQ(code, c.exitCode) << c.name;
        std::string text = ConsoleText();
        EXPECT_NE(text.find("\r\nFATAL ERROR: The memory file is missing!"), std::string::npos) << c.name;
        bool asked = text.find("\r\nDo you want to R)eboot, or F)lush the application (risking lockup)? ") != std::string::npos;
        EXPECT_EQ(asked, c.asked) << c.name;
        FarPtr int0 = m().GetVector(0x00);
        switch (c.int0) {
            case Int0At::Null: EXPECT_EQ(int0, kd::At(kd::NullHandler)) << c.name; break;
            case Int0At::Saved: EXPECT_EQ(int0, pc::CrtDivideHook) << c.name; break;
            case Int0At::Keeper: EXPECT_EQ(int0, Expected(During::Keeper, 0x00, int0)) << c.name; break;
        }
    }
}

}  // namespace
}  // namespace swap::testing

namespace swap::testing {
namespace {

// The keeper answers only its own two calls; everything else on INT 2Fh
// reaches what was there before it.
TEST_F(VectorPolicy, KeeperChainsEveryOtherMultiplexCall) {
    int chained = 0;
    FarPtr before{0x0190, 0x0000};
    m().PlaceCode(before, [&](Machine&, Regs& r) {
        ++chained;
        r.ax = 0x4321;
    });
    m().SetVector(0x2F, before);
    pc::InstallVectorKeeper(m());
    Regs other;
    other.ax = 0x1600;
    m().Int(0x2F, other);
    EXPECT_EQ(other.ax, 0x4321);
    Regs wrongName;   // CBh with a name that is not the keeper's
    wrongName.ax = 0xCB00;
    wrongName.bx = 0xFFFF;
    wrongName.ds = pc::map::ImageSeg;
    wrongName.dx = kd::Signature;
    m().Int(0x2F, wrongName);
    EXPECT_EQ(chained, 2);
    kd::InitKernelData();   // the names the kernel's queries point at
    FarPtr value;
    EXPECT_TRUE(KeeperValue(0x08, value));
    EXPECT_EQ(chained, 2) << "its own calls are answered, not passed on";
}

}  // namespace
}  // namespace swap::testing

namespace swap::testing {
namespace {

// Between the child and the read-back (here at the insert-disk prompt, the
// memory file moved away by the child and put back at the prompt) no vector
// leads into the missing image: the after-child pass puts the replacements
// back over what the child set, and gives every other vector its saved value.
TEST_F(VectorPolicy, AfterTheChildNoVectorLeadsIntoTheMissingImage) {
    const FarPtr tick = ProgramCode(0);
    m().SetVector(0x1C, tick);
    m().SetVector(0x00, ProgramCode(0x10));
    const FarPtr terminate{m().Read16(pc::map::Linear(pc::map::PspSeg, 0x0C)), m().Read16(pc::map::Linear(pc::map::PspSeg, 0x0A))};
    const FarPtr restoreOnly = m().GetVector(0x60);
    std::vector<FarPtr> before = Vectors();
    std::string path, aside;
    g_child = [&](Machine& mm) {
        for (uint8_t v : {uint8_t(0x00), uint8_t(0x1C), uint8_t(0x22), uint8_t(0x24), uint8_t(0x60)})
            mm.SetVector(v, pc::BiosDummyIret);   // the child's own values
        path = MemoryFileHostPath();
        aside = path + ".aside";
        ASSERT_EQ(std::rename(path.c_str(), aside.c_str()), 0);
    };
    std::map<uint8_t, FarPtr> atPrompt;
    t->console.refill = [&](host::HeadlessConsole& c) {
        for (uint8_t v : {uint8_t(0x00), uint8_t(0x1C), uint8_t(0x22), uint8_t(0x24), uint8_t(0x60)})
            atPrompt[v] = m().GetVector(v);
        Regs r;
        m().Int(0x1C, r);   // a timer tick now reaches no poisoned code
        EXPECT_EQ(std::rename(aside.c_str(), path.c_str()), 0);
        c.Push(0x1C0D);   // any key but Esc: the open is tried again
        c.refill = nullptr;
        return true;
    };
    ASSERT_EQ(SwapExec(""), 0);
    EXPECT_EQ(atPrompt[0x1C], kd::At(kd::NullHandler));
    EXPECT_EQ(atPrompt[0x00], kd::At(kd::NullHandler));
    EXPECT_EQ(atPrompt[0x22], terminate);
    EXPECT_EQ(atPrompt[0x24], kd::At(kd::CriticalHandler));
    EXPECT_EQ(atPrompt[0x60], restoreOnly);
    EXPECT_EQ(Vectors(), before) << "every vector is back once the image is";
}

}  // namespace
}  // namespace swap::testing
