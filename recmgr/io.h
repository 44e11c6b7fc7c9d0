// Every byte the record manager writes passes through this one wrapper: a
// SQLite VFS over the system's own, so that tests can make a chosen write,
// truncation, sync or deletion fail and watch the file keep its last whole
// state.
#pragma once
#include <string>

namespace recmgr::io {

// The name of the wrapping VFS (registered on first use).
const char* VfsName();

enum class Fault {
    None,
    WriteFails,   // a write answers an I/O error
    DiskFull,     // a write answers "disk full"
    SyncFails,    // a sync answers an I/O error
    TruncateFails,
    DeleteFails,  // deleting a file (the rollback journal) fails
};

// From now on, count the calls of the kind that the fault hits (writes for
// WriteFails and DiskFull, syncs, truncations, deletions); the nth one fails, and so does
// every later one when sticky is set (a disk that stays full).
void ArmFault(Fault fault, int nth, bool sticky = false);
void DisarmFault();
// Calls of each kind since the last ArmFault/ResetCounts (fault or not).
struct Counts {
    int writes = 0, syncs = 0, truncates = 0, deletes = 0;
};
Counts CallCounts();
void ResetCounts();
// True once the armed fault has fired.
bool FaultFired();

// Host file facts the engine needs before SQLite sees the file.
// Unreadable: the open failed (errno tells why); NotRegular: a FIFO, a
// device or a socket, refused before anything reads from it.
enum class FileState { Missing, Directory, Readable, Unreadable, NotRegular };
FileState Probe(const std::string& path, bool* ownerWritable, std::string* head, size_t headLength);
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
// Moves from to to only when to does not exist yet (two programs creating
// one file at once: exactly one wins).
enum class MoveResult { Moved, Exists, Failed };
MoveResult MoveToNewName(const std::string& from, const std::string& to);

}  // namespace recmgr::io
