// Every review rule on the demo report changed just enough to break it, and
// changed nearly as much without breaking it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "review/review_rules.h"
#include "store/figures.h"
#include "store/report_json.h"
#include "pc/test_support.h"

namespace {

using Edits = std::vector<std::pair<const char*, const char*>>;

// Read anew on each call, so that the edits of one case cannot reach the next. The check is an
// EXPECT because Google Test allows ASSERT only in functions that return nothing.
AddendumRecord DemoReport() {
    std::ifstream in(RS_SOURCE_DIR "/demo/sample-report.json");
    std::stringstream json;
    json << in.rdbuf();
    AddendumRecord r{};
    std::string error;
    EXPECT_TRUE(ReportFromJson(json.str(), r, error)) << error;
    return r;
}

// The slot of a key, checked to hold the text.
char* Slot(AddendumRecord& r, const std::string& key, const char* text) {
    // The key table gives each field's offset from the start of the record, so a case can name a
    // field by its report file key and write to it directly, without the editor's own input
    // handling.
    for (const ReportKey& k : ReportKeys())
        if (k.name == key) {
            EXPECT_LE(std::strlen(text), k.length) << key;
            return reinterpret_cast<char*>(&r) + k.offset;
        }
    ADD_FAILURE() << "no key " << key;
    // The failure is recorded but does not stop the caller, which copies its text to whatever
    // address it gets; a null pointer here would crash the run instead of reporting the key.
    return reinterpret_cast<char*>(&r.Reserved);
}

// Tells by its ending whether a key is one of the figures under the grid. The dot in front makes
// the whole last part match: "comp1.net_adj" is computed, "comp1.loc_view1_adj" is not. The size
// test comes first because the subtraction would wrap round for a key shorter than the ending.
bool IsComputed(const std::string& key) {
    for (const char* k : {".plus", ".minus", ".net_adj", ".adjusted_rent", ".net_pct", ".gross_pct"})
        if (key.size() > std::strlen(k) && key.compare(key.size() - std::strlen(k), std::string::npos, k) == 0)
            return true;
    return false;
}

// The edits, then the figures the grid computes for each comparable whose
// figures the edits leave alone, as the editor would have stored them.
AddendumRecord Edited(const Edits& edits) {
    AddendumRecord r = DemoReport();
    bool keepFigures[3] = {};
    for (const auto& [key, text] : edits) {
        char* slot = Slot(r, key, text);
        std::strcpy(slot, text);
        // The digit after "comp" picks the comparable: "comp2.plus" gives '2' - '1' = 1. This
        // holds only while every computed key starts with "comp" and a digit from 1 to 3, as
        // keepFigures has three places.
        if (IsComputed(key)) keepFigures[key[4] - '1'] = true;
    }
    // Runs after all the edits, because a figure depends on several fields together. With RENTAL
    // #2's adjustments at -180 and -150 beside the demo's remaining +40, the net is -290.
    for (int k = 0; k < 3; ++k) {
        // Recomputing would undo the very edit a stale figures case makes: an adjusted rent of
        // 1900 set for RENTAL #1 would turn back into 1850. One edited figure keeps all the
        // figures of its comparable, and the other comparables are still computed.
        if (keepFigures[k]) continue;
        ComputeFigures(r.Comp[k], 'X');
    }
    return r;
}

// One line for each finding, with its rule, field and text. An empty list gives "(none)", so a
// test that expects no findings can compare strings and print the unexpected ones when it fails.
std::string Describe(const std::vector<Finding>& findings) {
    std::string s;
    for (const Finding& f : findings) s += std::string(ReviewRules[f.rule].name) + " " + FindingKey(f) + ": " + f.text + "\n";
    return s.empty() ? "(none)" : s;
}

// The other tests rest on this one: a case can expect exactly one finding only because the
// unedited demo gives none. A change to the sample report that brings in a finding breaks the
// cases as well.
TEST(ReviewRules, TheDemoReportPasses) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    EXPECT_EQ(Describe(ReviewReport(DemoReport(), ReviewLimits{})), "(none)");
}

// One rule broken and then nearly broken. The two sets of edits sit close to the limit on either
// side: +180 of 1795 is 10.03 % and is found, +179 is 9.97 % and passes. A rule may have several
// cases, one for each field or form of text it treats differently.
struct RuleCase {
    ReviewRuleId rule;
    const char* key;      // the field the finding names
    // Compared character by character, so a change of wording in the rule table has to be made
    // here too. Percentages are cut to whole numbers, not rounded: 385 of 1865 is 20.6 % and is
    // written as 20%.
    const char* text;     // the finding's text
    // Each set is applied to a fresh demo, not one on top of the other, so pass has to repeat any
    // edit of fail that it still needs.
    Edits fail, pass;
};

