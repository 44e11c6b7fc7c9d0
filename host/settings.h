// Every RENTSCHED_ setting, read from the environment in this one place.
// The original program had none of them; the README lists each one.
#pragma once
#include <map>
#include <string>

namespace host {

struct HostSettings {
    bool prnSet = false;
    std::string prn;                    // RENTSCHED_PRN
    std::map<char, std::string> drives; // RENTSCHED_DRIVE_<letter>, letter upper case
    std::string recmgr = "sqlite";      // RENTSCHED_RECMGR
    std::string recmgrAbsent;           // RENTSCHED_RECMGR_ABSENT ("", "1", "missing")
    std::string pgModule;               // RENTSCHED_PG_MODULE: where the PostgreSQL engine is
    int testSyncFd = -1;                // RENTSCHED_TEST_SYNC_FD
    std::string testClock;              // RENTSCHED_TEST_CLOCK, YYYYMMDDhhmmss
    // The recovery journal's folder: $XDG_STATE_HOME/rentsched/journal, or
    // ~/.local/state/rentsched/journal; empty when neither can be named or
    // RENTSCHED_JOURNAL is "off".
    std::string journalDir;
    // The records of the shell escape's memory files written by this user's
    // editors: $XDG_STATE_HOME/rentsched/images (or under ~/.local/state);
    // empty when neither can be named.
    std::string imagesDir;
    std::string reviewLimits;           // RENTSCHED_REVIEW_LIMITS, "net=20,gross=30"
    std::string pdfPaper;               // RENTSCHED_PDF_PAPER: rentsched-pdf's paper when not given
};

// Read once, at the first call.
const HostSettings& Config();
// Tests: read the environment again after changing it.
void ReloadConfig();

}  // namespace host
