#include "recmgr/engine.h"

#include "recmgr/sqlite_engine.h"

namespace recmgr {

std::unique_ptr<Engine> MakeEngine(const std::string& kind) {
    if (kind.empty() || kind == "sqlite") return MakeSqliteEngine();
    return nullptr;
}

}  // namespace recmgr
