// Running other programs: the command processor with the editor swapped
// out, and spawn-and-wait with the editor in memory.
#pragma once
#include <cstdint>

// The interactive command processor through the swap kernel, the memory
// file placed by TMP. The kernel's result (0 when it ran); a failure is
// shown on row 24. The screen afterwards is the child's: the caller redraws.
uint16_t RunSwapped();
// For the field editor: the report is saved first (unless it is stored as
// it stands). False when the user cancelled that save: nothing ran.
bool RunSwappedKeepingRecord();

// Runs path with argv (argv[0] is the name the child sees, then up to ten
// arguments, ended by nullptr) and waits. Returns the child's exit code, or
// -1 when it could not be started (the reason shown on row 24).
int RunProgram(const char* path, const char* const* argv);