// The demo: RENTAL #1 rent 1795 (adjusted 1850), #2 1900 (1865), #3 1725
// (1915); estimate 1,875 as of December 22, 26.
const RuleCase RuleCases[] = {
    {LineAdjustmentRule, "comp1.loc_view1_adj", "RENTAL #1: Loc/View 1 adjustment +180 is 10% of the rent (limit 10%)",
     {{"comp1.loc_view1_adj", "+180"}}, {{"comp1.loc_view1_adj", "+179"}}},
    // A negative net counts by its size: -290 of 1900 is 15.26 %.
    {NetAdjustmentRule, "comp2.loc_view1_adj", "RENTAL #2: net adjustment -290 is 15% of the rent (limit 15%)",
     {{"comp2.loc_view1_adj", "-180"}, {"comp2.gla_adj", "-150"}},
     {{"comp2.loc_view1_adj", "-180"}, {"comp2.gla_adj", "-140"}}},
    {GrossAdjustmentRule, "comp3.other3_adj", "RENTAL #3: gross adjustment 432 is 25% of the rent (limit 25%)",
     {{"comp3.other2_adj", "-100"}, {"comp3.other3_adj", "+102"}},
     {{"comp3.other2_adj", "-100"}, {"comp3.other3_adj", "+101"}}},
    // The grid reads a date's month, and nothing of a bracketed amount.
    {FigureNotNumberRule, "estimate_rent", "the estimated rent: \"12/22/26\" is not a number (read as 12)",
     {{"estimate_rent", "12/22/26"}}, {{"estimate_rent", "1875 est."}}},
    {FigureNotNumberRule, "comp1.rent", "RENTAL #1 rent: \"about 1800\" is not a number (read as 0)",
     {{"comp1.rent", "about 1800"}}, {{"comp1.rent", "$1,795 est."}}},
    {FigureNotNumberRule, "comp2.gla_adj", "RENTAL #2 GLA adjustment: \"(25)\" is not a number (read as 0)",
     {{"comp2.gla_adj", "(25)"}}, {{"comp2.gla_adj", "N/A"}}},
    {NotNumberRule, "subject.utilities", "subject utilities: \"Tenant pays\" is not a number",
     {{"subject.utilities", "Tenant pays"}}, {{"subject.utilities", "Included"}}},
    {NotNumberRule, "comp2.gla", "RENTAL #2 living area: \"~1510\" is not a number",
     {{"comp2.gla", "~1510"}}, {{"comp2.gla", "1,510"}}},
    {NegativeRule, "comp3.bedrooms", "RENTAL #3 bedrooms: -3 is negative", {{"comp3.bedrooms", "-3"}},
     {{"comp3.bedrooms", "-0"}}},
    {LeaseOrderRule, "comp1.lease_end", "RENTAL #1: the lease ends 02/28/2025 before it begins 03/01/2026",
     {{"comp1.lease_end", "02/28/2025"}}, {{"comp1.lease_end", "03/2026"}}},
    {DateUnreadableRule, "comp2.lease_begin", "RENTAL #2 lease begins: the date \"mid June\" cannot be read",
     {{"comp2.lease_begin", "mid June"}}, {{"comp2.lease_begin", "June 15, 2026"}}},
    {DateUnreadableRule, "estimate_year", "the estimate's year: the date \"2O\" cannot be read",
     {{"estimate_year", "2O"}}, {{"estimate_as_of", "12/22/2026"}, {"estimate_year", ""}}},
    // Twelve months back to the day is still recent.
    {LeaseOldRule, "comp3.lease_begin",
     "RENTAL #3: the lease begins 12/21/2025, more than 12 months before the estimate's date 12/22/2026",
     {{"comp3.lease_begin", "12/21/2025"}}, {{"comp3.lease_begin", "12/22/2025"}}},
    {LeaseAfterRule, "comp3.lease_begin", "RENTAL #3: the lease begins 12/23/2026, after the estimate's date 12/22/2026",
     {{"comp3.lease_begin", "12/23/2026"}}, {{"comp3.lease_begin", "December 22, 2026"}}},
    {EstimateMissingRule, "estimate_rent", "the estimated monthly rent is empty", {{"estimate_rent", " "}},
     {{"estimate_rent", "1875"}}},
    {EstimateDateMissingRule, "estimate_as_of", "the estimate's date is missing", {{"estimate_as_of", ""}},
     {{"estimate_as_of", "Dec 22"}}},
    {EstimateDateMissingRule, "estimate_year", "the estimate's date has no year", {{"estimate_year", ""}},
     {{"estimate_as_of", "December 22, 2026"}, {"estimate_year", ""}}},
    {EstimateRangeRule, "estimate_rent", "the estimate 1916 is outside the adjusted rents 1850 to 1915",
     {{"estimate_rent", "1,916"}}, {{"estimate_rent", "1,915"}}},
    // RENTAL #3 at 2500 adjusts to 2690: 2250 is 20.6 % from 1865.
    {EstimateDistanceRule, "estimate_rent", "the estimate 2250 is 20% from the nearest adjusted rent 1865 (limit 10%)",
     {{"comp3.rent", "2500"}, {"estimate_rent", "2,250"}}, {{"comp3.rent", "2500"}, {"estimate_rent", "2,050"}}},
    // A column wholly empty is no comparable.
    {AddressNoRentRule, "comp2.rent", "RENTAL #2: an address and no rent", {{"comp2.rent", ""}},
     {{"comp2.rent", ""}, {"comp2.address1", ""}, {"comp2.address2", ""}, {"comp2.loc_view1_adj", ""},
      {"comp2.age_cond2_adj", ""}, {"comp2.gla_adj", ""}, {"comp2.net_adj", ""}, {"comp2.adjusted_rent", ""},
      {"comp2.minus", ""}, {"comp2.net_pct", ""}, {"comp2.gross_pct", ""}}},
    {RentNoAddressRule, "comp2.address1", "RENTAL #2: a rent and no address",
     {{"comp2.address1", " "}, {"comp2.address2", ""}}, {{"comp2.address1", ""}}},
    {SameAddressRule, "comp3.address1", "RENTAL #1 and RENTAL #3 have the same address \"1207 CEDAR LANE Portland, OR 97210\"",
     {{"comp3.address1", "1207 CEDAR LANE"}, {"comp3.address2", "Portland, OR 97210"}},
     {{"comp3.address1", "1207 Cedar Ln Unit 2"}, {"comp3.address2", "Portland OR 97210"}}},
    {SubjectAddressRule, "comp2.address1", "RENTAL #2 has the subject's address \"418 harbor view Portland OR 97210\"",
     {{"comp2.address1", "418 harbor view"}, {"comp2.address2", "Portland OR 97210"}},
     {{"comp2.address1", "418 Harbor View"}}},
    {ReconciliationEmptyRule, "reconciliation", "the final reconciliation is empty", {{"reconciliation", "   "}},
     {{"reconciliation", "See comments."}}},
    {AppraiserEmptyRule, "appraiser", "the appraiser's name is empty", {{"appraiser", ""}},
     {{"review_appraiser", ""}}},
    // A report stored by an older program; the mark's character is the
    // user's, so an empty box is no fault.
    {FiguresStaleRule, "comp1.rent",
     "RENTAL #1: the figures under the grid do not match its adjustments (should be adjusted rent 1850); retype its rent",
     {{"comp1.adjusted_rent", "1900"}}, {{"comp1.plus", ""}}},
    {FiguresStaleRule, "comp2.rent",
     "RENTAL #2: the figures under the grid do not match its adjustments (should be the (-) box); retype its rent",
     {{"comp2.plus", "X"}}, {{"comp2.minus", "*"}}},
    {FiguresStaleRule, "comp3.rent",
     "RENTAL #3: the figures under the grid do not match its adjustments (should be gross 13%); retype its rent",
     {{"comp3.gross_pct", "31"}}, {{"comp3.gross_pct", "13"}}},
};

