/*
 * Models the PC beneath the program: a zeroed megabyte of memory, interrupts that run C++
 * handlers, a few ports, the keyboard ring buffer and the screen. A host key enters through
 * KeyArrived, which raises INT 09h; that interrupt's handler fills the ring buffer from which the
 * peek and get methods read. Handlers must be placed and vectors set before an interrupt is
 * raised, or the session ends with an internal error. Rendering keeps a copy of the cells last
 * shown, so a later call can tell whether anything changed.
 */
#include "pc/machine.h"

#include "pc/dos_state.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>

#include "host/cp437.h"
#include "host/files.h"
#include "pc/scan_codes.h"

namespace pc {

namespace {
Machine* g_machine = nullptr;

constexpr uint32_t Bda(uint16_t off) { return map::Linear(map::BdaSeg, off); }
}  // namespace

Machine& M() {
    if (!g_machine) throw SessionEnd{ExitInternalError, "no machine installed"};
    return *g_machine;
}

void InstallMachine(Machine* m) { g_machine = m; }


// The block comes from calloc, so it must go back through free; delete[] on it would be undefined
// behaviour.
void Machine::FreeMemory::operator()(uint8_t* p) const { std::free(p); }

namespace {
uint8_t* ZeroedMemory() {
    auto* p = static_cast<uint8_t*>(std::calloc(map::MemorySize, 1));
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

Machine::Machine(host::Console* console)
    : mem_(ZeroedMemory()), console_(console), dos_(std::make_unique<DosState>()) {
    // An empty keyboard ring buffer: head == tail at its start.
    Write16(Bda(map::BdaKbdHead), map::BdaKbdBuffer);
    Write16(Bda(map::BdaKbdTail), map::BdaKbdBuffer);
    Write16(Bda(0x80), map::BdaKbdBuffer);      // buffer start
    Write16(Bda(0x82), map::BdaKbdBufferEnd);   // buffer end
}

Machine::~Machine() {
    // If another machine has been installed since, it stays installed when this one goes.
    if (g_machine == this) g_machine = nullptr;
}

// ---- interrupts -------------------------------------------------------

void Machine::SetVector(uint8_t n, FarPtr p) {
    // Each vector takes four bytes from address 0, offset word first: INT 21h has its offset at
    // 84h and its segment at 86h.
    Write16(n * 4u, p.off);
    Write16(n * 4u + 2, p.seg);
}

FarPtr Machine::GetVector(uint8_t n) const {
    return FarPtr{Read16(n * 4u + 2), Read16(n * 4u)};
}

namespace {
// The entry of a model handler as a PC would hold it: STI (or IRET for a
// null handler), then PUSH DS, PUSH ES, CLD; the C++ function stands for
// the rest.
constexpr uint8_t EntryTail[Machine::CodeBytes - 1] = {0x1E, 0x06, 0xFC};
}  // namespace

void Machine::PlaceCode(FarPtr at, Handler h, uint8_t firstByte) {
    Code c{std::move(h), {firstByte, EntryTail[0], EntryTail[1], EntryTail[2]}};
    // Handlers are keyed by linear address, so different seg:off pairs for the same byte find the
    // same handler: 0070:0010 and 0071:0000 are both 710h.
    const uint32_t lin = Wrap(at.Linear());
    for (uint32_t i = 0; i < CodeBytes; ++i) Write8(lin + i, c.bytes[i]);
    code_[lin] = std::move(c);
}

void Machine::PlaceNullHandler(FarPtr at) {
    PlaceCode(at, [](Machine&, Regs&) {}, 0xCF);
}

void Machine::RemoveCode(FarPtr at) { code_.erase(Wrap(at.Linear())); }

// Compares memory with the stored bytes at each call, so code that was overwritten stops counting,
// and counts again once the same bytes are back.
bool Machine::HasCode(FarPtr at) const {
    auto it = code_.find(Wrap(at.Linear()));
    if (it == code_.end()) return false;
    for (uint32_t i = 0; i < CodeBytes; ++i)
        if (Read8(it->first + i) != it->second.bytes[i]) return false;
    return true;
}

void Machine::CallFar(FarPtr at, Regs& r) {
    if (!HasCode(at)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "call into foreign code at %04X:%04X", at.seg, at.off);
        InternalError(buf);
    }
    // Copy: a handler may replace itself while it runs.
    Handler h = code_.find(Wrap(at.Linear()))->second.handler;
    h(*this, r);
}

void Machine::Int(uint8_t n, Regs& r) {
    FarPtr v = GetVector(n);
    if (!HasCode(v)) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "interrupt %02Xh vector %04X:%04X points at foreign code",
                      n, v.seg, v.off);
        InternalError(buf);
    }
    CallFar(v, r);
}

// ---- ports ------------------------------------------------------------

uint8_t Machine::In(uint16_t port) const {
    switch (port) {
        case 0x20: return port20_;
        case 0x21: return port21_;
        case 0x60: return port60_;
        case 0x61: return port61_;
        // A port the model does not keep reads as FFh, and Out drops writes to it.
        default: return 0xFF;
    }
}

void Machine::Out(uint16_t port, uint8_t v) {
    switch (port) {
        case 0x20: port20_ = v; break;
        case 0x21: port21_ = v; break;
        case 0x60: port60_ = v; break;
        case 0x61: port61_ = v; break;
        default: break;
    }
}

