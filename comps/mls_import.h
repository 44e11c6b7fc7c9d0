// An MLS export (comma- or tab-separated, a header row naming the columns)
// read into comparables library entries: which column gives which field
// (a built-in mapping of the usual header names, or a JSON map), the text
// in code page 437, cut to the field widths. Nothing here stores anything:
// the caller stores each entry, and only when no row was refused.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/comp_library.h"

// Where a field's text comes from: options tried in turn for each row, the
// first that gives a text wins. An option joins the texts of its parts
// (each the first of its column names that the header has), each part
// with its own prefix, and joiner before every part but the first given.
struct ImportPart {
    std::vector<std::string> columns;   // header names as HeaderKey gives them
    std::string prefix;                 // before the part's text ("MLS ", "#")
    std::string joiner = " ";           // before it, when a part came before
};
struct ImportOption {
    std::vector<ImportPart> parts;
};
struct ImportTarget {
    std::string field;   // a CompFields name
    std::vector<ImportOption> options;
};
struct ImportMapping {
    std::vector<ImportTarget> targets;
    // From a map file: every column it names must be in the header.
    bool fromMap = false;
};

// The usual header names of MLS exports (the manual page lists them).
ImportMapping BuiltinMapping();
// A map file: a JSON object whose keys are field names (those of
// CompFields, and mls_number for "MLS <number>" in source1) and whose
// values name a column, or a list of columns joined by blanks. False with
// the reason when it is no such map.
bool MappingFromJson(std::string_view text, ImportMapping& out, std::string& error);

// A header name as it is matched: lower case, letters and digits only
// ("Sq. Ft." gives "sqft", "MLS #" gives "mls").
std::string HeaderKey(std::string_view name);

struct ImportMessage {
    size_t line = 0;   // 0: about the file as a whole
    std::string text;
};
struct ImportReport {
    std::vector<ImportMessage> errors;     // any one refuses the whole file
    std::vector<ImportMessage> warnings;   // texts cut or characters replaced
    size_t rows = 0;                       // rows read after the header
    size_t entries = 0;                    // rows that gave an entry
};

// Reads the export; every row that gives an entry (keys, origin and stamp
// set) is handed to each, which returns false to stop (a store failed: it
// adds the error itself). Returns true when the file may be stored.
bool ReadMlsExport(std::string_view bytes, const std::string& fileName, const ImportMapping& mapping,
                   const std::string& stamp, const std::function<bool(const CompEntry&, size_t line)>& each,
                   ImportReport& report);

// Files above this are refused before they are read.
constexpr size_t MaxMlsImportBytes = 64u << 20;
