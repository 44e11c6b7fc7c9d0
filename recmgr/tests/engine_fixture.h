// Shared helpers of the record manager tests: specifications as the
// program's two files pass them, a temporary directory, and a small handle
// over one open file of an engine.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "recmgr/engine.h"
#include "recmgr/filespec.h"
#include "recmgr/tests/pg_server.h"

namespace recmgr::testing {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct SegSpec {
    uint16_t position;   // 1-based
    uint16_t length;
    uint16_t flags;
    uint8_t type = 0;
    uint8_t nullValue = 0;
};

inline Bytes MakeSpec(uint16_t recordLength, uint16_t pageSize, uint16_t keys, uint16_t fileFlags,
                      const std::vector<SegSpec>& segs, const uint8_t* collating = nullptr,
                      const char* collatingName = "UPPERALT") {
    Bytes b(16, 0);
    Put16(b, 0, recordLength);
    Put16(b, 2, pageSize);
    Put16(b, 4, keys);
    Put16(b, 10, fileFlags);
    for (const SegSpec& s : segs) {
        size_t at = b.size();
        b.resize(at + 16, 0);
        Put16(b, at, s.position);
        Put16(b, at + 2, s.length);
        Put16(b, at + 4, s.flags);
        b[at + 10] = s.type;
        b[at + 11] = s.nullValue;
    }
    if (collating) {
        b.push_back(0xAC);
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(collatingName[i]));
        b.insert(b.end(), collating, collating + 256);
    }
    return b;
}

inline const uint8_t* UpperTable() {
    static uint8_t t[256];
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i >= 0x61 && i <= 0x7A ? i - 0x20 : i);
    return t;
}

// The addendum file's specification: 329 bytes, passed with length 330.
inline Bytes AddendumSpec() {
    Bytes b = MakeSpec(16, 1024, 2, 1,
                       {{1, 10, 0x32}, {11, 2, 0x06}, {13, 4, 0x103, keytype::Date}}, UpperTable());
    b.push_back(0);
    return b;
}

// The clipboard file's specification: screen, field, name.
inline Bytes ClipSpec() {
    return MakeSpec(26, 512, 1, 1, {{1, 2, 0x16}, {3, 2, 0x16}, {5, 22, 0x02}});
}

// The engine a suite's parameter names: "sqlite", or "postgresql" for the
// shared engine on the test process's own server.
inline std::unique_ptr<Engine> MakeTestEngine(const std::string& param) {
    return MakeEngine(EngineKindFor(param));
}
// Why a parameter's engine cannot run here, or empty.
inline std::string EngineMissing(const std::string& param) {
    std::string why;
    if (param == "postgresql" && !PgServer::Shared(&why)) return why;
    return {};
}

// After a writer was killed: a server engine may still be finishing the
// statement the writer sent last; the test looks once it is done.
inline void WaitForKilledClients(const std::string& param) {
    if (param == "postgresql") {
        PgServer* s = PgServer::Shared();
        ASSERT_TRUE(s && s->WaitForClientsGone()) << "the killed writer's connection stays";
    }
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/recmgr-test-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One open file: its own position block and a key buffer.
struct Handle {
    Engine& engine;
    uint8_t pos[PositionBlockSize] = {};
    uint8_t key[MaxKeyLength] = {};

    explicit Handle(Engine& e) : engine(e) {}

    uint16_t Call(uint16_t op, uint8_t* data, uint16_t& length, int keyNumber = 0) {
        Request r;
        r.op = op;
        r.posBlock = pos;
        r.data = data;
        r.dataLength = length;
        r.key = key;
        r.keyLength = MaxKeyLength;
        r.keyNumber = static_cast<int16_t>(keyNumber);
        uint16_t st = engine.Call(r);
        length = r.dataLength;
        return st;
    }
    uint16_t Create(const std::string& path, Bytes spec, int keyNumber = 0) {
        Request r;
        r.op = op::Create;
        r.posBlock = pos;
        r.data = spec.data();
        r.dataLength = static_cast<uint16_t>(spec.size());
        r.key = key;
        r.keyLength = MaxKeyLength;
        r.keyNumber = static_cast<int16_t>(keyNumber);
        r.dosName = path;   // unique per test, and what the shared engine names files by
        r.hostPath = path;
        return engine.Call(r);
    }
    uint16_t Open(const std::string& path, int mode = 0) {
        Request r;
        r.op = op::Open;
        r.posBlock = pos;
        r.key = key;
        r.keyLength = MaxKeyLength;
        r.keyNumber = static_cast<int16_t>(mode);
        r.dosName = path;   // unique per test, and what the shared engine names files by
        r.hostPath = path;
        return engine.Call(r);
    }
    uint16_t Close() {
        uint16_t n = 0;
        return Call(op::Close, nullptr, n);
    }
    uint16_t Insert(Bytes record, int keyNumber = 0) {
        auto n = static_cast<uint16_t>(record.size());
        return Call(op::Insert, record.data(), n, keyNumber);
    }
    uint16_t Update(Bytes record, int keyNumber = 0) {
        auto n = static_cast<uint16_t>(record.size());
        return Call(op::Update, record.data(), n, keyNumber);
    }
    uint16_t Delete() {
        uint16_t n = 0;
        return Call(op::Delete, nullptr, n);
    }
    // A Get with the key value in the key buffer first; the record read
    // lands in out (resized to what came back).
    uint16_t Get(uint16_t op, Bytes& out, int keyNumber = 0, const Bytes* keyValue = nullptr,
                 uint16_t bufferLength = 8000) {
        if (keyValue) std::memcpy(key, keyValue->data(), keyValue->size());
        out.assign(bufferLength, 0xEE);
        uint16_t n = bufferLength;
        uint16_t st = Call(op, out.data(), n, keyNumber);
        if (st == status::Ok || st == status::DataBufferLength) out.resize(n);
        return st;
    }
};

// An addendum record: file ID, form number, save date, and a body that
// tells records apart.
inline Bytes AddendumRecord(const std::string& fileId, uint16_t form, uint8_t day, uint8_t month, uint16_t year,
                            uint8_t fill = 0, size_t size = 5088) {
    Bytes r(size, fill);
    for (size_t i = 0; i < 10; ++i) r[i] = i < fileId.size() ? static_cast<uint8_t>(fileId[i]) : 0;
    Put16(r, 10, form);
    r[12] = day;
    r[13] = month;
    Put16(r, 14, year);
    return r;
}

inline Bytes AddendumKey(const std::string& fileId, uint16_t form) {
    Bytes k(12, 0);
    for (size_t i = 0; i < 10 && i < fileId.size(); ++i) k[i] = static_cast<uint8_t>(fileId[i]);
    Put16(k, 10, form);
    return k;
}

}  // namespace recmgr::testing
