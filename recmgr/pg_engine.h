// The shared engine: keyed files kept on a PostgreSQL server, for offices
// whose machines share one set of reports (pg/pg_engine.cpp). It lives in
// the loadable module rentsched-pg.so and is loaded at its first use; only
// this loader is linked into the programs.
//
// Where the module is looked for, first found wins:
//   RENTSCHED_PG_MODULE            a path, for tests and unusual installs
//   <executable's dir>/../lib/rentsched/rentsched-pg.so
//                                  the installed layout (and the build tree's
//                                  apps/, whose ../lib/rentsched holds it)
//   the build tree's module        compiled in, for tests run in place
#pragma once
#include <memory>
#include <string>

#include "recmgr/engine.h"

namespace recmgr {

// True when a setting's value names a PostgreSQL server: a
// postgresql:// or postgres:// URI, or a key=value connection string.
bool IsPgTarget(const std::string& kind);

// Loads the module once; false with the reason (what is missing, and the
// package that brings it) in *whyNot.
bool LoadPgModule(std::string* whyNot);

// nullptr when the module cannot be loaded, or for a connection string that
// sets a password (the password comes from libpq's own sources, PGPASSWORD
// and ~/.pgpass) or does not parse; *whyNot then says which, in words that
// never quote the string.
std::unique_ptr<Engine> MakePgEngine(const std::string& conninfo, std::string* whyNot = nullptr);

}  // namespace recmgr
