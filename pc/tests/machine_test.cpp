#include <gtest/gtest.h>

#include <csignal>

#include "host/signals.h"
#include "pc/residents.h"
#include "pc/test_support.h"

using pc::testing::TestMachine;

TEST(Machine, KeysTravelThroughTheBiosBufferAndDosConsoleInput) {
    TestMachine t;
    t.Keys({0x1E61, 0x4800});
    pc::Regs r;
    r.ah(0x07);
    pc::Int86(0x21, r);
    EXPECT_EQ(r.al(), 0x61);
    r.ah(0x07);
    pc::Int86(0x21, r);
    EXPECT_EQ(r.al(), 0x00);   // extended key announced
    r.ah(0x07);
    pc::Int86(0x21, r);
    EXPECT_EQ(r.al(), 0x48);
}

TEST(Machine, EndOfScriptedKeysEndsTheSession) {
    TestMachine t;
    pc::Regs r;
    r.ah(0x07);
    EXPECT_THROW(pc::Int86(0x21, r), pc::SessionEnd);
}

TEST(Machine, VectorIntoForeignCodeIsAnInternalError) {
    TestMachine t;
    t.machine.SetVector(0x60, pc::FarPtr{0x1234, 0x0010});
    pc::Regs r;
    try {
        pc::Int86(0x60, r);
        FAIL();
    } catch (const pc::SessionEnd& e) {
        EXPECT_EQ(e.exitCode, pc::ExitInternalError);
    }
}

// A handler is tied to the bytes written at its address: once any of them
// is overwritten (as a child using swapped-out memory would), a vector or a
// far call that still points there reaches foreign code; when the bytes are
// put back, the handler runs again.
TEST(Machine, CodeRunsOnlyWhileItsBytesAreInMemory) {
    const pc::FarPtr at{0x5000, 0x0020};
    const uint32_t lin = at.Linear();
    for (uint32_t changed = 0; changed < pc::Machine::CodeBytes; ++changed) {
        SCOPED_TRACE(changed);
        TestMachine t;
        int runs = 0;
        t.machine.PlaceCode(at, [&](pc::Machine&, pc::Regs&) { ++runs; });
        t.machine.SetVector(0x60, at);
        pc::Regs r;
        pc::Int86(0x60, r);
        EXPECT_EQ(runs, 1);

        const uint8_t kept = t.machine.Read8(lin + changed);
        t.machine.Write8(lin + changed, 0x5A);   // the poison of a child
        EXPECT_FALSE(t.machine.HasCode(at));
        try {
            pc::Int86(0x60, r);
            FAIL() << "foreign code ran";
        } catch (const pc::SessionEnd& e) {
            EXPECT_EQ(e.exitCode, pc::ExitInternalError);
            EXPECT_NE(e.message.find("foreign code"), std::string::npos);
        }
        EXPECT_THROW(t.machine.CallFar(at, r), pc::SessionEnd);
        EXPECT_EQ(runs, 1);

        t.machine.Write8(lin + changed, kept);   // a correct read-back
        pc::Int86(0x60, r);
        EXPECT_EQ(runs, 2);
    }
}

TEST(Machine, VideoSegmentFollowsTheMode) {
    TestMachine colour;
    EXPECT_EQ(colour.machine.VideoSeg(), 0xB800);
    pc::InstallMachine(nullptr);
    TestMachine mono(pc::BootOptions{true});
    EXPECT_EQ(mono.machine.VideoSeg(), 0xB000);
}

TEST(Machine, ATerminationRequestEndsTheSessionAtTheNextDosCall) {
    TestMachine t;
    host::InstallSignalHandlers();
    ::raise(SIGTERM);
    pc::Regs r;
    r.ah(0x30);   // any DOS call, with no key read in sight
    EXPECT_THROW(pc::Int86(0x21, r), pc::SessionEnd);
    host::ClearTerminationRequest();
    r.ah(0x30);
    EXPECT_NO_THROW(pc::Int86(0x21, r));
}

// What a test sets on the residents of one machine is that machine's: the
// next machine starts with none of it.
TEST(Machine, ResidentsKeepTheirStateInTheirOwnMachine) {
    auto keeperAnswers = [](pc::Machine& m) {
        constexpr char name[] = "TSRINT()";
        for (int i = 0; i < 8; ++i) m.Write8(pc::map::Linear(0x9000, static_cast<uint16_t>(i)), static_cast<uint8_t>(name[i]));
        pc::Regs r;
        r.ax = 0xCB00;
        r.bx = 0xFFFF;
        r.ds = 0x9000;
        r.dx = 0;
        m.Int(0x2F, r);
        return r.ax == 0;
    };
    auto freeClustersOfC = [](pc::Machine& m) {
        pc::Regs r;
        r.ah(0x36);
        r.dl(3);
        m.Int(0x21, r);
        return r.bx;
    };
    {
        TestMachine first;
        pc::InstallVectorKeeper(first.machine);
        pc::InstallMouseDriver(first.machine, 300);
        ASSERT_TRUE(keeperAnswers(first.machine));
        pc::SilenceVectorKeeper(first.machine, true);
        pc::SetDiskFreeOverride(first.machine, 'C', 7);
        EXPECT_FALSE(keeperAnswers(first.machine));
        EXPECT_EQ(freeClustersOfC(first.machine), 7);
        pc::Regs r;
        r.ax = 0x15;
        first.machine.Int(0x33, r);
        EXPECT_EQ(r.bx, 300);
    }
    TestMachine second;
    EXPECT_EQ(second.machine.GetVector(0x33).off, 0);   // no mouse driver
    EXPECT_NE(freeClustersOfC(second.machine), 7);
    pc::InstallVectorKeeper(second.machine);
    EXPECT_TRUE(keeperAnswers(second.machine));
}
