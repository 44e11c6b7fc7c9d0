// The report's JSON form: the key table against the documented key list and
// the record layout, round trips, and refusals that store nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "store/report_json.h"
#include "pc/test_support.h"

namespace {

// Zeroes the record with memset rather than by members, so any padding is zero as well and two
// records can be compared whole with memcmp.
AddendumRecord Blank() {
    AddendumRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// Suffixes of the fields that the subject and the comparables share. DocumentedKeys leaves four of
// these 28 out for the subject.
const char* const BlockKeys[] = {
    "address1", "address2", "prox1", "prox2", "lease_begin", "lease_end", "rent", "utilities",
    "furniture", "concessions", "source1", "source2", "rent_conc1", "rent_conc2", "loc_view1",
    "loc_view2", "design1", "design2", "age_cond1", "age_cond2", "other1", "other2", "other3",
    "other4", "rooms_total", "bedrooms", "baths", "gla"};
// Suffixes that exist for the comparables only; the subject has no adjustments or totals.
const char* const AdjustmentKeys[] = {
    "rent_conc1_adj", "rent_conc2_adj", "loc_view1_adj", "loc_view2_adj", "design1_adj",
    "design2_adj", "age_cond1_adj", "age_cond2_adj", "rooms_adj1", "rooms_adj2", "gla_adj",
    "other1_adj", "other2_adj", "other3_adj", "other4_adj", "plus", "minus", "net_adj",
    "gross_pct", "net_pct", "adjusted_rent"};
const char* const TextKeys[] = {"comments", "reconciliation", "estimate_as_of", "estimate_year",
                                "estimate_rent", "appraiser", "review_appraiser"};

// The documented key set, written out independently of the table.
std::set<std::string> DocumentedKeys() {
    // The set comes to 179 keys: the file ID, 24 for the subject, 28 + 21 for each of three
    // comparables, and 7 texts.
    std::set<std::string> keys = {"file_id"};
    for (const char* k : BlockKeys) {
        std::string s = k;
        if (s != "prox1" && s != "prox2" && s != "rent_conc1" && s != "rent_conc2")
            keys.insert("subject." + s);
        for (int c = 1; c <= 3; ++c) keys.insert("comp" + std::to_string(c) + "." + s);
    }
    for (const char* k : AdjustmentKeys)
        for (int c = 1; c <= 3; ++c) keys.insert("comp" + std::to_string(c) + "." + k);
    for (const char* k : TextKeys) keys.insert(k);
    return keys;
}

// A text of n characters that uses CP437 beyond ASCII.
std::string Filler(size_t n, int seed) {
    // Each third byte, from the first on, lies in 0x80 to 0xFF and the others in A to Z, so no
    // byte is a NUL that would end the text early. With seed 0 the text begins 0x80, 'B', 'C',
    // 0x83.
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(i % 3 == 0 ? 0x80 + (seed + i) % 128 : 'A' + (seed + i) % 26);
    return s;
}

TEST(ReportKeysTest, MatchTheDocumentedKeysAndTileTheRecord) {
    std::set<std::string> names;
    for (const ReportKey& k : ReportKeys()) names.insert(k.name);
    EXPECT_EQ(names, DocumentedKeys());
    // The set folds equal names together, so a repeated key passes the comparison above and shows
    // only as a smaller count here.
    EXPECT_EQ(names.size(), ReportKeys().size()) << "a key appears twice";

    // Every byte of the record belongs to exactly one slot, except the
    // form number, the save date and the reserved last byte; each field
    // leaves room for its NUL.
    int owner[sizeof(AddendumRecord)] = {};
    for (const ReportKey& k : ReportKeys()) {
        // Strictly less: a text of full length must still have a byte after it in the slot for the
        // NUL.
        EXPECT_LT(k.length, k.slot) << k.name;
        for (int i = k.offset; i < k.offset + k.slot; ++i) ++owner[i];
    }
    for (size_t i = 0; i < sizeof owner / sizeof owner[0]; ++i) {
        // Bytes 0 to 9 are the file ID with its NUL and do have a key; 10 to 15 hold the form
        // number and save date.
        bool header = i >= 10 && i < 16;
        // The conditional binds last: 0 owners are expected for the header bytes or byte 5087, and
        // 1 for the rest. A 2 would mean overlapping slots.
        EXPECT_EQ(owner[i], header || i == 5087 ? 0 : 1) << "record byte " << i;
    }
}

TEST(ReportKeysTest, PlaceFieldsWhereTheLayoutSays) {
    struct Case { const char* name; int offset; int length; };
    // Comparable blocks start at 352, 996 and 1640, 644 bytes apart, and the sums add the field's
    // place within its block. The third block therefore ends at 2284, where the comments begin.
    const Case cases[] = {
        {"file_id", 0, 9},          {"subject.address1", 16, 17}, {"subject.rent", 90, 6},
        {"subject.gla", 319, 5},     {"comp1.address1", 352, 20},  {"comp2.source2", 996 + 253, 20},
        {"comp3.adjusted_rent", 1640 + 634, 8}, {"comp2.plus", 996 + 615, 1},
        {"comments", 2284, 1399},    {"review_appraiser", 5062, 24},
    };
    for (const Case& c : cases) {
        const ReportKey* found = nullptr;
        for (const ReportKey& k : ReportKeys())
            if (k.name == c.name) found = &k;
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->offset, c.offset) << c.name;
        EXPECT_EQ(found->length, c.length) << c.name;
    }
}

TEST(ReportJsonTest, RoundTripsEveryKeyAtFullLength) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    AddendumRecord r = Blank();
    auto* bytes = reinterpret_cast<char*>(&r);
    int seed = 0;
    for (const ReportKey& k : ReportKeys()) {
        // Import reformats the file ID, so filler might not come back unchanged; it is set by hand
        // below.
        if (k.name == "file_id") continue;
        // The seed moves on with each key, so neighbouring fields get different texts and a value
        // landing in the wrong slot is noticed.
        std::string text = Filler(k.length, seed++);
        std::memcpy(bytes + k.offset, text.data(), text.size());
    }
    // Already in stored form, nine characters padded with blanks on the right, so import leaves it
    // as it is.
    std::memcpy(r.FileId, "ABC 12   ", 9);
    // Import sets the form number to 8 itself; another value here would fail the comparison at the
    // end.
    r.FormNumber = 8;
    // Day, month, year: the export turns this into 1988-01-05.
    r.SaveDate = {5, 1, 1988};

