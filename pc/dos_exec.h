// Running programs: DOS EXEC (4B00h) with the built-in table first and then
// host programs, termination (4Ch, INT 20h/27h), the child's exit code
// (4Dh) and the current PSP (50h, 51h, 62h).
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

void RegisterExecServices(Machine& m);   // 4Bh 4Ch 4Dh 50h 51h 62h
void RegisterMiscServices(Machine& m);   // 02h 09h 2Ah 2Ch
void ResetExec(Machine& m);
// INT 20h and 27h: the program ends (as 4C00h).
void InstallTerminateHandlers(Machine& m);

// The run-time library's spawn hands EXEC its argument vector for the
// command tail at `tail`, so that an argument with blanks stays one
// argument for a host child. Without it EXEC splits the tail at blanks.
void SetExecArguments(Machine& m, FarPtr tail, const std::vector<std::string>& argv);

// Paragraphs a host child needs besides its environment copy: less free
// memory than that is DOS's "insufficient memory" (8).
constexpr uint16_t HostChildParas = 0x1000;

}  // namespace pc
