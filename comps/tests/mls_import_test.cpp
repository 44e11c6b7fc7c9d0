// MLS exports read into library entries, from a table of small files:
// quoting, separators, encodings, the built-in mapping and a map file,
// texts cut or replaced with a warning, and the rows that refuse a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comps/csv_reader.h"
#include "comps/mls_import.h"

namespace {

// The outcome of one run, kept apart so that a test can look at each. The entries are those handed
// on during the reading, so a file that is refused in the end can still leave some here.
struct Read {
    bool ok = false;
    ImportReport report;
    std::vector<CompEntry> entries;
};

// Runs the reader over bytes in memory. The file name is given with folders so that a test can see
// that only its last part, mls.csv, becomes the origin name; the stamp is fixed so that the stored
// text can be compared exactly.
Read Import(const std::string& bytes, const ImportMapping& mapping = BuiltinMapping()) {
    Read r;
    r.ok = ReadMlsExport(bytes, "/tmp/exports/mls.csv", mapping, "20240305101500",
                         [&](const CompEntry& e, size_t) {
                             // The entry comes by reference, so a copy is kept to be looked at
                             // after the reader has returned. Returning true below means that no
                             // run here stops on behalf of the caller.
                             r.entries.push_back(e);
                             return true;
                         },
                         r.report);
    return r;
}

std::string Messages(const std::vector<ImportMessage>& ms) {
    std::string s;
    for (const ImportMessage& m : ms) s += "line " + std::to_string(m.line) + ": " + m.text + "\n";
    return s;
}

// One file, and what its first entry holds (field name, text) or the
// first error it gives.
struct Case {
    const char* name;
    // A std::string and not a char pointer, since the junk case holds a NUL at index 11 and must
    // be built with its length.
    std::string bytes;
    // Expected texts are in code page 437: \x82 is the e with an acute accent, whichever encoding
    // the file came in. Left empty for a file that must be refused.
    std::vector<std::pair<const char*, const char*>> fields;
    // A fragment of the first error, not its whole wording. Null means that the file must be read
    // without an error and give exactly one entry.
    const char* error = nullptr;
};

TEST(MlsImportTest, FilesOfTheTable) {
    // A literal is split after a hex escape where the next letter is itself a hex digit: in
    // "\xC5\x81" "ad" the a and d would otherwise be taken into the escape. The long address is
    // cut to 20 characters: "12345 " is 6 and "Extraordinaril" 14.
    const Case cases[] = {
        {"comma, LF, built-in names",
         "MLS #,Address,City,State,Zip,Close Price,List Price,Lease Date,Beds,Baths,Sq Ft,Year Built\n"
         "23104,1207 Cedar Ln,Portland,OR,97210,1795,1850,03/01/2026,2,1.5,980,1978\n",
         {{"address1", "1207 Cedar Ln"}, {"address2", "Portland, OR 97210"}, {"rent", "1795"},
          {"lease_begin", "03/01/2026"}, {"bedrooms", "2"}, {"baths", "1.5"}, {"gla", "980"},
          {"source1", "MLS 23104"}, {"age_cond1", "Built 1978"}}},
        {"tab, CRLF, quoted fields with separators, quotes and a line break",
         "Street Address\tCity\tRent\tRemarks\r\n"
         "\"8 Alder Ct, Unit \"\"B\"\"\"\tPortland\t\"1,900\"\t\"two\r\nlines\"\r\n",
         {{"address1", "8 Alder Ct, Unit \"B\""}, {"address2", "Portland"}, {"rent", "1,900"}}},
        {"the list price only where no leased rent is given",
         "Address,Leased Price,List Price\n9 Elm St,,2100\n",
         {{"rent", "2100"}}},
        {"an address in parts, the unit marked",
         "Street Number,Street Dir Prefix,Street Name,Street Suffix,Unit Number,City\n"
         "400,N,Oak,Ave,12,Salem\n",
         {{"address1", "400 N Oak Ave #12"}, {"address2", "Salem"}}},
        {"UTF-8 with its byte order mark: a character code page 437 has, one it lacks",
         "\xEF\xBB\xBF" "Address,Style\n5 Caf\xC3\xA9 Lane,\xC5\x81" "ad\n",
         {{"address1", "5 Caf\x82 Lane"}, {"design1", "?ad"}}},
        {"Windows-1252 when the bytes are not UTF-8",
         "Address,Remarks,Condition\n5 Caf\xE9 Lane,x,\x93Good\x94\n",
         {{"address1", "5 Caf\x82 Lane"}, {"age_cond2", "?Good?"}}},
        {"a text longer than its field is cut",
         "Address,City\n12345 Extraordinarily Long Boulevard,Portland\n",
         {{"address1", "12345 Extraordinaril"}}},
        {"fewer fields than the header: the rest empty",
         "Address,City,Rent\n1 Short Rd\n",
         {{"address1", "1 Short Rd"}, {"rent", ""}}},
        {"a header without an address column",
         "Name,Price\nfoo,1\n", {}, "not a header that names an address column"},
        {"no header at all: the first line is data",
         "12 Main St,Portland,1500\n13 Main St,Portland,1600\n", {}, "not a header that names an address column"},
        {"a row without an address", "Address,Rent\n1 A St,10\n,20\n", {}, "no address"},
        {"a row wider than the header", "Address,Rent\n1 A St,10,extra\n", {}, "3 fields where the header names 2"},
        {"a quote never closed", "Address,Rent\n1 A St,\"10\n2 B St,20\n", {}, "never closed"},
        {"binary junk", std::string("Address\n1 A\0\x01\x02 St\n", 15), {}, "NUL byte"},
        {"an empty file", "", {}, "no header row"},
        {"a header and no rows", "Address,Rent\n", {}, "no rows"},
    };
    for (const Case& c : cases) {
        // Names the case in every failure below. An ASSERT that fails leaves the whole test, so
        // the cases after it are then not run.
        SCOPED_TRACE(c.name);
        Read r = Import(c.bytes);
        if (c.error) {
            EXPECT_FALSE(r.ok);
            ASSERT_FALSE(r.report.errors.empty());
            EXPECT_NE(r.report.errors[0].text.find(c.error), std::string::npos) << Messages(r.report.errors);
            continue;
        }
        ASSERT_TRUE(r.ok) << Messages(r.report.errors);
        // Guards entries[0] below; a case with more than one good row would need its own test.
        ASSERT_EQ(r.entries.size(), 1u);
        for (const auto& [name, text] : c.fields) {
            const CompField* f = nullptr;
            // The field is looked up by name in the library's table, so a misspelt name in a case
            // fails at the check below and does not pass unnoticed.
            for (int i = 0; i < CompFieldCount; ++i)
                if (std::string(CompFields[i].name) == name) f = &CompFields[i];
            ASSERT_NE(f, nullptr) << name;
            EXPECT_STREQ(CompText(r.entries[0], *f), text) << name;
        }
    }
}

TEST(MlsImportTest, EveryRefusedLineIsNamedAndNothingIsHandedOnAfterTheFirst) {
    Read r = Import("Address,Rent\n1 A St,10\n,20\n3 C St,30\n,40\n5 E St,50,x\n");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.report.errors.size(), 3u) << Messages(r.report.errors);
    EXPECT_EQ(r.report.errors[0].line, 3u);
    EXPECT_EQ(r.report.errors[1].line, 5u);
    EXPECT_EQ(r.report.errors[2].line, 6u);
    // Rows before the first refusal may have been handed on (the caller's
    // transaction undoes them); none after it.
    EXPECT_EQ(r.entries.size(), 1u);
}

