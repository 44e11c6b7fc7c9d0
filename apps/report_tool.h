// rentsched-report's commands share one headless machine with the report
// file reached through the program's own load and save; each command is one
// function in the table of apps/rentsched_report.cpp.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/headless.h"
#include "pc/machine.h"

struct ReportTool {
    pc::Machine& machine;
    host::HeadlessConsole& console;
    // Record manager messages on row 24 that the program would wait on:
    // kept for the report and answered with Enter so the operation goes on.
    std::vector<std::string> messages;

    // "rentsched-report: <message>" on standard error; returns exit code 1.
    int Fail(const std::string& message) const;
    // The operation failed: the record manager's first error with the file
    // and its cause, else the messages kept and the report file's name.
    int Failed(const std::string& what) const;
    // Whether a record manager message was shown since the start.
    bool MessagesShown() const { return !messages.empty(); }
};

// At most limit bytes of a file (one more tells that it is longer), read
// in pieces so that only what the file holds is taken; false with "cannot
// read <name>" and the host's reason in why.
bool ReadToolFile(const std::string& name, size_t limit, std::string& text, std::string& why);

// One command: its words after the command name (options taken, the words
// checked); returns the exit code.
using ReportCommand = int (*)(ReportTool&, std::vector<std::string>&);

int ExportCommand(ReportTool& tool, std::vector<std::string>& args);
int ImportCommand(ReportTool& tool, std::vector<std::string>& args);
int ListCommand(ReportTool& tool, std::vector<std::string>& args);
// 0 nothing found, 3 only warnings, 4 an error, 1 a report not checked.
int CheckCommand(ReportTool& tool, std::vector<std::string>& args);
// comps list | export | delete ADDRESS | rebuild | import FILE [--map MAP]
bool CompsWellFormed(const std::vector<std::string>& args);
int CompsCommand(ReportTool& tool, std::vector<std::string>& args);
int CompsImport(ReportTool& tool, const std::string& file, const std::string& mapFile);
