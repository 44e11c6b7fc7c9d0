// DOS file handles on the modelled PC. A handle indexes the running
// program's job file table (the one named by PSP 34h, count at PSP 32h);
// the table's bytes index the system file table, whose entries are host
// files or the devices CON, PRN, AUX and NUL. Handles 0, 1, 2 are CON
// (handle 2 reaching the host's standard error), 3 AUX, 4 PRN.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace pc {

// System file table slots of the standard devices.
constexpr uint8_t SftAux = 0;
constexpr uint8_t SftCon = 1;
constexpr uint8_t SftPrn = 2;
constexpr uint8_t SftConErr = 3;
constexpr uint8_t SftUnused = 0xFF;

// Close every host file and set the standard devices up again.
void ResetFileTable(Machine& m);
// A child's job file table copies its parent's: each open entry gains a
// reference. Closing a child's table drops them again.
void RetainSystemFile(Machine& m, uint8_t sft);
void ReleaseSystemFile(Machine& m, uint8_t sft);

// The disk transfer area (DOS 1Ah/2Fh); PSP:80h at start.
void SetDta(Machine& m, FarPtr dta);
FarPtr GetDta(const Machine& m);

// Bytes for the console: through BIOS teletype into video memory while the
// screen is in use (0x07 rings the bell), otherwise unchanged to the host
// stream (1 or 2), so that a message reaches the parent program's pipe.
void ConsoleWrite(Machine& m, int stream, const char* bytes, size_t n);

void RegisterFileServices(Machine& m);   // 0Dh 0Eh 19h 1Ah 2Fh 36h 3Ch-44h 47h 4Eh 4Fh 5Bh

}  // namespace pc
