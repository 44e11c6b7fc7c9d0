// What the program may know of PRN on this machine: whether anything was
// printed this run, and where it went (for the closing screen).
#pragma once
#include <string>

namespace pc {
bool PrinterWasUsed();
// The host path or command the printed bytes went to.
std::string PrinterDestination();
// Why the destination failed (one line), or "" while it has not.
std::string PrinterProblem();
// The first line a printer command wrote, or "".
std::string PrinterCommandSaid();
// What the closing screen's row 16 says of a printer command: the first
// line it wrote, or, when it did not end after the print and was ended,
// that with the first line; "" when there is nothing to say.
std::string PrinterCommandNotice();
bool PrinterCommandStopped();
// Finish the destination (a command is waited for); false if it failed.
bool PrinterFinish();
}  // namespace pc
