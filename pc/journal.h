// The recovery journal as the program reaches it: our addition, not a DOS
// service. One report's journal at a time, kept by host/ in the user's own
// state folder; the program gives and takes bytes whose layout it owns.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace pc {

// What names a report's journal: the data file (engine, DOS name and, for
// the embedded engine, its host path) and the file ID.
struct JournalReport {
    std::string engine;     // "sqlite" or "postgresql"
    std::string dosName;
    std::string hostPath;   // empty for the shared engine
    std::string fileId;
};
JournalReport JournalReportOf(const char* dosDataFile, const char* fileId);

enum class JournalState { Ready, Off, Locked, Blocked, Unavailable };
JournalState JournalOpenReport(const JournalReport& report);
// The open found a journal or lock file that was not the user's own and set
// it aside unread (a fresh one is used).
bool JournalForeignSetAside();
void JournalClose();
bool JournalIsOpen();

// The existing journal's bytes; false when there is none.
bool JournalReadExisting(std::string& bytes);
// The print-only run: reads without taking the lock.
bool JournalPeek(const JournalReport& report, std::string& bytes);
// A listing of many reports peeks only those whose journal file is present.
std::vector<std::string> JournalFilesPresent();
std::string JournalFileNameOf(const JournalReport& report);

bool JournalAppend(const void* bytes, size_t n);   // one write
bool JournalDataSync();                            // fdatasync when unsynced
bool JournalRewrite(const void* bytes, size_t n);  // new file, fsync, rename
bool JournalRemove(bool syncFolder = true);        // host/journal.h says when
bool JournalSetAside(const char* suffix);          // the last three kept; false: not done
size_t JournalSize();

}  // namespace pc
