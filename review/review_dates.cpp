/*
 * Reads typed dates into a year, month and day, and turns them into day counts that can be
 * compared. ReadReviewDate first tries the common slashed form directly; other texts are split by
 * Tokens, and the number, kind and width of the tokens pick the form. Both paths check year, month
 * and day before writing the result, so a refused text leaves the caller's date as it was. A day
 * of 0 marks a date known only to the month, which earliest, latest, Text and AddMonths each
 * handle.
 */
#include "review/review_dates.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table, so it must already be 1 to 12; the readers test it before they call
// this.
int DaysInMonth(int y, int m) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : Days[m - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted to round down to its 400-year
    // era.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day of the March-based year: March 1 gives 2 / 5 + 0 = 0, February 29 gives 1685 / 5 + 28 =
    // 365.
    const long doy = (153L * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Makes 1970-01-01 day 0: it has era 4 and doe 135080, and 584388 + 135080 is 719468.
    return era * 146097 + doe - 719468;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Token {
    enum Kind { Number, Word, Separator } kind;
    int value = 0;      // a number's value, a month's number (0: not a month)
    int digits = 0;     // a number's digits
    char sep = 0;
};

// "jan" to "dec" by their first three letters, and the full names; "sept"
// too. 0 for any other word.
int MonthOfWord(const char* w, size_t n) {
    static const char* const Names[12] = {"january", "february", "march",     "april",   "may",      "june",
                                          "july",    "august",   "september", "october", "november", "december"};
    if (n < 3) return 0;
    char lower[16];
    // The longest month name has nine letters, so a word too long for the buffer cannot match.
    if (n >= sizeof lower) return 0;
    for (size_t i = 0; i < n; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[i])));
    lower[n] = '\0';
    for (int m = 0; m < 12; ++m) {
        const char* full = Names[m];
        // A cut name must be exactly three letters: "dec" matches, "dece" does not.
        if (std::strcmp(lower, full) == 0 || (n == 3 && std::strncmp(lower, full, 3) == 0)) return m + 1;
    }
    return std::strcmp(lower, "sept") == 0 ? 9 : 0;
}

// Splits into numbers, words and the separators "/", "-" and "." between
// numbers. Blanks and commas only part tokens; a point after a word ("Dec.")
// is dropped. False for any other character or an unknown word.
bool Tokens(const char* s, Token (&out)[8], int& count) {
    count = 0;
    for (size_t i = 0; s[i] != '\0';) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == ',') {
            ++i;
            continue;
        }
        // Tested only when another token starts, so trailing blanks after the eighth do no harm.
        if (count == 8) return false;
        Token& t = out[count];
        if (IsDigit(c)) {
            t = {Token::Number};
            // Stopping at five digits keeps the value small; a sixth digit refuses the text below.
            while (IsDigit(s[i]) && t.digits < 5) {
                t.value = t.value * 10 + (s[i++] - '0');
                ++t.digits;
            }
            if (IsDigit(s[i])) return false;
        } else if (IsLetter(c)) {
            size_t start = i;
            while (IsLetter(s[i])) ++i;
            t = {Token::Word};
            t.value = MonthOfWord(s + start, i - start);
            if (t.value == 0) return false;
            if (s[i] == '.') ++i;
        } else if (c == '/' || c == '-' || c == '.') {
            t = {Token::Separator};
            t.sep = static_cast<char>(c);
            ++i;
        } else {
            return false;
        }
        ++count;
    }
    return true;
}

int FullYear(const Token& t) {
    if (t.digits == 4) return t.value;
    return t.value < 70 ? 2000 + t.value : 1900 + t.value;
}

bool IsYear(const Token& t) { return t.kind == Token::Number && (t.digits == 2 || t.digits == 4); }
bool IsSmall(const Token& t) { return t.kind == Token::Number && t.digits <= 2; }   // a month or a day
bool IsMonthName(const Token& t) { return t.kind == Token::Word; }

}  // namespace

// A date with a day gives the same count from both functions; 02/2028 spans February 1 to 29.
long ReviewDate::earliest() const { return DaysFromCivil(year, month, day == 0 ? 1 : day); }
long ReviewDate::latest() const { return DaysFromCivil(year, month, day == 0 ? DaysInMonth(year, month) : day); }

std::string ReviewDate::Text() const {
    // The remainders bound each part's width, so the text fits the buffer.
    char text[16];
    if (day == 0) std::snprintf(text, sizeof text, "%02d/%04d", month % 100, year % 10000);
    else std::snprintf(text, sizeof text, "%02d/%02d/%04d", month % 100, day % 100, year % 10000);
    return text;
}

