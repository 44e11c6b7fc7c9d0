// What the two SQL engines share: the layout of their position block, the
// table of open files the block names, the row they read, the dispatch of
// the classic operations, the checks before a write, the Get that turns a
// found row into what the caller receives and the query that finds it. Each
// engine keeps its own magic number, its file state and its other queries.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recmgr/engine.h"
#include "recmgr/filespec.h"

namespace recmgr {

// Position block layout (little-endian). Bytes 96-119 hold the key lengths
// (engine.h); bytes 0-3 the engine's magic number.
constexpr int PosSerial = 4;
constexpr int PosHandle = 8;
// The current record (flags, identity, version, file token) as engine.h
// lays it out for every engine.
constexpr int PosKey = 12;       // int16: key number of the position, -1 none

inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline void Put64(uint8_t* p, int64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
inline int64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<int64_t>(v);
}

inline int16_t PosKeyOf(const uint8_t* p) { return static_cast<int16_t>(p[PosKey] | (p[PosKey + 1] << 8)); }

// One stored record as a query returns it; blob and seq are its place in
// the order of the key it was found by. size is the record's whole length
// when data holds only its start (rows read ahead for a caller that reads
// no more than that), 0 when data is the whole record.
struct Row {
    int64_t id = 0;
    int64_t ver = 0;
    std::string data;
    std::string blob;
    int64_t seq = 0;
    size_t size = 0;
};

// A row as a Get finds it, seen where the query's result holds it: valid
// only while the engine's statement or result lives, so the record is
// copied once, into the caller's buffer.
struct FoundRow {
    int64_t id = 0;
    int64_t ver = 0;
    std::string_view data;
    std::string_view blob;
    int64_t seq = 0;
    size_t size = 0;   // as Row's

    size_t Whole() const { return size ? size : data.size(); }
};

// The place in key order is kept in the open file because a key blob may
// not fit the position block.
template <class File>
void SetPosition(uint8_t* p, File& f, int16_t key, uint8_t flags, int64_t id, int64_t ver, std::string_view blob,
                 int64_t seq) {
    p[PosKey] = static_cast<uint8_t>(key & 0xFF);
    p[PosKey + 1] = static_cast<uint8_t>((key >> 8) & 0xFF);
    p[PosFlags] = flags;
    Put64(p + PosRowId, id);
    Put64(p + PosVersion, ver);
    Put64(p + PosFileToken, f.token);
    f.posBlob.assign(blob.data(), blob.size());
    f.posSeq = seq;
}
template <class File>
void SetPosition(uint8_t* p, File& f, int16_t key, uint8_t flags, const Row& row) {
    SetPosition(p, f, key, flags, row.id, row.ver, row.blob, row.seq);
}

// Length rules for a record passed to Insert or Update.
inline uint16_t CheckLength(const FileSpec& spec, const Request& r) {
    if (!r.data || r.dataLength < spec.recordLength) return status::DataBufferLength;
    if (!spec.Variable() && r.dataLength != spec.recordLength) return status::DataBufferLength;
    return status::Ok;
}

// The files one engine has open. A caller's position block names one by the
// engine's magic number, the engine's serial (so that a block from another
// engine object is refused) and a handle.
template <class File>
class OpenFileTable {
public:
    OpenFileTable(uint32_t magic, uint32_t serial) : magic_(magic), serial_(serial) {}

    File* Of(const Request& r) const {
        if (!r.posBlock) return nullptr;
        const uint8_t* p = r.posBlock;
        if (Get32(p) != magic_ || Get32(p + PosSerial) != serial_) return nullptr;
        auto it = files_.find(Get32(p + PosHandle));
        return it == files_.end() ? nullptr : it->second.get();
    }

    // Keeps f and makes r's position block name it, with no place in key
    // order yet and the length of each key in its bytes 96 to 119.
    void Add(Request& r, std::unique_ptr<File> f) {
        uint32_t handle = nextHandle_++;
        // A position block that still names an open file of ours gives it up.
        if (Of(r)) files_.erase(Get32(r.posBlock + PosHandle));
        uint8_t* p = r.posBlock;
        std::memset(p, 0, PositionBlockSize);
        Put32(p, magic_);
        Put32(p + PosSerial, serial_);
        Put32(p + PosHandle, handle);
        p[PosKey] = 0xFF;
        p[PosKey + 1] = 0xFF;
        for (size_t k = 0; k < f->spec.keys.size() && k < size_t(PosMaxKeys); ++k)
            p[PosKeyLengths + k] = static_cast<uint8_t>(f->spec.keys[k].length);
        files_.emplace(handle, std::move(f));
    }

