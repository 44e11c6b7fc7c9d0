// The shared engine is a loadable module, so that a run on the embedded
// engine never loads the PostgreSQL client library and its dozens of
// dependencies. This is what the module and its loader (pg_engine.h) agree
// on: one C entry that makes an engine, and the facts of the interface both
// were built against, so a module from another build is refused rather
// than called with the wrong layout.
#pragma once
#include <cstddef>

#include "recmgr/engine.h"

namespace recmgr {

struct PgModuleAbi {
    int revision = 2;   // raise when Engine or Request change meaning
    size_t requestSize = sizeof(Request);
    size_t engineSize = sizeof(Engine);
    bool operator==(const PgModuleAbi&) const = default;
};

// The module's file name, and the entry it exports.
constexpr const char* PgModuleFile = "rentsched-pg.so";
constexpr const char* PgModuleEntry = "rentsched_pg_make_engine";
using PgMakeEngine = Engine* (*)(const char* conninfo, const PgModuleAbi* abi);

}  // namespace recmgr
