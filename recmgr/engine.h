// The keyed-file record manager: the operation codes and statuses of the
// classic interface, and the one engine interface behind them. Engines are
// objects; several may be open at once (a copy between engines needs two).
// Nothing here knows about the editor.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace recmgr {

namespace op {
constexpr uint16_t Open = 0;
constexpr uint16_t Close = 1;
constexpr uint16_t Insert = 2;
constexpr uint16_t Update = 3;
constexpr uint16_t Delete = 4;
constexpr uint16_t GetEqual = 5;
constexpr uint16_t GetNext = 6;
constexpr uint16_t GetPrevious = 7;
constexpr uint16_t GetGreaterOrEqual = 9;
constexpr uint16_t GetFirst = 12;
constexpr uint16_t Create = 14;
// One transaction over every file of the engine: what its writes do is kept
// at End or undone at Abort, whole.
constexpr uint16_t BeginTransaction = 19;
constexpr uint16_t EndTransaction = 20;
constexpr uint16_t AbortTransaction = 21;
constexpr uint16_t Stop = 25;
constexpr uint16_t Version = 26;
// Insert Extended: several records in one call, as that many Inserts would
// store them. The data buffer is a word count, then each record as a word
// length and its bytes, exactly as long as the buffer; the answer is the
// count inserted in its first word (2 bytes returned: no record addresses,
// as no Get Position is served), and on a failure the status of the record
// after them. Key number -1 leaves the position as it was, any other makes
// the last record current and returns its key. An engine that does not
// serve it answers 1, and its callers insert one by one.
constexpr uint16_t InsertExtended = 40;
constexpr uint16_t KeyOnly = 50;   // added to a Get: the key, no data
constexpr uint16_t GetKeyNext = GetNext + KeyOnly;                     // 56
constexpr uint16_t GetKeyPrevious = GetPrevious + KeyOnly;             // 57
constexpr uint16_t GetKeyGreaterOrEqual = GetGreaterOrEqual + KeyOnly; // 59
}  // namespace op

namespace status {
constexpr uint16_t Ok = 0;
constexpr uint16_t InvalidOperation = 1;
constexpr uint16_t IoError = 2;
constexpr uint16_t FileNotOpen = 3;
constexpr uint16_t KeyNotFound = 4;
constexpr uint16_t DuplicateKey = 5;
constexpr uint16_t InvalidKeyNumber = 6;
constexpr uint16_t DifferentKeyNumber = 7;
constexpr uint16_t InvalidPositioning = 8;
constexpr uint16_t EndOfFile = 9;
constexpr uint16_t ModifiableKey = 10;
constexpr uint16_t InvalidFileName = 11;
constexpr uint16_t FileNotFound = 12;
constexpr uint16_t NotLoaded = 20;
constexpr uint16_t KeyBufferTooShort = 21;
constexpr uint16_t DataBufferLength = 22;
constexpr uint16_t PositionBlockLength = 23;
constexpr uint16_t PageSize = 24;
constexpr uint16_t CreateIoError = 25;
constexpr uint16_t NumberOfKeys = 26;
constexpr uint16_t InvalidKeyPosition = 27;
constexpr uint16_t InvalidRecordLength = 28;
constexpr uint16_t InvalidKeyLength = 29;
constexpr uint16_t NotOurFile = 30;
constexpr uint16_t TransactionError = 36;    // the transaction was lost: End undid it
constexpr uint16_t TransactionActive = 37;   // Begin while one is open
constexpr uint16_t NoTransaction = 39;       // End or Abort without a Begin
constexpr uint16_t InconsistentKeyFlags = 45;
constexpr uint16_t AccessDenied = 46;
constexpr uint16_t InvalidCollatingSequence = 48;
constexpr uint16_t KeyTypeError = 49;
constexpr uint16_t FileExists = 59;
constexpr uint16_t Conflict = 80;
constexpr uint16_t RecordInUse = 84;
constexpr uint16_t FileInUse = 85;
}  // namespace status

constexpr int PositionBlockSize = 128;
constexpr int MaxKeyLength = 255;
// Every engine keeps in bytes 96 to 119 of an open file's position block the
// length of each key's value (0 past the last key), so that a caller who
// copies the arguments of a call knows how many key bytes it may touch.
constexpr int PosKeyLengths = 96;
constexpr int PosMaxKeys = 24;

