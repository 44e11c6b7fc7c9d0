// Deleted reports: before a record goes, its JSON export is written to
// trash/ in the data folder and made durable (file and folder synced, mode
// 0600). Exports older than TrashKeptDays are removed when the desk starts.
#pragma once
#include <ctime>
#include <string>

#include "store/addendum_record.h"

namespace desk {

// A file ID (blanks cut) as a file name: letters, digits, '-', '_' and '.'
// kept, anything else '_'; never empty, never starting with a dot.
std::string SafeFileName(const char* fileId);

// The export of record in dir, named <file ID>-<YYYYMMDDhhmmss>.json; path
// is set to it. False with the cause in words; nothing is left behind.
bool WriteTrash(const std::string& dir, const AddendumRecord& record, std::time_t now, std::string& path,
                std::string& why);

// Removes the exports older than the days kept; the number removed.
int CleanTrash(const std::string& dir, std::time_t now);

// The save date of a report's JSON ("save_date": "YYYY-MM-DD"); false when
// it has none or it is no date.
bool SaveDateOfJson(const std::string& text, RecordDate& date);

// A whole small file's bytes; false with the cause.
bool ReadSmallFile(const std::string& path, std::string& text, std::string& why);
// Written to a new name beside it, synced and renamed over path.
bool WriteFileDurably(const std::string& path, const std::string& text, std::string& why);

}  // namespace desk
