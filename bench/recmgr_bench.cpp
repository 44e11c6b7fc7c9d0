// One Update of a 5,088-byte addendum record through the engine, against one
// bare SQLite insert-and-commit of the same bytes with the same durability
// (rollback journal, synchronous FULL), in the same run and directory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recmgr/engine.h"

namespace {

// Times the engine's Update and a plain SQLite insert as two separate benchmarks, both writing
// into one scratch directory that is created on first use and kept for the life of the process.
// The engine side creates, opens and fills its file, then reads the record back by key before the
// timed loop, because Update acts on the current record. Both loops change one byte per iteration,
// so no write repeats the bytes of the one before.
std::string ScratchDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/recmgr-bench-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    return dir;
}

std::vector<uint8_t> AddendumSpec() {
    std::vector<uint8_t> b(330, 0);
    // Stores the low byte first whatever the host's byte order: put(2, 1024) writes 00 at 2 and 04
    // at 3.
    auto put = [&](size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); };
    put(0, 16); put(2, 1024); put(4, 2); put(10, 1);
    put(16, 1); put(18, 10); put(20, 0x32);
    put(32, 11); put(34, 2); put(36, 0x06);
    put(48, 13); put(50, 4); put(52, 0x103); b[58] = 3;
    b[64] = 0xAC;
    std::memcpy(&b[65], "UPPERALT", 8);
    // Maps each byte to itself except a to z, which lose 0x20 (0x61 becomes 0x41). The last entry
    // lands at 73 + 255 = 328, inside the 330 bytes.
    for (int i = 0; i < 256; ++i) b[73 + i] = uint8_t(i >= 0x61 && i <= 0x7A ? i - 0x20 : i);
    return b;
}

// Keeps one position block and key buffer across calls, so that Open, Insert, GetEqual and Update
// work on the same open file. Holds only a reference, so the engine must outlive it.
struct Call {
    recmgr::Engine& e;
    uint8_t pos[128] = {};
    uint8_t key[255] = {};
    uint16_t Run(uint16_t op, uint8_t* data, uint16_t len, const std::string& path = {}) {
        recmgr::Request r;
        r.op = op;
        r.posBlock = pos;
        r.data = data;
        r.dataLength = len;
        r.key = key;
        r.keyLength = 255;
        r.hostPath = path;
        return e.Call(r);
    }
};

void BM_EngineUpdate(benchmark::State& state) {
    std::string path = ScratchDir() + "/ADDM.DAT";
    auto engine = recmgr::MakeEngine("sqlite");
    Call c{*engine};
    auto spec = AddendumSpec();
    if (c.Run(recmgr::op::Create, spec.data(), 330, path) || c.Run(recmgr::op::Open, nullptr, 0, path)) {
        state.SkipWithError("create/open failed");
        return;
    }
    std::vector<uint8_t> rec(5088, 0x20);
    std::memcpy(rec.data(), "BENCH1", 6);
    rec[10] = 8;
    rec[12] = 1; rec[13] = 1; rec[14] = 0xD0; rec[15] = 0x07;
    c.Run(recmgr::op::Insert, rec.data(), 5088);
    std::memcpy(c.key, rec.data(), 12);
    std::vector<uint8_t> head(16);
    c.Run(recmgr::op::GetEqual, head.data(), 16);   // makes the record current
    uint8_t n = 0;
    for (auto _ : state) {
        rec[100] = ++n;
        if (c.Run(recmgr::op::Update, rec.data(), 5088)) state.SkipWithError("update failed");
    }
}

void BM_BareSqliteInsert(benchmark::State& state) {
    std::string path = ScratchDir() + "/bare.db";
    // Google Benchmark may call this function several times while it settles the iteration count;
    // each call must start from an empty table.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=FULL; CREATE TABLE t(data BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(data) VALUES(?1)", -1, &ins, nullptr);
    std::vector<uint8_t> rec(5088, 0x20);
    uint8_t n = 0;
    for (auto _ : state) {
        rec[100] = ++n;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // SQLITE_STATIC makes no copy, so rec must stay unchanged until the step is done.
        sqlite3_bind_blob(ins, 1, rec.data(), 5088, SQLITE_STATIC);
        if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("insert failed");
        // Without the reset, SQLite would refuse the next iteration's bind.
        sqlite3_reset(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
}

BENCHMARK(BM_EngineUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSqliteInsert)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
