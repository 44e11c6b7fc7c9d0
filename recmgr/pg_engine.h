// The shared engine: keyed files kept on a PostgreSQL server, for offices
// whose machines share one set of reports. Same operations and statuses as
// the embedded engine.
//
// Layout, in the connection's current schema:
//   rentsched_files(id, name, format, spec)
//                        one row per keyed file: the DOS name as the program
//                        gave it (upper case, '\' separators), format 1, and
//                        the Create specification as passed
//   rentsched_records_<id>(id, ver, data, k0, d0, k1, d1, ...)
//                        the whole record, its version (bumped by every
//                        Update), and per key the derived key blob as bytea
//                        (NULL for a null key) and its duplicate sequence
//   rentsched_records_<id>_k<n>
//                        UNIQUE(k<n>) or (k<n>, d<n>) when the key allows
//                        duplicates
// bytea compares byte by byte, then by length, as SQLite compares blobs, so
// the key order is the embedded engine's. Table names carry only the
// catalog's integer id; every value goes in as a parameter.
//
// Every read and write is one statement, Create one short transaction. An
// Update or Delete names the version read, so a change by another client
// answers 80. A lost connection or a failed statement answers 2; the next
// call connects again.
#pragma once
#include <memory>
#include <string>

#include "recmgr/engine.h"

namespace recmgr {

// True when a setting's value names a PostgreSQL server: a
// postgresql:// or postgres:// URI, or a key=value connection string.
bool IsPgTarget(const std::string& kind);

// A connection string that sets a password is refused (nullptr): the
// password comes from libpq's own sources (PGPASSWORD, ~/.pgpass).
std::unique_ptr<Engine> MakePgEngine(const std::string& conninfo);

}  // namespace recmgr
