#include "pc/boot.h"

#include "pc/bios.h"
#include "pc/dos.h"

namespace pc {

void Boot(Machine& m, const BootOptions& options) {
    InstallBios(m, options.mono);
    InstallDos(m);
}

}  // namespace pc
