#include "pc/boot.h"

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/dos_memory.h"
#include "pc/process.h"
#include "pc/residents.h"

namespace pc {

// Each service group adds its start-up here, in this order: BIOS, DOS
// services, the memory arena, then the process (environment, PSP, handles,
// the run-time library's hooks).
void Boot(Machine& m, const BootOptions& options) {
    InstallBios(m, options.mono);
    InstallDos(m);
    InitArena(m);
    InitProcess(m, ProcessOptions{});   // the entry calls it again with its command line
    InstallRestartEntry(m);
}

}  // namespace pc
