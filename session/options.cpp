/*
 * Applies command-line arguments to the session one at a time: the letter after the dash picks the
 * setting and the text right behind it is the value. Arguments act in call order, so a later one
 * overrides an earlier one.
 */
#include <cstring>

#include "session/session.h"
#include "tui/state.h"

int32_t LeadingNumber(const char* text) {
    while (*text == ' ') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Past the 32-bit range the number is held at its limit.
        if (value > INT32_MAX) { value = static_cast<int64_t>(INT32_MAX) + (negative ? 1 : 0); break; }
    }
    // "-2147483648" is held as 2147483648 in 64 bits, so negating it gives INT32_MIN without
    // overflow.
    return static_cast<int32_t>(negative ? -value : value);
}

void ParseOption(const char* arg) {
    if (std::strlen(arg) < 2 || arg[0] != '-') return;
    const char* rest = arg + 2;
    switch (arg[1]) {
        case 'U': Session().UserNumber = LeadingNumber(rest); break;
        case 'F': ReadExchangeFile(rest); break;
        case 'I': SetFileId(rest); break;
        case 'P': Session().PrintOnly = true; break;
        case 'R':
            std::strncpy(Session().InitDir, rest, sizeof Session().InitDir - 1);
            Session().InitDir[sizeof Session().InitDir - 1] = '\0';
            break;
        default: break;
    }
}
