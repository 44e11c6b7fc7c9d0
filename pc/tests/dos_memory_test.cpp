// DOS memory through INT 21h on a booted machine, with the chain walked
// after each step.
#include <gtest/gtest.h>

#include <vector>

#include "pc/dos.h"
#include "pc/dos_memory.h"
#include "pc/test_support.h"

namespace {

using pc::Regs;
using pc::testing::TestMachine;
namespace map = pc::map;

struct Dos {
    TestMachine t;
    Regs Call(uint8_t ah, uint16_t bx = 0, uint16_t es = 0, uint8_t al = 0) {
        Regs r;
        r.ah(ah);
        r.al(al);
        r.bx = bx;
        r.es = es;
        t.machine.Int(0x21, r);
        return r;
    }
    std::vector<pc::ArenaBlock> Chain(bool* sound = nullptr) {
        std::vector<pc::ArenaBlock> v;
        bool ok = pc::WalkArena(t.machine, [&](const pc::ArenaBlock& b) { v.push_back(b); });
        if (sound) *sound = ok;
        return v;
    }
    uint16_t FreeParas() {
        uint16_t total = 0;
        for (auto& b : Chain()) if (b.owner == 0) total = static_cast<uint16_t>(total + b.paras);
        return total;
    }
};

// Below the program, the block kept for a resident loaded before it.
TEST(DosMemory, BootLayoutIsEarlyResidentEnvironmentProgramThenFree) {
    Dos d;
    bool sound = false;
    auto c = d.Chain(&sound);
    ASSERT_TRUE(sound);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].mcb, map::FirstMcb);
    EXPECT_EQ(c[0].owner, map::DosOwner);
    EXPECT_EQ(c[0].paras, map::EarlyResidentParas);
    EXPECT_EQ(c[1].mcb, map::EnvMcb);
    EXPECT_EQ(c[1].owner, map::PspSeg);
    EXPECT_EQ(c[1].paras, map::EnvParas);
    EXPECT_EQ(c[2].mcb + 1, map::PspSeg);
    EXPECT_EQ(c[2].owner, map::PspSeg);
    EXPECT_EQ(c[2].paras, map::ProgParas);
    EXPECT_EQ(c[3].type, 'Z');
    EXPECT_EQ(c[3].owner, 0);
    EXPECT_EQ(c[3].mcb + 1 + c[3].paras, map::ArenaEnd);
}

TEST(DosMemory, AllocateResizeFreeKeepChainIntact) {
    Dos d;
    uint16_t free0 = d.FreeParas();
    Regs a = d.Call(0x48, 0x100);
    ASSERT_FALSE(a.cf);
    Regs b = d.Call(0x48, 0x20);
    ASSERT_FALSE(b.cf);
    EXPECT_EQ(a.ax, map::PspSeg + map::ProgParas + 1);   // first fit: right after the program
    EXPECT_EQ(b.ax, a.ax + 0x100 + 1);
    // Blocks are real memory: writing one does not touch the other's header.
    for (uint32_t i = 0; i < 0x100 * 16u; ++i) d.t.machine.Write8(map::Linear(a.ax, 0) + i, 0xAA);
    bool sound = false;
    d.Chain(&sound);
    EXPECT_TRUE(sound);

    // Shrink a: the cut-off part becomes a free block that the next small
    // allocation reuses.
    ASSERT_FALSE(d.Call(0x4A, 0x40, a.ax).cf);
    Regs c = d.Call(0x48, 0x10);
    ASSERT_FALSE(c.cf);
    EXPECT_EQ(c.ax, a.ax + 0x40 + 1);

    // Grow b into the free space after it.
    ASSERT_FALSE(d.Call(0x4A, 0x800, b.ax).cf);
    auto chain = d.Chain(&sound);
    EXPECT_TRUE(sound);
    bool seen = false;
    for (auto& blk : chain) if (blk.mcb + 1 == b.ax) { seen = true; EXPECT_EQ(blk.paras, 0x800); }
    EXPECT_TRUE(seen);

    for (uint16_t seg : {a.ax, b.ax, c.ax}) EXPECT_FALSE(d.Call(0x49, 0, seg).cf);
    // After freeing everything, one allocation can take the whole free area
    // again (free neighbours merge).
    Regs all = d.Call(0x48, free0);
    EXPECT_FALSE(all.cf);
    EXPECT_EQ(d.Chain(&sound).size(), 4u);
    EXPECT_TRUE(sound);
}

