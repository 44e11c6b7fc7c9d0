// The exchange and init file readers fed arbitrary files on a headless
// machine. FUZZ_EXCHANGE selects the reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/scratch_dir.h"
#include "host/headless.h"
#include "pc/boot.h"
#include "pc/image_data.h"
#include "pc/process.h"
#include "session/session.h"
#include "tui/state.h"

namespace {

struct Rig {
    Rig() : machine(&console) {
        pc::Boot(machine, {});
        pc::InstallMachine(&machine);
        pc::InitProcess(machine, {});
        dir = fuzzing::MakeScratchDir("rsfuzz");
        hostFile = dir + "/input";
        dosFile = "C:" + hostFile;
        for (char& c : dosFile)
            if (c == '/') c = '\\';
    }
    host::HeadlessConsole console;
    pc::Machine machine;
    std::string dir, hostFile, dosFile;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    FILE* f = std::fopen(rig.hostFile.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    pc::LoadImageData(rig.machine);   // a fresh program for each input
    rig.console.Clear();
    rig.console.Push(0x1C0D);   // answers a prompt, should one come
#ifdef FUZZ_EXCHANGE
    ReadExchangeFile(rig.dosFile.c_str());
#else
    ReadInitFile(rig.dosFile.c_str());
#endif
    return 0;
}
