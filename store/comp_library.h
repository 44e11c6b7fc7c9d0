// RNTCOMP.DAT, the comparables library: one entry per lease of a rental
// property, holding the descriptive fields of one comparable column, where
// the entry came from and when it was last stored. It lies beside ADDM.DAT
// (shared by the office) and is reached through the record manager like the
// other files. It is derived data: every save of a report stores the
// report's comparables in it, an MLS export can be imported into it, and
// rentsched-report comps rebuild fills it again from the stored reports.
//
// Keys, both unique:
//   0  the normalised address (store/address_key.h) and the lease's begin
//      date (LeaseDateKey): one lease is one entry, a newer lease of the
//      same property another;
//   1  when the entry was stored, newest first, then key 0.
// An entry is replaced only by one stored at the same time or later, so an
// older report saved again never replaces a newer entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/addendum_record.h"
#include "store/address_key.h"

// One record of the file, 512 bytes, every text NUL-terminated CP437.
struct CompEntry {
    char AddressKey[AddressKeySize];   // key 0, first part (NUL-filled)
    char LeaseKey[12];                 // key 0, second part: YYYYMMDD, or the text folded
    char Stored[16];                   // key 1: YYYYMMDDhhmmss of the last store
    uint8_t Format;                    // CompFormat
    char OriginKind;                   // CompFromReport or CompFromImport
    uint8_t OriginColumn;              // the report's comparable, 1 to 3
    uint8_t Reserved1;
    uint32_t OriginLine;               // the import's line
    char OriginName[32];               // the report's file ID, or the import file's name
    char Address1[21];
    char Address2[21];
    char LeaseBegin[21];
    char LeaseEnd[21];
    char Rent[20];
    char Utilities[20];
    char Furniture[20];
    char Concessions[20];
    char Source1[21];
    char Source2[21];
    char RentConc1[13];
    char RentConc2[13];
    char LocView1[13];
    char LocView2[13];
    char Design1[13];
    char Design2[13];
    char AgeCond1[13];
    char AgeCond2[13];
    char RoomsTotal[3];
    char Bedrooms[3];
    char Baths[5];
    char Gla[6];
    char Other1[13];
    char Other2[13];
    char Other3[13];
    char Other4[13];
    char Reserved2[21];
};
static_assert(offsetof(CompEntry, LeaseKey) == 44);
static_assert(offsetof(CompEntry, Stored) == 56);
static_assert(offsetof(CompEntry, OriginLine) == 76);
static_assert(offsetof(CompEntry, Address1) == 112);
static_assert(offsetof(CompEntry, Other4) == 478);
static_assert(sizeof(CompEntry) == 512);

constexpr uint8_t CompFormat = 1;
constexpr char CompFromReport = 'R';
constexpr char CompFromImport = 'M';
constexpr int CompStampChars = 14;
constexpr int CompDescriptionChars = 12;   // the description rows of grid screen 2

// One descriptive field: its name (the report JSON's), its label in the
// window's preview, its slot in the entry, in a comparable block and, where
// the subject has it, in the subject block.
struct CompField {
    const char* name;
    const char* label;
    uint16_t entryOffset;
    uint16_t length;          // characters; the entry's slot holds length + 1
    uint16_t compOffset;      // in ComparableBlock; the comparable's field is as long
    int16_t subjectOffset;    // in SubjectBlock, -1 when the subject has no such field
    uint16_t subjectLength;
};
extern const CompField CompFields[];
extern const int CompFieldCount;

inline char* CompText(CompEntry& e, const CompField& f) { return reinterpret_cast<char*>(&e) + f.entryOffset; }
inline const char* CompText(const CompEntry& e, const CompField& f) {
    return reinterpret_cast<const char*>(&e) + f.entryOffset;
}

// The lease's begin date as it sorts: YYYYMMDD (day 00 when only month and
// year are given) from the common ways of writing a date (01/15/2024,
// 1/15/24, 2024-01-15, Jan 15 2024, 01/2024); any other text upper case,
// letters and digits only, at most 11 characters.
std::string LeaseDateKey(std::string_view text);

