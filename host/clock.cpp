/*
 * Supplies the current moment either from the host's local time or from a configured fixed one.
 * Now parses the setting anew on each call and adds the readings counted in g_fixed, so the count
 * is the only state kept between calls. Both routes end in FromTm, which turns C's tm into a
 * LocalTime.
 */
#include "host/clock.h"

#include <sys/time.h>

#include <cstring>
#include <ctime>
#include <string>

#include "host/settings.h"

namespace host {

namespace {

// m must be 1 to 12, as it indexes the table; ParseClock checks the month first.
int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Sakamoto's rule: 0 = Sunday.
int Weekday(int y, int m, int d) {
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so a leap day weighs only on later dates: 1
    // January 2026 uses 2025 and gives 2517 % 7 = 4, Thursday.
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// The fixed clock's readings of the time of day so far, and the setting
// they were counted for (a test that sets another moment starts again).
struct FixedClock {
    std::string moment;
    long readings = 0;
};
FixedClock g_fixed;

LocalTime FromTm(const std::tm& tm, int hundredths) {
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.weekday = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.hundredths = hundredths;
    return t;
}

// The fixed moment plus n hundredths of a second.
LocalTime After(const LocalTime& start, long n) {
    std::tm tm{};
    tm.tm_year = start.year - 1900;
    tm.tm_mon = start.month - 1;
    tm.tm_mday = start.day;
    tm.tm_hour = start.hour;
    tm.tm_min = start.minute;
    tm.tm_sec = start.second;
    // Whole seconds carry into the date: n = 250 adds 2 seconds and leaves 50 hundredths. gmtime_r
    // then works out the weekday again, should midnight be passed.
    time_t secs = timegm(&tm) + n / 100;   // as UTC: no summer time to jump over
    gmtime_r(&secs, &tm);
    return FromTm(tm, static_cast<int>(n % 100));
}

}  // namespace

bool ParseClock(const char* text, LocalTime& out) {
    if (!text || std::strlen(text) != 14) return false;
    int v[14];
    for (int i = 0; i < 14; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v[i] = text[i] - '0';
    }
    LocalTime t;
    t.year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    t.month = v[4] * 10 + v[5];
    t.day = v[6] * 10 + v[7];
    t.hour = v[8] * 10 + v[9];
    t.minute = v[10] * 10 + v[11];
    t.second = v[12] * 10 + v[13];
    if (t.year < 1980 || t.year > 2099 || t.month < 1 || t.month > 12) return false;
    if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return false;
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return false;
    t.weekday = Weekday(t.year, t.month, t.day);
    // Written only once every check has passed; a failed parse leaves out as it was.
    out = t;
    return true;
}

LocalTime Now(bool timeOfDay) {
    LocalTime t;
    const std::string& fixed = Config().testClock;
    // An empty or invalid setting falls through to the real clock.
    if (!fixed.empty() && ParseClock(fixed.c_str(), t)) {
        if (g_fixed.moment != fixed) g_fixed = FixedClock{fixed, 0};
        LocalTime now = After(t, g_fixed.readings);
        // Counted after the result is made, so the first reading shows the fixed moment itself.
        if (timeOfDay) ++g_fixed.readings;
        return now;
    }
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    return FromTm(tm, static_cast<int>(tv.tv_usec / 10000));
}

}  // namespace host