// ---- keyboard ---------------------------------------------------------

void Machine::KeyArrived(const host::KeyEvent& key) {
    Write8(Bda(map::BdaShiftFlags), key.shift);
    port60_ = MakeCodeOf(key.word);   // what the keyboard sent
    // Must be set before INT 09h is raised, whose handler can take the word through
    // PendingKeyWord; it is cleared once the handler returns.
    pendingKey_ = key.word;
    Regs r;
    Int(0x09, r);
    pendingKey_ = 0;
}

bool Machine::BufferPut(uint16_t word) {
    uint16_t head = Read16(Bda(map::BdaKbdHead));
    uint16_t tail = Read16(Bda(map::BdaKbdTail));
    // One slot stays empty, so that head == tail can only mean an empty buffer: the 16 words hold
    // at most 15 keys. From the last slot, 3Ch, the tail goes to 3Eh and wraps to 1Eh; if the head
    // is at 1Eh, the buffer is full and the key is refused.
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= map::BdaKbdBufferEnd) next = map::BdaKbdBuffer;
    if (next == head) return false;   // full: the real BIOS beeps and drops it
    Write16(Bda(tail), word);
    Write16(Bda(map::BdaKbdTail), next);
    return true;
}

bool Machine::BufferPeek(uint16_t& word) const {
    uint16_t head = Read16(Bda(map::BdaKbdHead));
    uint16_t tail = Read16(Bda(map::BdaKbdTail));
    if (head == tail) return false;
    word = Read16(Bda(head));
    return true;
}

bool Machine::BufferGet(uint16_t& word) {
    if (!BufferPeek(word)) return false;
    uint16_t head = static_cast<uint16_t>(Read16(Bda(map::BdaKbdHead)) + 2);
    if (head >= map::BdaKbdBufferEnd) head = map::BdaKbdBuffer;
    Write16(Bda(map::BdaKbdHead), head);
    return true;
}

void Machine::WaitForKey() {
    uint16_t w;
    // Loops rather than reading once, because a key counts only when the INT 09h handler has put a
    // word in the buffer.
    while (!BufferPeek(w)) {
        Render();
        host::KeyEvent key;
        if (!console_ || !console_->ReadKey(key)) throw SessionEnd{ExitEndOfInput, ""};
        KeyArrived(key);
    }
}

bool Machine::InputEnded() {
    uint16_t w;
    return !BufferPeek(w) && console_ && console_->InputEnded();
}

void Machine::PollHostKey() {
    host::KeyEvent key;
    if (console_ && console_->PollKey(key)) KeyArrived(key);
}

// ---- console ----------------------------------------------------------

uint16_t Machine::VideoSeg() const {
    return Read8(Bda(map::BdaVideoMode)) == 7 ? map::MonoVideoSeg : map::ColourVideoSeg;
}

host::ScreenView Machine::Screen() const {
    host::ScreenView s;
    // Points into live model memory, not at a copy, so the cells seen through the view change as
    // the program draws.
    s.cells = mem_.get() + map::Linear(VideoSeg(), 0);
    s.mono = Read8(Bda(map::BdaVideoMode)) == 7;
    s.cursorCol = Read8(Bda(map::BdaCursorPos));
    s.cursorRow = Read8(Bda(map::BdaCursorPos + 1));
    s.cursorVisible = s.cursorRow < 25 && s.cursorCol < 80;
    return s;
}

void Machine::Render() {
    if (!console_) return;
    shown_ = Screen();
    // RenderIfChanged needs this copy: shown_.cells follows live memory, so comparing against it
    // in the same video segment would never find a difference.
    std::memcpy(shownCells_, shown_.cells, sizeof shownCells_);
    rendered_ = true;
    console_->Render(shown_);
}

void Machine::RenderIfChanged() {
    if (!console_ || !rendered_) return;
    const host::ScreenView now = Screen();
    if (now.mono == shown_.mono && now.cursorRow == shown_.cursorRow && now.cursorCol == shown_.cursorCol &&
        std::memcmp(now.cells, shownCells_, sizeof shownCells_) == 0)
        return;
    Render();
}

// ---- DOS shared state -------------------------------------------------

void Machine::SetInDos(bool busy) {
    Write8(map::Linear(map::DosDataSeg, map::DosInDosOff), busy ? 1 : 0);
}

bool Machine::InDos() const {
    return Read8(map::Linear(map::DosDataSeg, map::DosInDosOff)) != 0;
}

void Machine::NoteAtEnd(const std::string& line, NoteKind kind, uint16_t code, const std::string& cause) {
    // Only the last note is compared, so A, A, B, A gives A counted twice, then B, then A again. A
    // repeat keeps the first note's kind, code and cause.
    if (!endNotes_.empty() && endNotes_.back().line == line) {
        ++endNotes_.back().times;
        return;
    }
    endNotes_.push_back(EndNote{line, kind, code, cause, 1});
}

std::string HostShown(const char* cp437) { return host::Cp437Shown(cp437 ? cp437 : ""); }

std::string HostPathOf(const char* dosName) {
    std::string path;
    return dosName && host::MapDosPath(dosName, path) ? path : std::string();
}

void Machine::InternalError(const std::string& what) {
    throw SessionEnd{ExitInternalError, "rentsched: internal error: " + what};
}

}  // namespace pc
