#include <cstdio>

#include "tui/user_path.h"
#include "tui/toolkit_data.h"
#include "tui/state.h"
#include "tui/text.h"

// The buffer is larger than the 25 characters the rule was made for, so a
// long name is never cut into a wrong path.
const char* UserPath(const char* name, bool checking) {
    char* path = Toolkit().userPath;
    constexpr size_t size = sizeof Toolkit().userPath;
    if (Session().UserNumber != 0) {
        std::snprintf(path, size, "%ld\\%s", static_cast<long>(Session().UserNumber), name);
        if (!checking || FileExists(path)) return path;
    }
    std::snprintf(path, size, "%s", name);
    return path;
}
