// The local date and time as DOS reports them. RENTSCHED_TEST_CLOCK
// (YYYYMMDDhhmmss) fixes the clock so that tests see known dates.
#pragma once

namespace host {

struct LocalTime {
    int year = 1980, month = 1, day = 1;
    int weekday = 0;                    // 0 = Sunday
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

LocalTime Now();

// Parses YYYYMMDDhhmmss; false when the text is not a valid moment.
bool ParseClock(const char* text, LocalTime& out);

}  // namespace host
