// The program's call to the record manager through the modelled PC: the
// resident on INT 7Bh, btrieve.exe, Stop, the absent manager, and the error
// line on row 24.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/settings.h"
#include "pc/builtin.h"
#include "pc/dos_memory.h"
#include "pc/test_support.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "recmgr/tests/engine_fixture.h"
#include "store/recmgr_call.h"
#include "tui/state.h"
#include "tui/window.h"

namespace {

using recmgr::testing::AddendumKey;
using recmgr::testing::AddendumRecord;
using recmgr::testing::AddendumSpec;
using recmgr::testing::Bytes;
using recmgr::testing::TempDir;
namespace status = recmgr::status;
namespace op = recmgr::op;

class RecordManagerCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::FilesConfigure({{'C', dir.Path()}}, dir.Path());
    }
    void TearDown() override {
        host::FilesReset();
    }
    void Install(recmgr::Presence p) { recmgr::InstallRecordManager(tm.machine, p, "sqlite"); }

    uint16_t Version() {
        uint8_t buf[5] = {};
        uint16_t n = sizeof buf;
        uint8_t pos[128] = {};
        return CallRecordManagerQuiet(op::Version, pos, buf, &n, nullptr, 0);
    }

    // The cells of row 24 as (character, attribute) pairs.
    std::vector<uint8_t> Row24() const {
        const uint8_t* c = tm.CellAt(24, 0);
        return std::vector<uint8_t>(c, c + 160);
    }

    TempDir dir;
    pc::testing::TestMachine tm;
};

TEST_F(RecordManagerCallTest, FileOperationsRunThroughTheResidentWithHostBuffers) {
    Install(recmgr::Presence::Present);
    ASSERT_TRUE(recmgr::RecordManagerResident(pc::M()));
    uint8_t version[5] = {};
    uint16_t n = 5;
    uint8_t pos[128] = {};
    ASSERT_EQ(CallRecordManagerQuiet(op::Version, pos, version, &n, nullptr, 0), status::Ok);
    EXPECT_EQ(version[0], recmgr::VersionMajor);
    EXPECT_EQ(version[4], 'D');

    // Create and Open with a DOS name; the file lands at the mapped host path.
    Bytes spec = AddendumSpec();
    char name[] = "C:\\ADDM.DAT";
    n = 330;
    ASSERT_EQ(CallRecordManagerQuiet(op::Create, pos, spec.data(), &n, name, 0), status::Ok);
    EXPECT_TRUE(std::filesystem::exists(dir / "ADDM.DAT"));
    n = 0;
    ASSERT_EQ(CallRecordManagerQuiet(op::Open, pos, nullptr, &n, name, 0), status::Ok);

    Bytes rec = AddendumRecord("R1", 8, 2, 3, 1996, 0x61);
    n = 5088;
    Bytes key = AddendumKey("R1", 8);
    ASSERT_EQ(CallRecordManagerQuiet(op::Insert, pos, rec.data(), &n, key.data(), 0), status::Ok);

    // A 12-byte key buffer outside model memory: only its 12 bytes are touched.
    uint8_t smallKey[12];
    std::memcpy(smallKey, AddendumKey("r1", 8).data(), 12);
    uint8_t head[16] = {};
    n = sizeof head;
    ASSERT_EQ(CallRecordManagerQuiet(op::GetEqual, pos, head, &n, smallKey, 0), status::DataBufferLength);
    EXPECT_EQ(n, 16);
    EXPECT_EQ(smallKey[0], 'R');   // the stored key came back
    EXPECT_EQ(head[12], 2);

    // Arguments in model memory (RecordBuffer's place) are used where they are.
    uint8_t* model = tm.machine.Ptr(pc::map::ImageSeg, pc::map::RecordBufferOff);
    std::memset(model, 0, 5088);
    n = 5088;
    ASSERT_EQ(CallRecordManagerQuiet(op::GetEqual, pos, model, &n, key.data(), 0), status::Ok);
    EXPECT_EQ(n, 5088);
    EXPECT_EQ(model[4000], 0x61);
    n = 0;
    EXPECT_EQ(CallRecordManagerQuiet(op::Close, pos, nullptr, &n, key.data(), 0), status::Ok);
    n = 0;
    char missing[] = "NOFILE.DAT";
    EXPECT_EQ(CallRecordManagerQuiet(op::Open, pos, nullptr, &n, missing, 0), status::FileNotFound);
}

