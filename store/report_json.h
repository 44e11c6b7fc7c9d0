// A report as one flat JSON object with dotted keys, for the report tool:
// every text slot of AddendumRecord under one key, CP437 shown as Unicode.
// The key table here is the one place that ties JSON keys to the layout.
#pragma once
#include <cstdint>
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

// The whole record as JSON text: every key, texts as stored.
std::string ReportToJson(const AddendumRecord& record);

// Reads a JSON object into a blank record (keys left out stay empty;
// file_id is formatted as the -I option formats it; save_date is ignored).
// On refusal returns false with a message naming the key, and leaves
// out untouched.
bool ReportFromJson(const std::string& text, AddendumRecord& out, std::string& error);

// CP437 <-> UTF-8. A text that holds a character outside CP437 (or is not
// UTF-8) gives false.
std::string Cp437ToUtf8(const char* text, size_t maxBytes);
bool Utf8ToCp437(const std::string& utf8, std::string& out);
// Appends the text (up to its NUL) as a JSON string, exactly as the JSON
// library writes Cp437ToUtf8 of it; for output that is written line by line.
void AppendJsonText(std::string& out, const char* text, size_t maxBytes);
