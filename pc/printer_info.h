// What the program may know of PRN on this machine: whether anything was
// printed this run, and where it went (for the closing screen).
#pragma once

namespace pc {
bool PrinterWasUsed();
// The host path or command the printed bytes went to.
const char* PrinterDestination();
// Why the destination failed (one line), or "" while it has not.
const char* PrinterProblem();
// The first line a printer command wrote, or "".
const char* PrinterCommandSaid();
// Finish the destination (a command is waited for); false if it failed.
bool PrinterFinish();
}  // namespace pc
