// DOS (INT 21h and its companions) on the modelled PC. The INT 21h handler
// is a dispatch table: function number -> service, each service small and
// named after the real one, returning what DOS returns (carry and error
// code in AX on failure).
#pragma once
#include "pc/dos_state.h"
#include "pc/machine.h"

namespace pc {

constexpr FarPtr DosInt20{map::DosCodeSeg, 0x0020};
constexpr FarPtr DosInt21{map::DosCodeSeg, 0x0040};
constexpr FarPtr DosInt2F{map::DosCodeSeg, 0x0060};

// DOS error codes the services return.
namespace doserr {
constexpr uint16_t InvalidFunction = 1;
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t ArenaTrashed = 7;
constexpr uint16_t InsufficientMemory = 8;
constexpr uint16_t InvalidBlock = 9;
constexpr uint16_t BadEnvironment = 10;
constexpr uint16_t BadFormat = 11;
constexpr uint16_t InvalidAccess = 12;
constexpr uint16_t NoMoreFiles = 18;
constexpr uint16_t FileExists = 80;
}  // namespace doserr

// Register the service for INT 21h function ah. Later registrations replace
// earlier ones; an unregistered function answers error 1.
void RegisterDosService(Machine& m, uint8_t ah, DosService fn);

// Mark a DOS call's result: carry clear, or carry set with the error in AX.
inline void DosOk(Regs& r) { r.cf = false; }
inline void DosFail(Regs& r, uint16_t err) { r.cf = true; r.ax = err; }

// Installs INT 20h, 21h, 23h, 24h, 27h, 2Fh and every DOS service.
void InstallDos(Machine& m);

// Each group of services registers itself (one file per group).
void RegisterConsoleServices(Machine& m);   // 07h 08h 0Bh
void RegisterVectorServices(Machine& m);   // 25h 35h 30h 34h
}  // namespace pc