TEST(MlsImportTest, WarningsNameTheLineAndTheField) {
    Read r = Import("Address,Style\n"
                    "1 A St,Victorian Revival Style\n"
                    "2 B St,\xC5\x81" "odz\n");
    // Both rows lose something of their text, yet a warning alone does not refuse the file.
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.report.warnings.size(), 2u);
    EXPECT_EQ(r.report.warnings[0].line, 2u);
    EXPECT_NE(r.report.warnings[0].text.find("design1"), std::string::npos);
    // Twelve characters of the style remain, "Victorian Re".
    EXPECT_NE(r.report.warnings[0].text.find("cut to 12"), std::string::npos);
    EXPECT_EQ(r.report.warnings[1].line, 3u);
    EXPECT_NE(r.report.warnings[1].text.find("code page 437 lacks"), std::string::npos);
}

TEST(MlsImportTest, EntriesCarryTheirKeysOriginAndStamp) {
    Read r = Import("Address,City,Lease Start Date\n"
                    "12 Main Street Apt 2,Springfield,3/1/24\n"
                    "12 MAIN ST #2,Springfield,2024-03-01\n");
    ASSERT_TRUE(r.ok);
    // Both rows are handed on although they are one lease: the reader warns of the repeat but does
    // not drop either.
    ASSERT_EQ(r.entries.size(), 2u);
    // Street and Apt are shortened and the letters raised, so both spellings of the address come
    // to one key; likewise 3/1/24 and 2024-03-01 both give 20240301.
    EXPECT_STREQ(r.entries[0].AddressKey, "12 MAIN ST #2 SPRINGFIELD");
    EXPECT_STREQ(r.entries[0].LeaseKey, "20240301");
    EXPECT_EQ(r.entries[0].OriginKind, CompFromImport);
    EXPECT_STREQ(r.entries[0].OriginName, "mls.csv");
    EXPECT_EQ(r.entries[1].OriginLine, 3u);
    EXPECT_STREQ(r.entries[1].Stored, "20240305101500");
    // The same lease twice: the later line is kept, and said so.
    ASSERT_EQ(r.report.warnings.size(), 1u);
    EXPECT_NE(r.report.warnings[0].text.find("same lease as line 2"), std::string::npos);
}

