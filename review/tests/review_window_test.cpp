// The window of findings on a headless machine: a list longer than the
// window scrolls with the chosen line, Enter gives the chosen finding only
// where Enter has a meaning, and the screen comes back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/test_support.h"
#include "review/review_window.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/window.h"

namespace {

constexpr uint16_t Window = 0x3F, Menu = 0x70, Highlight = 0x4F;

class FindingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings().WindowAttr = Window;
        Settings().MenuTextAttr = Menu;
        Settings().HighlightAttr = Highlight;
        for (int r = 0; r < 25; ++r) PutStr(r, 0, 0x07, std::string(80, static_cast<char>('a' + r % 26)).c_str());
        for (int i = 1; i <= 20; ++i) findings.push_back({NotNumberRule, 30, "finding " + std::to_string(i)});
    }
    std::vector<uint8_t> Screen() const { return {tm.CellAt(0, 0), tm.CellAt(0, 0) + 4000}; }

    pc::testing::TestMachine tm;
    std::vector<Finding> findings;
};

// What the window shows when the keys given run out, then one more key.
struct Look {
    std::string top, bottom, detail;
    uint8_t topAttr = 0, bottomAttr = 0;
};

TEST_F(FindingsWindowTest, EndScrollsToTheLastAndEnterChoosesIt) {
    const std::vector<uint8_t> before = Screen();
    Look look;
    tm.Keys({key::Down, key::End});
    tm.console.refill = [&](host::HeadlessConsole& c) {
        look = {tm.Row(3, 2, 20), tm.Row(16, 2, 20), tm.Row(18, 2, 20), tm.Attr(3, 2), tm.Attr(16, 2)};
        tm.console.refill = nullptr;
        c.Push(key::Enter);
        return true;
    };
    EXPECT_EQ(FindingsWindow(findings, "Go to the field"), 19);
    // Fourteen lines: findings 7 to 20, the last one chosen; its whole text
    // under the list.
    EXPECT_EQ(look.top, " Warning  finding 7 ");
    EXPECT_EQ(look.bottom, " Warning  finding 20");
    EXPECT_EQ(look.topAttr, Menu);
    EXPECT_EQ(look.bottomAttr, Highlight);
    EXPECT_EQ(look.detail, " finding 20         ");
    EXPECT_EQ(Screen(), before) << "the window gives back what was under it";
}

TEST_F(FindingsWindowTest, WithoutAMeaningForEnterNoFindingIsChosen) {
    const std::vector<uint8_t> before = Screen();
    tm.Keys({key::PgDn, key::Enter});
    EXPECT_EQ(FindingsWindow(findings, nullptr), -1);
    tm.Keys({key::Home, key::Esc});
    EXPECT_EQ(FindingsWindow(findings, "Go to the field"), -1);
    tm.Keys({key::Enter});
    EXPECT_EQ(FindingsWindow({}, "Go to the field"), -1);
    EXPECT_EQ(Screen(), before);
}

}  // namespace