TEST(DosMemory, FullArenaAnswersInsufficientWithLargestFree) {
    Dos d;
    uint16_t free0 = d.FreeParas();
    Regs r = d.Call(0x48, 0xFFFF);
    ASSERT_TRUE(r.cf);
    EXPECT_EQ(r.ax, pc::doserr::InsufficientMemory);
    EXPECT_EQ(r.bx, free0);
    // Fill it, leaving a hole of 0x30 paragraphs between two blocks.
    Regs x = d.Call(0x48, 0x30);
    Regs y = d.Call(0x48, static_cast<uint16_t>(free0 - 0x30 - 1 - 0x10 - 1));
    ASSERT_FALSE(x.cf);
    ASSERT_FALSE(y.cf);
    ASSERT_FALSE(d.Call(0x49, 0, x.ax).cf);
    r = d.Call(0x48, 0x31);
    ASSERT_TRUE(r.cf);
    EXPECT_EQ(r.ax, pc::doserr::InsufficientMemory);
    EXPECT_EQ(r.bx, 0x30);
    // A grow that does not fit reports what the block could reach.
    r = d.Call(0x4A, 0xF000, y.ax);
    ASSERT_TRUE(r.cf);
    EXPECT_EQ(r.ax, pc::doserr::InsufficientMemory);
    EXPECT_EQ(r.bx, free0 - 0x30 - 1 - 0x10 - 1 + 0x10 + 1);
}

TEST(DosMemory, BadAndDamagedBlocks) {
    Dos d;
    Regs a = d.Call(0x48, 0x10);
    Regs b = d.Call(0x48, 0x10);
    ASSERT_FALSE(a.cf);
    ASSERT_FALSE(b.cf);
    // Not the start of a block: error 9.
    EXPECT_EQ(d.Call(0x49, 0, a.ax + 3).ax, pc::doserr::InvalidBlock);
    EXPECT_TRUE(d.Call(0x49, 0, a.ax + 3).cf);
    EXPECT_EQ(d.Call(0x49, 0, 0).ax, pc::doserr::InvalidBlock);
    // A header overwritten inside the chain: walks report the arena trashed.
    d.t.machine.Write8(map::Linear(static_cast<uint16_t>(b.ax - 1), 0), 0x00);
    bool sound = true;
    d.Chain(&sound);
    EXPECT_FALSE(sound);
    Regs r = d.Call(0x48, 0x10);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, pc::doserr::ArenaTrashed);
    // The damaged block itself is no block any more.
    EXPECT_EQ(d.Call(0x49, 0, b.ax).ax, pc::doserr::InvalidBlock);
    // A sound block behind the damage cannot be checked against the chain.
    d.t.machine.Write8(map::Linear(static_cast<uint16_t>(b.ax - 1), 0), 'M');
    d.t.machine.Write16(map::Linear(static_cast<uint16_t>(b.ax - 1), 3), 0xF000);   // runs past the end
    EXPECT_EQ(d.Call(0x4A, 0x20, b.ax).ax, pc::doserr::ArenaTrashed);
}

TEST(DosMemory, StrategyGetSetAndBestFit) {
    Dos d;
    Regs r = d.Call(0x58, 0, 0, 0);
    EXPECT_EQ(r.ax, 0);
    // Holes of 0x40 and 0x20 paragraphs; best fit takes the smaller.
    Regs h1 = d.Call(0x48, 0x40), s1 = d.Call(0x48, 1), h2 = d.Call(0x48, 0x20), s2 = d.Call(0x48, 1);
    ASSERT_FALSE(s1.cf || s2.cf);
    d.Call(0x49, 0, h1.ax);
    d.Call(0x49, 0, h2.ax);
    ASSERT_FALSE(d.Call(0x58, 1, 0, 1).cf);
    EXPECT_EQ(d.Call(0x48, 0x18).ax, h2.ax);
    ASSERT_FALSE(d.Call(0x58, 0, 0, 1).cf);
    EXPECT_EQ(d.Call(0x48, 0x18).ax, h1.ax);
}

}  // namespace
