// DOS console input: functions 07h and 08h return the low byte of the next
// BIOS key word, or 0 and then the scan code for an extended key; 08h also
// raises INT 23h on Ctrl+C. 0Bh tells whether a key is waiting.
#include "pc/dos.h"

namespace pc {

namespace {

uint8_t ReadConsoleByte(Machine& m) {
    DosState& d = m.Dos();
    if (d.hasPendingScan) {
        d.hasPendingScan = false;
        return d.pendingScan;
    }
    Regs k;
    k.ah(0x00);
    m.Int(0x16, k);
    uint8_t ascii = k.al();
    if (ascii == 0 || ascii == 0xE0) {
        if (ascii == 0xE0 && k.ah() == 0) return ascii;
        d.pendingScan = k.ah();
        d.hasPendingScan = true;
        return 0;
    }
    return ascii;
}

void DirectConsoleInput(Machine& m, Regs& r) {   // 07h
    r.al(ReadConsoleByte(m));
}

void ConsoleInputNoEcho(Machine& m, Regs& r) {   // 08h
    uint8_t c = ReadConsoleByte(m);
    if (c == 0x03 && !m.Dos().hasPendingScan) {
        Regs b;
        m.Int(0x23, b);   // the run-time library's hook returns; the key is dropped
        c = ReadConsoleByte(m);
    }
    r.al(c);
}

void CheckInputStatus(Machine& m, Regs& r) {     // 0Bh
    if (m.Dos().hasPendingScan) { r.al(0xFF); return; }
    Regs k;
    k.ah(0x01);
    m.Int(0x16, k);
    r.al(k.zf ? 0x00 : 0xFF);
}

}  // namespace

void RegisterConsoleServices(Machine& m) {
    m.Dos().hasPendingScan = false;   // forget a half-read extended key
    RegisterDosService(m, 0x07, DirectConsoleInput);
    RegisterDosService(m, 0x08, ConsoleInputNoEcho);
    RegisterDosService(m, 0x0B, CheckInputStatus);
}

}  // namespace pc
