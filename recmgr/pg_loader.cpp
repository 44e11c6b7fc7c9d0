/*
 * Finds the PostgreSQL engine's module, loads it on first demand and builds engines through the
 * entry point it exports. Both public calls that need the module go through one static record
 * holding the entry point or the reason for failure, so either may come first and both see the
 * same outcome.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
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
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink adds no terminating NUL, so the string's length has to come from n.
    if (n <= 0) return {};
    std::string dir(exe, static_cast<size_t>(n));
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return {};
    // /opt/x/bin/app gives /opt/x/bin/../lib/rentsched/ plus the module's file name, whatever the
    // current directory is.
    return dir.substr(0, slash) + "/../lib/rentsched/" + PgModuleFile;
}

std::string ModulePath() {
    const std::string& set = host::Config().pgModule;
    // Returned without an existence check: a wrong setting fails in dlopen instead of falling
    // through to another module.
    if (!set.empty()) return set;
    std::string installed = ModuleNextToExecutable();
    if (!installed.empty() && ::access(installed.c_str(), F_OK) == 0) return installed;
#ifdef RS_PG_MODULE_BUILD_PATH
    if (::access(RS_PG_MODULE_BUILD_PATH, F_OK) == 0) return RS_PG_MODULE_BUILD_PATH;
#endif
    // Returned even when no file is there, so that the load error can name the path.
    return installed;
}

struct Module {
    bool tried = false;
    PgMakeEngine make = nullptr;
    std::string whyNot;
};

Module& Loaded() {
    static Module m;
    if (m.tried) return m;
    // Set before the attempt, so a failure is kept too and not retried in this process.
    m.tried = true;
    std::string path = ModulePath();
    // Kept for the life of the process: its engines may live until exit.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message once read, hence the single call.
        const char* e = ::dlerror();
        std::string detail = e ? e : path;
        // The module is there but its client library is not.
        std::string missing = detail.find("libpq") != std::string::npos ? "the PostgreSQL client library (libpq5)"
                                                                         : "the PostgreSQL engine";
        m.whyNot = missing + " cannot be loaded (" + detail + "); install the " + Package + " package";
        return m;
    }
    m.make = reinterpret_cast<PgMakeEngine>(::dlsym(handle, PgModuleEntry));
    if (!m.make) m.whyNot = path + " is not the PostgreSQL engine of this build; install the " + Package + " package";
    return m;
}

}  // namespace

bool IsPgTarget(const std::string& kind) {
    // rfind from position 0 tests the prefix only; "host=db" passes by its equals sign, "sqlite"
    // by neither test.
    return kind.rfind("postgresql://", 0) == 0 || kind.rfind("postgres://", 0) == 0 ||
           kind.find('=') != std::string::npos;
}

bool LoadPgModule(std::string* whyNot) {
    const Module& m = Loaded();
    // The caller may pass null, and on success the string is left untouched.
    if (!m.make && whyNot) *whyNot = m.whyNot;
    return m.make != nullptr;
}

std::unique_ptr<Engine> MakePgEngine(const std::string& conninfo) {
    const Module& m = Loaded();
    if (!m.make) return nullptr;
    PgModuleAbi abi;
    // The caller owns the engine; a null from the module becomes an empty pointer.
    return std::unique_ptr<Engine>(m.make(conninfo.c_str(), &abi));
}

}  // namespace recmgr
