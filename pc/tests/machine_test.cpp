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