TEST(MlsImportTest, AMapNamesTheColumnsInstead) {
    ImportMapping map;
    std::string why;
    ASSERT_TRUE(MappingFromJson(R"({"address1": "Addr", "address2": ["Town", "Post Code"],
                                    "mls_number": "Ref", "rent": "Paid"})",
                                map, why))
        << why;
    // The header also has an Address column, which the built-in mapping would read; its text
    // "ignored" must not show up, since the map replaces that mapping and does not add to it.
    Read r = Import("Addr,Town,Post Code,Ref,Paid,Address\n7 Map Rd,Dover,DE1,X9,1200,ignored\n", map);
    ASSERT_TRUE(r.ok) << Messages(r.report.errors);
    EXPECT_STREQ(r.entries[0].Address1, "7 Map Rd");
    EXPECT_STREQ(r.entries[0].Address2, "Dover DE1");
    EXPECT_STREQ(r.entries[0].Source1, "MLS X9");
    EXPECT_STREQ(r.entries[0].Rent, "1200");
    // A column the map names that the header lacks refuses the file.
    r = Import("Addr,Town\n7 Map Rd,Dover\n", map);
    EXPECT_FALSE(r.ok);
    // The map says "Ref", but the message gives the name as it is matched, in lower case.
    EXPECT_NE(Messages(r.report.errors).find("\"ref\""), std::string::npos) << Messages(r.report.errors);

    // Each pair is a map and a fragment of the reason it must be refused with. The last is well
    // formed and names a known field, but a map without address1 is no use for any row.
    const char* bad[][2] = {
        {"[1,2]", "not a JSON object"},
        {R"({"address1": "A", "colour": "B"})", "\"colour\" is no field"},
        {R"({"address1": 7})", "must name a column"},
        {R"({"rent": "Price"})", "names no column for address1"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(MappingFromJson(b[0], map, why)) << b[0];
        EXPECT_NE(why.find(b[1]), std::string::npos) << why;
    }
}

TEST(CsvReaderTest, LinesAreCountedThroughQuotedLineBreaks) {
    // Lines here: 1 ends in CR LF and counts once, 2 and 3 are one record because its break is
    // inside quotes, 4 is empty, and 5 ends with the text, without a line break.
    CsvReader reader("a,b\r\n\"x\ny\",z\n\nlast,one");
    std::vector<std::u32string> f;
    size_t line = 0;
    ASSERT_TRUE(reader.Next(f, line));
    EXPECT_EQ(line, 1u);
    ASSERT_TRUE(reader.Next(f, line));
    // A record is numbered by the line it starts on, not the one its quotes close on.
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(f[0], U"x\ny");
    ASSERT_TRUE(reader.Next(f, line));
    EXPECT_EQ(line, 5u);   // the empty line 4 passed over
    EXPECT_EQ(f[1], U"one");
    EXPECT_FALSE(reader.Next(f, line));
    // Next gives false at the end of the text as well; the empty error is what tells that end from
    // a failure.
    EXPECT_TRUE(reader.Error().empty());
}

}  // namespace
