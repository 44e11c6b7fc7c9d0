// A report as one flat JSON object with dotted keys, for the report tool:
// every text slot of AddendumRecord under one key, CP437 shown as Unicode.
// The key table here is the one place that ties JSON keys to the layout.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/addendum_record.h"

struct ReportKey {
    std::string name;     // "comp2.gla_adj"
    uint16_t offset;      // record offset of the slot
    uint16_t slot;        // bytes up to the next field
    uint16_t length;      // characters the field may hold (slot has room for the NUL)
};

// Every text key in export order (file_id first; save_date is not a slot).
const std::vector<ReportKey>& ReportKeys();

// The whole record as JSON text: every key, texts as stored; with
// baseDigest, also "base_digest": the digest of the stored record it was
// read from, as 16 hex digits, so that an import can tell whether the
// stored report changed since.
std::string ReportToJson(const AddendumRecord& record, const uint64_t* baseDigest = nullptr);

// Reads a JSON object into a blank record (keys left out stay empty;
// file_id is formatted as the -I option formats it; save_date is ignored).
// A base_digest is handed back through baseDigest when it is given (and
// checked to be one either way). On refusal returns false with a message
// naming the key, and leaves out untouched.
bool ReportFromJson(const std::string& text, AddendumRecord& out, std::string& error,
                    std::optional<uint64_t>* baseDigest = nullptr);

// CP437 <-> UTF-8. A text that holds a character outside CP437 (or is not
// UTF-8) gives false.
std::string Cp437ToUtf8(const char* text, size_t maxBytes);
bool Utf8ToCp437(const std::string& utf8, std::string& out);
// Appends the text (up to its NUL) as a JSON string, exactly as the JSON
// library writes Cp437ToUtf8 of it; for output that is written line by line.
void AppendJsonText(std::string& out, const char* text, size_t maxBytes);
