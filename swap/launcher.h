// Running other programs: spawn-and-wait with the editor in memory.
#pragma once

// Runs path with argv (argv[0] is the name the child sees, then up to ten
// arguments, ended by nullptr) and waits. Returns the child's exit code, or
// -1 when it could not be started (the reason shown on row 24).
int RunProgram(const char* path, const char* const* argv);