TEST(ReviewRules, EachRuleFailsAndPasses) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    // Marks the rules that have a case; the loop at the end then fails for a rule added to the
    // enum without one.
    bool covered[ReviewRuleCount] = {};
    for (const RuleCase& c : RuleCases) {
        const char* name = ReviewRules[c.rule].name;
        covered[c.rule] = true;
        const std::vector<Finding> failing = ReviewReport(Edited(c.fail), ReviewLimits{});
        // Exactly one finding is wanted, so edits that also break a second rule fail here. It is
        // an ASSERT because the lines below read failing[0], which an empty list does not have;
        // the cases after it are then not run.
        ASSERT_EQ(failing.size(), 1u) << name << ":\n" << Describe(failing);
        EXPECT_EQ(failing[0].rule, c.rule) << Describe(failing);
        EXPECT_EQ(FindingKey(failing[0]), c.key) << name;
        EXPECT_EQ(failing[0].text, c.text) << name;
        // With a single finding in the list, HasError has to agree with the severity of that
        // finding's rule, so warnings and errors are both tried across the table.
        EXPECT_EQ(HasError(failing), ReviewRules[c.rule].severity == Severity::Error) << name;
        // Looks for findings of every rule, not just the one under test: the passing edits may not
        // set off another rule either.
        EXPECT_EQ(Describe(ReviewReport(Edited(c.pass), ReviewLimits{})), "(none)") << name << " (passing case)";
    }
    for (int r = 0; r < ReviewRuleCount; ++r) EXPECT_TRUE(covered[r]) << ReviewRules[r].name << " has no case";
}

