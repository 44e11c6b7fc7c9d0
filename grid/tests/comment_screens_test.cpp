// Screens 3 to 5: their drawing from the tables and their navigation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "form/field_table.h"
#include "grid/comment_screens.h"
#include "host/journal.h"
#include "host/settings.h"
#include "host/test_files.h"
#include "pc/test_support.h"
#include "store/addendum_record.h"
#include "store/report_journal.h"
#include "tui/keys.h"
#include "tui/state.h"

namespace {

constexpr uint16_t Screen = 0x17, Field = 0x1E, Prompt = 0x70;

class CommentScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
        Settings().ScreenAttr = Screen;
        Settings().FieldAttr = Field;
        Settings().PromptAttr = Prompt;
        Settings().FieldFill = '_';
        tm.console.refill = [this](host::HeadlessConsole&) {
            if (stage_ >= stages_.size()) return false;
            stages_[stage_++]();
            return true;
        };
    }
    // Each step runs when the screen waits for a key: look, then queue keys.
    void Stage(std::function<void()> f) { stages_.push_back(std::move(f)); }
    void Run(void (*screen)()) {
        try {
            screen();
        } catch (const pc::SessionEnd&) {
            FAIL() << "the screen asked for more keys than the test gave";
        }
        EXPECT_EQ(stage_, stages_.size());
    }
    void ExpectCursor(int row, int col) {
        EXPECT_EQ(tm.CursorRow(), row);
        EXPECT_EQ(tm.CursorCol(), col);
    }

    pc::testing::TestMachine tm;
    std::vector<std::function<void()>> stages_;
    size_t stage_ = 0;
};

std::string Rule() { return std::string(80, '\xC4'); }

TEST_F(CommentScreensTest, CommentScreenIsDrawnFromTheTables) {
    std::strcpy(RecordBuffer().Comments, "Rents are firm.");
    Stage([&] {
        EXPECT_EQ(tm.Row(0, 0, 10), "Screen - 3");
        EXPECT_EQ(tm.Row(1), Rule());
        EXPECT_EQ(tm.Row(2, 0, 24), "Comments on market data:");
        EXPECT_EQ(tm.Attr(0, 0), Screen);
        // Text entry shows the field from row 2, column 25 to row 19, column 63.
        EXPECT_EQ(tm.Row(2, 25, 16), "Rents are firm. ");
        EXPECT_EQ(tm.Attr(2, 25), Prompt);
        EXPECT_EQ(tm.Attr(19, 63), Prompt);
        EXPECT_EQ(tm.Attr(19, 64), Screen);
        EXPECT_EQ(tm.Row(20), std::string(80, ' '));
        EXPECT_EQ(tm.Row(23, 72, 8), "Typeover");
        EXPECT_EQ(tm.Row(24, 34, 12), "F3-Clipboard");
        ExpectCursor(2, 25);
        tm.Keys({key::PgDn});
    });
    Session().ScreenNo = 3;
    Run(RunCommentScreen);
    EXPECT_EQ(Session().NextField, 2000);
    EXPECT_EQ(Session().ScreenNo, 4);
    // Shown again formatted on leaving: the text, then the fill to the end
    // of the field area.
    EXPECT_EQ(tm.Row(2, 25, 20), "Rents are firm._____");
    EXPECT_EQ(tm.Attr(2, 25), Field);
    EXPECT_EQ(tm.Row(3), std::string(80, '_'));
    EXPECT_EQ(tm.Row(19, 0, 64), std::string(64, '_'));
    EXPECT_EQ(tm.Char(19, 64), ' ');
    EXPECT_EQ(tm.Attr(19, 64), Screen);
}

TEST_F(CommentScreensTest, ReconciliationScreenHeadingAndFieldEnd) {
    Stage([&] {
        EXPECT_EQ(tm.Row(0, 0, 11), "Screen - 3 ");   // as the screen has always read
        EXPECT_EQ(tm.Row(2, 0, 22), "Final Reconciliation: ");
        // 1,319 positions from row 2, column 22: the last at row 18, column 60.
        EXPECT_EQ(tm.Attr(2, 22), Prompt);
        EXPECT_EQ(tm.Attr(18, 60), Prompt);
        EXPECT_EQ(tm.Attr(18, 61), Screen);
        EXPECT_EQ(tm.Row(19), std::string(80, ' '));
        tm.Keys({key::PgUp});
    });
    Session().ScreenNo = 4;
    Run(RunReconciliationScreen);
    EXPECT_EQ(Session().NextField, 1000);
    EXPECT_EQ(Session().ScreenNo, 3);
}

TEST_F(CommentScreensTest, MovesInsideTheLongFieldKeepItOpen) {
    std::strcpy(RecordBuffer().Comments, "AB");
    // Every move that leaves the field comes back to it, at its start after
    // a key that points back (Up, F9, Home at the start) and at its end
    // otherwise; the X shows where the cursor ended.
    Stage([&] {
        tm.Keys({key::Up, key::Down, key::Left, key::Right, key::End, key::End, key::Tab, key::F9,
                 key::Enter, key::F2, key::Home, 'X'});
    });
    Stage([&] {
        ExpectCursor(2, 26);
        tm.Keys({key::Esc});
    });
    Session().ScreenNo = 3;
    Run(RunCommentScreen);
    EXPECT_EQ(std::string(RecordBuffer().Comments), "XB");
    EXPECT_EQ(Session().NextField, 3000);
    EXPECT_EQ(Session().ScreenNo, 3);
}