// Bytes 14 to 39 of an open file's position block hold its current record
// as every engine keeps it: flags, the record's identity, the version it had
// when it was last read or written through the block, and which file it is
// in. A caller may keep them (KeepCurrentRecord) and, after opening the same
// file again, give them back (GiveBackCurrentRecord): an Update or Delete
// then works on that record without reading it first. It answers 80, as
// after a Get, when the record was changed or removed since; and also when
// the file is another one or the record no longer has the unique key values
// of the record given, so that kept bytes can never write over another
// record.
constexpr int PosFlags = 14;
constexpr int PosRowId = 16;       // int64: the current record
constexpr int PosVersion = 24;     // int64: its version when it was read or written
constexpr int PosFileToken = 32;   // int64: the engine's mark of the file it is in
constexpr uint8_t FlagRecord = 0x01;     // a record was read or written: Update/Delete may follow
constexpr uint8_t FlagPosition = 0x02;   // a place in key order: Get Next/Previous may follow
constexpr uint8_t FlagGivenBack = 0x04;  // the current record came from the caller's kept bytes

struct KeptRecord {
    uint8_t bytes[PosFileToken + 8 - PosFlags] = {};
    bool Valid() const { return (bytes[0] & FlagRecord) != 0; }
};
inline KeptRecord KeepCurrentRecord(const uint8_t* posBlock) {
    KeptRecord k;
    for (size_t i = 0; i < sizeof k.bytes; ++i) k.bytes[i] = posBlock[PosFlags + i];
    return k;
}
// Into the block of a file just opened. Its place in key order is not
// given back: Get Next and Previous need a Get first, as before.
inline void GiveBackCurrentRecord(uint8_t* posBlock, const KeptRecord& kept) {
    for (size_t i = 0; i < sizeof kept.bytes; ++i) posBlock[PosFlags + i] = kept.bytes[i];
    posBlock[PosFlags] = kept.Valid() ? (FlagRecord | FlagGivenBack) : 0;
}

// One call of the classic interface. Every pointer is into the caller's
// memory and stays valid for the call; lengths bound what may be touched.
// The PostgreSQL module gets it as RsPgRequest (pg/module.h): a field added
// here goes there too, with the module's revision raised.
struct Request {
    uint16_t op = 0;
    uint8_t* posBlock = nullptr;   // PositionBlockSize bytes, the caller's
    uint8_t* data = nullptr;       // dataLength bytes
    uint16_t dataLength = 0;       // in: buffer length; out: bytes returned
    uint8_t* key = nullptr;        // keyLength bytes
    uint16_t keyLength = 0;
    // Also the open mode of Open (-1 accelerated: its writes need not reach
    // the disk at once; -2 read-only), -1 on Create: keep an existing file.
    int16_t keyNumber = 0;
    // Open and Create: the file name as the caller gave it (the DOS name)
    // and the host path it maps to.
    std::string dosName;
    std::string hostPath;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual const char* Name() const = 0;
    // Serves one file operation (Open .. Create and the Get family); the
    // resident answers Version and Stop itself. Returns the status.
    virtual uint16_t Call(Request& request) = 0;
    // Stop: every file this engine has open is closed.
    virtual void CloseAll() = 0;
    // The engine's own words for why its last call failed, when its status
    // alone would blame the wrong thing ("permission denied", "not a
    // regular file", a server's own message with its host and port); empty
    // when the status says it.
    virtual std::string LastFailure() const { return {}; }
    // True when the engine's files are the host files the DOS names map
    // to; false when it names them by their DOS names alone (a server).
    virtual bool OnHostFiles() const { return true; }
};

// An engine by its setting's value: "" or "sqlite" for the embedded one,
// a PostgreSQL connection string (pg_engine.h) for the shared one.
// Returns nullptr for a kind that is not built or a value refused, with
// the reason (to follow the setting's name, the value never quoted) in
// *whyNot.
std::unique_ptr<Engine> MakeEngine(const std::string& kind, std::string* whyNot = nullptr);

}  // namespace recmgr
