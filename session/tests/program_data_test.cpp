// The program's own state is its data in model memory: bytes written over
// the program's data area are what the program then works with, and a copy
// of its memory written out, poisoned and read back gives it all back, as
// the swap of a child program does.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clip/clipboard.h"
#include "pc/crt.h"
#include "pc/test_support.h"
#include "print/printer.h"
#include "session/session.h"
#include "store/addendum_file.h"
#include "store/addendum_record.h"
#include "store/recmgr_call.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

namespace map = pc::map;

class ProgramData : public ::testing::Test {
protected:
    void SetUp() override { VideoInit(); }
    // The program's state blocks, from the settings to the clipboard's.
    void Fill(uint8_t byte) {
        for (uint16_t off = map::SettingsOff; off < map::ProgDataEnd; ++off)
            t.machine.Write8(map::Linear(map::ImageSeg, off), byte);
    }
    std::string StateBytes() const {
        const uint8_t* p = t.machine.Mem() + map::Linear(map::ImageSeg, map::SettingsOff);
        return std::string(reinterpret_cast<const char*>(p), map::ProgDataEnd - map::SettingsOff);
    }
    pc::testing::TestMachine t;
};

TEST_F(ProgramData, WhatIsWrittenOverTheDataAreaIsWhatTheProgramSees) {
    Fill('Q');
    struct Case {
        const char* what;
        std::function<long()> read;
        long want;
    };
    const Case cases[] = {
        {"field fill", [] { return Settings().FieldFill; }, 'Q'},
        {"data path", [] { return Settings().DataPath[0]; }, 'Q'},
        {"file ID", [] { return Session().FileId[8]; }, 'Q'},
        {"screen number", [] { return Session().ScreenNo; }, 0x5151},
        {"edit position", [] { return Entry().EditPos; }, 0x5151},
        {"printer line", [] { return CurrentLine(); }, 0x51515151},
        {"print run state", [] { return PrintRunState(); }, 0x51515151},
        {"line buffer", [] { return LineBuffer()[0]; }, 'Q'},
        {"last clipboard name", [] { return LastClipName()[21]; }, 'Q'},
        {"last clipboard field", [] { return LastClipField(); }, 0x5151},
        {"memory clip text", [] { return MemoryClipText()[1399]; }, 'Q'},
        {"last save failed", [] { return LastSaveFailed() ? 1 : 0; }, 1},
        {"closing screen shown", [] { return ClosingScreenShown(); }, 'Q'},
        {"first record manager error", [] { return FirstRecordManagerError(); }, 0x5151},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(), c.want) << c.what;
    EXPECT_EQ(VideoSegment(), 0x5151);
    // And on the screen: an empty field is drawn with the fill read there.
    VideoSegment() = map::ColourVideoSeg;
    Settings().BiosVideo = 0;
    ShowFieldText("", 5, 0, 3, 0x07);
    EXPECT_EQ(t.Row(5, 0, 3), "QQQ");
}

TEST_F(ProgramData, AReadBackOfThePoisonedImageRestoresEveryState) {
    std::strcpy(Settings().DataPath, "C:\\APPR\\DATA.DAT");
    Settings().FieldFill = '_';
    std::strcpy(Session().FileId, "      123");
    Session().ScreenNo = 3;
    Entry().EditPos = 17;
    CurrentLine() = 4;
    PrintText(4, 10, "PENDING");   // on the current line: kept, nothing sent
    std::strcpy(LastClipName(), "ALPHA");
    LastClipField() = 12;
    std::strcpy(MemoryClipText(), "remember me");
    std::memcpy(RecordBuffer().FileId, "      123", 9);
    PutStrImage(ScreenImage(), 0, 0, 0x1F, "IMAGE");
    pc::CrtOpen("NOSUCH.TXT", "r");
    const int lastErrno = pc::CrtErrno();
    // The toolkit's results are the program's data as well.
    const char* formatted = FormatValue("1234", 8, FmtNumber, ' ');
    const char* trimmed = TrimText("  kept  ");
    const std::string before = StateBytes();

    const std::vector<uint8_t> image = pc::testing::CopyOutImage(t.machine);
    pc::testing::PoisonImage(t.machine, 0xCC);
    EXPECT_NE(StateBytes(), before);
    EXPECT_NE(Settings().FieldFill, '_');
    pc::testing::CopyBackImage(t.machine, image);

    EXPECT_EQ(StateBytes(), before);
    EXPECT_STREQ(Settings().DataPath, "C:\\APPR\\DATA.DAT");
    EXPECT_STREQ(Session().FileId, "      123");
    EXPECT_EQ(Session().ScreenNo, 3);
    EXPECT_EQ(Entry().EditPos, 17);
    EXPECT_EQ(std::string(LineBuffer() + 9, 7), "PENDING");
    EXPECT_EQ(CurrentLine(), 4);
    EXPECT_STREQ(LastClipName(), "ALPHA");
    EXPECT_EQ(LastClipField(), 12);
    EXPECT_STREQ(MemoryClipText(), "remember me");
    EXPECT_EQ(std::string(RecordBuffer().FileId, 9), "      123");
    EXPECT_EQ(ScreenImage()[0], 'I');
    EXPECT_EQ(pc::CrtErrno(), lastErrno);
    EXPECT_STREQ(formatted, "    1234");
    EXPECT_STREQ(trimmed, "kept");
}

}  // namespace
