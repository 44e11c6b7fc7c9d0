/*
 * Turns a numeric status into English by searching one constant table that pairs codes with
 * phrases. The table is private to this source file and never changes after it is set up, so
 * lookups share no mutable state and need no call order. A new status gets its wording by gaining
 * a row; the lookup itself stays as it is.
 */
#include "recmgr/status_text.h"

#include "recmgr/engine.h"

namespace recmgr {

namespace {

// Rows are filled by position in braces, so swapping the two fields would break every row of the
// table.
struct StatusPhrase {
    uint16_t status;
    // Points at a string literal, which lives as long as the program; nobody frees it.
    const char* text;
};

// The meanings these engines give the statuses they answer.
const StatusPhrase Phrases[] = {
    {status::InvalidOperation, "not an operation of the record manager"},
    {status::IoError, "the file could not be read or written (disk full, or damaged)"},
    {status::FileNotOpen, "the file is not open"},
    {status::KeyNotFound, "no record with that key"},
    {status::DuplicateKey, "a record with that key is already stored"},
    {status::InvalidKeyNumber, "no such key"},
    {status::DifferentKeyNumber, "the key number changed"},
    {status::InvalidPositioning, "no current record"},
    {status::EndOfFile, "end of the file"},
    {status::ModifiableKey, "the key may not change"},
    {status::InvalidFileName, "not a file name the record manager can open, or a directory"},
    {status::FileNotFound, "no such file"},
    {status::NotLoaded, "the record manager is not loaded"},
    {status::KeyBufferTooShort, "key buffer too short"},
    {status::DataBufferLength, "the record is longer than the buffer"},
    {status::PositionBlockLength, "position block too short"},
    {status::PageSize, "page size not allowed"},
    {status::CreateIoError, "the file could not be created: its directory is missing or not writable"},
    {status::NumberOfKeys, "number of keys not allowed"},
    {status::InvalidKeyPosition, "key position not allowed"},
    {status::InvalidRecordLength, "record length not allowed"},
    {status::InvalidKeyLength, "key length not allowed"},
    {status::NotOurFile, "not a file of the record manager"},
    {status::TransactionError, "the transaction was lost and nothing of it was kept"},
    {status::TransactionActive, "a transaction is already open"},
    {status::NoTransaction, "no transaction is open"},
    {status::InconsistentKeyFlags, "key flags do not agree"},
    {status::AccessDenied, "the file is read-only, or this user may not write or create it"},
    {status::InvalidCollatingSequence, "collating sequence not allowed"},
    {status::KeyTypeError, "key type not supported"},
    {status::FileExists, "the file already exists"},
    {status::Conflict, "the record was changed by another program"},
    {status::RecordInUse, "the record is in use by another program"},
    {status::FileInUse, "the file is in use by another program"},
};

}  // namespace

// The result is the table's own pointer, not a copy, so callers may keep it but must not free it.
// status::Ok has no row, so test for success before asking for words.
const char* StatusText(uint16_t code) {
    // A linear scan in which the first match wins: status::FileNotFound passes eleven rows and
    // returns at the twelfth. Row order is therefore free, but a second row for the same status
    // would never be reached.
    for (const StatusPhrase& p : Phrases)
        if (p.status == code) return p.text;
    // Keeps the result non-null, so it can go straight into a message. The code is not part of the
    // phrase; a caller who wants it shown must print it too.
    return "record manager error";
}

}  // namespace recmgr