TEST(ReviewRules, ErrorsComeFirstAndAFindingLeadsToItsField) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    // The edits are given in neither order of the result. The appraiser rule stands near the end
    // of the table but comes first as an error; the other two are warnings and follow in table
    // order, the line adjustment before the unreadable date.
    const std::vector<Finding> findings =
        ReviewReport(Edited({{"comp1.loc_view1_adj", "+180"}, {"appraiser", ""}, {"comp3.lease_begin", "soon"}}),
                     ReviewLimits{});
    ASSERT_EQ(findings.size(), 3u) << Describe(findings);
    EXPECT_EQ(findings[0].rule, AppraiserEmptyRule);
    EXPECT_EQ(findings[1].rule, LineAdjustmentRule);
    EXPECT_EQ(findings[2].rule, DateUnreadableRule);
    // The places: screen 5 position 3, screen 2 position 18 + 1, screen 1
    // position 14 + 2 x 12.
    const int expected[3][2] = {{5, 3}, {2, 19}, {1, 38}};
    for (int i = 0; i < 3; ++i) {
        // Starts from 0, which is none of the expected places, so a FindingPlace that left either
        // value unset would be noticed.
        int screen = 0, position = 0;
        FindingPlace(findings[i], screen, position);
        EXPECT_EQ(screen, expected[i][0]) << findings[i].text;
        EXPECT_EQ(position, expected[i][1]) << findings[i].text;
    }
}

TEST(ReviewRules, LimitsComeFromTheSetting) {
    pc::testing::TestMachine program;   // the program's routines run in its memory
    ReviewLimits limits;
    std::string why;
    // The names may come in any order, with a blank after a comma, and a percentage may have a
    // fraction.
    ASSERT_TRUE(ParseReviewLimits("net=20, lease-months=24,line=12.5", limits, why)) << why;
    EXPECT_EQ(limits.netPct, 20);
    // At 24 months the lease begun 12/21/2025 in the report below is recent enough; at the default
    // 12 it is one day too old for an estimate of 12/22/2026.
    EXPECT_EQ(limits.leaseMonths, 24);
    EXPECT_EQ(limits.linePct, 12.5);
    EXPECT_EQ(limits.grossPct, 25);   // unnamed limits keep their defaults
    // The net case above passes at 20 %, the line case at 12.5 %.
    EXPECT_TRUE(ReviewReport(Edited({{"comp2.loc_view1_adj", "-180"}, {"comp2.gla_adj", "-150"},
                                     {"comp1.loc_view1_adj", "+180"}, {"comp3.lease_begin", "12/21/2025"}}),
                             limits)
                    .empty());

    // In turn: no equals sign, no value, a value that is no number, an unknown name, a fraction of
    // a month, a zero and a negative limit.
    for (const char* bad : {"net", "net=", "net=abc", "nett=20", "lease-months=1.5", "gross=0", "estimate=-5"}) {
        ReviewLimits l;
        // A value unlike the default, so that the 15 expected afterwards shows the limits were
        // reset and not merely left alone.
        l.netPct = 99;
        EXPECT_FALSE(ParseReviewLimits(bad, l, why)) << bad;
        EXPECT_EQ(l.netPct, 15) << bad << ": the defaults stand";
        // The reason has to quote the refused part as it was written, so that a user can find it
        // in the setting.
        EXPECT_NE(why.find(bad), std::string::npos) << why;
    }
    // An empty setting is valid. limits still holds net=20 from the first call, so the 15 below
    // shows that each call starts again from the defaults and adds nothing to earlier values.
    EXPECT_TRUE(ParseReviewLimits("", limits, why));
    EXPECT_EQ(limits.netPct, 15);
}

}  // namespace
