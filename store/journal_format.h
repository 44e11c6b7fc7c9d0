// The recovery journal's bytes: a header, the stored record the changes
// were made against (the base, for the merge at the next save; journals
// written before it was kept have none), the whole record the changes start
// from, then one entry per change. Each entry is
//   u32 payload length, u8 kind, payload, u32 CRC-32 of all before it,
// little-endian. Payloads:
//   'H' header: "RSJ1", u16 version 1, 12 characters YYYYMMDDhhmm (when the
//       unsaved changes began), u64 digest of the stored record they began
//       from, then four u16-counted texts: engine, DOS name of the data
//       file, its host path (embedded engine only), file ID.
//   'B' the base: the stored record (5,088 bytes) the changes were made
//       against; its digest is the header's.
//   'R' the whole AddendumRecord (5,088 bytes): the state from here on.
//   'K' one keystroke in a field: u16 slot offset, u16 slot size, u16
//       position, u16 characters removed, u16 characters inserted, the
//       inserted characters (see ApplySplice).
//   spans (every other kind): u16 record offset, u16 count, the bytes;
//       repeated. 'F' a field's whole slot on leaving it, 'C' a clipboard
//       insert, 'G' the grid's work after a field (figures, signs, copies),
//       'E' a comparable erased, 'U' an undo or redo, 'L' a column filled
//       from the comparables library, 'D' any other change.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/addendum_record.h"

namespace journal {

enum Kind : uint8_t {
    Header = 'H',
    Base = 'B',
    Record = 'R',
    Keystroke = 'K',
    FieldText = 'F',
    Clipboard = 'C',
    Grid = 'G',
    Erase = 'E',
    Undo = 'U',
    Library = 'L',
    Diff = 'D',
};

struct HeaderInfo {
    char started[13] = {};   // YYYYMMDDhhmm
    uint64_t storedDigest = 0;
    std::string engine, dosName, hostPath, fileId;
};

uint32_t Crc32(const void* bytes, size_t n);
uint64_t RecordDigest(const AddendumRecord& r);

// Entries appended to out.
void PutEntry(std::string& out, Kind kind, const void* payload, size_t n);
void PutHeader(std::string& out, const HeaderInfo& h);
void PutRecord(std::string& out, const AddendumRecord& r);
void PutBase(std::string& out, const AddendumRecord& base);
// The bytes where after differs from before, as one spans entry; nothing
// when they are equal.
void PutSpans(std::string& out, Kind kind, const AddendumRecord& before, const AddendumRecord& after);
// One span: a field's slot as it stands.
void PutSlot(std::string& out, Kind kind, const AddendumRecord& r, size_t offset, size_t size);
// A keystroke's edit of the slot [offset, offset + size) as a splice, when
// the splice gives exactly after's bytes and nothing else changed; false
// (nothing written) otherwise.
bool PutKeystroke(std::string& out, const AddendumRecord& before, const AddendumRecord& after, size_t offset,
                  size_t size);

// The slot's text loses `removed` characters at pos and gains `inserted`
// there; the NUL follows the new text and positions the old text held
// past it become NUL; bytes further on stay. False (slot unchanged) when
// the splice does not fit.
bool ApplySplice(uint8_t* slot, size_t size, size_t pos, size_t removed, const uint8_t* inserted,
                 size_t insertedCount);

struct Replay {
    enum Status {
        Empty,        // no bytes at all
        WrongHeader,  // not a journal of ours, or no whole record after the header
        Good,         // every entry read
        Damaged,      // read up to goodBytes; the rest is not a whole, valid entry
    } status = Empty;
    HeaderInfo header;
    bool hasBase = false;      // the journal carries its base
    AddendumRecord base{};
    AddendumRecord record{};   // the state after the last good entry
    size_t goodBytes = 0;
    int changes = 0;           // entries after the first whole record
};
// Reads a journal; never trusts a length, offset or count it finds.
Replay ReadJournal(const uint8_t* bytes, size_t n);

}  // namespace journal