bool ReadReviewDate(const char* text, int yearWhenNone, ReviewDate& out) {
    // MM/DD/YYYY, the form nearly every date is typed in, is read at once.
    {
        const char* p = text;
        while (*p == ' ') ++p;
        int part[3] = {}, digits[3] = {};
        for (int i = 0; i < 3; ++i) {
            while (*p >= '0' && *p <= '9' && digits[i] < 5) part[i] = part[i] * 10 + (*p++ - '0'), ++digits[i];
            // Stops after the year, leaving p where the end of the text is tested.
            if (i == 2) break;
            if (*p != '/') break;
            ++p;
        }
        while (*p == ' ') ++p;
        if (*p == '\0' && digits[0] >= 1 && digits[0] <= 2 && digits[1] >= 1 && digits[1] <= 2 && digits[2] == 4) {
            const int y = part[2], m = part[0], d = part[1];
            // A text of this shape with an impossible date, such as 02/30/2026, is refused here
            // without trying the other forms.
            if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
            out.year = y, out.month = m, out.day = d;
            return true;
        }
    }
    Token t[8];
    int n = 0;
    if (!Tokens(text, t, n)) return false;
    int y = 0, m = 0, d = 0;
    bool dayless = false;
    // The kind must be tested first: other tokens have a sep of 0, and strchr would find that at
    // the string's terminator.
    auto sep = [&](int i, const char* which) {
        return t[i].kind == Token::Separator && std::strchr(which, t[i].sep) != nullptr;
    };
    if (n == 5 && sep(1, "-") && sep(3, "-") && t[0].kind == Token::Number && t[0].digits == 4 && IsSmall(t[2]) &&
        IsSmall(t[4])) {
        y = t[0].value, m = t[2].value, d = t[4].value;   // YYYY-MM-DD
    } else if (n == 5 && sep(1, "/-.") && t[3].kind == Token::Separator && t[3].sep == t[1].sep && IsSmall(t[0]) &&
               IsSmall(t[2]) && IsYear(t[4])) {
        m = t[0].value, d = t[2].value, y = FullYear(t[4]);
    } else if (n == 3 && sep(1, "/-") && IsSmall(t[0]) && t[2].kind == Token::Number && t[2].digits == 4) {
        m = t[0].value, y = t[2].value, dayless = true;   // MM/YYYY
    } else if (n == 3 && sep(1, "/-") && IsSmall(t[0]) && IsSmall(t[2])) {
        // Two digits after the separator are a day, so "12/26" is December 26 and not a month of
        // 2026.
        m = t[0].value, d = t[2].value;   // MM/DD, no year
    } else if (n == 2 && IsMonthName(t[0]) && t[1].kind == Token::Number && t[1].digits == 4) {
        m = t[0].value, y = t[1].value, dayless = true;   // March 2026
    } else if ((n == 2 || n == 3) && IsMonthName(t[0]) && IsSmall(t[1]) && (n == 2 || IsYear(t[2]))) {
        // Width decides here too: "March 26" is a day, while "March 2026" was taken above.
        m = t[0].value, d = t[1].value;
        if (n == 3) y = FullYear(t[2]);
    } else if ((n == 2 || n == 3) && IsSmall(t[0]) && IsMonthName(t[1]) && (n == 2 || IsYear(t[2]))) {
        d = t[0].value, m = t[1].value;
        if (n == 3) y = FullYear(t[2]);
    } else {
        return false;
    }
    // The year must be settled before the day is checked, since February 29 depends on it. If
    // yearWhenNone is 0 as well, the range test refuses the date.
    if (y == 0) y = yearWhenNone;
    if (y < 1900 || y > 2999 || m < 1 || m > 12) return false;
    if (!dayless && (d < 1 || d > DaysInMonth(y, m))) return false;
    out.year = y;
    out.month = m;
    out.day = dayless ? 0 : d;
    return true;
}

ReviewDate AddMonths(const ReviewDate& date, int months) {
    ReviewDate r = date;
    // Counts months from year 0 so that years carry over: 12/2026 plus 3 is 24326, which gives
    // year 2027, remainder 2, so March. The total must not be negative, as the remainder would be
    // too.
    const int index = date.year * 12 + (date.month - 1) + months;
    r.year = index / 12;
    r.month = index % 12 + 1;
    // January 31, 2027 plus one month becomes February 28; a day of 0 is never above the limit and
    // stays 0.
    if (r.day > DaysInMonth(r.year, r.month)) r.day = DaysInMonth(r.year, r.month);
    return r;
}
