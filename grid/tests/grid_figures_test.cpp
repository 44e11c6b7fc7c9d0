// The figures of a comparable as the user sees them under the grid, and the
// sign rules applied when the cursor leaves an adjustment.
#include <vector>

#include "grid/tests/grid_fixture.h"

namespace grid_test {
namespace {

// Comparable 1's adjustment positions on grid screen 2, rows 3 to 17.
constexpr int Adj[15] = {15, 17, 19, 21, 23, 25, 27, 29, 30, 34, 36, 38, 40, 42, 44};

// One comparable's input and the figures expected from it. The texts are compared as stored in the
// fields, the two attributes as painted on the screen; net carries no sign, which shows only in
// minus.
struct TotalsCase {
    const char* name;
    int k;
    const char* rent;
    std::vector<const char*> adjustments;   // in row order
    const char* net;
    bool minus;
    const char* adjusted;
    const char* gross;
    uint16_t grossAttr;
    const char* netPct;
    uint16_t netAttr;
};

using ComputeTotalsTest = GridTest;

// In "mixed" the net is 50 - 25 + 100 = 125, but the gross adds the sizes to 175, so 17.5 % and
// 12.5 % of 1000 are cut to "17" and "12". A gross of 25 already warns. An upward net of 16 warns
// too, while the downward 25 in "minus" keeps the plain colour.
TEST_F(ComputeTotalsTest, FiguresMarksAndGuidelineColours) {
    const TotalsCase cases[] = {
        {"mixed", 0, "$1,000", {"+50", "-25", "+100"}, "125", false, "1125", "17", Field, "12", Field},
        {"minus", 1, "1000", {"-150", "-100"}, "250", true, "750", "25", Warn, "25", Field},
        {"net over 15", 2, "1000", {"+160"}, "160", false, "1160", "16", Field, "16", Warn},
        {"small", 0, "900", {"+5"}, "5", false, "905", "0", Field, "0", Field},
        {"decimal part ignored", 0, "1000", {"12.75"}, "12", false, "1012", "1", Field, "1", Field},
        {"all empty", 1, "1000", {}, "0", false, "1000", "0", Field, "0", Field},
        {"text starts a number", 0, "1000", {"75 est.", "N/A"}, "75", false, "1075", "7", Field, "7", Field},
        // Sums past 8 characters: asterisks; percentages of 100 or more: "**".
        {"huge sum", 0, "1000", std::vector<const char*>(15, "9999999"), "********", false, "********",
         "**", Warn, "**", Warn},
        // A rent past the 32-bit range is held exactly: the sum does not wrap.
        {"huge rent", 2, "99999999999", {"+50"}, "50", false, "********", "0", Field, "0", Field},
        // A negative rent: no share of it is shown, and nothing warns.
        {"negative rent", 1, "-1000", {"+50"}, "50", false, "-950", "**", Field, "**", Field},
        {"negative rent, big gross", 1, "-1", {"+50", "-50"}, "0", false, "-1", "**", Field, "**", Field},
        {"negative rent, gross 60 %", 0, "-500", {"+200", "-100"}, "100", false, "-400", "**", Field, "**", Field},
        {"negative rent, gross 530 %", 2, "-100", {"-530"}, "530", true, "-630", "**", Field, "**", Field},
    };
    for (const TotalsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case would inherit the adjustments of an earlier one on the same
        // comparable: "small" would still hold the -25 and +100 of "mixed".
        std::memset(&RecordBuffer(), 0, sizeof(AddendumRecord));
        SetRent(c.k, c.rent);
        // Adj lists comparable 1's positions, so comparable 3's first adjustment is 15 + 62 = 77.
        // Rows beyond the list stay empty and add nothing.
        for (size_t i = 0; i < c.adjustments.size(); ++i) Set(2, Adj[i] + 31 * c.k, c.adjustments[i]);
        ComputeTotals(c.k);

        EXPECT_EQ(Result(c.k, NetAmount), c.net);
        EXPECT_EQ(Result(c.k, Plus), c.minus ? "" : "X");
        EXPECT_EQ(Result(c.k, Minus), c.minus ? "X" : "");
        EXPECT_EQ(Result(c.k, AdjustedRent), c.adjusted);
        EXPECT_EQ(Result(c.k, GrossPct), c.gross);
        EXPECT_EQ(Result(c.k, NetPct), c.netPct);
        // Results start at entry 4 and repeat every 8 entries: for k = 1, r is entry 12 and its
        // gross percentage entry 15.
        const FieldDef* r = &FieldTable[4 + 8 * c.k];
        EXPECT_EQ(AttrOf(r[GrossPct]), c.grossAttr);
        EXPECT_EQ(AttrOf(r[NetPct]), c.netAttr);
        EXPECT_EQ(AttrOf(r[NetAmount]), Field);
        // Drawn as the user sees them: left-aligned, filled with "_".
        std::string net = std::string(c.net) + std::string(8 - std::strlen(c.net), '_');
        // The net field is 8 wide, so "125" is followed by five fill characters and "********" by
        // none. A longer expected text would make the fill count wrap round.
        EXPECT_EQ(Shown(r[NetAmount]), net);
        EXPECT_EQ(Shown(r[Plus]), c.minus ? "_" : "X");
        EXPECT_EQ(Shown(r[Minus]), c.minus ? "X" : "_");
    }
}

// With no rent to divide by, the percentages must stay as they were, while net and adjusted rent
// are still worked out: 0 + 100 = 100. A lone "$" counts as zero because no digits are left once
// it is cleaned.
TEST_F(ComputeTotalsTest, ZeroRentKeepsThePercentages) {
    for (const char* rent : {"0", "", "$"}) {
        // Entries 7 and 8 are comparable 1's gross and net percentages; the marker values would be
        // replaced if either were computed.
        SetFieldText(FieldTable[7], "33", 2);
        SetFieldText(FieldTable[8], "44", 2);
        SetRent(0, rent);
        Set(2, 15, "+100");
        ComputeTotals(0);
        EXPECT_EQ(Result(0, NetAmount), "100");
        EXPECT_EQ(Result(0, AdjustedRent), "100");
        EXPECT_EQ(Result(0, GrossPct), "33");
        EXPECT_EQ(Result(0, NetPct), "44");
    }
}

TEST_F(ComputeTotalsTest, ShorterResultLeavesNoOldCharactersInTheSlot) {
    SetRent(0, "1000");
    Set(2, 15, "+12345");
    ComputeTotals(0);
    Set(2, 15, "+5");
    ComputeTotals(0);
    const char* slot = RecordBuffer().Comp[0].NetAdj;
    // Looks at the raw bytes, because a string comparison would stop at the first terminator and
    // miss a leftover "2345" behind the "5".
    for (size_t i = 1; i < sizeof(RecordBuffer().Comp[0].NetAdj); ++i) EXPECT_EQ(slot[i], '\0') << i;
}

struct NormalizeCase {
    const char* typed;
    bool noAutoPlus;
    const char* stored;
};

using NormalizeAdjustmentTest = GridTest;

// A plus is put before a leading digit from 1 to 9 if it fits: "123456" grows to seven characters,
// but "1234567" already fills the field. A doubled sign costs the text its first character,
// wherever the pair stands, so "5++" becomes "++". NoAutoPlus turns both rules off.
TEST_F(NormalizeAdjustmentTest, SignRules) {
    const NormalizeCase cases[] = {
        {"50", false, "+50"},     {"050", false, "050"},       {"1234567", false, "1234567"},
        {"123456", false, "+123456"}, {"++50", false, "+50"},  {"--50", false, "-50"},
        {"-50", false, "-50"},    {".5", false, ".5"},         {" 5", false, " 5"},
        {"", false, ""},          {"N/A", false, "N/A"},       {"5++", false, "++"},
        {"50", true, "50"},       {"++50", true, "++50"},
    };
    for (const NormalizeCase& c : cases) {
        Settings().NoAutoPlus = c.noAutoPlus;
        // Position 46 is 15 + 31, comparable 2's first adjustment.
        Set(2, 46, c.typed);
        NormalizeAdjustment(ScreenField(2, 46), 46);
        EXPECT_EQ(Get(2, 46), c.stored) << c.typed << (c.noAutoPlus ? " (no auto plus)" : "");
    }
}

TEST_F(NormalizeAdjustmentTest, DoubledSignRecomputesAllThreeComparables) {
    for (int k = 0; k < 3; ++k) {
        SetRent(k, "1000");
        // Entries 6, 14 and 22 are the net amounts. "stale" can vanish only if that comparable is
        // recomputed, which tells the full refresh from one limited to comparable 2.
        SetFieldText(FieldTable[6 + 8 * k], "stale", 8);
    }
    Set(2, 46, "++50");
    NormalizeAdjustment(ScreenField(2, 46), 46);
    EXPECT_EQ(Result(0, NetAmount), "0");
    EXPECT_EQ(Result(1, NetAmount), "50");
    EXPECT_EQ(Result(1, AdjustedRent), "1050");
    EXPECT_EQ(Result(2, NetAmount), "0");
    EXPECT_EQ(Shown(ScreenField(2, 46)), "____+50");
}

// The counterpart of the doubled sign: adding a plus changes the stored text but not the figures,
// so the marker must survive. Code that needs fresh totals after a plain amount has to call
// ComputeTotals itself.
TEST_F(NormalizeAdjustmentTest, PlainTypedAmountLeavesTheFiguresAlone) {
    SetRent(0, "1000");
    SetFieldText(FieldTable[6], "stale", 8);
    Set(2, 15, "50");
    NormalizeAdjustment(ScreenField(2, 15), 15);
    EXPECT_EQ(Get(2, 15), "+50");
    EXPECT_EQ(Result(0, NetAmount), "stale");
}

}  // namespace
}  // namespace grid_test