    uint16_t Close(Request& r) {
        if (!Of(r)) return status::FileNotOpen;
        files_.erase(Get32(r.posBlock + PosHandle));
        std::memset(r.posBlock, 0, PositionBlockSize);
        return status::Ok;
    }

    void Clear() { files_.clear(); }

private:
    uint32_t magic_;
    uint32_t serial_;
    uint32_t nextHandle_ = 1;
    std::map<uint32_t, std::unique_ptr<File>> files_;
};

// A key's columns in the records table: its blob (k0, k1, ...) and its
// place among duplicates (d0, d1, ...).
inline std::string Col(const char* c, int k) { return std::string(c) + std::to_string(k); }

// The query for the row a Get starts from in the order of key k (base is a
// Get without the key-only offset). The key blob is parameter p1 and, for a
// key with duplicates going next or previous, the place among them p2, each
// written as the engine's SQL writes a parameter; at most limit rows.
// Columns: id, ver, data, key blob, place.
inline std::string FindRowSql(const std::string& table, int k, bool dup, uint16_t base, const std::string& p1,
                              const std::string& p2, int limit = 1) {
    std::string kc = Col("k", k), dc = Col("d", k);
    std::string order = dup ? kc + ", " + dc : kc;
    std::string sel = "SELECT id, ver, data, " + kc + ", " + dc + " FROM " + table + " WHERE ";
    std::string sql;
    switch (base) {
        case op::GetFirst: sql = sel + kc + " IS NOT NULL ORDER BY " + order; break;
        case op::GetEqual: sql = sel + kc + " = " + p1 + (dup ? " ORDER BY " + dc : ""); break;
        case op::GetGreaterOrEqual: sql = sel + kc + " >= " + p1 + " ORDER BY " + order; break;
        case op::GetNext:
            sql = sel + (dup ? "(" + kc + ", " + dc + ") > (" + p1 + ", " + p2 + ")" : kc + " > " + p1) +
                  " ORDER BY " + order;
            break;
        default:   // GetPrevious
            sql = sel + (dup ? "(" + kc + ", " + dc + ") < (" + p1 + ", " + p2 + ") ORDER BY " + kc + " DESC, " +
                                   dc + " DESC"
                             : kc + " < " + p1 + " ORDER BY " + kc + " DESC");
            break;
    }
    return sql + " LIMIT " + std::to_string(limit);
}

// Each operation of the classic interface to the engine's method for it.
template <class E>
uint16_t DispatchCall(E& engine, Request& r) {
    switch (r.op) {
        case op::Create: return engine.Create(r);
        case op::Open: return engine.Open(r);
        case op::Close: return engine.Close(r);
        case op::Insert: return engine.Insert(r);
        case op::Update: return engine.Update(r);
        case op::Delete: return engine.Delete(r);
        case op::GetEqual:
        case op::GetNext:
        case op::GetPrevious:
        case op::GetGreaterOrEqual:
        case op::GetFirst:
        case op::GetKeyNext:
        case op::GetKeyPrevious:
        case op::GetKeyGreaterOrEqual: return engine.Get(r);
        case op::BeginTransaction: return engine.BeginTransaction();
        case op::EndTransaction: return engine.EndTransaction();
        case op::AbortTransaction: return engine.AbortTransaction();
        case op::InsertExtended:
            if constexpr (requires { engine.InsertExtended(r); }) return engine.InsertExtended(r);
            else return status::InvalidOperation;
        default: return status::InvalidOperation;
    }
}

enum class WriteKind { Insert, Update, Delete };

// The checks before a write touches the store, in the order their statuses
// take precedence; Ok when it may go ahead.
template <class File>
uint16_t CheckWrite(const File* f, const Request& r, WriteKind kind) {
    if (!f) return status::FileNotOpen;
    bool record = kind != WriteKind::Delete;   // the caller passes a record and a key number
    if (record && (r.keyNumber < 0 || r.keyNumber >= static_cast<int>(f->spec.keys.size())))
        return status::InvalidKeyNumber;
    if (kind != WriteKind::Insert && !(r.posBlock[PosFlags] & FlagRecord)) return status::InvalidPositioning;
    if (record)
        if (uint16_t st = CheckLength(f->spec, r)) return st;
    if (kind == WriteKind::Insert && (!r.key || r.keyLength < f->spec.keys[r.keyNumber].length))
        return status::KeyBufferTooShort;
    if (f->readOnly) return status::AccessDenied;
    // A current record given back from kept bytes of another file.
    if (kind != WriteKind::Insert && (r.posBlock[PosFlags] & FlagGivenBack) &&
        Get64(r.posBlock + PosFileToken) != f->token)
        return status::Conflict;
    return status::Ok;
}

// An Update of a record given back may not move it to other unique key
// values: the kept bytes named the record that had them.
inline bool GivenBack(const Request& r) { return (r.posBlock[PosFlags] & FlagGivenBack) != 0; }

// One record of an Insert Extended buffer, in the caller's memory.
struct ExtendedRecord {
    uint8_t* data;
    uint16_t length;
};

// The records of an Insert Extended buffer: a word count, then a word
// length and the bytes of each, filling the buffer exactly; 22 when it is
// no such buffer (nothing is then inserted).
inline uint16_t ParseExtended(const Request& r, std::vector<ExtendedRecord>& out) {
    out.clear();
    if (!r.data || r.dataLength < 2) return status::DataBufferLength;
    const size_t count = r.data[0] | (r.data[1] << 8);
    size_t at = 2;
    for (size_t i = 0; i < count; ++i) {
        if (r.dataLength - at < 2) return status::DataBufferLength;
        const uint16_t length = static_cast<uint16_t>(r.data[at] | (r.data[at + 1] << 8));
        at += 2;
        if (r.dataLength - at < length) return status::DataBufferLength;
        out.push_back({r.data + at, length});
        at += length;
    }
    return at == r.dataLength ? status::Ok : status::DataBufferLength;
}

// Insert Extended's answer: the count inserted in the buffer's first word.
inline void PutExtendedCount(Request& r, size_t inserted) {
    r.data[0] = static_cast<uint8_t>(inserted & 0xFF);
    r.data[1] = static_cast<uint8_t>((inserted >> 8) & 0xFF);
    r.dataLength = 2;
}

// What a Get hands the caller from the row it found: the key, the place in
// key order, and the record (filled as far as the buffer goes).
template <class File>
uint16_t DeliverRow(File& f, Request& r, int k, bool keyOnly, const FoundRow& row) {
    // A record shorter than the fixed part was not written by us.
    if (row.Whole() < f.spec.recordLength) return status::IoError;
    const auto* record = reinterpret_cast<const uint8_t*>(row.data.data());
    std::string value = KeyValue(f.spec, k, record);
    std::memcpy(r.key, value.data(), value.size());
    SetPosition(r.posBlock, f, static_cast<int16_t>(k), keyOnly ? FlagPosition : FlagPosition | FlagRecord, row.id,
                row.ver, row.blob, row.seq);
    if (keyOnly) return status::Ok;
    size_t n = r.data ? row.Whole() : 0;
    if (n > r.dataLength) {
        if (r.data) std::memcpy(r.data, record, r.dataLength);
        return status::DataBufferLength;
    }
    std::memcpy(r.data, record, n);
    r.dataLength = static_cast<uint16_t>(n);
    return status::Ok;
}

// Every Get operation, with or without the data. find(file, key, base
// operation, key blob, seq, deliver) looks the row up from the given place
// and, when there is one, calls deliver(FoundRow) while it can still be seen;
// it answers 0, 9/4 when there is none, or an error status.
template <class File, class FindRow>
uint16_t GetRecord(File* f, Request& r, FindRow find) {
    if (!f) return status::FileNotOpen;
    bool keyOnly = r.op >= op::KeyOnly;
    uint16_t base = keyOnly ? static_cast<uint16_t>(r.op - op::KeyOnly) : r.op;
    if (r.keyNumber < 0 || r.keyNumber >= static_cast<int>(f->spec.keys.size())) return status::InvalidKeyNumber;
    int k = r.keyNumber;
    const Key& key = f->spec.keys[k];
    if (!r.key || r.keyLength < key.length) return status::KeyBufferTooShort;

    std::string given;
    int64_t seq = 0;
    bool fromPosition = base == op::GetNext || base == op::GetPrevious;
    if (fromPosition) {
        if (!(r.posBlock[PosFlags] & FlagPosition)) return status::InvalidPositioning;
        if (PosKeyOf(r.posBlock) != k) return status::DifferentKeyNumber;
        seq = f->posSeq;
    } else if (base != op::GetFirst) {
        given = KeyBlobFromValue(f->spec, k, r.key);
    }
    // Get Next and Previous start from the kept place, which the delivery
    // then moves: the engine binds it before it looks.
    const std::string& blob = fromPosition ? f->posBlob : given;
    uint16_t delivered = status::Ok;
    uint16_t st = find(*f, k, base, blob, seq,
                       [&](const FoundRow& row) { delivered = DeliverRow(*f, r, k, keyOnly, row); });
    return st != status::Ok ? st : delivered;
}

}  // namespace recmgr
