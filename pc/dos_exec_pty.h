// EXEC of the command processor (the program COMSPEC names): a real
// interactive shell on a pseudo-terminal that the editor owns. The console
// relays the user's terminal to it and back; every key typed is raised as
// the keyboard interrupt first, so a handler there (the swap kernel's kill
// key) can take it. InDOS is 1 while the shell itself holds the
// pseudo-terminal's foreground (it waits at its prompt) and 0 while a
// program it started does.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

// DOS's EXEC error for a host child that could not be started, by the
// errno of its start: 2 (no such file: the program or its interpreter),
// 5 access denied, 8 no memory, 10 an environment too long, 11 anything else
// that is no program to run. One map for every host child.
uint16_t ExecErrorOf(int err);

// True when the host program is the one COMSPEC names in the running
// program's environment.
bool IsCommandProcessor(Machine& m, const std::string& hostPath);
// Runs it until it ends: DOS's answer in r. The terminal hung up or the
// editor asked to end: the child's session gets SIGHUP (SIGKILL after 2 s)
// and SessionEnd is thrown.
void RunCommandProcessor(Machine& m, Regs& r, const std::string& hostPath, const std::vector<std::string>& argv);

}  // namespace pc