// The grid syncs the recovery journal whenever a key takes the cursor to
// another field after a change; a comment is one field the cursor moves
// about inside, so a move inside it after a change (here Up, then Left)
// syncs the same way, and a move with nothing new syncs nothing.
TEST_F(CommentScreensTest, AMoveInsideAChangedCommentSyncsTheJournalAsAGridMoveDoes) {
    host::testing::TempDir state("/tmp/rs_commentsync_XXXXXX");
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    host::ReloadConfig();
    StartJournal();
    long syncs = 0;
    auto newSyncs = [&] {
        long now = host::JournalFileSyncCount();
        long n = now - syncs;
        syncs = now;
        return n;
    };
    Stage([&] {
        newSyncs();
        tm.Type(std::string(100, 'a'));   // onto the second row
        tm.Keys({key::Up});
    });
    Stage([&] {
        EXPECT_EQ(newSyncs(), 1) << "typed, then moved inside the text";
        tm.Keys({key::Down});
    });
    Stage([&] {
        EXPECT_EQ(newSyncs(), 0) << "a move with nothing new";
        tm.Type("b");
        tm.Keys({key::Left});
    });
    Stage([&] {
        EXPECT_EQ(newSyncs(), 1);
        tm.Keys({key::PgDn});
    });
    Session().ScreenNo = 3;
    Run(RunCommentScreen);
    StopJournal();
    ::unsetenv("XDG_STATE_HOME");
    host::ReloadConfig();
}

// Entering the screen: at the end of the text when the editor only went
// away from this field and came back (a redraw after a child program or an
// undo, the review, a save at Esc that did not end the session), at its
// start when the screen is asked for anew.
TEST_F(CommentScreensTest, TheCommentOpensAtItsEndWhenTheEditorComesBackToIt) {
    struct Case {
        const char* what;
        int16_t leftWith;
        int col;   // the cursor on row 2
    };
    const Case cases[] = {
        {"a redraw", 9999, 25 + 5}, {"the review", 4000, 25 + 5}, {"a save at Esc that stored nothing", 3000, 25 + 5},
        {"a screen change", 2000, 25}, {"the screen before", 1000, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stages_.clear();
        stage_ = 0;
        std::strcpy(RecordBuffer().Comments, "Firm.");
        Stage([&] {
            ExpectCursor(2, c.col);
            tm.Keys({key::PgDn});
        });
        Session().ScreenNo = 3;
        Session().NextField = c.leftWith;
        Run(RunCommentScreen);
    }
}

TEST_F(CommentScreensTest, LongCommentFlowsOverManyRows) {
    std::string typed;
    for (int i = 0; i < 1100; ++i) typed += static_cast<char>('a' + i % 26);
    Stage([&] {
        tm.Type(typed);
        tm.Keys({key::PgDn});
    });
    Session().ScreenNo = 3;
    Run(RunCommentScreen);
    EXPECT_EQ(std::string(RecordBuffer().Comments), typed);
    EXPECT_TRUE(Entry().RecordChanged);
    // Position p is at row 2 + (25 + p) / 80, column (25 + p) % 80.
    EXPECT_EQ(tm.Row(2, 25, 55), typed.substr(0, 55));
    EXPECT_EQ(tm.Row(3), typed.substr(55, 80));
    EXPECT_EQ(tm.Row(16, 0, 5), typed.substr(1095, 5));
    EXPECT_EQ(tm.Row(16, 5, 75), std::string(75, '_'));
    EXPECT_EQ(tm.Row(19, 0, 64), std::string(64, '_'));
}

TEST_F(CommentScreensTest, EstimateScreenTextsAndFields) {
    std::strcpy(RecordBuffer().EstimateAsOf, "MARCH 1");
    std::strcpy(RecordBuffer().EstimateRent, "850");
    Stage([&] {
        EXPECT_EQ(tm.Row(0, 0, 10), "Screen - 5");
        EXPECT_EQ(tm.Row(2), "I ESTIMATE MONTHLY RENT OF SUBJECT AS OF MARCH 1           20__ TO BE $850______");
        EXPECT_EQ(tm.Row(3), " Appraiser " + std::string(26, '_') + "  Review Appraiser " + std::string(24, '_'));
        EXPECT_EQ(tm.Attr(2, 41), Prompt);   // the field being edited
        EXPECT_EQ(tm.Attr(2, 61), Field);
        EXPECT_EQ(tm.Attr(2, 60), Screen);
        ExpectCursor(2, 41);
        tm.Keys({key::Esc});
    });
    Session().ScreenNo = 5;
    Run(RunEstimateScreen);
}

TEST_F(CommentScreensTest, EstimateScreenNavigation) {
    struct Step { int row, col; uint16_t key; };
    const Step steps[] = {
        {2, 41, key::End},     // End End: the review appraiser
        {3, 56, key::Home},    // Home Home: the date
        {2, 41, key::F9},      // F9 on the first field: the last
        {3, 56, key::Enter},   // Enter on the last: back to the first
        {2, 41, key::Enter},
        {2, 61, key::Up},      // links are 0: the first field
        {2, 41, key::Tab},     // stays
        {2, 41, key::Right},
    };
    for (const Step& s : steps) {
        Stage([&, s] {
            ExpectCursor(s.row, s.col);
            tm.Keys({s.key});
        });
    }
    Stage([&] {
        ExpectCursor(2, 41);
        tm.Keys({key::AltS});
    });
    Session().ScreenNo = 5;
    Run(RunEstimateScreen);
    EXPECT_EQ(Session().NextField, 2001);
    EXPECT_EQ(Session().ScreenNo, 0);
}

}  // namespace
