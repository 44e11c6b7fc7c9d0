// Small typed wrappers over the INT 21h calls that the kernel and the
// printer make, so that their code reads as DOS calls. Each raises INT 21h
// on the installed machine; a failing call returns DOS's error code (0 on
// success), a name or buffer is given as a far pointer into model memory.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace pc {

uint16_t DosCreate(FarPtr name, uint16_t attr, uint16_t& handle);      // 3Ch
uint16_t DosCreateNew(FarPtr name, uint16_t attr, uint16_t& handle);   // 5Bh
uint16_t DosOpen(FarPtr name, uint8_t mode, uint16_t& handle);         // 3Dh
uint16_t DosClose(uint16_t handle);                                    // 3Eh
// Bytes moved in `done`; a short count is not an error.
uint16_t DosRead(uint16_t handle, FarPtr buf, uint16_t count, uint16_t& done);    // 3Fh
uint16_t DosWrite(uint16_t handle, FarPtr buf, uint16_t count, uint16_t& done);   // 40h
uint16_t DosDelete(FarPtr name);                                       // 41h
// Move the file pointer (whence 0 start, 1 current, 2 end); the new position.
uint16_t DosSeek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position);   // 42h
// Device information word (44h 00h / 01h); bit 7 set for a device.
uint16_t DosGetDeviceInfo(uint16_t handle, uint16_t& info);
uint16_t DosSetDeviceInfo(uint16_t handle, uint16_t info);
// A block of paras paragraphs: its segment, or on failure the largest
// free block in `largest`.
uint16_t DosAllocate(uint16_t paras, uint16_t& segment, uint16_t& largest);   // 48h
uint16_t DosFree(uint16_t segment);                                    // 49h
// Find-first into the current DTA.
uint16_t DosFindFirst(FarPtr name, uint16_t attr);                     // 4Eh
uint16_t DosFindNext();                                                // 4Fh
uint16_t DosCurrentDir(uint8_t drive, FarPtr buf);                     // 47h (0 = current)
uint8_t DosCurrentDrive();                                             // 19h (0 = A:)
// DOS 36h as it answers: AX sectors per cluster (FFFFh: no such drive),
// BX free clusters, CX bytes per sector, DX clusters.
struct DiskFreeAnswer {
    uint16_t sectorsPerCluster = 0, freeClusters = 0, bytesPerSector = 0, clusters = 0;
};
DiskFreeAnswer DosDiskFree(uint8_t drive);                              // 36h (1 = A:)
struct DosTime {
    uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
DosTime DosGetTime();                                                  // 2Ch
FarPtr DosGetVector(uint8_t n);                                        // 35h
void DosSetVector(uint8_t n, FarPtr v);                                // 25h
FarPtr DosGetDta();                                                    // 2Fh
void DosSetDta(FarPtr dta);                                            // 1Ah
uint8_t DosMajorVersion();                                             // 30h
FarPtr DosInDosAddress();                                              // 34h
uint16_t DosCurrentPspSeg();                                           // 51h
void DosDiskReset();                                                   // 0Dh
void DosPrintString(FarPtr text);                                      // 09h, '$'-terminated
// EXEC (4B00h) of name with the parameter block; DOS's error code.
uint16_t DosExec(FarPtr name, FarPtr paramBlock);
[[noreturn]] void DosTerminate(uint8_t code);                          // 4Ch

// While it lives, the DOS calls of code that runs as the program is being
// ended (a resident's clean-up) are served: a pending request to end, which
// makes every other DOS call end the program, is held back and raised again
// afterwards.
class EndingDosCalls {
public:
    EndingDosCalls();
    ~EndingDosCalls();
    EndingDosCalls(const EndingDosCalls&) = delete;
    EndingDosCalls& operator=(const EndingDosCalls&) = delete;

private:
    int held_;
};

}  // namespace pc
