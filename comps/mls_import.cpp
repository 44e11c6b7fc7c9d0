/*
 * Turns a listing export, a text of rows under a header, into comparables entries. ReadMlsExport
 * ties the mapping's targets to column numbers once, from the header, then builds an entry from
 * each row and hands it to the caller's function. The mapping comes from the table of usual column
 * names or from the user's JSON; in both, names are in the reduced form HeaderKey gives, because
 * the header is looked up in that form. Problems gather in the report: after the first error no
 * more entries are handed over, but the remaining rows are still checked, so one run can show many
 * mistakes.
 */
#include "comps/mls_import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "comps/csv_reader.h"
#include "host/cp437.h"

namespace {

// The columns are alternative names for one part. The prefix goes before a value that is not
// blank, the joiner between it and text already there.
ImportPart Part(std::vector<std::string> columns, std::string prefix = "", std::string joiner = " ") {
    return ImportPart{std::move(columns), std::move(prefix), std::move(joiner)};
}
ImportOption One(std::vector<std::string> columns, std::string prefix = "") {
    return ImportOption{{Part(std::move(columns), std::move(prefix))}};
}

// Gives nullptr for an unknown name, which MappingFromJson reports and ReadMlsExport passes over.
const CompField* FieldNamed(std::string_view name) {
    for (int i = 0; i < CompFieldCount; ++i)
        if (name == CompFields[i].name) return &CompFields[i];
    return nullptr;
}

}  // namespace

// Drops all but letters and digits, so "Street Address", "street_address" and "StreetAddress" are
// all "streetaddress", and "MLS #" is "mls". A name with neither letters nor digits gives an empty
// key.
std::string HeaderKey(std::string_view name) {
    std::string k;
    for (unsigned char c : name) {
        if (c >= 'A' && c <= 'Z') k += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) k += static_cast<char>(c);
    }
    return k;
}

// Each target holds options in order of preference, and the first that gives text in a row wins.
// An option joins its parts, so a unit number of 4 adds "#4" after the street.
ImportMapping BuiltinMapping() {
    // Within one list of names, the first that the header has is used for the whole file; a blank
    // cell there does not lead to the next name, but to the next option. So a row with a blank
    // lease price can take the list price, but not a "rent" column beside it.
    return {{
        {"address1",
         {One({"address", "streetaddress", "address1", "addressline1", "propertyaddress", "fulladdress"}),
          // The address in parts, as many exports give it.
          ImportOption{{Part({"streetnumber", "streetno", "stnumber", "housenumber"}),
                        Part({"streetdirprefix", "streetdirection", "dirprefix"}),
                        Part({"streetname", "stname", "street"}), Part({"streetsuffix", "streettype", "suffix"}),
                        Part({"unitnumber", "unitno", "unit", "apt", "aptnumber"}, "#")}}}},
        {"address2",
         {One({"address2", "addressline2", "citystatezip"}),
          ImportOption{{Part({"city"}), Part({"state", "stateorprovince"}, "", ", "),
                        Part({"zip", "zipcode", "postalcode", "zip5"})}}}},
        // The rent it leased for; only without one the price asked.
        {"rent",
         {One({"leaseprice", "leasedprice", "leasedrent", "closedrent", "closerent", "closeprice", "closedprice",
               "soldprice", "rent", "monthlyrent", "leaserate"}),
          One({"listprice", "listingprice", "askingrent", "listrent", "askingprice"})}},
        {"lease_begin",
         {One({"leasedate", "startdate", "leasestart", "leasestartdate", "leasebegin", "leasebegindate",
               "moveindate", "closedate", "closingdate", "solddate"})}},
        {"lease_end", {One({"leaseend", "leaseenddate", "enddate", "leaseexpiration", "expirationdate", "leaseexpires"})}},
        {"utilities", {One({"utilities", "utilitiesincluded", "utilitiespaid"})}},
        {"furniture", {One({"furnished", "furniture"})}},
        {"concessions", {One({"concessions", "rentconcessions"})}},
        {"source1", {One({"mlsnumber", "mls", "mlsno", "mlsid", "listingid", "listingnumber", "mlnumber"}, "MLS "),
                     One({"source", "datasource"})}},
        {"loc_view1", {One({"location"})}},
        {"loc_view2", {One({"view"})}},
        {"design1", {One({"style", "design", "architecturalstyle"})}},
        {"age_cond1", {One({"yearbuilt", "built"}, "Built "), One({"age", "effectiveage"})}},
        {"age_cond2", {One({"condition"})}},
        {"rooms_total", {One({"rooms", "totalrooms", "roomstotal", "roomcount"})}},
        {"bedrooms", {One({"bedrooms", "beds", "bedroomstotal", "br", "bdrms", "bed"})}},
        {"baths", {One({"baths", "bathrooms", "bathstotal", "bathroomstotal", "ba", "bath"})}},
        {"gla", {One({"livingarea", "sqft", "squarefeet", "gla", "livingsqft", "approxsqft", "totalsqft",
                      "livingareasqft", "buildingarea"})}},
    }};
}

