// The window of fields both editors changed, on a booted machine: its lines
// (caption, theirs, ours), scrolling past its fourteen lines, the answers
// one by one and all of one side, Enter refused until every line is
// answered, and the screen as it was once it closes.
#include "store/merge_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/test_support.h"
#include "tui/keys.h"
#include "tui/state.h"

namespace {

constexpr uint16_t EnterKey = 0x1C0D, EscKey = 0x011B;

struct Window : ::testing::Test {
    pc::testing::TestMachine tm;
    AddendumRecord ours{}, theirs{};
    MergeResult m;
    void SetUp() override {
        Settings().MenuTextAttr = 0x70;
        Settings().HighlightAttr = 0x4F;
        Settings().WindowAttr = 0x3F;
        Settings().PromptAttr = 0x30;
        // Twenty fields held differently, nothing known of the base.
        for (int k = 0; k < 3; ++k) {
            std::snprintf(ours.Comp[k].Address1, sizeof ours.Comp[k].Address1, "OURS %d", k);
            std::snprintf(theirs.Comp[k].Address1, sizeof theirs.Comp[k].Address1, "THEIRS %d", k);
        }
        const char* texts[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q"};
        char* subject[] = {ours.Subject.Address1, ours.Subject.Address2, ours.Subject.LeaseBegin,
                           ours.Subject.LeaseEnd, ours.Subject.Rent, ours.Subject.Utilities,
                           ours.Subject.Furniture, ours.Subject.Concessions, ours.Subject.Source1,
                           ours.Subject.Source2, ours.Subject.LocView1, ours.Subject.LocView2,
                           ours.Subject.Design1, ours.Subject.Design2, ours.Subject.AgeCond1,
                           ours.Subject.AgeCond2, ours.Subject.Other1};
        for (int i = 0; i < 17; ++i) std::strcpy(subject[i], texts[i]);
        MergeReports(nullptr, ours, theirs, m);
    }
    std::string Caption(int line) { return tm.Row(7 + line, 2, 24); }
};

TEST_F(Window, LinesScrollAndEachAnswerIsKept) {
    ASSERT_EQ(m.conflicts.size(), 20u);
    const std::string before = tm.Row(10);
    std::string firstShown, afterScroll, help;
    bool refusedEnter = false;
    int step = 0;
    tm.console.refill = [&](host::HeadlessConsole& c) {
        switch (step++) {
        case 0:
            help = tm.Row(24);
            firstShown = Caption(0);
            c.Push(EnterKey);   // nothing answered yet
            return true;
        case 1:
            refusedEnter = tm.Row(24) == help;
            c.Push('t');                                      // line 1: theirs
            for (int i = 0; i < 16; ++i) c.Push(key::Down);   // to the 18th line, past the 14 shown
            return true;
        case 2:
            afterScroll = Caption(13);
            c.Push(key::F6);   // all ours ...
            c.Push(key::Up);
            c.Push(key::Left);   // ... but the 17th theirs
            c.Push(EnterKey);
            return true;
        default:
            return false;
        }
    };
    ASSERT_TRUE(AskMergeConflicts(m, ours, theirs));
    EXPECT_EQ(help.substr(0, 79), "T-Keep theirs  O-Keep ours  F5-All theirs  F6-All ours  Enter-Save  Esc-Cancel ");
    EXPECT_EQ(firstShown, "SUBJECT address 1       ");
    EXPECT_TRUE(refusedEnter);
    EXPECT_EQ(afterScroll, "RENTAL #1 address 1     ") << "the 18th line at the foot of the window";
    // F6 made every line ours, then the 17th (the subject Othr 1) theirs.
    EXPECT_STREQ(m.merged.Subject.Address1, "A");
    EXPECT_STREQ(m.merged.Subject.Other1, "");
    EXPECT_STREQ(m.merged.Comp[0].Address1, "OURS 0");
    EXPECT_EQ(tm.Row(10), before) << "the screen as it was";
}

TEST_F(Window, EscLeavesEveryFieldAsOursAndSaysNoSave) {
    tm.Keys({'t', key::F5, EscKey});
    EXPECT_FALSE(AskMergeConflicts(m, ours, theirs));
    EXPECT_EQ(std::memcmp(&m.merged, &ours, sizeof ours), 0);
}

}  // namespace
