/*
 * Turns typed C++ arguments into register sets, raises INT 21h with them and unpacks the registers
 * that come back. Nearly every wrapper builds a Regs, passes it through Call, and reads either the
 * error through Error or the answer registers directly. No state is kept between calls here; the
 * open handles, the DTA and the current PSP live on the DOS side. EndingDosCalls stands apart: it
 * brackets a stretch of such calls made while the program is ending.
 */
#include "pc/dos_calls.h"

#include "host/signals.h"

namespace pc {

namespace {

// Works on a copy, so a caller sees the answer only through the returned Regs; hence the r =
// Call(r) pattern.
Regs Call(Regs r) {
    Int86(0x21, r);
    return r;
}

// Puts any far pointer in DS:DX, not just a name: buffers, vectors and the DTA go through here
// too.
Regs WithName(uint8_t ah, FarPtr name) {
    Regs r;
    r.ah(ah);
    r.ds = name.seg;
    r.dx = name.off;
    return r;
}

// AX is an error code only while carry is set; otherwise it may hold a result such as a handle, so
// it must not be returned.
uint16_t Error(const Regs& r) { return r.cf ? r.ax : 0; }

uint16_t CreateWith(uint8_t ah, FarPtr name, uint16_t attr, uint16_t& handle) {
    Regs r = WithName(ah, name);
    r.cx = attr;
    r = Call(r);
    // On failure the caller's handle keeps its old value.
    if (!r.cf) handle = r.ax;
    return Error(r);
}

uint16_t Transfer(uint8_t ah, uint16_t handle, FarPtr buf, uint16_t count, uint16_t& done) {
    Regs r = WithName(ah, buf);
    r.bx = handle;
    r.cx = count;
    r = Call(r);
    // Unlike a handle, done is always written: AX would hold the error code after a failure, not a
    // count.
    done = r.cf ? 0 : r.ax;
    return Error(r);
}

}  // namespace

uint16_t DosCreate(FarPtr name, uint16_t attr, uint16_t& handle) { return CreateWith(0x3C, name, attr, handle); }
uint16_t DosCreateNew(FarPtr name, uint16_t attr, uint16_t& handle) { return CreateWith(0x5B, name, attr, handle); }

uint16_t DosOpen(FarPtr name, uint8_t mode, uint16_t& handle) {
    Regs r = WithName(0x3D, name);
    r.al(mode);
    r = Call(r);
    if (!r.cf) handle = r.ax;
    return Error(r);
}

uint16_t DosClose(uint16_t handle) {
    Regs r;
    r.ah(0x3E);
    r.bx = handle;
    return Error(Call(r));
}

uint16_t DosRead(uint16_t handle, FarPtr buf, uint16_t count, uint16_t& done) {
    return Transfer(0x3F, handle, buf, count, done);
}

uint16_t DosWrite(uint16_t handle, FarPtr buf, uint16_t count, uint16_t& done) {
    return Transfer(0x40, handle, buf, count, done);
}

uint16_t DosDelete(FarPtr name) { return Error(Call(WithName(0x41, name))); }

uint16_t DosSeek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position) {
    Regs r;
    r.ah(0x42);
    r.al(whence);
    r.bx = handle;
    // The offset travels as two halves of its 32-bit pattern: -2 is FFFFFFFEh, so CX is FFFFh and
    // DX is FFFEh.
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset & 0xFFFF);
    r = Call(r);
    if (!r.cf) position = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
    return Error(r);
}

uint16_t DosGetDeviceInfo(uint16_t handle, uint16_t& info) {
    Regs r;
    r.ax = 0x4400;
    r.bx = handle;
    r = Call(r);
    if (!r.cf) info = r.dx;
    return Error(r);
}

uint16_t DosSetDeviceInfo(uint16_t handle, uint16_t info) {
    Regs r;
    r.ax = 0x4401;
    r.bx = handle;
    // The 44h 01h service refuses a nonzero DH, so a word from DosGetDeviceInfo can be passed
    // back: 80D3h goes out as 00D3h.
    r.dx = static_cast<uint16_t>(info & 0xFF);
    return Error(Call(r));
}

