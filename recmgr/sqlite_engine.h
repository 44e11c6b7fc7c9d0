// The embedded engine: one SQLite database per keyed file, at the file's
// host path. Layout (format 1):
//   rs_file(magic, format, spec)   one row: "rentsched keyed file", 1, and
//                                  the Create specification as passed
//   rs_records(id, ver, data, k0, d0, k1, d1, ...)
//                                  the whole record, its version (bumped by
//                                  every Update), and per key the derived
//                                  key blob (NULL for a null key) and its
//                                  duplicate sequence (insertion order of
//                                  equal keys; 0 on unique keys)
//   rs_key<n>                      UNIQUE(k<n>) or (k<n>, d<n>) when the key
//                                  allows duplicates
// The schema text must match what the file specification gives exactly, or the
// file is not one of ours. Every write is one transaction, rollback journal,
// synchronous FULL, through the wrapper of io.h.
#pragma once
#include <memory>

#include "recmgr/engine.h"

namespace recmgr {

std::unique_ptr<Engine> MakeSqliteEngine();

// For a process that is its files' only user (a fuzz target): connections
// made from now on keep their file locked from its first use until they
// close, so SQLite stops locking, unlocking and re-reading the file's header
// around every statement. The program never sets it: it shares its files.
void KeepFilesLockedWhileConnected(bool on);

}  // namespace recmgr