// Each key is a field and its value a column name or a list of them. On failure error says why and
// out is left as it was.
bool MappingFromJson(std::string_view text, ImportMapping& out, std::string& error) {
    // The last argument turns exceptions off; text that does not parse comes back as a discarded
    // value.
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object of field names and columns";
        return false;
    }
    ImportMapping mapping;
    mapping.fromMap = true;
    // Both mls_number and source1 fill the field source1. They are gathered here as options of one
    // target, since two targets would overwrite each other.
    ImportTarget mls{"source1", {}};
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (key != "mls_number" && !FieldNamed(key)) {
            error = "\"" + key + "\" is no field of a comparable (address1, address2, lease_begin, lease_end, rent, "
                    "utilities, furniture, concessions, source1, source2, rent_conc1, rent_conc2, loc_view1, "
                    "loc_view2, design1, design2, age_cond1, age_cond2, rooms_total, bedrooms, baths, gla, other1 "
                    "to other4, mls_number)";
            return false;
        }
        ImportOption option;
        // Adds one column as a part. A name that HeaderKey reduces to nothing is refused, since it
        // could not name a column.
        auto add = [&](const nlohmann::json& v) {
            if (!v.is_string() || HeaderKey(v.get<std::string>()).empty()) return false;
            option.parts.push_back(Part({HeaderKey(v.get<std::string>())}, key == "mls_number" ? "MLS " : ""));
            return true;
        };
        // The columns of a list become parts of the same option, joined by blanks, and not
        // alternatives as in the built-in table. An empty list is refused.
        bool ok = it->is_array() ? !it->empty() : add(*it);
        if (it->is_array())
            for (const auto& v : *it) ok = ok && add(v);
        if (!ok) {
            error = "\"" + key + "\" must name a column, or a list of columns";
            return false;
        }
        if (key == "mls_number") {
            // Put in front whatever the order of the keys, so the listing number is preferred and
            // source1 serves the rows without one.
            mls.options.insert(mls.options.begin(), option);
            continue;
        }
        if (key == "source1") {
            mls.options.push_back(option);
            continue;
        }
        mapping.targets.push_back(ImportTarget{key, {option}});
    }
    if (!mls.options.empty()) mapping.targets.push_back(mls);
    bool address = false;
    for (const ImportTarget& t : mapping.targets) address = address || t.field == "address1";
    if (!address) {
        error = "it names no column for address1 (an entry is found by its address)";
        return false;
    }
    // Handed over once all the checks have passed.
    out = std::move(mapping);
    return true;
}

namespace {

// A target's option with the index of each part's column in the header
// (-1 when the header lacks all its names).
struct BoundPart {
    int column;
    // Points into the caller's mapping, which must stay unchanged while the rows are read.
    const ImportPart* part;
};
struct BoundTarget {
    const CompField* field;
    std::vector<std::vector<BoundPart>> options;
};

// A field's text in code page 437: blanks around it gone, line breaks and
// tabs blanks, characters the code page lacks "?". Into out, which is
// filled again in place.
void ToCp437(const std::u32string& text, std::string& out, bool& replaced) {
    size_t b = 0, e = text.size();
    auto blank = [](char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0; };
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    // Each character gives exactly one byte, so the size is known beforehand; a change that writes
    // more or fewer bytes for a character must change this as well.
    out.resize(e - b);
    char* o = out.data();
    for (size_t i = b; i < e; ++i) {
        char32_t c = text[i];
        if (c > ' ' && c < 0x7F) {   // the same in the code page
            *o++ = static_cast<char>(c);
            continue;
        }
        if (blank(c)) {
            *o++ = ' ';
            continue;
        }
        // Control characters are not looked up but become "?", like those the code page lacks.
        int code = c < 0x20 ? -1 : host::UnicodeToCp437(c);
        // Zero counts as lacking too, as a zero byte would end the text early in its slot.
        if (code <= 0) {
            *o++ = '?';
            // Set but not cleared here, so the caller must begin with false.
            replaced = true;
        } else {
            *o++ = static_cast<char>(code);
        }
    }
}
std::string ToCp437(const std::u32string& text, bool& replaced) {
    std::string out;
    ToCp437(text, out, replaced);
    return out;
}

std::string Quoted(const std::string& cp437) { return "\"" + host::Cp437Shown(cp437) + "\""; }

}  // namespace

