// DOS EXEC and termination. EXEC looks the name up in the built-in table
// first, then on the host (the name as given, found without regard to case,
// then without .EXE/.COM). A host child is started through host/ and polled
// while it runs, so that keys still raise INT 09h (the swap kernel's kill
// key) and the free memory is overwritten as a child using it would.
#include "pc/dos_exec.h"

#include <cerrno>
#include <optional>

#include "host/files.h"
#include "host/process.h"
#include "pc/builtin.h"
#include "pc/dos.h"
#include "pc/dos_files.h"
#include "pc/dos_memory.h"
#include "pc/process.h"

namespace pc {

namespace {

// A built-in that ends through 4Ch unwinds to its EXEC with this.
struct ChildExit {
    uint8_t code;
};

constexpr uint8_t PoisonByte = 0xCC;
constexpr uint16_t ChildPspParas = map::PspSize / 16;

uint16_t g_currentPsp = map::PspSeg;
uint16_t g_lastExit = 0;
int g_builtinDepth = 0;
host::ChildProcess* g_hostChild = nullptr;
bool g_childKilled = false;
uint8_t g_killCode = 0;

struct PendingArgs {
    FarPtr tail;
    std::vector<std::string> argv;
};
std::optional<PendingArgs> g_pending;

std::string ReadName(const Machine& m, uint16_t seg, uint16_t off) {
    std::string s;
    for (uint16_t i = 0; i < 260; ++i) {
        char c = static_cast<char>(m.Read8(map::Linear(seg, static_cast<uint16_t>(off + i))));
        if (!c) return s;
        s += c;
    }
    return {};
}

std::string BaseName(const std::string& name) {
    size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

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
    return ok ? best : -1;
}

// A child using the free memory leaves its own bytes there.
void PoisonFreeMemory(Machine& m) {
    WalkArena(m, [&](const ArenaBlock& b) {
        if (b.owner != 0) return;
        uint32_t start = map::Linear(static_cast<uint16_t>(b.mcb + 1), 0);
        for (uint32_t i = 0; i < static_cast<uint32_t>(b.paras) * 16; ++i) m.Write8(start + i, PoisonByte);
    });
}

uint16_t ExecErrorOf(int err) {
    switch (err) {
        case ENOMEM: return doserr::InsufficientMemory;
        case E2BIG: return doserr::BadEnvironment;
        case EACCES: case EPERM: return doserr::AccessDenied;
        default: return doserr::BadFormat;
    }
}

// ---- a host child ----------------------------------------------------------

void RunHostChild(Machine& m, Regs& r, const std::string& path, const std::vector<std::string>& argv) {
    PoisonFreeMemory(m);
    m.Render();
    m.Console().Suspend();
    host::ChildProcess child;
    int err = host::StartChild(path, argv, child);
    if (err) {
        m.Console().Resume();
        DosFail(r, ExecErrorOf(err));
        return;
    }
    g_hostChild = &child;
    g_childKilled = false;
    try {
        while (!host::PollChild(child)) {
            // The child runs outside DOS unless it is a command processor
            // waiting at its prompt; the kill key looks at this flag.
            m.SetInDos(host::ChildHoldsForeground(child));
            m.PollHostKey();
            if (!child.ended) host::PauseBriefly();
        }
    } catch (...) {
        host::KillChildJob(child);
        host::WaitChild(child);
        g_hostChild = nullptr;
        m.Console().Resume();
        throw;
    }
    g_hostChild = nullptr;
    m.SetInDos(true);
    // Keys typed while the child ran were the child's.
    uint16_t w;
    while (m.BufferGet(w)) {}
    m.Console().Resume();
    g_lastExit = g_childKilled ? g_killCode : static_cast<uint16_t>(child.exitCode & 0xFF);
    DosOk(r);
}

// ---- a built-in --------------------------------------------------------------

void CloseChildHandles(Machine& m, uint16_t psp) {
    uint16_t count = m.Read16(map::Linear(psp, map::PspHandleCount));
    FarPtr t{m.Read16(map::Linear(psp, map::PspHandleTable + 2)), m.Read16(map::Linear(psp, map::PspHandleTable))};
    for (uint16_t h = 0; h < count; ++h) {
        uint32_t at = map::Linear(t.seg, static_cast<uint16_t>(t.off + h));
        uint8_t slot = m.Read8(at);
        if (slot != SftUnused) ReleaseSystemFile(slot);
        m.Write8(at, SftUnused);
    }
}

void BuildChildPsp(Machine& m, uint16_t child, uint16_t parent, uint16_t envSeg, FarPtr tail) {
    for (uint16_t i = 0; i < map::PspSize; ++i)
        m.Write8(map::Linear(child, i), m.Read8(map::Linear(parent, i)));
    m.Write16(map::Linear(child, 0x16), parent);
    m.Write16(map::Linear(child, map::PspEnvSeg), envSeg);
    m.Write16(map::Linear(child, map::PspHandleCount), 20);
    m.Write16(map::Linear(child, map::PspHandleTable), map::PspJft);
    m.Write16(map::Linear(child, map::PspHandleTable + 2), child);
    uint16_t count = m.Read16(map::Linear(parent, map::PspHandleCount));
    FarPtr t{m.Read16(map::Linear(parent, map::PspHandleTable + 2)), m.Read16(map::Linear(parent, map::PspHandleTable))};
    for (uint16_t h = 0; h < 20; ++h) {
        uint8_t slot = h < count ? m.Read8(map::Linear(t.seg, static_cast<uint16_t>(t.off + h))) : SftUnused;
        if (slot != SftUnused) RetainSystemFile(slot);
        m.Write8(map::Linear(child, static_cast<uint16_t>(map::PspJft + h)), slot);
    }
    for (uint16_t i = 0; i < 128; ++i)
        m.Write8(map::Linear(child, static_cast<uint16_t>(map::PspTail + i)),
                 m.Read8(map::Linear(tail.seg, static_cast<uint16_t>(tail.off + i))));
}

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
    m.Write16(map::Linear(static_cast<uint16_t>(child - 1), 1), child);   // a PSP owns itself
    uint16_t parent = g_currentPsp;
    BuildChildPsp(m, child, parent, envSeg ? envSeg : m.Read16(map::Linear(parent, map::PspEnvSeg)), tail);
    PoisonFreeMemory(m);
    uint16_t savedOwner = AllocOwner();
    FarPtr savedDta = GetDta();
    SetCurrentPsp(child);
    SetDta(FarPtr{child, 0x80});
    ++g_builtinDepth;
    auto restore = [&] {
        --g_builtinDepth;
        SetCurrentPsp(parent);
        SetAllocOwner(savedOwner);
        SetDta(savedDta);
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
    CloseChildHandles(m, child);
    // A built-in that keeps blocks of its own stays resident with its PSP.
    bool resident = false;
    WalkArena(m, [&](const ArenaBlock& b) {
        if (b.owner == child && b.mcb + 1 != child) resident = true;
    });
    if (!resident) DosBlockCall(m, 0x49, child, 0);
    g_lastExit = static_cast<uint16_t>(code & 0xFF);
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
    if (g_pending && g_pending->tail == tail) {
        argv = g_pending->argv;
    } else {
        argv = SplitTail(TailText(m, tail));
        argv.insert(argv.begin(), name);
    }
    g_pending.reset();
    if (name.empty()) { DosFail(r, doserr::FileNotFound); return; }

    if (BuiltinMain b = FindBuiltin(BaseName(name))) {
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
    RunHostChild(m, r, path, argv);
}

[[noreturn]] void EndProgram(uint8_t code) {
    if (g_builtinDepth > 0) throw ChildExit{code};
    throw SessionEnd{code, ""};
}

void Terminate(Machine&, Regs& r) {                 // 4Ch
    if (g_hostChild) {
        // Asked from an interrupt while a host child runs: end that program.
        if (host::KillChildJob(*g_hostChild)) {
            g_childKilled = true;
            g_killCode = r.al();
        }
        return;
    }
    EndProgram(r.al());
}

void ExitCodeService(Machine&, Regs& r) {           // 4Dh
    r.ax = g_lastExit;
    g_lastExit = 0;
    DosOk(r);
}

void SetPspService(Machine&, Regs& r) { SetCurrentPsp(r.bx); }          // 50h
void GetPspService(Machine&, Regs& r) { r.bx = CurrentPsp(); }          // 51h, 62h

void Int20(Machine& m, Regs& r) {
    Regs t = r;
    t.ax = 0x4C00;
    Terminate(m, t);
}

}  // namespace

uint16_t CurrentPsp() { return g_currentPsp; }

void SetCurrentPsp(uint16_t psp) {
    g_currentPsp = psp;
    SetAllocOwner(psp);
}

void SetExecArguments(FarPtr tail, const std::vector<std::string>& argv) {
    g_pending = PendingArgs{tail, argv};
}

void ResetExec() {
    g_currentPsp = map::PspSeg;
    g_lastExit = 0;
    g_builtinDepth = 0;
    g_hostChild = nullptr;
    g_pending.reset();
}

void InstallTerminateHandlers(Machine& m) {
    m.PlaceCode(DosInt20, Int20);
    m.PlaceCode(DosInt27, Int20);   // a resident ends like any program here
    m.SetVector(0x20, DosInt20);
    m.SetVector(0x27, DosInt27);
}

void RegisterExecServices() {
    RegisterDosService(0x4B, Exec);
    RegisterDosService(0x4C, Terminate);
    RegisterDosService(0x4D, ExitCodeService);
    RegisterDosService(0x50, SetPspService);
    RegisterDosService(0x51, GetPspService);
    RegisterDosService(0x62, GetPspService);
}

}  // namespace pc
