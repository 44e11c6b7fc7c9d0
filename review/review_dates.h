// Dates as appraisers type them into the lease and estimate fields, which
// are free text. The forms read:
//   MM/DD/YYYY and MM/DD/YY (one or two digits for month and day; "/", "-"
//     or "." between them, the same one twice), YYYY-MM-DD;
//   MM/YYYY (a month: its day is not known);
//   month names, in full or cut to three letters (Sept too), with or without
//     a point: "December 22, 2026", "Dec. 22 26", "22 December 2026",
//     "March 2026";
//   without a year, where the caller gives one (the estimate's "AS OF" text
//     takes its year from the two digits after "19"): "December 22,", "12/22".
// Two-digit years 00 to 69 are 2000 to 2069, 70 to 99 are 1970 to 1999.
#pragma once
#include <string>

struct ReviewDate {
    int year = 0, month = 0, day = 0;   // day 0: only the month is known
    // Days since 1970-01-01 of the first and the last day the text may mean.
    long earliest() const;
    long latest() const;
    // MM/DD/YYYY, or MM/YYYY for a month.
    std::string Text() const;
};

// Reads a date; blanks around it are ignored. A text without a year takes
// yearWhenNone (a full year), and is refused when that is 0.
bool ReadReviewDate(const char* text, int yearWhenNone, ReviewDate& out);

// The date months later on the same day of the month (the last day of a
// shorter month); a month stays a month.
ReviewDate AddMonths(const ReviewDate& date, int months);
