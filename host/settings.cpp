/*
 * Turns environment variables into one HostSettings value kept for the process. Read builds a
 * fresh value on top of the struct's defaults, and Stored keeps it in a function-local static
 * filled at first use. Config hands out a reference to that object, and ReloadConfig assigns over
 * it, so references already held see the new values.
 */
#include "host/settings.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace host {

namespace {

// The user's state folder of the program; a relative XDG_STATE_HOME is to
// be ignored, as the XDG rules say.
std::string StateDir() {
    if (const char* v = std::getenv("XDG_STATE_HOME"); v && v[0] == '/') return std::string(v) + "/rentsched";
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return std::string(h) + "/.local/state/rentsched";
    return "";
}

std::string JournalDir() {
    if (const char* off = std::getenv("RENTSCHED_JOURNAL"); off && std::strcmp(off, "off") == 0) return "";
    std::string state = StateDir();
    // An empty state folder must stay empty, or the journal would land in /journal at the root.
    return state.empty() ? state : state + "/journal";
}

std::string ImagesDir() {
    std::string state = StateDir();
    return state.empty() ? state : state + "/images";
}

HostSettings Read() {
    HostSettings s;
    if (const char* v = std::getenv("RENTSCHED_PRN")) { s.prnSet = true; s.prn = v; }
    if (const char* v = std::getenv("RENTSCHED_RECMGR"); v && *v) s.recmgr = v;
    if (const char* v = std::getenv("RENTSCHED_RECMGR_ABSENT")) s.recmgrAbsent = v;
    if (const char* v = std::getenv("RENTSCHED_PG_MODULE")) s.pgModule = v;
    if (const char* v = std::getenv("RENTSCHED_TEST_SYNC_FD"); v && *v) {
        char* end = nullptr;
        long fd = std::strtol(v, &end, 10);
        // Trailing text rejects the value: "7x" leaves end on the x, and testSyncFd stays -1.
        if (end && *end == '\0' && fd >= 0 && fd < 65536) s.testSyncFd = static_cast<int>(fd);
    }
    if (const char* v = std::getenv("RENTSCHED_TEST_CLOCK")) s.testClock = v;
    s.journalDir = JournalDir();
    s.imagesDir = ImagesDir();
    if (const char* v = std::getenv("RENTSCHED_REVIEW_LIMITS")) s.reviewLimits = v;
    if (const char* v = std::getenv("RENTSCHED_PDF_PAPER")) s.pdfPaper = v;
    static const char prefix[] = "RENTSCHED_DRIVE_";
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, prefix, sizeof prefix - 1) != 0) continue;
        const char* rest = *e + sizeof prefix - 1;
        char letter = rest[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        // RENTSCHED_DRIVE_c=/tmp leaves "c=/tmp" in rest and sets drives['C'] to "/tmp"; longer
        // names and empty values are skipped.
        if (letter < 'A' || letter > 'Z' || rest[1] != '=' || rest[2] == '\0') continue;
        s.drives[letter] = rest + 2;
    }
    return s;
}

HostSettings& Stored() {
    static HostSettings s = Read();
    return s;
}

}  // namespace

const HostSettings& Config() { return Stored(); }
// Pointers into the old strings must not be kept across this assignment.
void ReloadConfig() { Stored() = Read(); }

}  // namespace host
