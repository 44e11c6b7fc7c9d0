/*
 * Checks a Create buffer, turns it into a FileSpec, and builds from that spec the byte strings
 * that order its keys. ParseFileSpec settles every segment's position and length against the
 * record length, and the other functions rely on that: they need a spec whose parse returned Ok, a
 * k within its keys and a record of at least recordLength bytes. A blob is made either from a
 * record's scattered segments or from a concatenated key value, but both ways go through
 * AppendSegmentBlob, so a searched key and a stored one compare alike.
 */
#include "recmgr/filespec.h"

#include "recmgr/engine.h"

namespace recmgr {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr size_t MaxSegments = 24;
constexpr uint16_t MinRecordLength = 4;
constexpr uint16_t MaxFixedRecordLength = 4090;

}  // namespace

uint16_t ParseFileSpec(const uint8_t* data, size_t length, FileSpec& spec, size_t* used) {
    // Cleared first, then filled as parsing goes on, so after any status but Ok the spec may hold
    // only part of the file's description.
    spec = FileSpec{};
    if (length < FileSpecSize) return status::DataBufferLength;
    spec.recordLength = Le16(data);
    spec.pageSize = Le16(data + 2);
    uint16_t keyCount = Le16(data + 4);
    spec.fileFlags = Le16(data + 10);
    if (spec.pageSize < 512 || spec.pageSize > 4096 || spec.pageSize % 512 != 0)
        return status::PageSize;
    // The page bound is the tighter one on small pages: 512 allows records up to 506 bytes, while
    // 4096 allows 4090, the fixed maximum.
    if (spec.recordLength < MinRecordLength || spec.recordLength > MaxFixedRecordLength ||
        spec.recordLength > spec.pageSize - 6)
        return status::InvalidRecordLength;
    if (keyCount < 1 || keyCount > MaxSegments) return status::NumberOfKeys;

    size_t at = FileSpecSize;
    size_t segments = 0;
    bool wantCollating = false;
    for (uint16_t k = 0; k < keyCount; ++k) {
        Key key;
        for (;;) {
            // Counts over the whole file, not per key: two keys of 12 segments fill the limit, and
            // one more segment is refused.
            if (++segments > MaxSegments) return status::NumberOfKeys;
            if (at + SegmentSpecSize > length) return status::DataBufferLength;
            const uint8_t* s = data + at;
            at += SegmentSpecSize;
            uint16_t position = Le16(s);
            Segment seg;
            seg.length = Le16(s + 2);
            seg.flags = Le16(s + 4);
            seg.nullValue = s[11];
            if (seg.flags & keyflag::Extended) {
                seg.type = s[10];
                if (seg.type != keytype::String && seg.type != keytype::Integer &&
                    seg.type != keytype::Date && seg.type != keytype::UnsignedBinary)
                    return status::KeyTypeError;
            } else {
                // Without the Extended flag the type byte is ignored and the Binary flag alone
                // decides.
                seg.type = (seg.flags & keyflag::Binary) ? keytype::UnsignedBinary : keytype::String;
            }
            if (seg.length == 0) return status::InvalidKeyLength;
            if (seg.type == keytype::Date && seg.length != 4) return status::InvalidKeyLength;
            if (seg.type == keytype::Integer && seg.length != 1 && seg.length != 2 &&
                seg.length != 4 && seg.length != 8)
                return status::InvalidKeyLength;
            // Positions count from 1 here. In a 100-byte record a 4-byte segment may start at 97
            // (96 + 4 = 100) but not at 98.
            if (position < 1 || position - 1 + seg.length > spec.recordLength)
                return status::InvalidKeyPosition;
            seg.position = static_cast<uint16_t>(position - 1);
            if (seg.flags & keyflag::AltCollating) wantCollating = true;
            // The first segment sets these flags for the key, and each later one must repeat them.
            if (key.segments.empty()) {
                key.duplicates = seg.flags & keyflag::Duplicates;
                key.modifiable = seg.flags & keyflag::Modifiable;
                key.nullable = seg.flags & keyflag::Null;
            } else if (key.duplicates != bool(seg.flags & keyflag::Duplicates) ||
                       key.modifiable != bool(seg.flags & keyflag::Modifiable) ||
                       key.nullable != bool(seg.flags & keyflag::Null)) {
                return status::InconsistentKeyFlags;
            }
            key.length = static_cast<uint16_t>(key.length + seg.length);
            // Tested after each segment, so the 16-bit sum cannot wrap before it is refused.
            if (key.length > MaxKeyLength) return status::InvalidKeyLength;
            key.segments.push_back(seg);
            // keyCount counts keys, so only a segment without the Segmented flag ends one.
            if (!(seg.flags & keyflag::Segmented)) break;
        }
        spec.keys.push_back(std::move(key));
    }
    // One table follows the last segment of the last key and serves every segment that asks for
    // it.
    if (wantCollating) {
        if (at + AltCollatingSize > length) return status::InvalidCollatingSequence;
        if (data[at] != AltCollatingMarker) return status::InvalidCollatingSequence;
        spec.hasCollating = true;
        for (int i = 0; i < 8; ++i) spec.collatingName[i] = data[at + 1 + i];
        for (int i = 0; i < 256; ++i) spec.collating[i] = data[at + 9 + i];
        at += AltCollatingSize;
    }
    // Set only on success; after a failure the caller's count is unchanged.
    if (used) *used = at;
    return status::Ok;
}

