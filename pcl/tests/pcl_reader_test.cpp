// The PCL reader: where each understood command puts the next character or
// rectangle, fonts by attributes and by identifier, pages, input split
// anywhere, and commands it does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcl/pcl_reader.h"

namespace {

using pcl::Document;
using pcl::Glyph;

// A legal page with the reader's start values: top margin 150 dots,
// 6 lines per inch, Courier 10 pitch.
const std::string Legal = "\x1b" "E\x1b&l3A";

// The `nth` count drops only when the code matches, because `&&` skips the decrement otherwise, so
// `nth` 1 is the second such character in page order, then in the order the page holds its glyphs.
// The result points into `d`: keep the document in a named variable for as long as the pointer is
// used, and check for nullptr where the character may have been dropped.
const Glyph* Find(const Document& d, char code, int nth = 0) {
    for (const auto& page : d.pages)
        for (const auto& g : page.glyphs)
            if (g.code == static_cast<uint8_t>(code) && nth-- == 0) return &g;
    return nullptr;
}

struct PlaceCase {
    const char* what;
    // A literal is split after `\x1b` when the next character is a hex digit, as in `"\x1b"
    // "9AB"`; unsplit, C++ would read that digit as part of the escape.
    std::string bytes;     // after Legal; the character placed is 'Q'
    double x, y;
};

TEST(PclReader, EachPositioningCommandPlacesTheNextCharacter) {
    // Rows sit three quarters of a line down: the first baseline is 150 + 0.75 * 50 = 187.5. A
    // default column is 30 dots, a decipoint 300/720 dot, so 720h is 300 dots and 360V is 150
    // below the margin. In the program's set-up the order matters: at 48 lines per inch the 8-line
    // margin is 50 dots, and only then does 6D restore 50-dot lines, giving 50 + 37.5 = 87.5.
    const PlaceCase cases[] = {
        {"start of page", "Q", 0, 187.5},
        {"dots from the top margin", "\x1b*p100x200YQ", 100, 350},
        {"dots relative", "\x1b*p100x200Y\x1b*p+10x-20YQ", 110, 330},
        {"columns and rows", "\x1b&a5c2RQ", 150, 150 + 2.75 * 50},
        {"decipoints", "\x1b&a720h360VQ", 300, 300},
        {"relative columns and rows", "\x1b&a5c2R\x1b&a-1c+1RQ", 120, 150 + 3.75 * 50},
        {"the program's set-up", "\x1b&l48d8e6D\x1b&k10.0H\x1b&a0c0RQ", 0, 87.5},
        {"line spacing in 1/48 inch", "\x1b&l12C\x1b&a2RQ", 0, 150 + 2.75 * 75},
        {"line end", "AB\r\nQ", 0, 237.5},
        {"line feed alone keeps the column", "AB\nQ", 60, 237.5},
        {"line feed with CR added", "\x1b&k2GAB\nQ", 0, 237.5},
        {"carriage return with LF added", "\x1b&k1GAB\rQ", 0, 237.5},
        {"left margin", "\x1b&a10LAB\rQ", 300, 187.5},
        {"margins cleared", "\x1b&a10L\x1b" "9AB\rQ", 0, 187.5},
        {"backspace", "AB\bQ", 30, 187.5},
        {"tab", "A\tQ", 240, 187.5},
        {"pitch mode 12", "\x1b&k4SAQ", 25, 187.5},
        {"half line feed", "\x1b=Q", 0, 212.5},
        {"after a form feed", "A\x1b&a9R\fQ", 0, 187.5},
    };
    for (const auto& c : cases) {
        Document d = pcl::Read(Legal + c.bytes);
        const Glyph* q = Find(d, 'Q');
        // An ASSERT, not an EXPECT, since the next lines dereference `q`; it ends the whole test,
        // so later cases do not run.
        ASSERT_NE(q, nullptr) << c.what;
        EXPECT_DOUBLE_EQ(q->x, c.x) << c.what;
        EXPECT_DOUBLE_EQ(q->y, c.y) << c.what;
        // The message is evaluated only when the check fails, and then `warnings` has at least one
        // entry, so `warnings[0]` exists.
        EXPECT_TRUE(d.warnings.empty()) << c.what << ": " << d.warnings[0];
    }
}

TEST(PclReader, PaperSizeAndTextPastTheRightMarginIsDropped) {
    // A right margin at column 1 lies at that column's far edge, 60 dots: A (0 to 30) and B (30 to
    // 60) fit, and C would start at 60. Column 79 starts at 2370, so X would end at 2400 and Y has
    // no room left.
    Document d = pcl::Read(Legal + "\x1b&a1MABC" + "\x1b&a0c79C" + "\x1b&a0MXY");
    // Legal paper is 8.5 by 14 inches, at 300 dots per inch 2550 by 4200.
    EXPECT_DOUBLE_EQ(d.width, 2550);
    EXPECT_DOUBLE_EQ(d.height, 4200);
    EXPECT_DOUBLE_EQ(d.logicalLeft, 75);
    EXPECT_NE(Find(d, 'B'), nullptr);
    EXPECT_EQ(Find(d, 'C'), nullptr);
    EXPECT_EQ(Find(d, 'Y'), nullptr);   // right margin at column 0's edge
    Document a4 = pcl::Read("\x1b&l26AQ");
    // A4 is 297 mm high: 297 / 25.4 * 300 = 3507.9, rounded to a whole dot.
    EXPECT_DOUBLE_EQ(a4.height, 3508);
}

TEST(PclReader, FontsByAttributesAndByIdentifier) {
    // A lower-case letter ends one parameter and keeps the `ESC ( s` prefix for the next; the
    // upper-case T closes the sequence. The symbol set has no `s` group and so needs a sequence of
    // its own.
    const std::string fixed12 = "\x1b(10U\x1b(s0p12.00h10.0v0s0b3T";
    const std::string caption = "\x1b(0U\x1b(s1p6.0v0s0b125T";
    // The identifier must be given and the font stored under it before `caption` replaces the
    // current font. Selecting 9210 later then has to bring back every attribute, the symbol set
    // included.
    Document d = pcl::Read(Legal + fixed12 + "\x1b*c9210D\x1b*c6F" + caption + "ABC D" + "\x1b(9210XMN");
    const Glyph *a = Find(d, 'A'), *c = Find(d, 'C'), *dd = Find(d, 'D');
    ASSERT_TRUE(a && c && dd);
    EXPECT_DOUBLE_EQ(c->x - a->x, 26);        // the footer font's widths: A 13, B 13
    EXPECT_DOUBLE_EQ(dd->x - c->x, 15 + 7);   // C 15, blank 7
    const pcl::FontSpec& prop = d.fonts[static_cast<size_t>(a->font)];
    EXPECT_TRUE(prop.proportional);
    EXPECT_EQ(prop.typeface, 125);
    EXPECT_DOUBLE_EQ(prop.points, 6);
    const Glyph *m = Find(d, 'M'), *n = Find(d, 'N');
    ASSERT_TRUE(m && n);
    EXPECT_DOUBLE_EQ(n->x - m->x, 25);        // 12 characters per inch
    const pcl::FontSpec& f = d.fonts[static_cast<size_t>(m->font)];
    EXPECT_FALSE(f.proportional);
    EXPECT_EQ(f.symbolSet, "10U");
    EXPECT_DOUBLE_EQ(f.pitch, 12);
    EXPECT_DOUBLE_EQ(f.points, 10);
    EXPECT_TRUE(d.warnings.empty());

    // A horizontal motion index after the selection overrides its pitch.
    Document h = pcl::Read(Legal + fixed12 + "\x1b&k12HAB");
    // The index is in 1/120 inch: 12 gives 30 dots, while the font's 12 characters per inch alone
    // would give 25.
    EXPECT_DOUBLE_EQ(Find(h, 'B')->x - Find(h, 'A')->x, 30);
}

TEST(PclReader, AnUnknownFontIdOrOneDeletedByAResetKeepsTheFontAndWarnsOnce) {
    Document d = pcl::Read(Legal + "\x1b(s1P\x1b(9210XA\x1b(9210XB");
    EXPECT_TRUE(d.fonts[static_cast<size_t>(Find(d, 'A')->font)].proportional);
    EXPECT_EQ(d.warnings.size(), 1u);
    // The reset removes font 7 and restores the default font, so the failed selection leaves 10
    // characters per inch, not the stored 12.
    Document r = pcl::Read("\x1b(s12H\x1b*c7D\x1b*c6F\x1b" "E\x1b(7XA");
    EXPECT_DOUBLE_EQ(r.fonts[static_cast<size_t>(Find(r, 'A')->font)].pitch, 10);
    EXPECT_EQ(r.warnings.size(), 1u);
    // The counterpart without a reset: the stored font is unaffected by the later change to 10
    // characters per inch, so selecting 7 returns to 12.
    Document kept = pcl::Read("\x1b(s12H\x1b*c7D\x1b*c6F\x1b(s10H\x1b(7XA");
    EXPECT_DOUBLE_EQ(kept.fonts[static_cast<size_t>(Find(kept, 'A')->font)].pitch, 12);
}

TEST(PclReader, ShiftOutAndInUseTheSecondaryFont) {
    // The `)` sets the secondary font while the primary stays fixed pitch; 0x0E switches to the
    // secondary and 0x0F back.
    Document d = pcl::Read(Legal + "\x1b)s1P" "A\x0e" "B\x0f" "C");
    EXPECT_FALSE(d.fonts[static_cast<size_t>(Find(d, 'A')->font)].proportional);
    EXPECT_TRUE(d.fonts[static_cast<size_t>(Find(d, 'B')->font)].proportional);
    EXPECT_FALSE(d.fonts[static_cast<size_t>(Find(d, 'C')->font)].proportional);
}

TEST(PclReader, RectanglesInDotsAndDecipointsWithTheirFills) {
    // Width, height and pattern persist between commands. The 25 percent fill names no size and
    // reuses 300 by 30; `0a` alone empties the next one although the height is still 30; the last
    // sets only a new width.
    Document d = pcl::Read(Legal + "\x1b*p10x20Y\x1b*c100a4b0P" + "\x1b*c720h72v1P" + "\x1b*c25g2P" +
                           "\x1b*c0a0P" + "\x1b*c10a3P");
    ASSERT_EQ(d.pages.size(), 1u);
    const auto& r = d.pages[0].rects;
    ASSERT_EQ(r.size(), 4u);   // a zero-sized one draws nothing
    EXPECT_DOUBLE_EQ(r[0].x, 10);
    // The cursor's 20 dots count from the top margin: 150 + 20.
    EXPECT_DOUBLE_EQ(r[0].y, 170);
    EXPECT_DOUBLE_EQ(r[0].width, 100);
    EXPECT_DOUBLE_EQ(r[0].height, 4);
    EXPECT_EQ(r[0].fill, 100);
    // 720 decipoints are one inch, 300 dots, and 72 are 30.
    EXPECT_DOUBLE_EQ(r[1].width, 300);
    EXPECT_DOUBLE_EQ(r[1].height, 30);
    EXPECT_EQ(r[1].fill, 0);
    EXPECT_EQ(r[2].fill, 25);
    EXPECT_EQ(r[3].fill, 50);           // cross-hatch: grey, with a warning
    EXPECT_EQ(d.warnings.size(), 1u);
}

TEST(PclReader, FormFeedsAndResetsEndPages) {
    // The closing form feed has already ended B's page, so the end of the input adds no third one.
    // Without it, as in the next check, the marks left on the page bring it out.
    EXPECT_EQ(pcl::Read("A\fB\f").pages.size(), 2u);
    EXPECT_EQ(pcl::Read("A\fB").pages.size(), 2u);
    EXPECT_EQ(pcl::Read("\x1b" "EA\x1b" "EB").pages.size(), 2u);
    EXPECT_EQ(pcl::Read("\x1b" "E\x1b" "E").pages.size(), 0u);   // a reset of a clean page ejects nothing
    // Unlike a reset, a form feed puts out a page even when nothing is on it.
    EXPECT_EQ(pcl::Read("\f").pages.size(), 1u);
}

TEST(PclReader, InputSplitAnywhereReadsAsAWhole) {
    const std::string bytes = Legal + "\x1b(10U\x1b(s0p12.00h10.0v0s0b3T\x1b*c9210D\x1b*c6F" +
                              "\x1b*p100x50Y\x1b*c2000a3b0P" + "\x1b&l48d8e6D\x1b(9210X\x1b&k10.0H\x1b&a0c0R" +
                              " HELLO\r\n\r\n WORLD\x1b*b4Wabcd\x1b&l0O\x1b(s1p6.0v0s0b125T\x1b*p1180x4083Yfoot\f";
    const Document whole = pcl::Read(bytes);
    // Pieces of one byte cut at every possible place, inside values and the four data bytes too;
    // the other sizes make the cuts fall at shifting places.
    for (size_t piece : {1u, 2u, 3u, 7u, 13u}) {
        pcl::Reader r;
        for (size_t at = 0; at < bytes.size(); at += piece)
            r.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
        const Document d = r.Finish();
        // The counts are asserted before any indexing. The input has a single form feed, at its
        // end, so page 0 is the whole print.
        ASSERT_EQ(d.pages.size(), whole.pages.size()) << piece;
        ASSERT_EQ(d.pages[0].glyphs.size(), whole.pages[0].glyphs.size()) << piece;
        for (size_t i = 0; i < d.pages[0].glyphs.size(); ++i) {
            EXPECT_EQ(d.pages[0].glyphs[i].code, whole.pages[0].glyphs[i].code);
            EXPECT_DOUBLE_EQ(d.pages[0].glyphs[i].x, whole.pages[0].glyphs[i].x);
            EXPECT_DOUBLE_EQ(d.pages[0].glyphs[i].y, whole.pages[0].glyphs[i].y);
        }
        EXPECT_EQ(d.warnings, whole.warnings);
    }
    EXPECT_EQ(whole.warnings, std::vector<std::string>{"ESC *b#W"});
    // No printed word here contains a lower-case a, so finding one could only mean that `abcd` was
    // taken as text.
    EXPECT_EQ(Find(whole, 'a'), nullptr);   // the raster row's data is not text
}

TEST(PclReader, UnknownCommandsArePassedOverWithOneWarningEachAndThePageStillComesOut) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> warnings;
    };
    // Each input ends in Q, which shows that text resumes at the right byte. Several skipped
    // payloads hold an A, which must not appear. Names carry `#` for the value, so `&f1X` and
    // `&f0X` share one warning, and warnings stand in order of first appearance.
    const Case cases[] = {
        {"raster graphics", "\x1b*r1A\x1b*b3WABC\x1b*b3WABC\x1b*rBQ", {"ESC *r#A", "ESC *b#W", "ESC *r#B"}},
        {"macros", "\x1b&f1Y\x1b&f0X\x1b&f1XQ", {"ESC &f#Y", "ESC &f#X"}},
        {"a soft font download", "\x1b)s5W12345Q", {"ESC )s#W"}},
        {"HP-GL/2", "\x1b%0BIN;PD100,100;\x1b%0AQ", {"ESC %#B (HP-GL/2)"}},
        {"transparent data", "\x1b&p2XABQ", {"ESC &p#X"}},
        {"a two-character command", "\x1bzQ", {"ESC z"}},
        {"landscape", "\x1b&l1OQ", {"ESC &l#O"}},
        {"a malformed sequence", "\x1b(s12\x01Q", {"a malformed escape sequence"}},
        {"a value too long", "\x1b*p" + std::string(40, '1') + "XQ", {"a malformed escape sequence"}},
    };
    for (const auto& c : cases) {
        Document d = pcl::Read(Legal + c.bytes);
        EXPECT_EQ(d.warnings, c.warnings) << c.what;
        ASSERT_EQ(d.pages.size(), 1u) << c.what;
        EXPECT_NE(Find(d, 'Q'), nullptr) << c.what;
        EXPECT_EQ(Find(d, 'A'), nullptr) << c.what;
    }
    Document cut = pcl::Read("Q\x1b(s1");
    EXPECT_EQ(cut.pages.size(), 1u);
    EXPECT_EQ(cut.warnings, std::vector<std::string>{"an unfinished escape sequence at the end"});
    // The input ends while the reader is still counting off data; the page with Q must come out
    // regardless.
    Document endless = pcl::Read("Q\x1b*b999999999W");   // more data promised than sent
    EXPECT_EQ(endless.pages.size(), 1u);
}

