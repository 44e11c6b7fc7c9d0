// The PC model: one Machine owns the 1 MiB real-mode address space, the
// interrupt vector table with the code registered at model addresses, the
// I/O ports the program touches, and the console back end underneath.
// This folder is the only place that knows it is not a real PC.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "host/console.h"
#include "pc/loadmap.h"

namespace pc {

// The 8086 register file as the services see it. Each 8-bit half has a
// getter r.ah() and a setter r.ah(v).
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    bool cf = false;   // carry flag: set on a DOS error (error code in ax)
    bool zf = false;   // zero flag: INT 16h function 01h "no key"

#define RS_HALVES(X)                                                              \
    uint8_t X##l() const { return static_cast<uint8_t>(X##x & 0xFF); }            \
    uint8_t X##h() const { return static_cast<uint8_t>(X##x >> 8); }              \
    void X##l(uint8_t v) { X##x = static_cast<uint16_t>((X##x & 0xFF00) | v); }   \
    void X##h(uint8_t v) { X##x = static_cast<uint16_t>((X##x & 0x00FF) | (v << 8)); }
    RS_HALVES(a)
    RS_HALVES(b)
    RS_HALVES(c)
    RS_HALVES(d)
#undef RS_HALVES
};

struct FarPtr {
    uint16_t seg = 0;
    uint16_t off = 0;
    uint32_t Linear() const { return map::Linear(seg, off); }
    bool operator==(const FarPtr&) const = default;
};

class Machine;
struct DosState;
using Handler = std::function<void(Machine&, Regs&)>;

// Thrown to unwind to the program entry: the end of input, a hang-up or a
// terminating signal (exit code as documented), or the model's internal
// error (exit code 3). Nothing is saved on the way out.
struct SessionEnd {
    int exitCode;
    std::string message;   // one line for standard error, or empty
};

// Exit codes of the ways out that are not the program's own.
constexpr int ExitEndOfInput = 4;
constexpr int ExitInternalError = 3;

class Machine {
public:
    explicit Machine(host::Console* console);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- memory -------------------------------------------------------
    uint8_t* Mem() { return mem_.get(); }
    const uint8_t* Mem() const { return mem_.get(); }
    uint8_t* Ptr(uint16_t seg, uint16_t off) { return mem_.get() + Wrap(map::Linear(seg, off)); }
    uint8_t* Ptr(FarPtr p) { return Ptr(p.seg, p.off); }
    uint8_t Read8(uint32_t lin) const { return mem_[Wrap(lin)]; }
    uint16_t Read16(uint32_t lin) const { return static_cast<uint16_t>(Read8(lin) | (Read8(lin + 1) << 8)); }
    uint32_t Read32(uint32_t lin) const { return Read16(lin) | (static_cast<uint32_t>(Read16(lin + 2)) << 16); }
    void Write8(uint32_t lin, uint8_t v) { mem_[Wrap(lin)] = v; }
    void Write16(uint32_t lin, uint16_t v) { Write8(lin, v & 0xFF); Write8(lin + 1, v >> 8); }
    void Write32(uint32_t lin, uint32_t v) { Write16(lin, v & 0xFFFF); Write16(lin + 2, v >> 16); }
    static uint32_t Wrap(uint32_t lin) { return lin & (map::MemorySize - 1); }

    // ---- interrupts and code at model addresses -----------------------
    // Raise interrupt n: look the vector up and call the code registered at
    // that address. A vector pointing anywhere else, or at code whose bytes
    // have since been overwritten, is foreign code: the model stops with an
    // internal error.
    void Int(uint8_t n, Regs& r);
    void SetVector(uint8_t n, FarPtr p);
    FarPtr GetVector(uint8_t n) const;
    // Register a C++ handler at seg:off and write its CodeBytes real opcode
    // bytes there, starting with firstByte (0xFB, STI, by default; 0xCF,
    // IRET, for a null handler). The handler is tied to those bytes: it runs
    // only while they are still in memory.
    static constexpr uint32_t CodeBytes = 4;
    void PlaceCode(FarPtr at, Handler h, uint8_t firstByte = 0xFB);
    void PlaceNullHandler(FarPtr at);   // an IRET that does nothing
    void RemoveCode(FarPtr at);
    // Registered at this address and its bytes still intact.
    bool HasCode(FarPtr at) const;
    // Call the code registered at an address directly (a far call into it).
    void CallFar(FarPtr at, Regs& r);

    // ---- ports --------------------------------------------------------
    uint8_t In(uint16_t port) const;
    void Out(uint16_t port, uint8_t v);

