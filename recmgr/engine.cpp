/*
 * Turns a setting's value into an engine, testing for the embedded kind first, so an empty setting
 * never reaches the PostgreSQL check.
 */
#include "recmgr/engine.h"

#include "recmgr/pg_engine.h"
#include "recmgr/sqlite_engine.h"

namespace recmgr {

std::unique_ptr<Engine> MakeEngine(const std::string& kind, std::string* whyNot) {
    if (kind.empty() || kind == "sqlite") return MakeSqliteEngine();
    if (IsPgTarget(kind)) return MakePgEngine(kind, whyNot);
    if (whyNot) *whyNot = "neither sqlite nor a PostgreSQL connection string";
    return nullptr;
}

}  // namespace recmgr
