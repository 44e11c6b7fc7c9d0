// The classic file specification that Create passes, parsed, and the key
// blobs derived from it: byte strings whose plain byte comparison gives the
// classic key order (strings byte by byte or through the alternate
// collating sequence, binary numbers unsigned little-endian, dates by year,
// month, day, descending segments inverted).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recmgr {

namespace keyflag {
constexpr uint16_t Duplicates = 0x0001;
constexpr uint16_t Modifiable = 0x0002;
constexpr uint16_t Binary = 0x0004;
constexpr uint16_t Null = 0x0008;
constexpr uint16_t Segmented = 0x0010;
constexpr uint16_t AltCollating = 0x0020;
constexpr uint16_t Descending = 0x0040;
constexpr uint16_t Extended = 0x0100;
}  // namespace keyflag

namespace keytype {
constexpr uint8_t String = 0;
constexpr uint8_t Integer = 1;
constexpr uint8_t Date = 3;
constexpr uint8_t UnsignedBinary = 14;
}  // namespace keytype

constexpr uint16_t FileFlagVariable = 0x0001;
constexpr int FileSpecSize = 16;
constexpr int SegmentSpecSize = 16;
constexpr uint8_t AltCollatingMarker = 0xAC;
constexpr int AltCollatingSize = 1 + 8 + 256;

struct Segment {
    uint16_t position = 0;   // 0-based offset in the record
    uint16_t length = 0;
    uint16_t flags = 0;
    uint8_t type = keytype::String;   // effective type after the flags
    uint8_t nullValue = 0;
};

struct Key {
    std::vector<Segment> segments;
    bool duplicates = false;
    bool modifiable = false;
    bool nullable = false;
    uint16_t length = 0;   // total key value length
};

struct FileSpec {
    uint16_t recordLength = 0;   // the fixed part
    uint16_t pageSize = 0;
    uint16_t fileFlags = 0;
    std::vector<Key> keys;
    bool hasCollating = false;
    std::array<uint8_t, 8> collatingName{};
    std::array<uint8_t, 256> collating{};
    bool Variable() const { return (fileFlags & FileFlagVariable) != 0; }
};

// Parses a Create data buffer. Returns 0 and fills spec, or the classic
// status that names what is wrong. Only the bytes the file specification uses
// are read; *used receives their count.
uint16_t ParseFileSpec(const uint8_t* data, size_t length, FileSpec& spec, size_t* used = nullptr);

// The key value of key k as it stands in a record (segments concatenated).
std::string KeyValue(const FileSpec& spec, int k, const uint8_t* record);
// The blob that orders like the key, from a key value laid out as
// KeyValue gives it (segment after segment).
std::string KeyBlobFromValue(const FileSpec& spec, int k, const uint8_t* value);
// True when the record's key k is all null values (left out of that key).
bool KeyIsNull(const FileSpec& spec, int k, const uint8_t* record);
// The same blob as KeyBlobFromValue(KeyValue(...)) gives, made from the
// record's segments into blob, whose room is kept for the next.
void KeyBlobOfRecord(const FileSpec& spec, int k, const uint8_t* record, std::string& blob);

}  // namespace recmgr