    std::string json = ReportToJson(r);
    nlohmann::json j = nlohmann::json::parse(json);
    EXPECT_EQ(j["save_date"], "1988-01-05");
    EXPECT_EQ(j["file_id"], "ABC 12   ");
    // One more than the key table, because save_date is written without having an entry there.
    EXPECT_EQ(j.size(), ReportKeys().size() + 1);

    AddendumRecord back = Blank();
    std::string error;
    ASSERT_TRUE(ReportFromJson(json, back, error)) << error;
    back.SaveDate = r.SaveDate;   // not taken on import
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST(ReportJsonTest, CodePageTextsAsUnicode) {
    AddendumRecord r = Blank();
    // In CP437 0x82 is e acute, 0xA4 n tilde, 0xAE the left guillemet and 0xAB one half.
    std::strcpy(r.Appraiser, "Jos\x82 M\xA4oz \xAE\xAB");
    nlohmann::json j = nlohmann::json::parse(ReportToJson(r));
    EXPECT_EQ(j["appraiser"].get<std::string>(), "Jos\u00e9 M\u00f1oz \u00ab\u00bd");
    // An all-zero date is exported as an empty text, and empty fields keep their keys.
    EXPECT_EQ(j["save_date"], "");
    EXPECT_EQ(j["comp3.gla"], "");
}

TEST(ReportJsonTest, ImportOfASubsetLeavesTheRestEmpty) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    AddendumRecord r = Blank();
    std::string error;
    // The save date is not even a date, yet import succeeds: the key is accepted and its value
    // ignored.
    ASSERT_TRUE(ReportFromJson(R"({"file_id":"abc","comp2.rent":"$1,250","save_date":"x"})", r, error))
        << error;
    EXPECT_EQ(std::memcmp(r.FileId, "abc      \0", 10), 0);
    EXPECT_STREQ(r.Comp[1].Rent, "$1,250");
    EXPECT_EQ(r.FormNumber, 8);
    // Built from zeroes, so the memcmp also proves that the save date and the fields not named
    // stayed empty.
    AddendumRecord expect = Blank();
    std::memcpy(expect.FileId, r.FileId, 10);
    expect.FormNumber = 8;
    std::strcpy(expect.Comp[1].Rent, "$1,250");
    EXPECT_EQ(std::memcmp(&r, &expect, sizeof r), 0);
}

