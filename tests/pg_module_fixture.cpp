// Modules in the place of the PostgreSQL engine that must never be called:
// one built for an older interface in each of the ways it could differ,
// and ones that name this interface but are not of this build. Each is
// built with one FIXTURE_ setting; every function in them aborts, so a
// loader that calls one is seen.
#include <cstdlib>

#include "recmgr/pg/module.h"

#if defined(FIXTURE_OLD_REVISION)
// The old entry of another revision: it answers null.
extern "C" void* rentsched_pg_make_engine(const char*, const void*) { return nullptr; }
#elif defined(FIXTURE_OLD_ENTRY_IS_DATA)
extern "C" const unsigned char rentsched_pg_make_engine[64] = {1};
#elif defined(FIXTURE_OLD_SIGNATURE)
// Older still: no interface facts passed, an object of another layout back.
extern "C" void* rentsched_pg_make_engine(const char*) {
    static long junk[16];
    return junk;
}
#else
namespace {
void* Open(const char*) { std::abort(); }
uint16_t Call(void*, RsPgRequest*) { std::abort(); }
size_t Failure(void*, char*, size_t) { std::abort(); }
void Close(void*) { std::abort(); }
size_t Refusal(const char*, char*, size_t) { std::abort(); }
}  // namespace
#if defined(FIXTURE_OTHER_REVISION)
// This interface's name, another revision inside.
extern "C" const RsPgModule rentsched_pg_module_4 = {"RSPGMOD", RS_PG_MODULE_REVISION + 1, sizeof(RsPgModule),
                                                     sizeof(RsPgRequest), Open, Call, Close, Failure, Close, Refusal};
#elif defined(FIXTURE_FUNCTIONS_IN_DATA)
long g_notCode[16];
extern "C" const RsPgModule rentsched_pg_module_4 = {
    "RSPGMOD", RS_PG_MODULE_REVISION, sizeof(RsPgModule), sizeof(RsPgRequest),
    reinterpret_cast<void* (*)(const char*)>(g_notCode), reinterpret_cast<uint16_t (*)(void*, RsPgRequest*)>(g_notCode),
    Close, Failure, Close, Refusal};
#endif
#endif