// ---- what one print may make ---------------------------------------------------

struct BoundCase {
    const char* what;
    std::string bytes;
    size_t pages;                    // pages that come out
    size_t lastPageObjects;          // characters and rectangles on the last one
    std::string limit;               // the bound named, or ""
};

// Small bounds (3 pages, 5 objects a page, 2 fonts) stand for the real ones.
TEST(PclReader, TheFirstBoundReachedEndsThePrintAndKeepsWhatCameBefore) {
    const std::string rect = "\x1b*c10a10b0P";
    // A bound trips on the first item beyond it, not on reaching it: three pages or five objects
    // leave `limit` empty. In the third-font case C itself is not placed, leaving A and B. A font
    // counts once a character uses it, so in the last case only the final selection does.
    const BoundCase cases[] = {
        {"three pages fit", "A\fB\fC\f", 3, 1, ""},
        {"a fourth page", "A\fB\fC\fD", 3, 1, "more than 3 pages"},
        {"a fourth blank page", "\f\f\f\f", 3, 0, "more than 3 pages"},
        {"five objects fit", "ABC" + rect + rect, 1, 5, ""},
        {"a sixth character", "ABCDEF", 1, 5, "more than 5 characters and rectangles on page 1"},
        {"a sixth rectangle on page 2", "A\f" + rect + rect + rect + rect + rect + rect, 2, 5,
         "more than 5 characters and rectangles on page 2"},
        {"a third font", "A\x1b(s1PB\x1b(s20VC", 1, 2, "more than 2 fonts"},
        {"fonts selected without a character cost nothing", "\x1b(s1P\x1b(s20V\x1b(s30V\x1b(s0PA", 1, 1, ""},
    };
    for (const auto& c : cases) {
        // What follows a bound changes nothing.
        const std::string after = c.limit.empty() ? "" : "XYZ\fXYZ\f\f";
        // The values follow the order of `Limits`: pages, objects per page, fonts. With no sink
        // the pages stay in the document, where they can be counted.
        pcl::Reader r(nullptr, pcl::Limits{3, 5, 2});
        r.Feed(c.bytes + after);
        // Asked before `Finish`, because the bound has to be noticed while bytes are being fed.
        EXPECT_EQ(r.Stopped(), !c.limit.empty()) << c.what;
        const Document d = r.Finish();
        ASSERT_EQ(d.pages.size(), c.pages) << c.what;
        // `back()` needs a page: every case expects at least one, and the assertion above ends the
        // test on a mismatch.
        EXPECT_EQ(d.pages.back().glyphs.size() + d.pages.back().rects.size(), c.lastPageObjects) << c.what;
        EXPECT_EQ(d.limit, c.limit) << c.what;
    }
    EXPECT_EQ(pcl::Read(std::string(150, '\f')).limit, "more than 100 pages");   // the real bound
}