uint16_t DosAllocate(uint16_t paras, uint16_t& segment, uint16_t& largest) {
    Regs r;
    r.ah(0x48);
    r.bx = paras;
    r = Call(r);
    // Just one of the two outputs is written, depending on carry.
    if (r.cf) largest = r.bx;
    else segment = r.ax;
    return Error(r);
}

uint16_t DosFree(uint16_t segment) {
    Regs r;
    r.ah(0x49);
    r.es = segment;
    return Error(Call(r));
}

// Takes no arguments because the search continues from what DosFindFirst left in the DTA; the same
// DTA must be current and intact.
uint16_t DosFindNext() {
    Regs r;
    r.ah(0x4F);
    return Error(Call(r));
}

uint16_t DosFindFirst(FarPtr name, uint16_t attr) {
    Regs r = WithName(0x4E, name);
    r.cx = attr;
    return Error(Call(r));
}

// The buffer goes in DS:SI, so WithName does not fit. It needs 64 bytes: up to 63 characters and a
// NUL.
uint16_t DosCurrentDir(uint8_t drive, FarPtr buf) {
    Regs r;
    r.ah(0x47);
    r.dl(drive);
    r.ds = buf.seg;
    r.si = buf.off;
    return Error(Call(r));
}

uint8_t DosCurrentDrive() {
    Regs r;
    r.ah(0x19);
    return Call(r).al();
}

DiskFreeAnswer DosDiskFree(uint8_t drive) {
    Regs r;
    r.ah(0x36);
    r.dl(drive);
    r = Call(r);
    // Carry plays no part here; a bad drive shows as FFFFh in sectorsPerCluster.
    return DiskFreeAnswer{r.ax, r.bx, r.cx, r.dx};
}

DosTime DosGetTime() {
    Regs r;
    r.ah(0x2C);
    r = Call(r);
    return DosTime{r.ch(), r.cl(), r.dh(), r.dl()};
}

FarPtr DosGetVector(uint8_t n) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x3500 | n);
    r = Call(r);
    return FarPtr{r.es, r.bx};
}

void DosSetVector(uint8_t n, FarPtr v) {
    Regs r = WithName(0x25, v);
    r.al(n);
    Call(r);
}

FarPtr DosGetDta() {
    Regs r;
    r.ah(0x2F);
    r = Call(r);
    return FarPtr{r.es, r.bx};
}

void DosSetDta(FarPtr dta) { Call(WithName(0x1A, dta)); }

uint8_t DosMajorVersion() {
    Regs r;
    r.ah(0x30);
    return Call(r).al();
}

FarPtr DosInDosAddress() {
    Regs r;
    r.ah(0x34);
    r = Call(r);
    return FarPtr{r.es, r.bx};
}

uint16_t DosCurrentPspSeg() {
    Regs r;
    r.ah(0x51);
    return Call(r).bx;
}

void DosDiskReset() {
    Regs r;
    r.ah(0x0D);
    Call(r);
}

void DosPrintString(FarPtr text) { Call(WithName(0x09, text)); }

uint16_t DosExec(FarPtr name, FarPtr paramBlock) {
    Regs r = WithName(0x4B, name);
    // AL 0 means load and run; the Exec service answers any other value with error 1.
    r.al(0);
    r.es = paramBlock.seg;
    r.bx = paramBlock.off;
    return Error(Call(r));
}

void DosTerminate(uint8_t code) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x4C00 | code);
    Call(r);
    // A 4Ch raised while a host child runs ends that child and returns;
    // the program's own 4Ch never returns.
    throw SessionEnd{code, ""};
}

// The pending signal must be saved before the body clears it, which the initializer list
// guarantees.
EndingDosCalls::EndingDosCalls() : held_(host::TerminationSignal()) { host::ClearTerminationRequest(); }
EndingDosCalls::~EndingDosCalls() { host::RestoreTerminationRequest(held_); }

}  // namespace pc