std::string KeyValue(const FileSpec& spec, int k, const uint8_t* record) {
    std::string v;
    for (const Segment& s : spec.keys[k].segments)
        v.append(reinterpret_cast<const char*>(record + s.position), s.length);
    return v;
}

bool KeyIsNull(const FileSpec& spec, int k, const uint8_t* record) {
    const Key& key = spec.keys[k];
    if (!key.nullable) return false;
    // A single byte that differs, in any segment, keeps the record in the key.
    for (const Segment& s : key.segments)
        for (uint16_t i = 0; i < s.length; ++i)
            if (record[s.position + i] != s.nullValue) return false;
    return true;
}

namespace {

// One segment's part of a key blob, from the segment's bytes.
void AppendSegmentBlob(const FileSpec& spec, const Segment& s, const uint8_t* value, std::string& blob) {
    size_t start = blob.size();
    switch (s.type) {
        case keytype::UnsignedBinary:
            // Little-endian in the record; most significant byte first here.
            for (int i = s.length - 1; i >= 0; --i) blob.push_back(static_cast<char>(value[i]));
            break;
        case keytype::Integer:
            for (int i = s.length - 1; i >= 0; --i) blob.push_back(static_cast<char>(value[i]));
            // The bytes are already reversed, so this one holds the sign. As 2-byte values, -1
            // becomes 7F FF and 1 becomes 80 01.
            blob[start] = static_cast<char>(blob[start] ^ 0x80);   // signed: negatives first
            break;
        // 15 March 1998 is stored as 0F 03 CE 07 and becomes 07 CE 03 0F.
        case keytype::Date:
            // day, month, year word -> year high, year low, month, day
            blob.push_back(static_cast<char>(value[3]));
            blob.push_back(static_cast<char>(value[2]));
            blob.push_back(static_cast<char>(value[1]));
            blob.push_back(static_cast<char>(value[0]));
            break;
        default:
            if ((s.flags & keyflag::AltCollating) && spec.hasCollating) {
                for (uint16_t i = 0; i < s.length; ++i) blob.push_back(static_cast<char>(spec.collating[value[i]]));
            } else {
                blob.append(reinterpret_cast<const char*>(value), s.length);
            }
            break;
    }
    // Inverts from start on, so earlier segments of the same key keep their own direction.
    if (s.flags & keyflag::Descending)
        for (size_t i = start; i < blob.size(); ++i) blob[i] = static_cast<char>(~static_cast<uint8_t>(blob[i]));
}

}  // namespace

std::string KeyBlobFromValue(const FileSpec& spec, int k, const uint8_t* value) {
    std::string blob;
    const Key& key = spec.keys[k];
    blob.reserve(key.length);
    for (const Segment& s : key.segments) {
        AppendSegmentBlob(spec, s, value, blob);
        value += s.length;
    }
    return blob;
}

// Cleared because AppendSegmentBlob only adds; a reused blob would otherwise begin with the
// previous key.
void KeyBlobOfRecord(const FileSpec& spec, int k, const uint8_t* record, std::string& blob) {
    blob.clear();
    for (const Segment& s : spec.keys[k].segments) AppendSegmentBlob(spec, s, record + s.position, blob);
}

}  // namespace recmgr