// The resident keeps the host path a DOS name resolved to; when another
// program moves the file's directory away and puts another in its place
// (only the case differs, which DOS does not tell apart), the next Open
// resolves the name again and finds the file that is there now.
TEST_F(RecordManagerCallTest, ANameIsResolvedAgainWhenItsPathFindsNoFile) {
    Install(recmgr::Presence::Present);
    namespace fs = std::filesystem;
    fs::create_directory(dir / "appr");
    Bytes spec = AddendumSpec();
    char name[] = "C:\\APPR\\ADDM.DAT";
    uint8_t pos[128] = {};
    auto store = [&](const char* fileId) {
        uint16_t n = 330;
        if (CallRecordManagerQuiet(op::Create, pos, spec.data(), &n, name, 0) != status::Ok) return false;
        n = 0;
        if (CallRecordManagerQuiet(op::Open, pos, nullptr, &n, name, 0) != status::Ok) return false;
        Bytes rec = AddendumRecord(fileId, 8, 2, 3, 1996), key = AddendumKey(fileId, 8);
        n = 5088;
        bool ok = CallRecordManagerQuiet(op::Insert, pos, rec.data(), &n, key.data(), 0) == status::Ok;
        n = 0;
        return CallRecordManagerQuiet(op::Close, pos, nullptr, &n, key.data(), 0) == status::Ok && ok;
    };
    auto first = [&] {
        uint16_t n = 0;
        if (CallRecordManagerQuiet(op::Open, pos, nullptr, &n, name, 0) != status::Ok) return std::string("no open");
        Bytes rec(5088), key(16);
        n = 5088;
        uint16_t st = CallRecordManagerQuiet(op::GetFirst, pos, rec.data(), &n, key.data(), 0);
        n = 0;
        CallRecordManagerQuiet(op::Close, pos, nullptr, &n, key.data(), 0);
        return st == status::Ok ? std::string(reinterpret_cast<const char*>(rec.data()), 3) : std::string("none");
    };
    ASSERT_TRUE(store("OLD"));
    ASSERT_EQ(first(), "OLD");
    fs::rename(dir / "appr", dir / "moved");
    fs::create_directory(dir / "APPR");
    ASSERT_TRUE(store("NEW"));   // Create resolves anew, into APPR
    EXPECT_TRUE(fs::exists(dir / "APPR/ADDM.DAT"));
    EXPECT_EQ(first(), "NEW");
    fs::remove_all(dir / "APPR");
    fs::rename(dir / "moved", dir / "Appr");
    EXPECT_EQ(first(), "OLD");
    fs::remove_all(dir / "Appr");
    uint16_t n = 0;
    EXPECT_EQ(CallRecordManagerQuiet(op::Open, pos, nullptr, &n, name, 0), status::FileNotFound);
}

TEST_F(RecordManagerCallTest, AbsentManagerAnswersNotLoadedUntilBtrieveRuns) {
    Install(recmgr::Presence::Absent);
    EXPECT_EQ(Version(), status::NotLoaded);
    ASSERT_NE(pc::FindBuiltin(tm.machine, "BTRIEVE"), nullptr);
    EXPECT_EQ(pc::FindBuiltin(tm.machine, "btrieve.exe")(tm.machine, {"btrieve", "/i:4410 /B"}), 0);
    EXPECT_EQ(Version(), status::Ok);

    // The resident keeps a DOS block of its own, and the vector points into it.
    pc::FarPtr v = tm.machine.GetVector(recmgr::Vector);
    EXPECT_EQ(v.off, recmgr::HandlerOffset);
    bool found = false;
    pc::WalkArena(tm.machine, [&](const pc::ArenaBlock& b) {
        if (b.mcb + 1 == v.seg) {
            found = true;
            EXPECT_EQ(b.owner, v.seg);
            EXPECT_GE(b.paras, recmgr::ResidentParas);
        }
    });
    EXPECT_TRUE(found);

    // Stop removes it: the block is freed and the vector restored.
    uint8_t pos[128] = {};
    uint16_t n = 0;
    EXPECT_EQ(CallRecordManagerQuiet(op::Stop, pos, nullptr, &n, nullptr, 0), status::Ok);
    EXPECT_FALSE(recmgr::RecordManagerResident(pc::M()));
    EXPECT_NE(tm.machine.GetVector(recmgr::Vector), v);
    pc::WalkArena(tm.machine, [&](const pc::ArenaBlock& b) {
        if (b.mcb + 1 == v.seg) {
            EXPECT_EQ(b.owner, 0);
        }
    });
    EXPECT_EQ(Version(), status::NotLoaded);
}

// A manager resident before the program was loaded first and lies below
// the program's block, out of the program's memory image; one that the
// program starts through btrieve.exe lies above it and travels with it.
class ResidentBlockOrder : public RecordManagerCallTest {
protected:
    // The resident's block and the program's block, in chain order.
    std::vector<std::string> Order() {
        EXPECT_EQ(Version(), status::Ok);
        const uint16_t resident = tm.machine.GetVector(recmgr::Vector).seg;
        std::vector<std::string> order;
        EXPECT_TRUE(pc::WalkArena(tm.machine, [&](const pc::ArenaBlock& b) {
            if (b.mcb + 1 == resident && b.owner == resident) order.push_back("record manager");
            if (b.mcb == pc::map::ProgMcb) order.push_back("program");
        }));
        return order;
    }
};

