// The recovery journal of the report being edited: one file per report in
// the host user's own state folder (HostSettings::journalDir, mode 0700),
// named by a digest of the report's identity so that no character from
// outside reaches the path. The file (mode 0600) is written as the program
// hands it bytes; what the bytes mean is the program's business.
//
// A lock file beside it (never removed, so the lock never moves to another
// inode) is held with flock for as long as the journal is open: a second
// editor of the same report finds it taken.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace host {

enum class JournalStatus {
    Ready,      // open and locked; the journal file may or may not exist yet
    Off,        // no folder can be named (no HOME, or RENTSCHED_JOURNAL=off)
    Locked,     // another editor holds this report's journal
    Blocked,    // something other than a plain file (a folder, a link) is in its place
    Unavailable // the folder or the lock cannot be made
};

// Opens the journal of the report that identity names (any text; only its
// digest is used). Closes a journal opened before. A journal or lock file
// in the folder is used only when it is the user's own plain file with one
// link and mode 0600 or narrower; one that is not is set aside
// ("<name>.<number>.foreign"), never read or written, and a fresh one made.
JournalStatus JournalFileOpen(const std::string& identity);
// Whether the last open set such a file aside.
bool JournalForeignSetAside();
void JournalClose();
bool JournalIsOpen();

// The journal file's bytes (at most maxBytes); false when there is none.
bool JournalReadExisting(std::string& bytes, size_t maxBytes);
// Reads another report's journal without locking or creating anything
// (the print-only run); false when there is none or it is not a plain file.
bool JournalPeek(const std::string& identity, std::string& bytes, size_t maxBytes);
// For a listing of many reports: the names of the journal files the folder
// holds (set-aside ones left out), so that only those are peeked; and the
// name a report's journal has.
std::vector<std::string> JournalFilesPresent();
std::string JournalFileName(const std::string& identity);

// One write of the whole entry, creating the file at the first one.
bool JournalAppend(const void* bytes, size_t n);
// fdatasync, only when something was written since the last one.
bool JournalFileSync();
bool JournalUnsynced();
// The journal replaced by these bytes: a new file, fsync, rename.
bool JournalRewrite(const void* bytes, size_t n);
// The journal removed (after a save, or when the user discards it). The
// removal is made durable (the folder synced) only when syncFolder is set
// and there was a file to remove: after a save, a journal whose removal
// the disk loses holds only what is stored, which the next start tells.
bool JournalRemove(bool syncFolder = true);
// The journal renamed aside with this suffix ("discarded", "damaged") and
// the next number (they grow past 999999, never wrap); only the last three
// of the user's own of each suffix are kept. False, with the journal where
// it was, when it could not be renamed.
bool JournalSetAside(const char* suffix);
// The journal file's size as written (0 when there is none).
size_t JournalSize();

// Tests and benchmarks.
std::string JournalFilePath();
long JournalFileSyncCount();

}  // namespace host
