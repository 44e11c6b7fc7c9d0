// PRN on the host: the destination that RENTSCHED_PRN names (a path, a
// "|command args" pipe, or PRN.pcl in the current directory), opened at the
// first byte written so a run that prints nothing creates nothing.
#pragma once
#include <cstddef>
#include <string>

namespace host {

// False when the destination cannot be opened or written (the caller turns
// that into the DOS error); Error() then says why, in one line.
bool PrinterWrite(const char* bytes, size_t n);
bool PrinterFlush();
// Closes the destination (waits for a pipe's command); false if it failed.
bool PrinterClose();
bool PrinterUsed();                 // bytes reached the destination, which has not failed
std::string PrinterHostPath();      // what "Printed to <host path>" names
std::string PrinterError();
// The first line a printer command wrote on its standard output or error
// (which are its own, never the editor's), outside ASCII shown as '?'; ""
// when it said nothing.
std::string PrinterCommandFirstLine();
// The command did not end after the print and was ended (SIGTERM 10 s after
// its input closed, SIGKILL 2 s later).
bool PrinterCommandStopped();
void PrinterReset();                // tests: forget the destination

// Tests: a recording printer. While a sink is installed every byte goes to
// it instead of the destination; a false return is a failed write.
class PrinterSink {
public:
    virtual ~PrinterSink() = default;
    virtual bool Write(const char* bytes, size_t n) = 0;
};
void SetPrinterSink(PrinterSink* sink);   // nullptr: the destination again

}  // namespace host
