// The date forms the review reads from free-text lease and estimate fields.
#include <gtest/gtest.h>

#include "review/review_dates.h"

namespace {

struct DateCase {
    const char* text;
    // The year for a text that has none, 0 when there is none to give: "December 22," is refused
    // with 0 and read as 12/22/2026 with 2026.
    int yearWhenNone;
    const char* read;   // nullptr: refused
};

const DateCase DateCases[] = {
    {"03/01/2026", 0, "03/01/2026"},
    {" 3/1/26 ", 0, "03/01/2026"},
    {"12-31-99", 0, "12/31/1999"},
    {"06.15.2026", 0, "06/15/2026"},
    {"2026-06-15", 0, "06/15/2026"},
    {"03/2026", 0, "03/2026"},
    {"December 22, 2026", 0, "12/22/2026"},
    {"Dec. 22 26", 0, "12/22/2026"},
    {"sept 9, 2026", 0, "09/09/2026"},
    {"22 December 2026", 0, "12/22/2026"},
    {"March 2026", 0, "03/2026"},
    {"December 22,", 2026, "12/22/2026"},
    {"12/22", 2026, "12/22/2026"},
    {"02/29/2024", 0, "02/29/2024"},
    // Refused: no year where none is given, impossible days, mixed
    // separators, words that are no month, numbers that are no date.
    {"December 22,", 0, nullptr},
    {"12/22", 0, nullptr},
    {"02/29/2026", 0, nullptr},
    {"13/01/2026", 0, nullptr},
    {"03/01-2026", 0, nullptr},
    {"mid June", 0, nullptr},
    {"75 est.", 0, nullptr},
    {"1,875", 0, nullptr},
    {"2/1", 0, nullptr},
    {"1.5", 0, nullptr},
    {"", 0, nullptr},
};

TEST(ReviewDates, FormsReadAndRefused) {
    for (const DateCase& c : DateCases) {
        ReviewDate d;
        const bool ok = ReadReviewDate(c.text, c.yearWhenNone, d);
        if (c.read == nullptr) {
            EXPECT_FALSE(ok) << '"' << c.text << "\" read as " << d.Text();
        } else {
            // Stops the test at a form that is not read, since d would then hold no date worth
            // comparing.
            ASSERT_TRUE(ok) << '"' << c.text << '"';
            EXPECT_EQ(d.Text(), c.read) << '"' << c.text << '"';
        }
    }
}

// A date without a day stands for a range, so its earliest and latest days are compared with those
// of two full dates.
TEST(ReviewDates, AMonthSpansItsDaysAndMonthsAddOnTheSameDay) {
    ReviewDate m;
    ASSERT_TRUE(ReadReviewDate("02/2024", 0, m));
    ReviewDate first, last;
    ASSERT_TRUE(ReadReviewDate("02/01/2024", 0, first));
    ASSERT_TRUE(ReadReviewDate("02/29/2024", 0, last));
    EXPECT_EQ(m.earliest(), first.earliest());
    EXPECT_EQ(m.latest(), last.latest());
    // 2024 is a leap year: from the 1st to the 29th is 28 days, which also shows that the two
    // values count in days.
    EXPECT_EQ(last.latest() - first.earliest(), 28);

    ReviewDate d;
    ASSERT_TRUE(ReadReviewDate("01/31/2025", 0, d));
    // February 2025 has no 31st, so the day drops to its last, 28; twelve months on, January has a
    // 31st and the day stays.
    EXPECT_EQ(AddMonths(d, 1).Text(), "02/28/2025");
    EXPECT_EQ(AddMonths(d, 12).Text(), "01/31/2026");
    // A month without a day stays one, and the sum carries into the next year: February 2024 and
    // 11 months is January 2025.
    EXPECT_EQ(AddMonths(m, 11).Text(), "01/2025");
}

}  // namespace
