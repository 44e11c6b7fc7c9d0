/*
 * Finds the PostgreSQL engine's shared object, checks it in stages and wraps the engines it opens
 * in the program's own Engine interface. The first call of LoadPgModule or MakePgEngine runs
 * Loaded(), which picks a path, compares ELF headers, loads the file and keeps its table of
 * functions once LooksRight accepts it. The outcome, good or bad, stays in one static Module that
 * later calls reuse. MakePgEngine opens an engine through that table, and ModuleEngine forwards
 * each request to it and closes it when destroyed.
 */
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "host/settings.h"
#include "recmgr/pg/module.h"
#include "recmgr/pg_engine.h"

namespace recmgr {
namespace {

constexpr const char* Package = "rentsched-postgresql";

// The places the module is looked for, in order (pg_engine.h).
std::string ModuleNextToExecutable() {
    char exe[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string dir(exe, static_cast<size_t>(n));
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return {};
    // For /opt/app/bin/prog this gives /opt/app/bin/../lib/rentsched/ followed by the module's
    // file name.
    return dir.substr(0, slash) + "/../lib/rentsched/" + PgModuleFile;
}

std::string ModulePath() {
    // A configured path is returned without a test for existence, so a wrong one is reported by
    // Loaded() and not silently replaced by another module.
    const std::string& set = host::Config().pgModule;
    if (!set.empty()) return set;
    std::string installed = ModuleNextToExecutable();
    if (!installed.empty() && ::access(installed.c_str(), F_OK) == 0) return installed;
#ifdef RS_PG_MODULE_BUILD_PATH
    if (::access(RS_PG_MODULE_BUILD_PATH, F_OK) == 0) return RS_PG_MODULE_BUILD_PATH;
#endif
    // Returned even when no file is there, so that the loading error can name the installed place.
    return installed;
}

// The ELF header's class, byte order and machine: bytes 4, 5 and 18-19.
bool ElfKind(const std::string& path, unsigned char kind[4]) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the S_ISREG test then
    // turns away whatever is not a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    unsigned char h[20];
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, h, sizeof h, 0) == sizeof h &&
              std::memcmp(h, ELFMAG, SELFMAG) == 0;
    ::close(fd);
    if (!ok) return false;
    // The bytes are only compared with those of another file, so the machine number needs no
    // decoding: x86-64 gives 2, 1, 62, 0 and little-endian AArch64 gives 2, 1, 183, 0.
    kind[0] = h[EI_CLASS], kind[1] = h[EI_DATA], kind[2] = h[18], kind[3] = h[19];
    return true;
}

// An ELF file built for another machine than this program (glibc would
// call it missing: it goes on looking for one that fits).
bool ForAnotherMachine(const std::string& path) {
    unsigned char module[4], self[4];
    // An unreadable or non-ELF file gives false here, which leaves it to dlopen to state the
    // reason.
    return ElfKind(path, module) && ElfKind("/proc/self/exe", self) && std::memcmp(module, self, 4) != 0;
}

struct CodeRange {
    uintptr_t base;           // the module's load address
    const char* name;         // as the dynamic linker names it
    uintptr_t from[8], to[8];
    int count = 0;
};

// Callback for dl_iterate_phdr: 0 goes on to the next loaded object, 1 stops at the module. Each
// executable segment becomes a half-open range, so a p_vaddr of 0x1000 and a p_memsz of 0x500
// cover base+0x1000 up to, but not including, base+0x1500. Segments past the eighth are not
// recorded, and functions in them would be refused.
int CollectCode(dl_phdr_info* info, size_t, void* arg) {
    auto* r = static_cast<CodeRange*>(arg);
    if (info->dlpi_addr != r->base || std::strcmp(info->dlpi_name, r->name) != 0) return 0;
    for (int i = 0; i < info->dlpi_phnum && r->count < 8; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        r->from[r->count] = info->dlpi_addr + ph.p_vaddr;
        r->to[r->count] = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
        ++r->count;
    }
    return 1;
}

// The exported object, looked at as data only, before anything of the
// module is called: a data object of the module's own, large enough, of
// this interface and revision, whose functions are the module's own code.
bool LooksRight(void* handle, void* symbol, RsPgModule& out) {
    Dl_info info{};
    void* entry = nullptr;
    if (!::dladdr1(symbol, &info, &entry, RTLD_DL_SYMENT) || !entry) return false;
    const auto* sym = static_cast<const ElfW(Sym)*>(entry);
    // The symbol's recorded size must cover the whole struct before the memcpy below reads that
    // many bytes.
    if (info.dli_saddr != symbol || ELF64_ST_TYPE(sym->st_info) != STT_OBJECT || sym->st_size < sizeof(RsPgModule))
        return false;
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
    std::memcpy(&out, symbol, sizeof out);
    // Both struct sizes must match exactly, because the table and the requests cross the boundary
    // by memory layout alone.
    if (std::memcmp(out.magic, PgModuleMagic, sizeof out.magic) != 0 || out.revision != RS_PG_MODULE_REVISION ||
        out.moduleSize != sizeof(RsPgModule) || out.requestSize != sizeof(RsPgRequest))
        return false;
    CodeRange code{map->l_addr, map->l_name, {}, {}, 0};
    ::dl_iterate_phdr(CollectCode, &code);
    auto inCode = [&](const void* fn) {
        auto at = reinterpret_cast<uintptr_t>(fn);
        for (int i = 0; i < code.count; ++i)
            if (at >= code.from[i] && at < code.to[i]) return true;
        return false;
    };
    return inCode(reinterpret_cast<const void*>(out.open)) && inCode(reinterpret_cast<const void*>(out.call)) &&
           inCode(reinterpret_cast<const void*>(out.closeAll)) &&
           inCode(reinterpret_cast<const void*>(out.lastFailure)) && inCode(reinterpret_cast<const void*>(out.close)) &&
           inCode(reinterpret_cast<const void*>(out.refusal));
}

// entry may be used only when ready is true; whyNot is filled when an attempt has failed.
struct Module {
    bool tried = false;
    bool ready = false;
    RsPgModule entry{};
    std::string whyNot;
};

Module& Loaded() {
    static Module m;
    if (m.tried) return m;
    // Set before the attempt, so a failure is final too: a package installed later is seen only
    // after a restart.
    m.tried = true;
    std::string path = ModulePath();
    const std::string install = "; install the " + std::string(Package) + " package";
    if (ForAnotherMachine(path)) {
        m.whyNot = "the PostgreSQL engine cannot be loaded (" + path + ": not a module for this machine)" + install;
        return m;
    }
    // Kept for the life of the process: its engines may live until exit.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* e = ::dlerror();
        std::string detail = e ? e : path;
        // The module is there but its client library is not.
        std::string missing = detail.find("libpq") != std::string::npos ? "the PostgreSQL client library (libpq5)"
                                                                         : "the PostgreSQL engine";
        m.whyNot = missing + " cannot be loaded (" + detail + ")" + install;
        return m;
    }
    void* symbol = ::dlsym(handle, RS_PG_MODULE_SYMBOL);
    if (!symbol || !LooksRight(handle, symbol, m.entry)) {
        m.whyNot = path + " is not the PostgreSQL engine of this build" + install;
        return m;
    }
    m.ready = true;
    return m;
}

