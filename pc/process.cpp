// The program's process: its environment block in DOS form, its PSP with
// the standard handles, and the run-time library's interrupt hooks placed
// in the program's own block.
#include "pc/process.h"

#include <algorithm>
#include <cstring>

#include "host/env.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/dos_exec.h"
#include "pc/dos_files.h"
#include "pc/image_data.h"

namespace pc {

namespace {

// The names the program itself looks up come first, so that a long host
// environment loses only what nobody reads.
int Rank(const std::string& e) {
    for (const char* n : {"COMSPEC=", "TMP=", "PATH="})
        if (e.rfind(n, 0) == 0) return 0;
    return 1;
}

void WriteEnvironment(Machine& m, const ProcessOptions& o) {
    std::vector<std::string> env =
        host::DosEnvironment(o.useHostEnvironment ? host::StartEnvironment() : o.environment);
    std::stable_sort(env.begin(), env.end(),
                     [](const std::string& a, const std::string& b) { return Rank(a) < Rank(b); });
    const uint32_t base = map::Linear(map::EnvSeg, 0);
    const uint32_t size = map::EnvParas * 16u;
    for (uint32_t i = 0; i < size; ++i) m.Write8(base + i, 0);
    std::string prog = o.programName.substr(0, 79);
    const uint32_t trailer = 1 + 2 + static_cast<uint32_t>(prog.size()) + 1;
    uint32_t at = 0;
    for (const std::string& e : env) {
        if (e.find('\0') != std::string::npos) continue;
        if (at + e.size() + 1 + trailer > size) continue;   // does not fit: left out
        for (char c : e) m.Write8(base + at++, static_cast<uint8_t>(c));
        m.Write8(base + at++, 0);
    }
    m.Write8(base + at++, 0);         // the empty string that ends the list
    m.Write16(base + at, 1);          // one string follows: the program's name
    at += 2;
    for (char c : prog) m.Write8(base + at++, static_cast<uint8_t>(c));
    m.Write8(base + at, 0);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// An unopened FCB as DOS parses it from an argument: drive, 8 + 3 blank-filled.
void WriteFcb(Machine& m, uint16_t off, const std::string& arg) {
    uint32_t fcb = map::Linear(map::PspSeg, off);
    for (uint32_t i = 0; i < 16; ++i) m.Write8(fcb + i, i >= 1 && i <= 11 ? ' ' : 0);
    size_t p = 0;
    if (arg.size() >= 2 && arg[1] == ':') {
        char d = Upper(arg[0]);
        if (d >= 'A' && d <= 'Z') m.Write8(fcb, static_cast<uint8_t>(d - 'A' + 1));
        p = 2;
    }
    uint32_t i = 0;
    for (; p < arg.size() && arg[p] != '.' && i < 8; ++p) m.Write8(fcb + 1 + i++, static_cast<uint8_t>(Upper(arg[p])));
    while (p < arg.size() && arg[p] != '.') ++p;
    if (p < arg.size()) ++p;
    for (i = 0; p < arg.size() && i < 3; ++p) m.Write8(fcb + 9 + i++, static_cast<uint8_t>(Upper(arg[p])));
}

void WritePsp(Machine& m, const ProcessOptions& o) {
    const uint16_t psp = map::PspSeg;
    auto at = [&](uint16_t off) { return map::Linear(psp, off); };
    for (uint16_t i = 0; i < map::PspSize; ++i) m.Write8(at(i), 0);
    m.Write8(at(0x00), 0xCD);         // INT 20h
    m.Write8(at(0x01), 0x20);
    m.Write16(at(0x02), static_cast<uint16_t>(psp + map::ProgParas));   // first paragraph past the block
    m.Write16(at(map::PspTerminate), DosInt22.off);
    m.Write16(at(map::PspTerminate + 2), DosInt22.seg);
    m.Write16(at(0x0E), DosInt23.off);   // Ctrl-C and critical-error exits as DOS left them
    m.Write16(at(0x10), DosInt23.seg);
    m.Write16(at(0x12), DosInt24.off);
    m.Write16(at(0x14), DosInt24.seg);
    m.Write16(at(0x16), psp);            // the first program is its own parent
    static const uint8_t jft[20] = {SftCon, SftCon, SftConErr, SftAux, SftPrn,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint16_t i = 0; i < 20; ++i) m.Write8(at(static_cast<uint16_t>(map::PspJft + i)), jft[i]);
    m.Write16(at(map::PspEnvSeg), map::EnvSeg);
    m.Write16(at(map::PspDword2E), 0xFFFE);   // SS:SP at the last DOS call
    m.Write16(at(map::PspDword2E + 2), map::ImageSeg);
    m.Write16(at(map::PspHandleCount), 20);
    m.Write16(at(map::PspHandleTable), map::PspJft);
    m.Write16(at(map::PspHandleTable + 2), psp);
    m.Write32(at(0x38), 0xFFFFFFFF);          // no previous PSP
    m.Write8(at(0x50), 0xCD);                 // INT 21h; RETF
    m.Write8(at(0x51), 0x21);
    m.Write8(at(0x52), 0xCB);
    WriteFcb(m, map::PspFcb1, o.args.size() > 0 ? o.args[0] : "");
    WriteFcb(m, map::PspFcb2, o.args.size() > 1 ? o.args[1] : "");
    std::string tail;
    for (const std::string& a : o.args) tail += " " + a;
    if (tail.size() > 126) tail.resize(126);
    m.Write8(at(map::PspTail), static_cast<uint8_t>(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i)
        m.Write8(at(static_cast<uint16_t>(map::PspTail + 1 + i)), static_cast<uint8_t>(tail[i]));
    m.Write8(at(static_cast<uint16_t>(map::PspTail + 1 + tail.size())), '\r');
}

void InstallHooks(Machine& m) {
    // DOS's own handlers, below the program.
    m.PlaceNullHandler(DosInt22);
    m.PlaceCode(DosInt23, [](Machine& mm, Regs&) {   // DOS's default: end the program
        Regs t;
        t.ax = 0x4C00;
        mm.Int(0x21, t);
    });
    m.PlaceCode(DosInt24, [](Machine&, Regs& r) { r.al(3); });   // fail the call
    m.SetVector(0x22, DosInt22);
    InstallTerminateHandlers(m);

    // The run-time library's hooks in the program's block.
    m.PlaceCode(CrtDivideHook, [](Machine&, Regs&) {
        throw SessionEnd{ExitInternalError, "rentsched: run-time error R6003 - integer divide by 0"};
    });
    m.PlaceCode(CrtBreakHook, [](Machine&, Regs&) { CrtNoteBreak(); });
    m.PlaceCode(CrtCtrlCHook, [](Machine&, Regs& r) { r.cf = false; });   // go on; the key is dropped
    m.PlaceCode(CrtCriticalHook, [](Machine&, Regs& r) { r.al(3); });
    m.SetVector(0x00, CrtDivideHook);
    m.SetVector(0x1B, CrtBreakHook);
    m.SetVector(0x23, CrtCtrlCHook);
    m.SetVector(0x24, CrtCriticalHook);
    for (uint8_t v = 0x34; v <= 0x3D; ++v) {
        FarPtr at{map::CrtCodeSeg, static_cast<uint16_t>(CrtEmulatorOff + (v - 0x34) * 8)};
        m.PlaceCode(at, [](Machine&, Regs&) {});   // the emulator's entry points; nothing calls them here
        m.SetVector(v, at);
    }
    m.SetVector(0x33, FarPtr{0, 0});   // no mouse driver
}

}  // namespace

const char* EnvironmentValue(Machine& m, const char* name) {
    if (!name || !*name) return nullptr;
    uint16_t env = m.Read16(map::Linear(CurrentPsp(m), map::PspEnvSeg));
    size_t len = std::strlen(name);
    uint32_t off = 0;
    const uint32_t limit = 0x8000;
    while (off < limit && m.Read8(map::Linear(env, 0) + off) != 0) {
        uint32_t start = off;
        bool match = true;
        for (size_t i = 0; i < len; ++i)
            if (m.Read8(map::Linear(env, 0) + start + static_cast<uint32_t>(i)) != static_cast<uint8_t>(name[i])) { match = false; break; }
        if (match && m.Read8(map::Linear(env, 0) + start + static_cast<uint32_t>(len)) == '=')
            return reinterpret_cast<const char*>(m.Mem() + map::Linear(env, 0) + start + len + 1);
        while (off < limit && m.Read8(map::Linear(env, 0) + off) != 0) ++off;
        ++off;
    }
    return nullptr;
}

void InitProcess(Machine& m, const ProcessOptions& options) {
    ResetExec(m);
    SetCurrentPsp(m, map::PspSeg);
    ResetFileTable(m);
    WriteEnvironment(m, options);
    WritePsp(m, options);
    InstallHooks(m);
    CrtReset(m);
    LoadImageData(m);
}

}  // namespace pc
