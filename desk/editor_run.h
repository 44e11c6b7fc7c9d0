// Starting the editor as a parent appraisal program does: an exchange file
// (a unique name, mode 0600, removed afterwards), then
// `rentsched -F<exchange> -R<init folder>` in the user's working folder.
//
// The editor runs on a pseudo-terminal the desk owns and relays to the
// user's terminal, as the editor's own shell escape runs the shell: what it
// draws reaches the user unchanged, every key reaches it (the Ctrl+] prefix
// keys too), and the desk keeps a copy of its screen, so that what the
// editor ended with (its closing screen) can be read back. Its standard
// error is a pipe of the desk's own.
#pragma once
#include <string>
#include <vector>

#include "desk/setup.h"
#include "pc/machine.h"

namespace desk {

struct EditorRun {
    bool started = false;
    std::string startError;              // why it could not be started
    int exitCode = 0;                    // 128 + signal when a signal ended it
    std::vector<std::string> closing;    // the closing screen's notices (UTF-8)
    std::vector<std::string> errors;     // its standard-error lines (UTF-8)
};

struct EditorRequest {
    std::string fileId;        // as stored (9 places)
    std::string address;       // the subject's first address line, exchange line 3
    bool printOnly = false;
    std::string printer;       // RENTSCHED_PRN for this run; empty: as set
};

// The exchange file's seven lines for a report.
std::string ExchangeText(const EditorRequest& request, const std::string& today);

// The editor's path: beside this program, else rentsched on PATH.
std::string EditorPath();
// Another program of ours (rentsched-form), found the same way.
std::string ProgramPath(const std::string& name);

// Runs it and waits. Throws SessionEnd when the desk must end (hang-up).
EditorRun RunEditor(pc::Machine& m, const Setup& s, const EditorRequest& request);

// The closing screen's lines of interest from a screen's rows. drew: the
// editor had taken the screen over (sent any control sequence); one that
// ended without its closing screen then leaves no message there, only
// how it ended.
std::vector<std::string> ClosingNotices(const std::vector<std::string>& rows, bool drew);

// "the editor ended with exit code 3" or "... by signal 9 (Killed)"; empty
// for 0.
std::string EndedHow(int exitCode);

}  // namespace desk
