// The save's three-way merge over the record layout: each kind of field
// (texts, numbers, adjustments, the long texts, the estimate and names),
// the computed figures that follow the merged values, and the units
// themselves (every byte of the record once, a caption from the form).
#include "store/report_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/test_support.h"
#include "store/figures.h"
#include "store/report_json.h"

namespace {

const ReportKey& Key(const std::string& name) {
    for (const ReportKey& k : ReportKeys())
        if (k.name == name) return k;
    throw std::runtime_error("no key " + name);
}
void Set(AddendumRecord& r, const std::string& name, const std::string& text) {
    const ReportKey& k = Key(name);
    char* p = reinterpret_cast<char*>(&r) + k.offset;
    std::memset(p, 0, k.slot);
    std::memcpy(p, text.data(), std::min<size_t>(text.size(), k.length));
}
std::string Get(const AddendumRecord& r, const std::string& name) {
    const ReportKey& k = Key(name);
    const char* p = reinterpret_cast<const char*>(&r) + k.offset;
    return std::string(p, strnlen(p, k.length));
}
std::vector<std::string> ConflictCaptions(const MergeResult& m) {
    std::vector<std::string> c;
    for (size_t i : m.conflicts) c.push_back(MergeUnits()[i].Caption());
    return c;
}

AddendumRecord Base() {
    AddendumRecord r{};
    std::memcpy(r.FileId, "     2001", 10);
    r.FormNumber = 8;
    Set(r, "subject.address1", "12 ELM ST");
    Set(r, "subject.address2", "SPRINGFIELD");
    Set(r, "comp1.rent", "1000");
    Set(r, "comp1.loc_view1_adj", "+50");
    Set(r, "comp2.rent", "900");
    Set(r, "comments", std::string(600, 'c') + " market steady");
    Set(r, "reconciliation", "Weighted to comp 1.");
    Set(r, "appraiser", "J. SMITH");
    Set(r, "estimate_rent", "1,050");
    for (ComparableBlock& c : r.Comp) ComputeFigures(c, 'X');
    return r;
}

// One field, changed here, there, on both sides alike or differently.
TEST(ReportMerge, EachKindOfFieldByWhichSideChangedIt) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    struct Case {
        const char* key;
        const char* ours;     // nullptr: unchanged here
        const char* theirs;   // nullptr: unchanged there
        const char* merged;   // nullptr: a conflict, ours held until answered
    };
    const std::string longText = std::string(600, 'c') + " market steady";
    const std::string longer = longText + " indeed", earlier = "Rents " + longText;
    const Case cases[] = {
        {"subject.address2", nullptr, "SHELBYVILLE", "SHELBYVILLE"},
        {"subject.address2", "CAPITAL CITY", nullptr, "CAPITAL CITY"},
        {"subject.address2", "OGDENVILLE", "OGDENVILLE", "OGDENVILLE"},
        {"subject.address2", "OGDENVILLE", "SHELBYVILLE", nullptr},
        {"subject.address1", "", nullptr, ""},            // erased here
        {"subject.address1", nullptr, "", ""},            // erased there
        {"comp2.rent", nullptr, "$950", "$950"},
        {"comp1.loc_view1_adj", "-25", "+75", nullptr},
        {"comp3.gla_adj", nullptr, "+10", "+10"},          // empty in the base
        {"comp1.bedrooms", "2", "3", nullptr},
        {"comments", nullptr, longer.c_str(), longer.c_str()},
        // A long text is one unit: changes at its two ends still meet.
        {"comments", earlier.c_str(), longer.c_str(), nullptr},
        {"estimate_rent", "1,075", nullptr, "1,075"},
        {"appraiser", "J. SMITH, MAI", "JOHN SMITH", nullptr},
        {"review_appraiser", nullptr, "A. JONES", "A. JONES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " ours " + (c.ours ? c.ours : "-") + " theirs " + (c.theirs ? c.theirs : "-"));
        const AddendumRecord base = Base();
        AddendumRecord ours = base, theirs = base;
        if (c.ours) Set(ours, c.key, c.ours);
        if (c.theirs) Set(theirs, c.key, c.theirs);
        MergeResult m;
        MergeReports(&base, ours, theirs, m);
        if (c.merged) {
            EXPECT_TRUE(m.conflicts.empty());
            EXPECT_EQ(Get(m.merged, c.key), c.merged);
        } else {
            ASSERT_EQ(m.conflicts.size(), 1u);
            EXPECT_EQ(MergeUnits()[m.conflicts[0]].offset, Key(c.key).offset);
            EXPECT_EQ(Get(m.merged, c.key), c.ours);
            TakeTheirs(m.merged, theirs, MergeUnits()[m.conflicts[0]]);
            EXPECT_EQ(Get(m.merged, c.key), c.theirs);
        }
        // Every other field is the base's still.
        for (const ReportKey& k : ReportKeys())
            if (k.name != c.key) {
                EXPECT_EQ(Get(m.merged, k.name), Get(base, k.name)) << k.name;
            }
    }
}

// Changes on both sides to different fields all arrive; only the fields
// changed on both sides differently are asked, in the order of the form.
TEST(ReportMerge, ChangesToDifferentFieldsAllArriveAndConflictsComeInFormOrder) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    const AddendumRecord base = Base();
    AddendumRecord ours = base, theirs = base;
    Set(ours, "subject.address2", "CAPITAL CITY");
    Set(theirs, "subject.address1", "14 ELM ST");
    Set(ours, "appraiser", "J. SMITH, MAI");
    Set(theirs, "appraiser", "JOHN SMITH");
    Set(ours, "comp3.prox1", "0.5 MI N");
    Set(theirs, "comp3.prox1", "0.4 MI N");
    MergeResult m;
    MergeReports(&base, ours, theirs, m);
    EXPECT_EQ(Get(m.merged, "subject.address1"), "14 ELM ST");
    EXPECT_EQ(Get(m.merged, "subject.address2"), "CAPITAL CITY");
    EXPECT_EQ(ConflictCaptions(m), (std::vector<std::string>{"RENTAL #3 Prox 1", "Appraiser"}));
    EXPECT_TRUE(TookTheirs(m.merged, ours));
    EXPECT_EQ(std::memcmp(m.merged.FileId, ours.FileId, 16), 0) << "the header is the save's";
}

