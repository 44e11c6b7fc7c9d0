/*
 * Passes the program's questions about the printer on to the host layer. A text answer is copied
 * into its function's own static string, so the returned pointer holds until that function is
 * called again.
 */
#include "pc/printer_info.h"

#include <string>

#include "host/printer.h"

namespace pc {

bool PrinterWasUsed() { return host::PrinterUsed(); }

const char* PrinterDestination() {
    static std::string path;
    path = host::PrinterHostPath();
    return path.c_str();
}

const char* PrinterProblem() {
    static std::string problem;
    problem = host::PrinterError();
    return problem.c_str();
}

const char* PrinterCommandSaid() {
    static std::string said;
    said = host::PrinterCommandFirstLine();
    return said.c_str();
}

bool PrinterFinish() { return host::PrinterClose(); }

}  // namespace pc
