// DOS names on the host file system. A drive letter maps to a host
// directory (C: is / unless RENTSCHED_DRIVE_C says otherwise; other letters
// from RENTSCHED_DRIVE_<letter>); \ and / both separate. At start the current
// drive is the one whose directory holds the working directory (the longest
// such directory) and the DOS current directory is the rest of that path.
// Existing files and every directory on the way are found without regard to
// case, as DOS did; a new file keeps the case it was given. Names are not
// cut to 8.3.
//
// The POSIX wrappers return a value >= 0, or -errno; pc/ turns errno into
// DOS error codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <functional>
#include <string>
#include <vector>

namespace host {

// DOS attribute bits, as the host file gives them.
constexpr uint8_t AttrReadOnly = 0x01;   // owner write bit off
constexpr uint8_t AttrHidden = 0x02;     // name starts with a dot
constexpr uint8_t AttrSystem = 0x04;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;    // every plain file

// ---- drives and the current directory (drive 0 = A:) ---------------------
// The mapping is set up at its first use from the settings and the working
// directory. Tests give their own.
void FilesConfigure(const std::map<char, std::string>& drives, const std::string& cwd);
void FilesReset();   // forget: the next use reads the settings again
bool DriveValid(int drive);
std::string DriveRoot(int drive);        // host directory of the drive
int CurrentDrive();
bool SetCurrentDrive(int drive);         // false for an unmapped drive
int DriveCount();                        // what DOS reports as the number of drives
std::string CurrentDir(int drive);       // DOS form without drive and leading \.
bool SetCurrentDir(int drive, const std::string& dosDir);
// The one-line explanation for a DOS name whose drive letter no host
// directory is mapped to ("D:\ADDM.DAT: drive D: is not mapped to a host
// directory (set RENTSCHED_DRIVE_D)"), shared by the tools and the editor's
// closing standard-error line; empty when the name has no drive letter or
// its drive is mapped.
std::string UnmappedDriveText(const char* dosName);

// ---- names -------------------------------------------------------------
struct Resolved {
    std::string host;       // host path (the existing name's case when found)
    std::string base;       // last component as given (for device names)
    bool exists = false;
    bool isDir = false;
};
// 0, or 3 (a directory on the path is missing) or 15 (no such drive).
int ResolveDosName(const char* dosName, Resolved& out);
// The host path of a DOS name (existing or to be created); false when the
// name cannot be mapped (missing directory, unknown drive).
bool MapDosPath(const std::string& dosName, std::string& hostPath);
// UnmappedDriveText without the name: "drive D: is not mapped ...", or
// empty (the record manager's cause for a name it cannot map).
std::string UnmappedDriveCause(const std::string& dosName);
// The DOS name of a host path: the drive with the longest containing
// directory, "C:\..." form. A relative path is taken from the working
// directory. Empty when no drive contains it.
std::string HostToDos(const std::string& hostPath);

// ---- files ---------------------------------------------------------------
struct HostEntry {
    std::string name;
    uint8_t attr = 0;
    uint32_t size = 0;          // clipped to 32 bits
    uint16_t dosTime = 0, dosDate = 0;
};

// Opening for writing refuses a file whose owner write bit is off (EACCES)
// even for root, and a directory (EISDIR). An open never waits (a FIFO
// without a writer opens at once); a read of anything but a regular file
// waits for data instead, and gives up (EINTR) when the program is asked to
// end. Writes and waits go on after other signals (a resize).
int OpenHost(const std::string& path, bool forRead, bool forWrite);
// Create or truncate (exclusive: fail with EEXIST when it exists, a
// symbolic link included). ownerOnly: mode 0600, for files that hold the
// program's memory.
int CreateHost(const std::string& path, bool exclusive, bool ownerOnly = false);
long ReadHost(int fd, void* buf, size_t n);
// All of n bytes to fd, the one write loop of the host side: a write cut
// short or interrupted goes on, a descriptor that is full (O_NONBLOCK: a
// FIFO, a pipe) is waited on; it stops when the program is asked to end.
// While it waits, serve is called whenever alsoFd can be read (a printer
// command's own output, read so that the command goes on reading ours).
// The bytes written; when fewer than n, errno says why.
size_t WriteAll(int fd, const void* bytes, size_t n, int alsoFd = -1, const std::function<void()>& serve = {});
// WriteAll for DOS: the bytes written, or -errno when none were.
long WriteHost(int fd, const void* buf, size_t n);
long long SeekHost(int fd, long long offset, int whence);   // SEEK_SET/CUR/END
int TruncateHost(int fd, long long length);
int CloseHost(int fd);
int SyncHost(int fd);
int DeleteHost(const std::string& path);
int StatHost(const std::string& path, HostEntry& out);
int ListHostDir(const std::string& dir, std::vector<HostEntry>& out);
int SetHostReadOnly(const std::string& path, bool readOnly);
bool DiskSpace(const std::string& dir, uint64_t& freeBytes, uint64_t& totalBytes);
// A regular file that the host may execute.
bool HostIsExecutable(const std::string& path);
bool HostIsRegular(const std::string& path);
bool HostIsRegularFd(int fd);
// Case-insensitive lookup of one name in a host directory; the host name,
// or empty when none matches.
std::string FindNoCaseIn(const std::string& dir, const std::string& name, bool wantDir);
std::string JoinHost(const std::string& dir, const std::string& name);
// The path name would have in the folder of the running program (our
// programs are installed and built side by side), whether or not it is
// there; empty when the running program's path cannot be read.
std::string BesideSelf(const std::string& name);

}  // namespace host
