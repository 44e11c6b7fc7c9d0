// The run-time library of the program: a small stdio over DOS handles, the
// environment and spawn-and-wait. Everything goes through INT 21h on the
// installed machine; the program's routines make no host call of their own.
//
// Streams:
//   CrtOpen(name, mode)   fopen: mode "r" "w" "a", optional "+", optional
//                         "b" (binary) or "t" (text, the default). nullptr
//                         on failure, with CrtErrno set.
//   CrtClose(f)           fclose: 0, or -1 (EOF).
//   CrtRead / CrtWrite    fread / fwrite: whole items transferred.
//   CrtGets(buf, n, f)    fgets: up to n-1 bytes and the LF; nullptr at the end.
//   CrtGetc / CrtPutc     fgetc / fputc (-1 at the end or on an error).
//   CrtPuts(s, f)         fputs: >= 0, or -1.
//   CrtPrintf(f, fmt, …)  fprintf: the number of bytes, or -1.
//   CrtFlush(f)           fflush: 0 (writes are not held back).
//   CrtSeek / CrtTell     fseek (SEEK_SET/SEEK_CUR/SEEK_END) / ftell.
//   CrtEof / CrtError     feof / ferror.
//   CrtStdin() … CrtStdprn()  the streams of handles 0, 1, 2 and 4.
//   CrtFileno(f)          the stream's handle.
// Text mode turns LF into CR LF when writing, and CR LF into LF (Ctrl+Z
// ending the data) when reading; binary mode moves the bytes unchanged.
//   CrtSetMode(handle, CrtTextMode | CrtBinaryMode)  setmode: the previous
//                         mode, or -1. Applies to the handle and its stream.
//   CrtWriteHandle(handle, buf, n)  write: the handle's mode applies; the
//                         count of the caller's bytes written, or -1.
//
// Environment and programs:
//   CrtGetenv(name)       getenv over the environment block at PSP 2Ch; a
//                         pointer into that block (model memory), or nullptr.
//   CrtSpawn(path, argv)  spawnvp(P_WAIT, ...): argv[0] is what the child
//                         sees as its name, argv ends with nullptr. Runs
//                         the program through DOS EXEC; when it is not
//                         found under the given name and the name has no
//                         directory, each directory of PATH is tried. The
//                         child's exit code, or -1 with CrtErrno one of
//                         CrtE2BIG (the arguments exceed the 128-byte
//                         command tail), CrtENOENT, CrtENOEXEC, CrtENOMEM,
//                         CrtEACCES.
#pragma once
#include <cstddef>

#include "pc/machine.h"

namespace pc {

struct CrtFile;

constexpr int CrtENOENT = 2;
constexpr int CrtE2BIG = 7;
constexpr int CrtENOEXEC = 8;
constexpr int CrtEBADF = 9;
constexpr int CrtENOMEM = 12;
constexpr int CrtEACCES = 13;
constexpr int CrtEEXIST = 17;
constexpr int CrtEINVAL = 22;
constexpr int CrtEMFILE = 24;
int& CrtErrno();   // errno, in the library's data

constexpr int CrtTextMode = 0x4000;
constexpr int CrtBinaryMode = 0x8000;

CrtFile* CrtOpen(const char* name, const char* mode);
int CrtClose(CrtFile* f);
size_t CrtRead(void* buf, size_t size, size_t count, CrtFile* f);
size_t CrtWrite(const void* buf, size_t size, size_t count, CrtFile* f);
char* CrtGets(char* buf, int n, CrtFile* f);
int CrtGetc(CrtFile* f);
int CrtPutc(int c, CrtFile* f);
int CrtPuts(const char* s, CrtFile* f);
int CrtPrintf(CrtFile* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int CrtFlush(CrtFile* f);
int CrtSeek(CrtFile* f, long offset, int whence);
long CrtTell(CrtFile* f);
int CrtEof(CrtFile* f);
int CrtError(CrtFile* f);
int CrtFileno(CrtFile* f);

CrtFile* CrtStdin();
CrtFile* CrtStdout();
CrtFile* CrtStderr();
CrtFile* CrtStdprn();

int CrtSetMode(int handle, int mode);
// Non-zero when the handle is a device rather than a disk file (IOCTL
// 4400h, bit 7), as the C run-time's isatty answers.
int CrtIsatty(int handle);
int CrtWriteHandle(int handle, const void* buf, unsigned n);

const char* CrtGetenv(const char* name);
int CrtSpawn(const char* path, const char* const* argv);

// Start-up (InitProcess): forget every stream; the standard ones in text mode.
void CrtReset(Machine& m);

// Ctrl-Break reached the library's INT 1Bh hook (the hook notes it).
bool CrtBreakSeen();
void CrtNoteBreak();

}  // namespace pc
