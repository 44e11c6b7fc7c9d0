// Keys for a run without a terminal: standard input's bytes through the key
// decoder, pushed into the headless console as it asks for them.
#pragma once
#include <functional>

#include "host/headless.h"

namespace host {

// A refill function for HeadlessConsole: reads fd (standard input by
// default), pushes every key decoded and returns true, or false at the end
// of input (or on a termination request), which ends the program.
std::function<bool(HeadlessConsole&)> StdinKeySource(int fd = 0);

// Both of the console's ways to read fd, sharing one decoder: the blocking
// refill above, and a poll that takes only the keys ready now, so a running
// print sees P and Esc. The end of input met by the poll ends nothing; the
// next blocking read reports it.
void AttachStdinKeys(HeadlessConsole& console, int fd = 0);

}  // namespace host