// Nothing known of the base: every field the two hold differently is asked.
TEST(ReportMerge, WithoutABaseEveryDifferenceIsAsked) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    const AddendumRecord base = Base();
    AddendumRecord ours = base, theirs = base;
    Set(ours, "subject.address2", "CAPITAL CITY");
    Set(theirs, "subject.address1", "14 ELM ST");
    MergeResult m;
    MergeReports(nullptr, ours, theirs, m);
    EXPECT_EQ(ConflictCaptions(m), (std::vector<std::string>{"SUBJECT address 1", "SUBJECT address 2"}));
    EXPECT_FALSE(TookTheirs(m.merged, ours));
}

// The figures are not merged: a rent changed there and an adjustment here
// give the totals of both, computed again; a comparable whose inputs stay
// ours keeps ours, whatever the other side's figures say.
TEST(ReportMerge, FiguresAreComputedAgainFromTheMergedValues) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    const AddendumRecord base = Base();
    AddendumRecord ours = base, theirs = base;
    Set(theirs, "comp1.rent", "1,200");
    ComputeFigures(theirs.Comp[0], 'X');
    Set(ours, "comp1.design1_adj", "-100");
    ComputeFigures(ours.Comp[0], 'X');
    Set(theirs, "comp2.net_adj", "999");   // a figure differing there only
    Set(theirs, "comp2.gross_pct", "99");
    MergeResult m;
    MergeReports(&base, ours, theirs, m);
    ASSERT_TRUE(m.conflicts.empty());
    ComputeMergedFigures(m.merged, ours, 'X');
    const ComparableBlock& c1 = m.merged.Comp[0];
    EXPECT_STREQ(c1.Rent, "1,200");
    EXPECT_STREQ(c1.Design1Adj, "-100");
    EXPECT_STREQ(c1.NetAdj, "50");
    EXPECT_STREQ(c1.Minus, "X");
    EXPECT_STREQ(c1.Plus, "");
    EXPECT_STREQ(c1.AdjustedRent, "1150");
    EXPECT_STREQ(c1.GrossPct, "12");
    EXPECT_STREQ(c1.NetPct, "4");
    EXPECT_STREQ(m.merged.Comp[1].NetAdj, ours.Comp[1].NetAdj);
    EXPECT_STREQ(m.merged.Comp[1].GrossPct, ours.Comp[1].GrossPct);
}

// The units cover the record once with the figures and the header: no
// byte is merged twice or left to chance. (That each has its label from
// the form is checked where the table is built.)
TEST(ReportMerge, UnitsCoverTheRecordOnceAndCarryTheFormsCaptions) {
    std::vector<int> seen(sizeof(AddendumRecord), 0);
    for (const MergeUnit& u : MergeUnits()) {
        EXPECT_LE(u.length + 1u, u.slot) << u.Caption();
        for (size_t i = u.offset; i < u.offset + u.slot; ++i) ++seen[i];
    }
    auto mark = [&](size_t from, size_t n) {
        for (size_t i = from; i < from + n; ++i) ++seen[i];
    };
    mark(0, offsetof(AddendumRecord, Subject));   // file ID, form number, save date
    for (int k = 0; k < 3; ++k) {
        size_t c = offsetof(AddendumRecord, Comp) + k * sizeof(ComparableBlock);
        mark(c + offsetof(ComparableBlock, Plus), sizeof(ComparableBlock) - offsetof(ComparableBlock, Plus));
    }
    mark(offsetof(AddendumRecord, Reserved), 1);
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "byte " << i;
    EXPECT_EQ(MergeUnits().size(), 24u + 3 * 43u + 7u);
    EXPECT_EQ(MergeUnits()[0].Caption(), "SUBJECT address 1");
    EXPECT_EQ(MergeUnits()[24 + 43 + 38].Caption(), "RENTAL #2 GLA adj");
    EXPECT_EQ(MergeUnits().back().Caption(), "Review Appraiser");
}

}  // namespace
