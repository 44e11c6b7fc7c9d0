/*
 * Passes arguments to ParseOption one at a time and reads what they leave in Session(). The last
 * test checks both forms of UserPath, which depend on the user number held there. The fixture
 * gives each test its own machine, and within a test options act in the order they are parsed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/test_support.h"
#include "session/session.h"
#include "tui/state.h"

namespace {

struct Fixture : ::testing::Test {
    pc::testing::TestMachine t;
};

using OptionsTest = Fixture;

TEST_F(OptionsTest, UserNumberTakesTheLeadingDecimal) {
    struct Case { const char* arg; int32_t want; } cases[] = {
        {"-U12", 12}, {"-U  7", 7}, {"-U-3", -3}, {"-U+5x", 5}, {"-Uabc", 0}, {"-U", 0},
        {"-U99999999999", INT32_MAX},
    };
    for (const auto& c : cases) {
        // No case wants 99, so a result of 0 shows that the option really wrote the number.
        Session().UserNumber = 99;
        ParseOption(c.arg);
        EXPECT_EQ(Session().UserNumber, c.want) << c.arg;
    }
}

TEST_F(OptionsTest, FileIdIsRightAlignedOnlyWhenAllDigits) {
    ParseOption("-I123");
    EXPECT_STREQ(Session().FileId, "      123");
    ParseOption("-IAB 12");
    EXPECT_STREQ(Session().FileId, "AB 12    ");
    ParseOption("-I12a");
    EXPECT_STREQ(Session().FileId, "12a      ");
}

TEST_F(OptionsTest, InitDirIsAPlainPrefixAndOtherArgumentsAreIgnored) {
    ParseOption("-RC:\\APPR");
    EXPECT_STREQ(Session().InitDir, "C:\\APPR");
    ParseOption("-Pwhatever");
    EXPECT_TRUE(Session().PrintOnly);
    // A copy, because Session() gives the live state that the ignored arguments must leave alone.
    SessionState before = Session();
    for (const char* arg : {"-u12", "/P", "-X", "", "-"}) ParseOption(arg);
    EXPECT_EQ(Session().UserNumber, before.UserNumber);
    EXPECT_STREQ(Session().InitDir, before.InitDir);
}

TEST_F(OptionsTest, LaterOptionsOverrideTheExchangeFile) {
    // The exchange file is missing here, which shows its prompt; Enter ends it.
    t.Keys({0x1C0D});
    ParseOption("-Fmissing-file.txt");
    ParseOption("-I123");
    EXPECT_STREQ(Session().FileId, "      123");
}

TEST_F(OptionsTest, UserPathPlainAndCheckingForms) {
    Session().UserNumber = 0;
    EXPECT_STREQ(UserPath("RNTCLIP.DAT", true), "RNTCLIP.DAT");
    // User 7 gets the directory prefix unchecked with false; with true, the name stays plain when
    // the user's directory has no such file.
    Session().UserNumber = 7;
    EXPECT_STREQ(UserPath("ADDENDUM.TMP", false), "7\\ADDENDUM.TMP");
    // No 7\RNTCLIP.DAT in the working directory: the plain name.
    EXPECT_STREQ(UserPath("RNTCLIP-NOT-THERE.DAT", true), "RNTCLIP-NOT-THERE.DAT");
}

}  // namespace