TEST_F(ResidentBlockOrder, ResidentBeforeTheProgramLiesBelowIt) {
    Install(recmgr::Presence::Present);
    EXPECT_EQ(Order(), (std::vector<std::string>{"record manager", "program"}));
}

TEST_F(ResidentBlockOrder, StartedByTheProgramLiesAboveIt) {
    Install(recmgr::Presence::Absent);
    ASSERT_EQ(pc::FindBuiltin(tm.machine, "btrieve.exe")(tm.machine, {"btrieve", "/i:4410 /B"}), 0);
    EXPECT_EQ(Order(), (std::vector<std::string>{"program", "record manager"}));
}

// A multi-user manager on the multiplex interrupt is used when it answers
// the presence check; ours never does, so the check must not pick it up.
TEST_F(RecordManagerCallTest, MultiUserVariantIsUsedOnlyWhenItAnswers) {
    Install(recmgr::Presence::Present);
    EXPECT_EQ(Version(), status::Ok);   // the model's DOS does not answer ABh: INT 7Bh is used

    tm.FreshProgram();   // the next call checks the interface again
    pc::FarPtr resident = tm.machine.GetVector(recmgr::Vector);
    pc::FarPtr dos2f = tm.machine.GetVector(0x2F);
    int served = 0;
    pc::FarPtr multiplex{0x0150, 0x0000};
    tm.machine.PlaceCode(multiplex, [&](pc::Machine& m, pc::Regs& r) {
        if (r.ax == 0xAB00) {
            r.al('M');
        } else if (r.ax == 0xAB01) {
            ++served;
            m.CallFar(resident, r);
        } else {
            m.CallFar(dos2f, r);
        }
    });
    tm.machine.SetVector(0x2F, multiplex);
    tm.machine.SetVector(recmgr::Vector, pc::FarPtr{0, 0});
    EXPECT_EQ(Version(), status::Ok);
    EXPECT_EQ(Version(), status::Ok);
    EXPECT_EQ(served, 2);
}

TEST_F(RecordManagerCallTest, AbsentSettingChoosesWhatStartsResident) {
    struct Case {
        const char* value;
        bool resident;
        bool builtin;
    };
    for (const Case& c : {Case{"", true, true}, Case{"1", false, true}, Case{"missing", false, false}}) {
        ::setenv("RENTSCHED_RECMGR_ABSENT", c.value, 1);
        host::ReloadConfig();
        recmgr::InstallRecordManager(tm.machine);
        EXPECT_EQ(recmgr::RecordManagerResident(pc::M()), c.resident) << c.value;
        EXPECT_EQ(pc::FindBuiltin(tm.machine, "btrieve.exe") != nullptr, c.builtin) << c.value;
        EXPECT_EQ(Version(), c.resident ? status::Ok : status::NotLoaded) << c.value;
        if (c.resident) {
            uint8_t pos[128] = {};
            uint16_t n = 0;
            ASSERT_EQ(CallRecordManagerQuiet(op::Stop, pos, nullptr, &n, nullptr, 0), status::Ok);
        }
    }
    ::unsetenv("RENTSCHED_RECMGR_ABSENT");
    host::ReloadConfig();
}

TEST_F(RecordManagerCallTest, ErrorLineShowsUnacceptedStatusAndRestoresRow24) {
    Install(recmgr::Presence::Absent);
    const char original[] = "row 24 as it was";
    PutStr(24, 0, 0x1E, original);
    std::vector<uint8_t> before = Row24();

    uint8_t pos[128] = {}, buf[5];
    uint16_t n = sizeof buf;
    // Accepted: nothing shown, no key taken (a key read would end the
    // session: none is scripted), the status returned.
    EXPECT_EQ(CallRecordManager(op::Version, pos, buf, &n, nullptr, 0, "\x14"), status::NotLoaded);
    EXPECT_EQ(Row24(), before);

    // Not accepted: the line is shown until a key, then row 24 comes back.
    std::string shown;
    uint8_t shownAttr = 0;
    int reads = 0;
    tm.console.refill = [&](host::HeadlessConsole& c) {
        if (reads++) return false;
        shown = tm.Row(24);
        shownAttr = tm.Attr(24, 79);
        c.Push(0x1C0D);
        return true;
    };
    EXPECT_EQ(CallRecordManager(op::Version, pos, buf, &n, nullptr, 0, "PQRSTU"), status::NotLoaded);
    std::string want = "Error on Btrieve Call error code = 20.  Press any key...";
    want.resize(80, ' ');
    EXPECT_EQ(shown, want);
    EXPECT_EQ(shownAttr, 0x70);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(Row24(), before);
}

}  // namespace
