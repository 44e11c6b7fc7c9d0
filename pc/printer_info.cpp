/*
 * Passes questions about the printer straight to the host layer and builds the closing message
 * from two of its answers.
 */
#include "pc/printer_info.h"

#include <string>

#include "host/printer.h"

namespace pc {

bool PrinterWasUsed() { return host::PrinterUsed(); }

std::string PrinterDestination() { return host::PrinterHostPath(); }

std::string PrinterProblem() { return host::PrinterError(); }

std::string PrinterCommandSaid() { return host::PrinterCommandFirstLine(); }

bool PrinterCommandStopped() { return host::PrinterCommandStopped(); }

std::string PrinterCommandNotice() {
    const std::string said = host::PrinterCommandFirstLine();
    if (!host::PrinterCommandStopped()) return said;
    // With "offline" as the first line the text ends in "print: offline"; with no line the colon
    // is left out too.
    return "Printer command did not end and was stopped 10 s after the print" +
           (said.empty() ? std::string() : ": " + said);
}

bool PrinterFinish() { return host::PrinterClose(); }

}  // namespace pc
