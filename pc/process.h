// The running program as DOS sees it: its environment block, its PSP, the
// current PSP (DOS 51h), and the run-time library's interrupt hooks, which
// live in the program's own block as a real program's do.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

struct ProcessOptions {
    // The command-line arguments after the program name (the PSP's command
    // tail and its two FCBs).
    std::vector<std::string> args;
    // The program's DOS name, kept after the environment strings.
    std::string programName = "C:\\RENTSCHED.EXE";
    // "NAME=value" strings in host form; empty: the host environment as it
    // was at start. Either way the program sees the DOS form.
    std::vector<std::string> environment;
    bool useHostEnvironment = true;
};

// Fill the environment block (map::EnvSeg) and the PSP (map::PspSeg),
// open the standard handles, and point the run-time library's vectors
// (00h, 1Bh, 23h, 24h, 34h-3Dh) at its code in map::CrtCodeSeg. Also sets
// DOS's INT 20h, 22h, 27h and a vector 33h with offset 0 (no mouse driver).
// Safe to call again on a booted machine.
void InitProcess(Machine& m, const ProcessOptions& options);

// The current PSP (51h/62h); new DOS blocks belong to it.
uint16_t CurrentPsp(const Machine& m);
void SetCurrentPsp(Machine& m, uint16_t psp);
// The value of `name` in the current PSP's environment block: a pointer
// into that block (model memory), or nullptr.
const char* EnvironmentValue(Machine& m, const char* name);

// Where the run-time library's hooks are.
constexpr FarPtr CrtDivideHook{map::CrtCodeSeg, 0x0000};
constexpr FarPtr CrtBreakHook{map::CrtCodeSeg, 0x0010};
constexpr FarPtr CrtCtrlCHook{map::CrtCodeSeg, 0x0020};
constexpr FarPtr CrtCriticalHook{map::CrtCodeSeg, 0x0030};
constexpr uint16_t CrtEmulatorOff = 0x0040;   // 34h-3Dh, 8 bytes apart
// The run-time library's own data in model memory (transfer buffers).
constexpr uint16_t CrtDataOff = 0x0200;
// DOS's handlers of its own interrupts.
constexpr FarPtr DosInt22{map::DosCodeSeg, 0x0080};
constexpr FarPtr DosInt23{map::DosCodeSeg, 0x00A0};
constexpr FarPtr DosInt24{map::DosCodeSeg, 0x00C0};
constexpr FarPtr DosInt27{map::DosCodeSeg, 0x00E0};


}  // namespace pc
