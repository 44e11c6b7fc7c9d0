#include <gtest/gtest.h>

#include <csignal>

#include "host/signals.h"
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
