// The local date and time as DOS reports them. RENTSCHED_TEST_CLOCK
// (YYYYMMDDhhmmss) fixes the clock so that tests see known dates; it still
// runs, one hundredth of a second for every reading of the time of day, so
// a program that waits for the clock to move (a fresh clock-made name) is
// not left waiting for ever.
#pragma once

namespace host {

struct LocalTime {
    int year = 1980, month = 1, day = 1;
    int weekday = 0;                    // 0 = Sunday
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// timeOfDay: this reading is of the time (DOS 2Ch), which moves the fixed
// clock on after it.
LocalTime Now(bool timeOfDay = false);

// Parses YYYYMMDDhhmmss; false when the text is not a valid moment.
bool ParseClock(const char* text, LocalTime& out);

}  // namespace host