    // ---- keyboard hardware and the BIOS buffer ------------------------
    // A key arrives from the host: port 60h and the shift flags are set and
    // INT 09h is raised, whose BIOS handler stores the key word.
    void KeyArrived(const host::KeyEvent& key);
    uint16_t PendingKeyWord() const { return pendingKey_; }
    bool BufferPut(uint16_t word);             // BIOS ring buffer at 0040:001E
    bool BufferPeek(uint16_t& word) const;
    bool BufferGet(uint16_t& word);
    // Block until the BIOS buffer holds a key: render the screen, then read
    // from the console. At the end of input this throws SessionEnd.
    void WaitForKey();
    // Non-blocking: move a ready host key (if any) into the buffer.
    void PollHostKey();
    // No key is waiting and none will come: a run without a terminal whose
    // input ended. A key read would end the program.
    bool InputEnded();

    // ---- console ------------------------------------------------------
    host::Console& Console() { return *console_; }
    host::ScreenView Screen() const;
    void Render();
    // Render when the screen or the cursor changed since the last render,
    // before work that may take a while (a record manager call, a write to
    // the printer), so a message shown before it is seen. Nothing happens
    // before the first render: a run that ends before drawing leaves the
    // terminal as it was.
    void RenderIfChanged();
    uint16_t VideoSeg() const;   // B000h in mode 7, B800h otherwise

    // ---- DOS state shared between services ----------------------------
    void SetInDos(bool busy);
    bool InDos() const;
    // What DOS keeps that is not in model memory (pc/dos_state.h).
    DosState& Dos() { return *dos_; }
    const DosState& Dos() const { return *dos_; }

    // ---- residents installed from above the model ---------------------
    // A resident that a layer above pc/ provides (the record manager) keeps
    // what it holds on the host side (open engines, resolved paths) here:
    // made at its first use on this machine, gone with the machine.
    struct ResidentPart {
        virtual ~ResidentPart() = default;
    };
    template <class T>
    T& Resident() {
        return Part<T>(residents_);
    }
    // What the loaded program keeps in C++ memory on purpose (outside the
    // 1 MiB, so no swap writes it out or back): made at its first use,
    // dropped when the program is loaded afresh, gone with the machine.
    template <class T>
    T& ProgramPart() {
        return Part<T>(programParts_);
    }
    void DropProgramParts() { programParts_.clear(); }

    // The model's own fatal error: restore and stop (exit code 3).
    [[noreturn]] void InternalError(const std::string& what);

    // ---- lines for standard error at the end of the run ---------------
    // What the program wants said once the terminal is given back. Kept
    // here, in host memory, as the program says it: at the end its image
    // may be swapped out and overwritten (a signal while the command shell
    // runs, the fatal failure), and nothing may be read from it then.
    // A line noted again right after itself is counted, not repeated.
    enum class NoteKind {
        Program,   // the program's own line: written after the program's name
        Plain,     // written as it stands
        Screen,    // repeats a row-24 notice as it stood: written only after a
                   // terminal, as a run without one wrote row 24 already
    };
    struct EndNote {
        std::string line;
        NoteKind kind = NoteKind::Program;
        uint16_t code = 0;   // the status the line explains, 0 for none
        std::string cause;   // and that status's cause alone, in words
        int times = 1;
    };
    void NoteAtEnd(const std::string& line, NoteKind kind = NoteKind::Program, uint16_t code = 0,
                   const std::string& cause = "");
    const std::vector<EndNote>& EndNotes() const { return endNotes_; }

private:
    // From zeroed pages (calloc of a large block maps them), so a start-up
    // never clears the megabyte by hand.
    struct FreeMemory {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], FreeMemory> mem_;
    host::Console* console_;
    struct Code {
        Handler handler;
        uint8_t bytes[CodeBytes];
    };
    std::map<uint32_t, Code> code_;
    uint8_t port20_ = 0, port21_ = 0xB8, port60_ = 0, port61_ = 0;
    uint16_t pendingKey_ = 0;
    std::unique_ptr<DosState> dos_;
    // After dos_, so a resident goes before the DOS it was loaded into,
    // and the program's parts before the residents it used.
    using Parts = std::map<std::type_index, std::unique_ptr<ResidentPart>>;
    Parts residents_;
    Parts programParts_;
    template <class T>
    static T& Part(Parts& parts) {
        std::unique_ptr<ResidentPart>& p = parts[std::type_index(typeid(T))];
        if (!p) p = std::make_unique<T>();
        return static_cast<T&>(*p);
    }
    // What the last render showed.
    bool rendered_ = false;
    uint8_t shownCells_[80 * 25 * 2] = {};
    host::ScreenView shown_{};
    std::vector<EndNote> endNotes_;
};

// CP437 text of the program as a line for the host (an end note): every
// code its PC glyph, so no control code reaches the terminal raw.
std::string HostShown(const char* cp437);
// The host path a DOS name maps to, for a line that names a file to the
// host's user; "" when it maps to none.
std::string HostPathOf(const char* dosName);

// The one machine of the running program (tests install their own).
Machine& M();
void InstallMachine(Machine* m);

// Convenience for the program's routines: raise an interrupt on M().
inline void Int86(uint8_t n, Regs& r) { M().Int(n, r); }

}  // namespace pc
