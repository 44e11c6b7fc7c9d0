// The shared engine is a loadable module, so that a run on the embedded
// engine never loads the PostgreSQL client library and its dozens of
// dependencies. This is what the module and its loader (pg_engine.h) agree
// on, in plain C data only: the programs carry their C++ run-time inside
// them while the module uses the shared one, so no string, class with a
// virtual table or exception of either ever reaches the other.
//
// The module exports one object, RsPgModule, whose name carries the
// revision of this interface: a module of another revision does not have
// that name at all. The loader looks at that object as data before it
// calls anything: a data object of the module's own of at least this size,
// with this magic and revision and these sizes, whose functions lie in the
// module's own code. Raise the revision whenever anything here, or what a
// call means, changes.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define RS_PG_MODULE_REVISION 4
#define RS_PG_MODULE_NAME_OF(r) "rentsched_pg_module_" #r
#define RS_PG_MODULE_NAME_AT(r) RS_PG_MODULE_NAME_OF(r)
// The exported object's name: "rentsched_pg_module_<revision>".
#define RS_PG_MODULE_SYMBOL RS_PG_MODULE_NAME_AT(RS_PG_MODULE_REVISION)

extern "C" {

// One call of the classic interface (recmgr::Request, engine.h): the
// buffers are the caller's and stay valid for the call; the names are NUL
// terminated. The module writes the buffers and dataLength, nothing else.
struct RsPgRequest {
    uint16_t op;
    uint8_t* posBlock;      // 128 bytes
    uint8_t* data;
    uint16_t dataLength;    // in: the buffer's length; out: bytes returned
    uint8_t* key;
    uint16_t keyLength;
    int16_t keyNumber;
    const char* dosName;    // Open and Create: the DOS name as given
    const char* hostPath;   // and the host path it maps to
};

struct RsPgModule {
    char magic[8];          // "RSPGMOD"
    uint32_t revision;      // RS_PG_MODULE_REVISION
    uint32_t moduleSize;    // sizeof(RsPgModule)
    uint32_t requestSize;   // sizeof(RsPgRequest)
    // An engine for a connection string, or null: a string that sets a
    // password (libpq's own password sources apply) or does not parse.
    void* (*open)(const char* conninfo);
    // One call; the status. Never throws.
    uint16_t (*call)(void* engine, RsPgRequest* request);
    // Stop: every file the engine has open is closed.
    void (*closeAll)(void* engine);
    // The engine's own words for why its last call failed, NUL terminated
    // and cut to fit in the caller's buffer; its length (0: none).
    size_t (*lastFailure)(void* engine, char* buffer, size_t size);
    void (*close)(void* engine);
    // Why open refuses a connection string, in words to follow the
    // setting's name that never quote it ("not a PostgreSQL connection
    // string"), into the caller's buffer; its length (0: not refused).
    size_t (*refusal)(const char* conninfo, char* buffer, size_t size);
};

}  // extern "C"

namespace recmgr {

constexpr const char* PgModuleFile = "rentsched-pg.so";
constexpr char PgModuleMagic[8] = "RSPGMOD";

}  // namespace recmgr
