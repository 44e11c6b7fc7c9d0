// The stored reports as the desk reads and writes them: through the record
// manager's one call, as every program of ours does, so the embedded and
// the shared engine serve the desk alike. No record lock is held; a report
// that changed between two calls is seen by its bytes or its version.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recmgr/engine.h"
#include "store/addendum_record.h"

namespace desk {

// One line of the list.
struct Listed {
    char fileId[10] = {};      // as stored: 9 places and a NUL
    RecordDate date{};
    std::string address1, address2, rent;   // CP437, blanks cut at the end
    bool detailsRead = false;  // rent and review mark: read for the lines on the screen only
    recmgr::KeptRecord kept;   // the record's identity and version as listed
    bool journal = false;      // a recovery journal holds unsaved changes
    bool reviewError = false;  // the review finds an error in the report
    std::string search;        // file ID and addresses in lower case
};

// Every stored report of the data file the settings name: of each only its
// head and address lines are read (the rest waits for ReadDetails). 0, or the
// status that stopped the walk (a missing file is an empty list).
uint16_t ReadReports(std::vector<Listed>& out);
// What needs the whole record, for these lines: the estimated rent and
// whether the review finds an error.
void ReadDetails(const std::vector<Listed*>& lines);

// "<host path or DOS name>: <cause> (status N)".
std::string StoreFailure(uint16_t status);

// The record of a file ID (formatted as -I formats it). 0, 4 when none is
// stored, or another status.
uint16_t FetchReport(const char* fileId, AddendumRecord& out);

enum class Stored { Inserted, Replaced, Exists, Failed };
// Stores the record exactly as given, its save date included. A record of
// its file ID already stored is replaced only when replace is set.
Stored StoreAsGiven(const AddendumRecord& record, bool replace, uint16_t& status);

enum class Deleted { Done, Gone, Changed, Kept, Failed };
// Deletes a report only if it still is the record the list read (the same
// record in the same file, at the same version); keep() runs with the record
// just before the delete and must make its copy safe, or return false to
// keep the report.
Deleted DeleteIfUnchanged(const char* fileId, const recmgr::KeptRecord& listed,
                          const std::function<bool(const AddendumRecord&)>& keep, uint16_t& status);

// Whether two kept records name the same record at the same version.
bool SameVersion(const recmgr::KeptRecord& a, const recmgr::KeptRecord& b);

// A blank report of that file ID with today's date as its save date.
AddendumRecord BlankReport(const char* fileId);
// Today in the record manager's date form.
RecordDate Today();

}  // namespace desk
