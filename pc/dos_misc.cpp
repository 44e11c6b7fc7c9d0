// DOS odds and ends: console output of one character (02h) and of a
// '$'-terminated string (09h), the date (2Ah) and the time (2Ch) from the
// host clock.
#include "host/clock.h"
#include "pc/dos.h"
#include "pc/dos_files.h"

namespace pc {

namespace {

void DisplayChar(Machine& m, Regs& r) {          // 02h
    char c = static_cast<char>(r.dl());
    ConsoleWrite(m, 1, &c, 1);
    r.al(r.dl());
}

void PrintString(Machine& m, Regs& r) {          // 09h
    std::string s;
    for (uint32_t i = 0; i < 0x10000; ++i) {
        char c = static_cast<char>(m.Read8(map::Linear(r.ds, static_cast<uint16_t>(r.dx + i))));
        if (c == '$') break;
        s += c;
    }
    ConsoleWrite(m, 1, s.data(), s.size());
    r.al('$');
}

void GetDate(Machine&, Regs& r) {                // 2Ah
    host::LocalTime t = host::Now();
    r.cx = static_cast<uint16_t>(t.year);
    r.dh(static_cast<uint8_t>(t.month));
    r.dl(static_cast<uint8_t>(t.day));
    r.al(static_cast<uint8_t>(t.weekday));
}

void GetTime(Machine&, Regs& r) {                // 2Ch
    host::LocalTime t = host::Now(true);
    r.ch(static_cast<uint8_t>(t.hour));
    r.cl(static_cast<uint8_t>(t.minute));
    r.dh(static_cast<uint8_t>(t.second));
    r.dl(static_cast<uint8_t>(t.hundredths));
}

}  // namespace

void RegisterMiscServices(Machine& m) {
    RegisterDosService(m, 0x02, DisplayChar);
    RegisterDosService(m, 0x09, PrintString);
    RegisterDosService(m, 0x2A, GetDate);
    RegisterDosService(m, 0x2C, GetTime);
}

}  // namespace pc
