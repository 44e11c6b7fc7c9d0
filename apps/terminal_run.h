// The end of a small program of ours on the terminal (the key tester, the
// toolkit demo): its body runs until it returns or a SessionEnd unwinds it
// (end of input, a hang-up, a terminating signal, the model's internal
// error); either way the terminal is given back first, then a SessionEnd's
// line goes to standard error and its exit code is the program's.
#pragma once
#include <cstdio>
#include <functional>

#include "host/terminal.h"
#include "pc/machine.h"

inline int RunOnTerminal(host::TerminalConsole& console, const std::function<int()>& body) {
    int code = 0;
    try {
        code = body();
    } catch (const pc::SessionEnd& end) {
        console.Shutdown();
        if (!end.message.empty()) std::fprintf(stderr, "%s\n", end.message.c_str());
        return end.exitCode;
    }
    console.Shutdown();
    return code;
}
