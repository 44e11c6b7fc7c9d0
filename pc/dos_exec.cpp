// DOS EXEC and termination. EXEC looks the name up in the built-in table
// first, then on the host (the name as given, found without regard to case,
// then without .EXE/.COM). A host child is started through host/ and polled
// while it runs, so that keys still raise INT 09h (the swap kernel's kill
// key) and the free memory is overwritten as a child using it would.
#include "pc/dos_exec.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "host/files.h"
#include "host/process.h"
#include "pc/builtin.h"
#include "pc/dos.h"
#include "pc/dos_exec_pty.h"
#include "pc/dos_files.h"
#include "pc/dos_state.h"
#include "pc/dos_memory.h"
#include "pc/process.h"

namespace pc {

namespace {

// A built-in that ends through 4Ch unwinds to its EXEC with this.
struct ChildExit {
    // Thrown by EndProgram while builtinDepth is above zero and caught in RunBuiltinChild, where
    // it stands in for the return value of the built-in's main.
    uint8_t code;
};

constexpr uint8_t PoisonByte = 0xCC;
constexpr uint16_t ChildPspParas = map::PspSize / 16;


// Reads at most 260 bytes. A name with no terminator in that range comes back empty, which Exec
// answers with FileNotFound. The offset wraps at 64 KB and stays in its segment.
std::string ReadName(const Machine& m, uint16_t seg, uint16_t off) {
    std::string s;
    for (uint16_t i = 0; i < 260; ++i) {
        char c = static_cast<char>(m.Read8(map::Linear(seg, static_cast<uint16_t>(off + i))));
        if (!c) return s;
        s += c;
    }
    return {};
}

// The colon counts as a separator too, so both C:\BIN\X.COM and C:X.COM give X.COM.
std::string BaseName(const std::string& name) {
    size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Only s is folded to lower case, so ext must be given in lower case. A name equal to the
// extension does not match, which leaves at least one character when Exec strips the last four.
bool EndsWithNoCase(const std::string& s, const char* ext) {
    std::string e = ext;
    if (s.size() <= e.size()) return false;
    for (size_t i = 0; i < e.size(); ++i) {
        char c = s[s.size() - e.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != e[i]) return false;
    }
    return true;
}

// The command tail: count byte, text, CR.
std::string TailText(const Machine& m, FarPtr tail) {
    uint8_t n = m.Read8(tail.Linear());
    // Count byte, 126 characters and CR fill the 128-byte tail exactly; a larger count would read
    // past it.
    if (n > 126) n = 126;
    std::string s;
    for (uint8_t i = 0; i < n; ++i) {
        char c = static_cast<char>(m.Read8(map::Linear(tail.seg, static_cast<uint16_t>(tail.off + 1 + i))));
        if (c == '\r') break;
        s += c;
    }
    return s;
}

std::vector<std::string> SplitTail(const std::string& tail) {
    std::vector<std::string> out;
    std::string cur;
    // The added blank flushes the last word. Runs of blanks and tabs give no empty words, so " /c
    // dir" becomes "/c" and "dir". Quotes have no special meaning.
    for (char c : tail + " ") {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

// The largest free block, or -1 when the chain is damaged.
long LargestFree(const Machine& m) {
    long best = 0;
    bool ok = WalkArena(m, [&](const ArenaBlock& b) {
        if (b.owner == 0 && b.paras > best) best = b.paras;
    });
    // Keeping -1 apart from 0 lets Exec answer ArenaTrashed for a damaged chain and
    // InsufficientMemory for a full one.
    return ok ? best : -1;
}

// A child using the free memory leaves its own bytes there. A block the walk
// visits ends at or below the arena's end, so it is one run of model memory,
// filled at once (byte by byte it was most of a shell escape's instructions).
void PoisonFreeMemory(Machine& m) {
    WalkArena(m, [&](const ArenaBlock& b) {
        if (b.owner != 0) return;
        std::memset(m.Mem() + map::Linear(static_cast<uint16_t>(b.mcb + 1), 0), PoisonByte, size_t{b.paras} * 16);
    });
}

// ---- a host child ----------------------------------------------------------

void RunHostChild(Machine& m, Regs& r, const std::string& path, const std::vector<std::string>& argv) {
    PoisonFreeMemory(m);
    m.Render();
    if (IsCommandProcessor(m, path)) {
        RunCommandProcessor(m, r, path, argv);
        return;
    }
    m.Console().Suspend();
    host::ChildProcess child;
    int err = host::StartChild(path, argv, child);
    // hostChild is not yet set here, so a failed start only has to resume the console, and
    // lastExit keeps its earlier value.
    if (err) {
        m.Console().Resume();
        DosFail(r, ExecErrorOf(err));
        return;
    }
    DosState& dos = m.Dos();
    // This points at a local variable, so every way out below must clear it. While it is set,
    // Terminate ends this child instead of the calling program. childKilled is cleared so that an
    // earlier kill code is not reported again.
    dos.hostChild = &child;
    dos.childKilled = false;
    try {
        while (!host::PollChild(child)) {
            // The child runs outside DOS unless it is a command processor
            // waiting at its prompt; the kill key looks at this flag.
            m.SetInDos(host::ChildHoldsForeground(child));
            // A key handler run from here may call function 4Ch. That reaches Terminate, which
            // kills the child and returns, and the loop then sees the child end.
            m.PollHostKey();
            if (!child.ended) host::PauseBriefly();
        }
    } catch (...) {
        // The kill comes before the wait, which would otherwise last until the child ended by
        // itself. The exception goes on only after the pointer is cleared and the console resumed.
        host::KillChildJob(child);
        host::WaitChild(child);
        dos.hostChild = nullptr;
        m.Console().Resume();
        throw;
    }
    dos.hostChild = nullptr;
    // The loop left the flag as the child's state had it, but EXEC is still in progress until
    // Int21 clears it.
    m.SetInDos(true);
    // Keys typed while the child ran were the child's.
    uint16_t w;
    while (m.BufferGet(w)) {}
    m.Console().Resume();
    // A killed child reports the AL given to 4Ch; otherwise the low byte of its exit code counts,
    // so 259 becomes 3.
    dos.lastExit = dos.childKilled ? dos.killCode : static_cast<uint16_t>(child.exitCode & 0xFF);
    DosOk(r);
}

// ---- a built-in --------------------------------------------------------------

void CloseChildHandles(Machine& m, uint16_t psp) {
    // Count and table address are read from the PSP, not assumed, so a table the child has moved
    // or enlarged is closed in full.
    uint16_t count = m.Read16(map::Linear(psp, map::PspHandleCount));
    FarPtr t{m.Read16(map::Linear(psp, map::PspHandleTable + 2)), m.Read16(map::Linear(psp, map::PspHandleTable))};
    for (uint16_t h = 0; h < count; ++h) {
        uint32_t at = map::Linear(t.seg, static_cast<uint16_t>(t.off + h));
        uint8_t slot = m.Read8(at);
        // Drops the reference that BuildChildPsp took for an inherited handle, or the one the
        // child's own open made.
        if (slot != SftUnused) ReleaseSystemFile(m, slot);
        m.Write8(at, SftUnused);
    }
}

void BuildChildPsp(Machine& m, uint16_t child, uint16_t parent, uint16_t envSeg, FarPtr tail) {
    // The child starts as a copy of the parent's PSP; the fields that must differ are overwritten
    // below.
    for (uint16_t i = 0; i < map::PspSize; ++i)
        m.Write8(map::Linear(child, i), m.Read8(map::Linear(parent, i)));
    m.Write16(map::Linear(child, 0x16), parent);
    m.Write16(map::Linear(child, map::PspEnvSeg), envSeg);
    // The child gets a table of 20 entries inside its own PSP. A parent with 40 handles passes on
    // 0 to 19, and one with fewer leaves the rest unused.
    m.Write16(map::Linear(child, map::PspHandleCount), 20);
    m.Write16(map::Linear(child, map::PspHandleTable), map::PspJft);
    m.Write16(map::Linear(child, map::PspHandleTable + 2), child);
    uint16_t count = m.Read16(map::Linear(parent, map::PspHandleCount));
    FarPtr t{m.Read16(map::Linear(parent, map::PspHandleTable + 2)), m.Read16(map::Linear(parent, map::PspHandleTable))};
    for (uint16_t h = 0; h < 20; ++h) {
        uint8_t slot = h < count ? m.Read8(map::Linear(t.seg, static_cast<uint16_t>(t.off + h))) : SftUnused;
        // Parent and child share the system file entry, so it needs a second reference; otherwise
        // closing the child's handles would take the file from the parent.
        if (slot != SftUnused) RetainSystemFile(m, slot);
        m.Write8(map::Linear(child, static_cast<uint16_t>(map::PspJft + h)), slot);
    }
    for (uint16_t i = 0; i < 128; ++i)
        m.Write8(map::Linear(child, static_cast<uint16_t>(map::PspTail + i)),
                 m.Read8(map::Linear(tail.seg, static_cast<uint16_t>(tail.off + i))));
}

// Raises a nested INT 21h. seg is the block to free for 49h and receives the new block for 48h; it
// is unchanged on failure.
bool DosBlockCall(Machine& m, uint8_t fn, uint16_t& seg, uint16_t paras) {
    Regs a;
    a.ah(fn);
    a.bx = paras;
    a.es = seg;
    m.Int(0x21, a);
    m.SetInDos(true);   // still inside the EXEC call
    if (a.cf) return false;
    if (fn == 0x48) seg = a.ax;
    return true;
}

void RunBuiltinChild(Machine& m, Regs& r, BuiltinMain main, const std::vector<std::string>& argv,
                     uint16_t envSeg, FarPtr tail) {
    uint16_t child = 0;
    if (!DosBlockCall(m, 0x48, child, ChildPspParas)) { DosFail(r, doserr::InsufficientMemory); return; }
    // The owner word is at offset 1 of the header, one paragraph below the block: for a PSP at
    // 2001h it is 2000h:0001h.
    m.Write16(map::Linear(static_cast<uint16_t>(child - 1), 1), child);   // a PSP owns itself
    DosState& dos = m.Dos();
    uint16_t parent = dos.currentPsp;
    // An environment segment of 0 means the child uses the parent's block itself, not a copy.
    BuildChildPsp(m, child, parent, envSeg ? envSeg : m.Read16(map::Linear(parent, map::PspEnvSeg)), tail);
    // The PSP's block has an owner by now, so the fill passes over it.
    PoisonFreeMemory(m);
    // Saved separately because SetCurrentPsp also changes the allocation owner. For the same
    // reason restore sets the owner after the PSP; the other order would lose the saved value.
    uint16_t savedOwner = AllocOwner(m);
    FarPtr savedDta = GetDta(m);
    SetCurrentPsp(m, child);
    SetDta(m, FarPtr{child, 0x80});
    // A count rather than a flag, so that when a nested built-in ends, 4Ch from the outer one
    // still unwinds to its own EXEC.
    ++dos.builtinDepth;
    auto restore = [&] {
        --dos.builtinDepth;
        SetCurrentPsp(m, parent);
        SetAllocOwner(m, savedOwner);
        SetDta(m, savedDta);
        m.SetInDos(true);
    };
    int code = 0;
    try {
        code = main(m, argv);
    } catch (const ChildExit& e) {
        code = e.code;
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The handle table normally lies in the child's PSP, so it must be worked through before that
    // block is freed below.
    CloseChildHandles(m, child);
    // A built-in that keeps blocks of its own stays resident with its PSP.
    bool resident = false;
    WalkArena(m, [&](const ArenaBlock& b) {
        // The PSP's own block is left out: with child at 2001h, its header at 2000h does not
        // count, but another block owned by 2001h does.
        if (b.owner == child && b.mcb + 1 != child) resident = true;
    });
    if (!resident) DosBlockCall(m, 0x49, child, 0);
    dos.lastExit = static_cast<uint16_t>(code & 0xFF);
    DosOk(r);
}

// ---- the services ------------------------------------------------------------

void Exec(Machine& m, Regs& r) {                    // 4Bh
    if (r.al() != 0) { DosFail(r, doserr::InvalidFunction); return; }
    std::string name = ReadName(m, r.ds, r.dx);
    uint32_t block = map::Linear(r.es, r.bx);
    uint16_t envSeg = m.Read16(block);
    FarPtr tail{m.Read16(block + 4), m.Read16(block + 2)};
    std::vector<std::string> argv;
    std::optional<PendingArgs>& pending = m.Dos().pendingArgs;
    // Argument zero is the caller's when it gave one (spawn); otherwise the
    // program's own name, which a host program expects as its host path.
    const bool ownName = !(pending && pending->tail == tail);
    if (!ownName) {
        argv = pending->argv;
    } else {
        argv = SplitTail(TailText(m, tail));
        argv.insert(argv.begin(), name);
    }
    pending.reset();
    if (name.empty()) { DosFail(r, doserr::FileNotFound); return; }

    if (BuiltinMain b = FindBuiltin(m, BaseName(name))) {
        RunBuiltinChild(m, r, b, argv, envSeg, tail);
        return;
    }

    host::Resolved res;
    if (host::ResolveDosName(name.c_str(), res) != 0) { DosFail(r, doserr::PathNotFound); return; }
    std::string path;
    if (res.exists && !res.isDir) path = res.host;
    if (path.empty() && (EndsWithNoCase(name, ".exe") || EndsWithNoCase(name, ".com"))) {
        std::string bare = name.substr(0, name.size() - 4);
        host::Resolved b2;
        if (host::ResolveDosName(bare.c_str(), b2) == 0 && b2.exists && !b2.isDir) path = b2.host;
    }
    if (path.empty()) { DosFail(r, doserr::FileNotFound); return; }
    if (!host::HostIsExecutable(path)) { DosFail(r, doserr::BadFormat); return; }
    long free = LargestFree(m);
    if (free < 0) { DosFail(r, doserr::ArenaTrashed); return; }
    if (free < HostChildParas + map::EnvParas) { DosFail(r, doserr::InsufficientMemory); return; }
    // "C:\bin\bash" would head the shell's own messages.
    if (ownName) argv[0] = path;
    RunHostChild(m, r, path, argv);
}

[[noreturn]] void EndProgram(const Machine& m, uint8_t code) {
    if (m.Dos().builtinDepth > 0) throw ChildExit{code};
    throw SessionEnd{code, ""};
}

void Terminate(Machine& m, Regs& r) {               // 4Ch
    DosState& dos = m.Dos();
    if (dos.hostChild) {
        // Asked from an interrupt while a host child runs: end that program.
        if (host::KillChildJob(*dos.hostChild)) {
            dos.childKilled = true;
            dos.killCode = r.al();
        }
        return;
    }
    EndProgram(m, r.al());
}

void ExitCodeService(Machine& m, Regs& r) {         // 4Dh
    r.ax = m.Dos().lastExit;
    // The code can be fetched once; a second 4Dh answers 0.
    m.Dos().lastExit = 0;
    DosOk(r);
}

void SetPspService(Machine& m, Regs& r) { SetCurrentPsp(m, r.bx); }     // 50h
void GetPspService(Machine& m, Regs& r) { r.bx = CurrentPsp(m); }       // 51h, 62h

void Int20(Machine& m, Regs& r) {
    // INT 20h carries no exit code, so a copy with AL = 0 is passed on and the caller's registers
    // stay as they were.
    Regs t = r;
    t.ax = 0x4C00;
    Terminate(m, t);
}

}  // namespace

uint16_t CurrentPsp(const Machine& m) { return m.Dos().currentPsp; }

// New blocks then belong to this program. A caller that wants another owner must call
// SetAllocOwner afterwards.
void SetCurrentPsp(Machine& m, uint16_t psp) {
    m.Dos().currentPsp = psp;
    SetAllocOwner(m, psp);
}

// tail must be the far pointer that the coming parameter block will hold, or Exec ignores the
// list. A second call replaces the first.
void SetExecArguments(Machine& m, FarPtr tail, const std::vector<std::string>& argv) {
    m.Dos().pendingArgs = PendingArgs{tail, argv};
}

void ResetExec(Machine& m) {
    DosState& dos = m.Dos();
    // Set directly rather than through SetCurrentPsp, so the allocation owner is not touched here.
    dos.currentPsp = map::PspSeg;
    dos.lastExit = 0;
    dos.builtinDepth = 0;
    dos.hostChild = nullptr;
    dos.pendingArgs.reset();
}

void InstallTerminateHandlers(Machine& m) {
    m.PlaceCode(DosInt20, Int20);
    m.PlaceCode(DosInt27, Int20);   // a resident ends like any program here
    m.SetVector(0x20, DosInt20);
    m.SetVector(0x27, DosInt27);
}

void RegisterExecServices(Machine& m) {
    RegisterDosService(m, 0x4B, Exec);
    RegisterDosService(m, 0x4C, Terminate);
    RegisterDosService(m, 0x4D, ExitCodeService);
    RegisterDosService(m, 0x50, SetPspService);
    RegisterDosService(m, 0x51, GetPspService);
    RegisterDosService(m, 0x62, GetPspService);
}

}  // namespace pc
