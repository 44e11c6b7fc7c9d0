#include "pc/printer_info.h"

#include <string>

#include "host/printer.h"

namespace pc {

bool PrinterWasUsed() { return host::PrinterUsed(); }

std::string PrinterDestination() { return host::PrinterHostPath(); }

std::string PrinterProblem() { return host::PrinterError(); }

std::string PrinterCommandSaid() { return host::PrinterCommandFirstLine(); }

bool PrinterFinish() { return host::PrinterClose(); }

}  // namespace pc