TEST(ReportJsonTest, FileIdFormattedAsTheCommandLineDoes) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    struct Case { const char* id; const char* stored; };
    // An ID of digits is trimmed and set to the right of nine places, so "  42 " becomes seven
    // blanks and 42. Others are set to the left with their case kept, and an empty one stays
    // empty.
    const Case cases[] = {{"123", "      123"}, {"  42 ", "       42"}, {"ab1", "ab1      "},
                          {"", ""}};
    for (const Case& c : cases) {
        AddendumRecord r = Blank();
        std::string error;
        ASSERT_TRUE(ReportFromJson(std::string(R"({"file_id":")") + c.id + "\"}", r, error)) << error;
        EXPECT_STREQ(r.FileId, c.stored) << c.id;
    }
}

TEST(ReportJsonTest, RefusalsNameTheKeyAndStoreNothing) {
    struct Case { std::string json; std::string inError; };
    const Case cases[] = {
        {R"({"subject.prox1":"x"})", "subject.prox1"},        // no such slot for the subject
        {R"({"comp1.rent":"x","comp4.rent":"y"})", "comp4.rent"},
        {R"({"subject.gla":"123456"})", "subject.gla"},       // 6 of 5 characters
        {R"({"estimate_year":"\u00e9\u00e9\u00e9"})", "estimate_year"},
        {R"({"appraiser":"5 \u20ac"})", "appraiser"},         // euro sign: not in CP437
        {R"({"comments":"a\u0000b"})", "comments"},           // a NUL would cut the text
        {R"({"comp1.gla":12})", "comp1.gla"},
        {R"({"file_id":"1234567890"})", "file_id"},
        {R"(["comments"])", "object"},
        {R"({"comments":)", "JSON"},
    };
    for (const Case& c : cases) {
        AddendumRecord r = Blank();
        // A marker in a field that some of the cases aim at, so a partial import would overwrite
        // it.
        std::strcpy(r.Comments, "untouched");
        std::string error;
        EXPECT_FALSE(ReportFromJson(c.json, r, error)) << c.json;
        EXPECT_NE(error.find(c.inError), std::string::npos) << c.json << " -> " << error;
        EXPECT_STREQ(r.Comments, "untouched") << c.json;
    }
}

TEST(ReportJsonTest, Cp437Mapping) {
    // Starts at 1 because a NUL ends the text in Cp437ToUtf8.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(all.c_str(), all.size()), back));
    EXPECT_EQ(back, all);
    // Controls may come as themselves or as their PC glyphs.
    ASSERT_TRUE(Utf8ToCp437("\r\u266a", back));
    // U+266A, the eighth note, is the PC glyph of byte 0x0D, so both characters come back as a
    // carriage return.
    EXPECT_EQ(back, "\r\r");
    EXPECT_FALSE(Utf8ToCp437("\xC3", back));        // cut UTF-8
    EXPECT_FALSE(Utf8ToCp437("\xC3\x28", back));    // bad continuation
}

}  // namespace

namespace {

// The list's own JSON quoting must read as the JSON library's: every byte,
// the texts that stop at a NUL or at the slot's end.
TEST(ReportJsonTest, AppendJsonTextWritesWhatTheJsonLibraryWrites) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    // The limit may lie past the text's end (13 for 12 characters) or before it (6 gives "no
    // NUL"). The explicit length 9 keeps the NUL inside the string, and only "cut" is written.
    const struct {
        std::string text;
        size_t max;
    } cases[] = {
        {all, all.size()},
        {"", 0},
        {"12 Oak \"St\"\\", 13},
        {std::string("cut\0after", 9), 9},
        {"no NUL at the end", 6},
    };
    for (const auto& c : cases) {
        std::string ours;
        AppendJsonText(ours, c.text.c_str(), c.max);
        // By default dump() leaves non-ASCII characters as UTF-8 and adds the surrounding quotes,
        // so AppendJsonText must do both to match.
        EXPECT_EQ(ours, nlohmann::json(Cp437ToUtf8(c.text.c_str(), c.max)).dump()) << c.text;
    }
}

}  // namespace