// With a page sink the reader hands each page over as it ends and keeps
// none: a print is held one page at a time.
TEST(PclReader, APageSinkTakesEachPageAsItEndsWithItsPaper) {
    std::vector<pcl::Page> seen;
    std::vector<size_t> fontsSoFar;
    pcl::Reader r([&](const Document& d, pcl::Page&& page) {
        fontsSoFar.push_back(d.fonts.size());
        seen.push_back(std::move(page));
    });
    r.Feed(Legal + "A\f");
    ASSERT_EQ(seen.size(), 1u);   // before the input ends
    // The paper changes while the new page is still unmarked, so no extra page comes out, and the
    // page already handed over keeps its Legal height.
    r.Feed("\x1b&l2A\x1b(s1PB");
    const Document d = r.Finish();
    EXPECT_TRUE(d.pages.empty());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0].paper.height, 4200);
    EXPECT_DOUBLE_EQ(seen[1].paper.height, 3300);
    // The sink sees the fonts known when its page ended. Indexes run through the whole print, so
    // B's font is 1 even though it is the first on its page.
    EXPECT_EQ(fontsSoFar, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(seen[1].glyphs[0].font, 1);
}

// Nothing off the paper is kept, so no coordinate of a hostile print can
// reach the PDF; a font height or pitch outside PCL's range is passed over
// with one warning, as a printer ignores it.
TEST(PclReader, WhatLiesOffThePaperIsDroppedAndOutOfRangeSizesArePassedOver) {
    // With the 150-dot margin the baselines are A 9150, B -350 and C 250, on paper 4200 high. The
    // first rectangle starts at -4850 and is cut at the paper's top and bottom; the second, at
    // 10150, is wholly below. Twenty-five digits are still read as a value, while the forty of the
    // malformed case are not.
    Document d = pcl::Read(Legal + "\x1b*p0x9000YA\x1b*p0x-500YB\x1b*p0x100YC" +
                           "\x1b*p0x-5000Y\x1b*c" + std::string(25, '9') + "a" + std::string(25, '9') + "b0P" +
                           "\x1b*p100x10000Y\x1b*c5a5b0P");
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(Find(d, 'A'), nullptr);
    EXPECT_EQ(Find(d, 'B'), nullptr);
    EXPECT_NE(Find(d, 'C'), nullptr);
    ASSERT_EQ(d.pages[0].rects.size(), 1u);   // the huge one, cut to the paper
    const pcl::Rect& big = d.pages[0].rects[0];
    EXPECT_DOUBLE_EQ(big.x, 0);
    EXPECT_DOUBLE_EQ(big.y, 0);
    // x counts from the logical page's left edge, 75 dots in from the paper's, so the paper ends
    // at 2550 - 75.
    EXPECT_DOUBLE_EQ(big.width, 2475);
    EXPECT_DOUBLE_EQ(big.height, 4200);

    // A refused size leaves the previous one in force: 14 points for both A and B, 10 characters
    // per inch for C. Too large and too small heights share one warning, as do the two pitches.
    Document h = pcl::Read(Legal + "\x1b(s1p14V\x1b(s68888VA\x1b(s0.1VB\x1b(s0p900HC\x1b(s0p900HD");
    EXPECT_DOUBLE_EQ(h.fonts[static_cast<size_t>(Find(h, 'A')->font)].points, 14);
    EXPECT_DOUBLE_EQ(h.fonts[static_cast<size_t>(Find(h, 'B')->font)].points, 14);
    EXPECT_DOUBLE_EQ(h.fonts[static_cast<size_t>(Find(h, 'C')->font)].pitch, 10);
    EXPECT_EQ(h.warnings, (std::vector<std::string>{"ESC (s#V (a height outside 0.25 to 999.75 points)",
                                                    "ESC (s#H (a pitch outside 0.10 to 576)"}));
}

}  // namespace
