// The form's two tables against the record layout and the screen texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "form/field_table.h"
#include "form/screen_texts.h"
#include "store/addendum_record.h"

namespace {

// Checks the form's field and screen-text tables against the record layout and against each other.
// A hand-written list of record slots is expanded to table entries and compared with the buffer
// offsets and lengths in FieldTable. Further tests follow the cursor links between the two grid
// screens, compare the columns with GridColumns, and lay fields and texts onto a map of screen
// cells to find collisions. The tests keep no shared state, so their order doesn't matter. Two
// numberings occur: table entries count over the whole form, positions start at 0 on a screen.
struct Slot {
    size_t offset;
    size_t size;
    std::vector<int> fields;   // table entries that keep their text here
};

// The offset is the block's place in the record plus the member's place in the block, so it can be
// compared directly with FieldTable's buffer. The remaining arguments become the list of entries.
#define SUBJ(m, ...) Slot{offsetof(AddendumRecord, Subject) + offsetof(SubjectBlock, m), sizeof(SubjectBlock::m), {__VA_ARGS__}}
#define TEXT(m, ...) Slot{offsetof(AddendumRecord, m), sizeof(AddendumRecord::m), {__VA_ARGS__}}

// The record slots and the entries of comparable 1; comparables 2 and 3 use
// the entries 8 / 12 / 31 higher per step (frame / screen 1 / screen 2).
std::vector<Slot> RecordSlots() {
    // Two entries on one slot, such as 0 and 26 for Address1, are two places on the form that
    // share one text. Both must therefore carry the same buffer offset.
    std::vector<Slot> slots = {
        SUBJ(Address1, 0, 26), SUBJ(Address2, 1, 27), SUBJ(LeaseBegin, 28), SUBJ(LeaseEnd, 29),
        SUBJ(Rent, 30), SUBJ(Utilities, 31), SUBJ(Furniture, 32), SUBJ(Concessions, 33),
        SUBJ(Source1, 34), SUBJ(Source2, 35), SUBJ(LocView1, 72), SUBJ(LocView2, 73),
        SUBJ(Design1, 74), SUBJ(Design2, 75), SUBJ(AgeCond1, 76), SUBJ(AgeCond2, 77),
        SUBJ(Other1, 82), SUBJ(Other2, 83), SUBJ(Other3, 84), SUBJ(Other4, 85),
        SUBJ(RoomsTotal, 78), SUBJ(Bedrooms, 79), SUBJ(Baths, 80), SUBJ(Gla, 81),
        TEXT(Comments, 179), TEXT(Reconciliation, 180), TEXT(EstimateAsOf, 181),
        TEXT(EstimateYear, 182), TEXT(EstimateRent, 183), TEXT(Appraiser, 184),
        TEXT(ReviewAppraiser, 185),
    };
    // Offsets here count from the start of a ComparableBlock, not of the record; the loop below
    // adds the block's own place.
    struct CompSlot { size_t offset, size; std::vector<int> fields; };
#define COMP(m, ...) CompSlot{offsetof(ComparableBlock, m), sizeof(ComparableBlock::m), {__VA_ARGS__}}
    const std::vector<CompSlot> comp = {
        COMP(Address1, 2, 36), COMP(Address2, 3, 37), COMP(Prox1, 38), COMP(Prox2, 39),
        COMP(LeaseBegin, 40), COMP(LeaseEnd, 41), COMP(Rent, 42), COMP(Utilities, 43),
        COMP(Furniture, 44), COMP(Concessions, 45), COMP(Source1, 46), COMP(Source2, 47),
        COMP(RentConc1, 86), COMP(RentConc2, 88), COMP(LocView1, 90), COMP(LocView2, 92),
        COMP(Design1, 94), COMP(Design2, 96), COMP(AgeCond1, 98), COMP(AgeCond2, 100),
        COMP(Other1, 109), COMP(Other2, 111), COMP(Other3, 113), COMP(Other4, 115),
        COMP(RoomsTotal, 103), COMP(Bedrooms, 104), COMP(Baths, 105), COMP(Gla, 107),
        COMP(RentConc1Adj, 87), COMP(RentConc2Adj, 89), COMP(LocView1Adj, 91),
        COMP(LocView2Adj, 93), COMP(Design1Adj, 95), COMP(Design2Adj, 97),
        COMP(AgeCond1Adj, 99), COMP(AgeCond2Adj, 101), COMP(RoomsAdj1, 102),
        COMP(RoomsAdj2, 106), COMP(GlaAdj, 108), COMP(Other1Adj, 110), COMP(Other2Adj, 112),
        COMP(Other3Adj, 114), COMP(Other4Adj, 116), COMP(Plus, 4), COMP(Minus, 5),
        COMP(NetAdj, 6), COMP(GrossPct, 7), COMP(NetPct, 8), COMP(AdjustedRent, 9),
    };
#undef COMP
    for (int k = 0; k < 3; ++k) {
        for (const CompSlot& c : comp) {
            Slot s{offsetof(AddendumRecord, Comp) + k * sizeof(ComparableBlock) + c.offset, c.size, {}};
            // The step is chosen by the entry number of comparable 1, before anything is added.
            // For Address1 (2, 36) the third comparable, k = 2, gets 2 + 16 = 18 and 36 + 24 = 60;
            // RentConc1 (86) becomes 86 + 62 = 148. The limits 26 and 72 are the first entries
            // after the frame and after screen 1.
            for (int f : c.fields) s.fields.push_back(f + k * (f < 26 ? 8 : f < 72 ? 12 : 31));
            slots.push_back(s);
        }
    }
    return slots;
}
#undef SUBJ
#undef TEXT

TEST(FieldTable, EveryEntryLiesInItsRecordSlot) {
    // Collects the entries named so far. A repeat ends the test at once, as the size comparison at
    // the end counts distinct entries and so shows whether the slot list accounts for as many as
    // the table has.
    std::set<int> seen;
    for (const Slot& s : RecordSlots()) {
        for (int f : s.fields) {
            SCOPED_TRACE(f);
            ASSERT_TRUE(seen.insert(f).second) << "entry named by two slots";
            EXPECT_EQ(FieldTable[f].buffer, s.offset);
            // Length counts characters without the terminating NUL, so a field of length 40 needs
            // a slot of at least 41 bytes.
            EXPECT_LE(FieldTable[f].length + 1u, s.size) << "text and NUL must fit the slot";
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(FieldCount));
}

TEST(FieldTable, EntriesAreWellFormed) {
    for (int f = 0; f < FieldCount; ++f) {
        SCOPED_TRACE(f);
        const FieldDef& d = FieldTable[f];
        // A field of length 0 would cover no cell and slip through the overlap test unnoticed.
        EXPECT_GE(d.length, 1);
        EXPECT_LT(d.row, 24);
        EXPECT_LT(d.col, 80);
        EXPECT_TRUE(d.kind == 1 || d.kind == 5 || d.kind == 6);
        EXPECT_EQ(d.reserved, 0);
        // The OR of the four links is 0 only when all four are 0. Grid entries are left out here,
        // since their links are checked by the next tests.
        if (f < Grid1First || f >= CommentField) {
            EXPECT_EQ(d.up | d.down | d.left | d.right, 0) << "links where no driver follows them";
        }
    }
}

// Every link leads to a position of its own screen or, from 110 on, to a
// position of the other grid screen.
TEST(FieldTable, GridLinksLeadToRealPositions) {
    for (int screen = 1; screen <= 2; ++screen) {
        const int own = ScreenFieldCount(screen);
        // 3 - screen turns 1 into 2 and 2 into 1.
        const int other = ScreenFieldCount(3 - screen);
        for (int p = 0; p < own; ++p) {
            const FieldDef& d = ScreenField(screen, p);
            for (int link : {d.up, d.down, d.left, d.right}) {
                SCOPED_TRACE(testing::Message() << "screen " << screen << " pos " << p << " link " << link);
                // Below OtherGridLink a link is a position on the same screen; from there on the
                // excess is the position on the other one. With 110, link 123 means position 13
                // over there.
                if (link < OtherGridLink) {
                    EXPECT_LT(link, own);
                } else {
                    EXPECT_LT(link - OtherGridLink, other);
                }
            }
        }
    }
}

// Spot checks with fixed answers, since the range test above would accept a link to a wrong but
// existing position. The positions fit the entry numbers less 26 on screen 1 and less 72 on screen
// 2: position 36 is entry 62, the Prox1 of the third comparable.
TEST(FieldTable, KnownNavigation) {
    struct Case { int screen, pos; char dir; int want; };
    const Case cases[] = {
        {1, 9, 'd', 110},    // subject's second source line to screen 2 position 0
        {1, 0, 'u', 123},    // subject's first address line to screen 2 position 13
        {1, 36, 'r', 12},    // RENTAL #3 Prox wraps to RENTAL #1 (no subject Prox)
        {1, 38, 'r', 2},     // RENTAL #3 DtLB wraps to the subject's DtLB
        {2, 30, 'l', 92},    // RENTAL #1 room adjustment row 11 to RENTAL #3's
        {2, 106, 'r', 13},
    };
    for (const Case& c : cases) {
        const FieldDef& d = ScreenField(c.screen, c.pos);
        const int got = c.dir == 'u' ? d.up : c.dir == 'd' ? d.down : c.dir == 'l' ? d.left : d.right;
        EXPECT_EQ(got, c.want) << "screen " << c.screen << " pos " << c.pos << " " << c.dir;
    }
}

// The grid's columns as the table lays them out: each column's fields fill
// its range top to bottom on the same screen columns, the last on screen 1
// links down to the first of the same column on screen 2, and each
// column's first field on screen 2 links up into screen 1's.
TEST(FieldTable, GridColumnsAreTheTablesColumns) {
    for (int c = 0; c < 4; ++c) {
        const GridColumn& g = GridColumns[c];
        SCOPED_TRACE(testing::Message() << "column " << c);
        EXPECT_EQ(ScreenField(1, g.last1).down, OtherGridLink + g.first2);
        // Only the crossing to the other screen is required here, not the exact position reached.
        EXPECT_GE(ScreenField(2, g.first2).up, OtherGridLink);
        EXPECT_LT(ScreenField(1, g.first1).row, ScreenField(1, g.last1).row);
        EXPECT_LT(ScreenField(2, g.first2).row, ScreenField(2, g.last2).row);
        // Columns must follow one another without a gap in position numbers and from left to right
        // on the screen. Column 0 has no neighbour to compare with.
        if (c > 0) {
            EXPECT_EQ(g.first1, GridColumns[c - 1].last1 + 1);
            EXPECT_EQ(g.first2, GridColumns[c - 1].last2 + 1);
            EXPECT_GT(ScreenField(1, g.first1).col, ScreenField(1, GridColumns[c - 1].first1).col);
            EXPECT_GT(ScreenField(2, g.first2).col, ScreenField(2, GridColumns[c - 1].first2).col);
        }
        // Ties GridColumnOf to the same ranges, both ends included, so lookup and table can't
        // drift apart.
        for (int p = g.first1; p <= g.last1; ++p) EXPECT_EQ(GridColumnOf(1, p), c) << p;
        for (int p = g.first2; p <= g.last2; ++p) EXPECT_EQ(GridColumnOf(2, p), c) << p;
    }
}

// The cells each screen's texts occupy (frame texts on both grid screens).
std::map<std::pair<int, int>, unsigned char> TextCells(int screen) {
    std::vector<std::pair<int, int>> runs;
    switch (screen) {
    case 1: runs = {{FrameTextFirst, FrameTextCount}, {Grid1TextFirst, GridBodyTextCount}}; break;
    case 2: runs = {{FrameTextFirst, FrameTextCount}, {Grid2TextFirst, GridBodyTextCount}}; break;
    case 3: runs = {{CommentTextFirst, CommentTextCount}}; break;
    case 4: runs = {{ReconciliationTextFirst, ReconciliationTextCount}}; break;
    default: runs = {{EstimateTextFirst, EstimateTextCount}}; break;
    }
    std::map<std::pair<int, int>, unsigned char> cells;
    for (auto [first, count] : runs) {
        for (int e = first; e < first + count; ++e) {
            const ScreenText& t = ScreenTexts[e];
            const size_t n = std::strlen(t.text);
            // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value
            // and so can't stand in a function that returns a map.
            EXPECT_LE(t.col + n, 80u) << "entry " << e << " runs past its row";
            for (size_t i = 0; i < n; ++i) cells[{t.row, t.col + static_cast<int>(i)}] = t.text[i];
        }
    }
    return cells;
}

TEST(FieldTable, NoFieldCoversScreenTextOrAnotherField) {
    for (int screen = 1; screen <= 5; ++screen) {
        const auto text = TextCells(screen);
        // Starts afresh per screen, as fields of different screens may use the same cells.
        std::map<std::pair<int, int>, int> taken;
        for (int p = 0; p < ScreenFieldCount(screen); ++p) {
            const FieldDef& d = ScreenField(screen, p);
            for (int i = 0; i < d.length; ++i) {
                // A long field runs on at column 0 of the next row: from column 70, character 15
                // falls at 85, which is one row down, column 5.
                const std::pair<int, int> cell{d.row + (d.col + i) / 80, (d.col + i) % 80};
                SCOPED_TRACE(testing::Message() << "screen " << screen << " pos " << p << " at "
                                                << cell.first << "," << cell.second);
                auto it = text.find(cell);
                // Fields may lie over blanks and underscores, the places the texts leave for
                // input, but not over any other character.
                if (it != text.end()) {
                    EXPECT_TRUE(it->second == ' ' || it->second == '_');
                }
                // emplace keeps the first owner of a cell, so on a collision the message names the
                // earlier position.
                EXPECT_TRUE(taken.emplace(cell, p).second) << "overlaps position " << taken[cell];
            }
        }
    }
}

TEST(FieldTable, LongFieldsEndWhereTheScreensSay) {
    const FieldDef& c = FieldTable[CommentField];
    const FieldDef& r = FieldTable[ReconciliationField];
    // The - 1 gives the last character's cell. Without it, a field that ends in column 79 would be
    // counted as reaching the next row.
    EXPECT_EQ(c.row + (c.col + c.length - 1) / 80, 19);
    EXPECT_EQ((c.col + c.length - 1) % 80, 63);
    EXPECT_EQ(r.row + (r.col + r.length - 1) / 80, 18);
}

TEST(ScreenTexts, UseOnlyTheFrameCharactersOfCodePage437) {
    const std::set<unsigned char> allowed = {0xB3, 0xC4, 0xC5, 0xC1, 0xB1};
    for (int e = 0; e < ScreenTextCount; ++e) {
        for (const char* p = ScreenTexts[e].text; *p; ++p) {
            // char may be signed, and 0xB3 would then be -77 and print so; the cast keeps bytes in
            // 0 to 255 for the range check and the message.
            const auto ch = static_cast<unsigned char>(*p);
            EXPECT_TRUE((ch >= 0x20 && ch < 0x7F) || allowed.count(ch)) << "entry " << e << " byte " << int(ch);
        }
    }
}

TEST(ScreenTexts, PlacesAndSpotChecks) {
    EXPECT_STREQ(ScreenTexts[36].text, "Screen - 3");
    EXPECT_STREQ(ScreenTexts[39].text, "Screen - 3");   // screen 4 says 3 as well
    EXPECT_STREQ(ScreenTexts[42].text, "Screen - 5");
    for (int e : {37, 40, 43}) {
        EXPECT_EQ(std::strlen(ScreenTexts[e].text), 80u);
        // Together with the length of 80, a span of 80 means the text is a single rule across the
        // whole row.
        EXPECT_EQ(std::strspn(ScreenTexts[e].text, "\xC4"), 80u);
        EXPECT_EQ(ScreenTexts[e].row, 1);
    }
    EXPECT_EQ(std::strlen(ScreenTexts[3].text), 80u);
    // The literal is split because a hex escape takes in all hex digits that follow: "\xB3Bed"
    // would read B, e and d as part of the number. Tot needs no split, as T is no hex digit.
    EXPECT_STREQ(ScreenTexts[29].text,
                 "    \xB3Tot\xB3" "Bed\xB3" "Bath\xB3Tot\xB3" "Bed\xB3" "Bath _______\xB3Tot\xB3" "Bed\xB3"
                 "Bath _______\xB3Tot\xB3" "Bed\xB3" "Bath");
    // Bodies run over rows 3 to 17 in order; the frame at 0-2 and 18-20.
    const int frameRows[] = {0, 1, 2, 18, 19, 20};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ScreenTexts[i].row, frameRows[i]);
    for (int i = 0; i < GridBodyTextCount; ++i) {
        EXPECT_EQ(ScreenTexts[Grid1TextFirst + i].row, 3 + i);
        EXPECT_EQ(ScreenTexts[Grid2TextFirst + i].row, 3 + i);
    }
}

}  // namespace
