#include "pc/dos.h"

#include "pc/dos_exec.h"
#include "pc/dos_files.h"

#include "pc/dos_memory.h"
#include "host/signals.h"

namespace pc {

namespace {

void Int21(Machine& m, Regs& r) {
    // A termination request ends a program that is busy, not only one that
    // waits for a key: every DOS call is a safe point to unwind from.
    if (host::TerminationRequested()) throw SessionEnd{ExitEndOfInput, ""};
    DosService fn = m.Dos().services[r.ah()];
    if (!fn) { DosFail(r, doserr::InvalidFunction); return; }
    m.SetInDos(true);
    try {
        fn(m, r);
    } catch (...) {
        m.SetInDos(false);
        throw;
    }
    m.SetInDos(false);
}

// Multiplex interrupt: nothing answers unless a resident hooks it.
void Int2F(Machine&, Regs&) {}

void SetVectorService(Machine& m, Regs& r) {     // 25h
    m.SetVector(r.al(), FarPtr{r.ds, r.dx});
    DosOk(r);
}

void GetVectorService(Machine& m, Regs& r) {     // 35h
    FarPtr v = m.GetVector(r.al());
    r.es = v.seg;
    r.bx = v.off;
    DosOk(r);
}

void GetVersion(Machine&, Regs& r) {             // 30h: DOS 5.0
    r.al(5);
    r.ah(0);
    r.bx = 0;
    r.cx = 0;
}

void GetInDosAddress(Machine&, Regs& r) {        // 34h
    r.es = map::DosDataSeg;
    r.bx = map::DosInDosOff;
}

}  // namespace

void RegisterDosService(Machine& m, uint8_t ah, DosService fn) { m.Dos().services[ah] = fn; }

void RegisterVectorServices(Machine& m) {
    RegisterDosService(m, 0x25, SetVectorService);
    RegisterDosService(m, 0x35, GetVectorService);
    RegisterDosService(m, 0x30, GetVersion);
    RegisterDosService(m, 0x34, GetInDosAddress);
}

void InstallDos(Machine& m) {
    m.Dos().services.fill(nullptr);
    m.PlaceCode(DosInt21, Int21);
    m.PlaceCode(DosInt2F, Int2F);
    m.SetVector(0x21, DosInt21);
    m.SetVector(0x2F, DosInt2F);
    RegisterConsoleServices(m);
    RegisterVectorServices(m);
    RegisterMemoryServices(m);
    RegisterFileServices(m);
    RegisterExecServices(m);
    RegisterMiscServices(m);
}

}  // namespace pc