// The result is true when no error was reported; warnings do not count. Entries may have gone to
// each before a later row fails, so a caller that wants all or nothing must hold them back or undo
// them.
bool ReadMlsExport(std::string_view bytes, const std::string& fileName, const ImportMapping& mapping,
                   const std::string& stamp, const std::function<bool(const CompEntry&, size_t line)>& each,
                   ImportReport& report) {
    report = ImportReport{};
    CsvReader reader(bytes);
    std::vector<std::u32string> fields;
    size_t line = 0;
    // No first row means either a reading error or an empty file, and the reader's error text
    // tells which.
    if (!reader.Next(fields, line)) {
        if (!reader.Error().empty()) report.errors.push_back({reader.ErrorLine(), reader.Error()});
        else report.errors.push_back({0, "the file is empty: it holds no header row"});
        return false;
    }
    std::unordered_map<std::string, int> header;
    for (size_t i = 0; i < fields.size(); ++i) {
        bool replaced = false;
        // emplace keeps what is there, so of two columns with the same reduced name the left one
        // is used.
        header.emplace(HeaderKey(ToCp437(fields[i], replaced)), static_cast<int>(i));
    }
    const size_t headerLine = line, columns = fields.size();

    std::vector<BoundTarget> bound;
    bool addressColumn = false;
    for (const ImportTarget& t : mapping.targets) {
        BoundTarget b{FieldNamed(t.field), {}};
        if (!b.field) continue;
        for (const ImportOption& o : t.options) {
            std::vector<BoundPart> parts;
            for (const ImportPart& p : o.parts) {
                int column = -1;
                for (const std::string& name : p.columns) {
                    auto it = header.find(name);
                    if (it != header.end()) {
                        column = it->second;
                        break;
                    }
                }
                // A part with no column is kept as -1, so that the check of a map can name it and
                // the row loop can pass over it.
                parts.push_back({column, &p});
            }
            b.options.push_back(std::move(parts));
        }
        for (const auto& o : b.options)
            for (const BoundPart& p : o)
                if (p.column >= 0 && t.field == "address1") addressColumn = true;
        bound.push_back(std::move(b));
    }
    // A map names its columns itself: one the header lacks is its mistake.
    if (mapping.fromMap) {
        for (const BoundTarget& b : bound)
            for (const auto& o : b.options)
                for (const BoundPart& p : o)
                    if (p.column < 0) {
                        report.errors.push_back({headerLine, std::string("the map's column \"") + p.part->columns[0] +
                                                                 "\" (for " + b.field->name + ") is not in the header"});
                    }
        // Leaves after all the missing columns are listed, not at the first.
        if (!report.errors.empty()) return false;
    }
    if (!addressColumn) {
        report.errors.push_back(
            {headerLine, "the first line is not a header that names an address column (address, street address, "
                         "street, or street number and street name; or give --map)"});
        return false;
    }

    // Key 0 of each entry so far to the line that gave it.
    using LeaseKey = std::array<char, sizeof(CompEntry::AddressKey) + sizeof(CompEntry::LeaseKey)>;
    struct LeaseHash {
        // Hashes the full width of both keys, the bytes after their text included, so equal leases
        // must be equal there too. That is one reason each entry starts zeroed.
        size_t operator()(const LeaseKey& k) const { return std::hash<std::string_view>()({k.data(), k.size()}); }
    };
    std::unordered_map<LeaseKey, size_t, LeaseHash> leases;
    // With no slash in the name find_last_of gives npos, and adding 1 wraps to 0, so the whole
    // name is kept.
    std::string base = fileName.substr(fileName.find_last_of("/\\") + 1);
    // Each column's text in code page 437, made when a field first asks
    // for it in a row; the strings are filled again in place row by row.
    std::vector<std::string> texts(columns);
    std::vector<uint8_t> made(columns), replacedIn(columns);
    std::string text;
    while (reader.Next(fields, line)) {
        ++report.rows;
        // A row longer than the header is refused, as its cells cannot be matched to columns and
        // would index past texts. A shorter one is accepted, and its missing cells count as blank.
        if (fields.size() > columns) {
            report.errors.push_back({line, std::to_string(fields.size()) + " fields where the header names " +
                                               std::to_string(columns)});
            continue;
        }
        // Clearing the marks is enough: the old strings remain, but columnText fills one anew
        // before giving it out.
        std::fill(made.begin(), made.end(), 0);
        auto columnText = [&](size_t column, bool& replaced) -> const std::string& {
            if (!made[column]) {
                bool r = false;
                ToCp437(fields[column], texts[column], r);
                made[column] = 1;
                replacedIn[column] = r;
            }
            // Passed on also when the text was made for an earlier field, so each field that draws
            // on the column gets its own warning.
            if (replacedIn[column]) replaced = true;
            return texts[column];
        };
        CompEntry e{};
        for (const BoundTarget& b : bound) {
            bool replaced = false;
            for (const auto& option : b.options) {
                text.clear();
                for (const BoundPart& p : option) {
                    if (p.column < 0 || static_cast<size_t>(p.column) >= fields.size()) continue;
                    const std::string& value = columnText(static_cast<size_t>(p.column), replaced);
                    // A blank part adds neither prefix nor joiner, so a row without a unit does
                    // not end in "#", nor one without a street direction hold two blanks.
                    if (value.empty()) continue;
                    if (!text.empty()) text += p.part->joiner;
                    text += p.part->prefix;
                    text += value;
                }
                if (!text.empty()) break;
            }
            if (replaced)
                report.warnings.push_back({line, std::string(b.field->name) + ": " + Quoted(text) +
                                                     " held characters code page 437 lacks, stored as \"?\""});
            if (text.size() > b.field->length) {
                // Written before the cut, so that the warning shows the full text.
                report.warnings.push_back({line, std::string(b.field->name) + ": " + Quoted(text) + " cut to " +
                                                     std::to_string(b.field->length) + " characters"});
                text.resize(b.field->length);
            }
            char* slot = CompText(e, *b.field);
            // The slot is one byte longer than the field, and the text was cut to the field above,
            // so a zero byte remains at its end.
            std::memset(slot, 0, b.field->length + 1u);
            std::memcpy(slot, text.data(), text.size());
        }
        // Comes after the fields are filled, because the address test and the lease key below use
        // what it sets.
        SetEntryKeys(e);
        if (!EntryHasAddress(e)) {
            report.errors.push_back({line, "no address"});
            continue;
        }
        LeaseKey key;
        std::memcpy(key.data(), e.AddressKey, sizeof e.AddressKey);
        std::memcpy(key.data() + sizeof e.AddressKey, e.LeaseKey, sizeof e.LeaseKey);
        // If the lease was seen before, emplace leaves the old line in place and fresh is false,
        // so the warning can name it.
        auto [at, fresh] = leases.emplace(key, line);
        if (!fresh) {
            report.warnings.push_back({line, "the same lease as line " + std::to_string(at->second) +
                                                 "; this later line is kept"});
            at->second = line;
        }
        e.OriginKind = CompFromImport;
        e.OriginLine = static_cast<uint32_t>(line);
        // At most one byte less than the field is copied, and the rest is zero from the start, so
        // the name stays terminated.
        std::memcpy(e.OriginName, base.data(), std::min(base.size(), sizeof e.OriginName - 1));
        std::memcpy(e.Stored, stamp.data(), std::min<size_t>(stamp.size(), CompStampChars));
        ++report.entries;
        // After an error each is no longer called, but the loop goes on to check the rows left.
        // When each returns false the loop ends with no error added, so the result can still be
        // true; the caller must remember that it stopped the reading.
        if (report.errors.empty() && !each(e, line)) break;
    }
    // Next also returns false when the text itself is malformed, so the end of the loop alone does
    // not show that the file was read to its end.
    if (!reader.Error().empty()) report.errors.push_back({reader.ErrorLine(), reader.Error()});
    if (report.errors.empty() && report.rows == 0)
        report.errors.push_back({0, "the file holds a header row and no rows"});
    return report.errors.empty();
}