// The module's engine as an engine of ours: each call crosses as plain data.
class ModuleEngine final : public Engine {
public:
    ModuleEngine(const RsPgModule& module, void* engine) : module_(module), engine_(engine) {}
    ~ModuleEngine() override { module_.close(engine_); }
    // The object owns engine_; a copy would close the same engine twice.
    ModuleEngine(const ModuleEngine&) = delete;
    ModuleEngine& operator=(const ModuleEngine&) = delete;

    const char* Name() const override { return "postgresql"; }
    uint16_t Call(Request& r) override {
        RsPgRequest c{r.op, r.posBlock, r.data, r.dataLength, r.key, r.keyLength, r.keyNumber,
                      r.dosName.c_str(), r.hostPath.c_str()};
        uint16_t st = module_.call(engine_, &c);
        // The request was copied into c, so a length changed by the module must be carried back;
        // no other field of c is.
        r.dataLength = c.dataLength;
        return st;
    }
    void CloseAll() override { module_.closeAll(engine_); }
    bool OnHostFiles() const override { return false; }
    std::string LastFailure() const override {
        char why[512];
        size_t n = module_.lastFailure(engine_, why, sizeof why);
        // The reported length may exceed the buffer: 600 is cut to 511 characters.
        return std::string(why, std::min(n, sizeof why - 1));
    }

private:
    RsPgModule module_;
    void* engine_;
};

}  // namespace

bool IsPgTarget(const std::string& kind) {
    // "host=db dbname=rents" matches by its equals sign, while a plain path such as /srv/reports
    // does not match.
    return kind.rfind("postgresql://", 0) == 0 || kind.rfind("postgres://", 0) == 0 ||
           kind.find('=') != std::string::npos;
}

bool LoadPgModule(std::string* whyNot) {
    const Module& m = Loaded();
    // On success *whyNot is left as it was.
    if (!m.ready && whyNot) *whyNot = m.whyNot;
    return m.ready;
}

std::unique_ptr<Engine> MakePgEngine(const std::string& conninfo, std::string* whyNot) {
    const Module& m = Loaded();
    if (!m.ready) {
        if (whyNot) *whyNot = m.whyNot;
        return nullptr;
    }
    void* engine = m.entry.open(conninfo.c_str());
    if (!engine) {
        char why[256];
        // Asked only after open has returned null; a length of 0 means no reason was given, and
        // the general wording is used.
        size_t n = m.entry.refusal(conninfo.c_str(), why, sizeof why);
        if (whyNot) *whyNot = n ? std::string(why, std::min(n, sizeof why - 1)) : "the PostgreSQL engine refused it";
        return nullptr;
    }
    // From here the wrapper owns the engine and works from its own copy of the function table.
    return std::make_unique<ModuleEngine>(m.entry, engine);
}

}  // namespace recmgr