// Fills an entry's descriptive fields from a comparable column, then its
// keys. A description that is only a rating against the report's subject
// (Inferior, Superior, Equal, Comparable) is left out. The origin and the
// stamp are the caller's.
void EntryFromComparable(const ComparableBlock& comp, CompEntry& e);
// The two key parts from the entry's address lines and lease begin.
void SetEntryKeys(CompEntry& e);
// An entry worth keeping has a first address line (a town alone names no
// property): the key is made from it.
bool EntryHasAddress(const CompEntry& e);
// Makes every text end inside its slot (a record from the file is never
// trusted); false when the record is not one of ours at all (wrong length
// or format), and then e is left zero.
bool EntryFromRecord(const uint8_t* bytes, size_t length, CompEntry& e);

// RNTCOMP.DAT in the directory of ADDM.DAT.
std::string CompFileName();
constexpr int CompSpecLength = 16 + 16 * 5;
const uint8_t* CompFileSpec();

// The file is opened and closed around each use. Opens RNTCOMP.DAT,
// creating it when missing and create is set; a file whose keys are not
// the library's is closed again and answers 30 (never written). mode -1
// (accelerated) for writes that need not wait for the disk. No message is
// shown: the callers say what failed.
uint16_t OpenCompLibrary(uint8_t* posBlock, bool create, int mode = 0);
uint16_t CloseCompLibrary(uint8_t* posBlock);
// Begin, End or Abort Transaction.
uint16_t CompTransaction(uint8_t* posBlock, uint16_t op);

enum class CompStored { Inserted, Replaced, KeptNewer };
// Stores one entry (its keys set): inserted, or replacing the entry of the
// same lease unless that one was stored later. Another program storing the
// same lease at once is met and the newer entry wins, whole.
uint16_t StoreCompEntry(uint8_t* posBlock, const CompEntry& e, CompStored* what = nullptr);

// Stores entries[0..count) in order, each as StoreCompEntry would, and
// what became of each in what[i]: the leases not yet in the library go to
// the record manager as many in one call as its buffer takes (Insert
// Extended), the others one by one. On a failure *failed is the index of
// the entry that failed; the entries before it are stored.
uint16_t StoreCompEntries(uint8_t* posBlock, const CompEntry* entries, size_t count, CompStored* what,
                          size_t* failed);
// The most entries one call of StoreCompEntries' record manager takes.
extern const size_t CompEntriesPerCall;

// Reads the entry with this key 0 (AddressKey and LeaseKey of key).
uint16_t ReadCompEntry(uint8_t* posBlock, const CompEntry& key, CompEntry& out);

// Every entry, newest first. each returns false to stop; damaged records
// are counted and passed over. Returns 0 or the status that stopped it.
using CompVisitor = bool (*)(const CompEntry& e, void* context);
uint16_t WalkCompEntries(uint8_t* posBlock, CompVisitor each, void* context, int* damaged = nullptr);

// Deletes every entry whose normalised address is this one; the count
// deleted in *deleted.
uint16_t DeleteCompAddress(uint8_t* posBlock, const std::string& addressKey, int* deleted);

// The normalised addresses of the library that are this one or begin with
// it and a blank (a first address line given without the second), each
// once, in key order; at most limit of them.
uint16_t FindCompAddresses(uint8_t* posBlock, const std::string& addressKey, std::vector<std::string>& found,
                           size_t limit = 20);

// YYYYMMDDhhmmss now, by the DOS clock.
std::string CompStampNow();
// A record manager date as a stamp at the start of that day.
std::string CompStampOfDate(const RecordDate& d);

// A report's comparables as library entries, after the report's own record
// was stored: each column with an address, stamped with stamp, in one
// transaction. Returns 0 or the status of what failed (nothing of the
// report's entries is then stored).
uint16_t StoreReportComps(const AddendumRecord& report, const std::string& stamp);
// The entries StoreReportComps stores for a report.
std::vector<CompEntry> ReportEntries(const AddendumRecord& report, const std::string& stamp);

// Fills the library from every report stored in ADDM.DAT, each stamped
// with its save date (so newer wins across reports), in one transaction;
// entries of imports and newer saves stay. Counts in *reports, *entries.
uint16_t RebuildCompLibrary(int* reports, int* entries);
