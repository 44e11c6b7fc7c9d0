#include "recmgr/resident.h"

#include <cstring>
#include <map>
#include <memory>

#include "host/cp437.h"
#include "host/files.h"
#include "host/settings.h"
#include "pc/builtin.h"
#include "recmgr/engine.h"
#include "recmgr/pg_engine.h"
#include "recmgr/status_text.h"

namespace recmgr {
namespace {

// The host path each DOS name last resolved to. Resolving looks up every
// component of the name again, case-insensitively; a name is resolved
// anew when its path no longer leads to a file (the engine answers 12), or
// when the drive's directory or the current directory it starts from differ.
class ResolvedPaths {
public:
    bool Find(const std::string& dosName, std::string& hostPath) const {
        auto it = paths_.find(KeyOf(dosName));
        if (it == paths_.end()) return false;
        hostPath = it->second;
        return true;
    }
    void Keep(const std::string& dosName, const std::string& hostPath) { paths_[KeyOf(dosName)] = hostPath; }
    void Forget(const std::string& dosName) { paths_.erase(KeyOf(dosName)); }

private:
    static std::string KeyOf(const std::string& dosName) {
        int drive = host::CurrentDrive();
        if (dosName.size() >= 2 && dosName[1] == ':') drive = (dosName[0] | 0x20) - 'a';
        return dosName + '\n' + std::to_string(drive) + '\n' + host::DriveRoot(drive) + '\n' + host::CurrentDir(drive);
    }
    std::map<std::string, std::string> paths_;
};

// What Explain tells: the file of the last Open or Create, the last
// call's status with its cause, and why there is no engine.
struct LastAnswer {
    std::string dosName, hostPath;
    uint16_t status = 0;
    std::string cause;
    std::string whyNoEngine;
    // The engine's last cause, kept over the failing calls that follow it
    // (a Get or Close after a failed Open) until a call succeeds.
    std::string engineCause;
};

// What the resident keeps on the host side, the machine's like the rest of
// the resident: its open files close when the machine goes.
struct Resident : pc::Machine::ResidentPart {
    ~Resident() override { Close(); }
    // Every open file closed, everything forgotten.
    void Close() {
        if (engine) engine->CloseAll();
        engine.reset();
        installed = false;
        paths = ResolvedPaths{};
        engineKind = "sqlite";
        blockSeg = 0;
        oldVector = pc::FarPtr{};
        last = LastAnswer{};
    }
    bool installed = false;
    ResolvedPaths paths;
    std::string engineKind = "sqlite";
    std::unique_ptr<Engine> engine;
    uint16_t blockSeg = 0;
    pc::FarPtr oldVector{};
    LastAnswer last;
};
Resident& Of(pc::Machine& m) { return m.Resident<Resident>(); }

uint32_t FarLinear(const pc::Machine& m, uint32_t at) {
    return pc::map::Linear(m.Read16(at + 2), m.Read16(at));
}

bool Fits(uint32_t linear, uint32_t length) { return linear + length <= pc::map::MemorySize; }

// The file name in the key buffer ends at a NUL or a blank.
std::string NameFrom(const uint8_t* key, uint16_t length) {
    std::string name;
    for (uint16_t i = 0; i < length && key[i] != 0 && key[i] != ' '; ++i) name.push_back(static_cast<char>(key[i]));
    return name;
}

void Unload(pc::Machine& m) {
    Resident& res = Of(m);
    if (res.engine) res.engine->CloseAll();
    res.engine.reset();
    pc::FarPtr at{res.blockSeg, HandlerOffset};
    if (m.GetVector(Vector) == at) m.SetVector(Vector, res.oldVector);
    m.RemoveCode(at);
    pc::Regs r;
    r.ah(0x49);
    r.es = res.blockSeg;
    m.Int(0x21, r);
    res.installed = false;
    res.blockSeg = 0;
}

// A name that maps to no host path: an unmapped drive says so.
uint16_t Unmapped(Resident& res, const Request& req, uint16_t st) {
    res.last.cause = host::UnmappedDriveCause(req.dosName);
    return st;
}

// Any call; Create with its name resolved.
uint16_t CallNamed(Resident& res, Request& req) {
    if (req.op == op::Create) {
        res.paths.Forget(req.dosName);
        if (!host::MapDosPath(req.dosName, req.hostPath)) return Unmapped(res, req, status::CreateIoError);
    }
    return res.engine->Call(req);
}

// Open through the path the name resolved to last time, resolving it again
// when that finds no file.
uint16_t OpenByName(Resident& res, Request& req) {
    if (res.paths.Find(req.dosName, req.hostPath)) {
        uint16_t st = res.engine->Call(req);
        if (st != status::FileNotFound) return st;
        res.paths.Forget(req.dosName);
        std::string before = req.hostPath;
        if (!host::MapDosPath(req.dosName, req.hostPath) || req.hostPath == before) return st;
    } else if (!host::MapDosPath(req.dosName, req.hostPath)) {
        return Unmapped(res, req, status::FileNotFound);
    }
    uint16_t st = res.engine->Call(req);
    if (st == status::Ok) res.paths.Keep(req.dosName, req.hostPath);
    return st;
}

uint16_t Serve(pc::Machine& m, uint32_t pb, uint16_t& dataLength) {
    Resident& res = Of(m);
    uint16_t function = m.Read16(pb + param::Function);
    uint32_t data = FarLinear(m, pb + param::Data);
    uint32_t pos = FarLinear(m, pb + param::Fcb);
    uint32_t key = FarLinear(m, pb + param::Key);
    uint16_t keyLength = m.Read8(pb + param::KeyLength);
    auto keyNumber = static_cast<int8_t>(m.Read8(pb + param::KeyNumber));

    // No argument may reach past the end of the address space.
    if (!Fits(data, dataLength)) return status::DataBufferLength;
    if (!Fits(key, keyLength)) return status::KeyBufferTooShort;
    if (function != op::Version && function != op::Stop && !Fits(pos, PositionBlockSize))
        return status::PositionBlockLength;

    if (function == op::Version) {
        if (dataLength < 5) return status::DataBufferLength;
        m.Write16(data, VersionMajor);
        m.Write16(data + 2, VersionMinor);
        m.Write8(data + 4, static_cast<uint8_t>(VersionPlatform));
        dataLength = 5;
        return status::Ok;
    }
    if (function == op::Stop) return status::Ok;   // the handler unloads after answering
    if (!res.engine) return status::NotLoaded;

    Request req;
    req.op = function;
    req.posBlock = m.Mem() + pos;
    req.data = m.Mem() + data;
    req.dataLength = dataLength;
    req.key = m.Mem() + key;
    req.keyLength = keyLength;
    req.keyNumber = keyNumber;
    if (function == op::Open || function == op::Create) {
        req.dosName = NameFrom(req.key, keyLength);
        if (req.dosName.empty()) return status::InvalidFileName;
    }
    LastAnswer& last = res.last;
    last.cause.clear();
    uint16_t st = function == op::Open ? OpenByName(res, req) : CallNamed(res, req);
    if (function == op::Open || function == op::Create) {
        last.dosName = req.dosName;
        last.hostPath = req.hostPath;
    }
    last.status = st;
    if (st != status::Ok && last.cause.empty()) last.cause = res.engine->LastFailure();
    if (st == status::Ok) last.engineCause.clear();
    else if (std::string said = res.engine->LastFailure(); !said.empty()) last.engineCause = said;
    dataLength = req.dataLength;
    return st;
}

// INT 7Bh: DS:DX points at the parameter block.
void Handler(pc::Machine& m, pc::Regs& r) {
    m.RenderIfChanged();   // a call may wait on a locked file or a server
    uint32_t pb = pc::map::Linear(r.ds, r.dx);
    if (!Fits(pb, param::Size) || m.Read16(pb + param::InterfaceId) != param::Id) return;
    uint32_t statusAt = FarLinear(m, pb + param::Status);
    if (!Fits(statusAt, 2)) return;
    uint16_t function = m.Read16(pb + param::Function);
    uint16_t dataLength = m.Read16(pb + param::DataLength);
    uint16_t st = Serve(m, pb, dataLength);
    m.Write16(pb + param::DataLength, dataLength);
    m.Write16(statusAt, st);
    if (function == op::Stop) Unload(m);
}

// Make the record manager resident in the DOS block at seg, which it owns
// from now on, as a program that stays resident keeps its memory.
int GoResident(pc::Machine& m, uint16_t seg, std::unique_ptr<Engine> engine) {
    Resident& res = Of(m);
    uint32_t mcb = pc::map::Linear(static_cast<uint16_t>(seg - 1), 0);
    m.Write16(mcb + 1, seg);
    const char name[8] = {'B', 'T', 'R', 'I', 'E', 'V', 'E', 0};
    for (int i = 0; i < 8; ++i) m.Write8(mcb + 8 + i, static_cast<uint8_t>(name[i]));

    res.engine = std::move(engine);
    res.blockSeg = seg;
    res.oldVector = m.GetVector(Vector);
    pc::FarPtr at{seg, HandlerOffset};
    m.PlaceCode(at, Handler);
    m.SetVector(Vector, at);
    res.installed = true;
    return 0;
}

static_assert(ResidentParas <= pc::map::EarlyResidentParas, "the block below the program holds the resident");

// Loaded before the program: the resident takes the block kept for it
// below the program's block.
void LoadBeforeProgram(pc::Machine& m) {
    std::unique_ptr<Engine> engine = MakeEngine(Of(m).engineKind, &Of(m).last.whyNoEngine);
    if (!engine) return;
    GoResident(m, pc::map::EarlyResidentSeg, std::move(engine));
}

}  // namespace

Presence PresenceFromSettings() {
    const std::string& v = host::Config().recmgrAbsent;
    if (v == "missing") return Presence::Missing;
    if (v == "1") return Presence::Absent;
    return Presence::Present;
}

// Started by the program: the resident's block is the one DOS gives it,
// above the program's own.
int BtrieveMain(pc::Machine& m, const std::vector<std::string>&) {
    Resident& res = Of(m);
    if (res.installed) return 0;   // already loaded: a second copy does nothing
    std::unique_ptr<Engine> engine = MakeEngine(res.engineKind, &res.last.whyNoEngine);
    if (!engine) return 1;
    pc::Regs r;
    r.ah(0x48);
    r.bx = ResidentParas;
    m.Int(0x21, r);
    if (r.cf) return 8;
    return GoResident(m, r.ax, std::move(engine));
}

std::string LastEngineFailure(pc::Machine& m) { return Of(m).last.engineCause; }

std::string EngineUnavailable() {
    std::string whyNot;
    if (IsPgTarget(host::Config().recmgr) && !LoadPgModule(&whyNot)) return whyNot;
    return {};
}

void InstallRecordManager(pc::Machine& m) {
    InstallRecordManager(m, PresenceFromSettings(), host::Config().recmgr);
}

void InstallRecordManager(pc::Machine& m, Presence presence, const std::string& engine) {
    CloseRecordManager(m);
    Of(m).engineKind = engine;
    if (presence == Presence::Missing) {
        pc::UnregisterBuiltin(m, "btrieve.exe");
        return;
    }
    pc::RegisterBuiltin(m, "btrieve.exe", BtrieveMain);
    if (presence == Presence::Present) LoadBeforeProgram(m);
}

bool RecordManagerResident(pc::Machine& m) { return Of(m).installed; }

void CloseRecordManager(pc::Machine& m) { Of(m).Close(); }

namespace {
// Texts from servers and file names reach terminals and logs: no control
// character passes.
std::string Printable(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}
}  // namespace

Explanation Explain(pc::Machine& m, uint16_t st) {
    const Resident& res = Of(m);
    const LastAnswer& last = res.last;
    if (st == status::NotLoaded && !res.installed && !last.whyNoEngine.empty())
        return Explanation{"RENTSCHED_RECMGR", Printable(last.whyNoEngine)};
    std::string cause = st == last.status && !last.cause.empty() ? last.cause : StatusText(st);
    bool hostFiles = !res.engine || res.engine->OnHostFiles();
    std::string name = hostFiles && !last.hostPath.empty() ? last.hostPath : host::Cp437Shown(last.dosName);
    return Explanation{Printable(name), Printable(cause)};
}

}  // namespace recmgr
