// The form's fixed layer against the values it frames: nothing of the form
// covers a value, every row of the grid is captioned, all of it lies on the
// legal page, and the RntHP made from it reads back as the same layer with
// the values' font under identifier 9210. Captions are measured here with
// the widths of the face the printer draws them in (Arial, as Liberation
// Sans has them), read from the font file, not from the program's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pcl/pcl_reader.h"
#include "pcl/resident_fonts.h"
#include "pcl/tests/font_file.h"
#include "print/form_pcl.h"
#include "print/form_sheet.h"
#include "print/print_addendum.h"

namespace {

const rstest::FontFile& Arial(bool bold) {
    static const rstest::FontFile regular("LiberationSans-Regular.ttf"), heavy("LiberationSans-Bold.ttf");
    return bold ? heavy : regular;
}

// What an item covers: a caption its width as the printed face has it;
// the rest as the table gives it.
std::vector<SheetBox> Measured(const SheetItem& item) {
    SheetBox out[4];
    const int n = SheetItemBoxes(item, out);
    if (item.kind == SheetKind::Caption) out[0].x1 = item.column + Arial(item.bold).Dots(item.text, item.points) / ColumnDots;
    return std::vector<SheetBox>(out, out + n);
}

// Where the ink of a value can be: its cells less the side bearings that
// the values' face keeps on both sides of every digit and sign.
constexpr double InkInset = 1.5 / ColumnDots;
SheetBox ValueInk(const PrintItem& item) {
    SheetBox b = ValueArea(item);
    b.x0 += InkInset;
    b.x1 -= InkInset;
    return b;
}

bool Overlap(const SheetBox& a, const SheetBox& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

std::string Describe(const SheetItem& item) {
    return item.text ? item.text : "rule at line " + std::to_string(item.line) + " column " + std::to_string(item.column);
}

TEST(FormSheet, ArialIsThereToMeasureWith) {
    ASSERT_TRUE(Arial(false).Loaded() && Arial(true).Loaded()) << "fonts-liberation2";
}

// A caption keeps off every cell a value may fill; a rule or a box keeps
// off where a value's ink can be (the rules between description and
// adjustment stand on the adjustment's first cell edge).
TEST(FormSheet, NoCaptionRuleOrBoxTouchesTheAreaOfAnyValue) {
    for (int i = 0; i < FormSheetCount; ++i) {
        const SheetItem& item = FormSheet[i];
        for (const SheetBox& box : Measured(item)) {
            for (int v = 0; v < PrintLayoutCount; ++v) {
                const SheetBox area = item.kind == SheetKind::Caption ? ValueArea(PrintLayout[v]) : ValueInk(PrintLayout[v]);
                EXPECT_FALSE(Overlap(box, area)) << Describe(item) << " covers the value at line "
                                                 << PrintLayout[v].line << " column " << PrintLayout[v].column;
            }
        }
    }
}

TEST(FormSheet, NoCaptionCrossesARuleOrAnotherCaption) {
    for (int i = 0; i < FormSheetCount; ++i) {
        if (FormSheet[i].kind != SheetKind::Caption) continue;
        const SheetBox caption = Measured(FormSheet[i])[0];
        for (int r = 0; r < FormSheetCount; ++r) {
            if (r == i || FormSheet[r].kind == SheetKind::FixedText) continue;
            for (const SheetBox& other : Measured(FormSheet[r]))
                EXPECT_FALSE(Overlap(caption, other)) << Describe(FormSheet[i]) << " crosses " << Describe(FormSheet[r]);
        }
    }
}

// Where the rules meet a value's cells, the values' face (Courier at 12 per
// inch, drawn with Liberation Mono) leaves its digits, signs and stops room.
TEST(FormSheet, TheValuesFaceKeepsItsDigitsClearOfItsCellEdges) {
    rstest::FontFile mono("LiberationMono-Regular.ttf");
    ASSERT_TRUE(mono.Loaded());
    const double dotsPerUnit = 10 * 300 / 72.0 / mono.UnitsPerEm();
    for (unsigned char c : std::string("0123456789+-.,")) {
        EXPECT_GE(mono.LeftBearing(c) * dotsPerUnit, InkInset * ColumnDots) << c;
        EXPECT_GE(mono.RightBearing(c) * dotsPerUnit, InkInset * ColumnDots) << c;
    }
}

// Paper for reading: no caption under 7 points but those named here.
TEST(FormSheet, CaptionsAreAtLeastSevenPoints) {
    const std::vector<std::string> smaller = {};
    for (int i = 0; i < FormSheetCount; ++i) {
        const SheetItem& item = FormSheet[i];
        if (item.kind != SheetKind::Caption) continue;
        const bool named = std::find(smaller.begin(), smaller.end(), item.text) != smaller.end();
        EXPECT_TRUE(item.points >= 7 || named) << item.text << " at " << item.points << " points";
    }
}

TEST(FormSheet, ValueAreasAreWhereThePrintingPutsThem) {
    // FileId at line 3, column 87, 9 wide; C1's monthly rent 22 wide.
    const SheetBox file = ValueArea(PrintLayout[0]);
    EXPECT_DOUBLE_EQ(file.x0, 87);
    EXPECT_DOUBLE_EQ(file.x1, 96);
    EXPECT_DOUBLE_EQ(file.y1, 3);
    for (int v = 0; v < PrintLayoutCount; ++v) {
        const SheetBox a = ValueArea(PrintLayout[v]);
        EXPECT_GT(a.x1, a.x0);
        EXPECT_GT(a.y1, a.y0);
    }
}

// The rows of the grid are the bands between its horizontal rules; each
// band that holds a value has a caption in the ITEM column.
TEST(FormSheet, EveryRowOfTheGridHasItsCaption) {
    std::vector<double> tops;
    for (int i = 0; i < FormSheetCount; ++i) {
        const SheetItem& it = FormSheet[i];
        if (it.kind == SheetKind::Rule && it.width >= SheetColumns - 0.01) tops.push_back(it.line);
    }
    std::sort(tops.begin(), tops.end());
    int rows = 0;
    for (size_t r = 0; r + 1 < tops.size(); ++r) {
        const double top = tops[r], bottom = tops[r + 1];
        if (bottom > 41) break;   // the grid ends at line 41
        bool hasValue = false;
        for (int v = 0; v < PrintLayoutCount; ++v)
            hasValue |= PrintLayout[v].line - 0.5 > top && PrintLayout[v].line - 0.5 < bottom;
        if (!hasValue) continue;
        ++rows;
        bool captioned = false;
        for (int i = 0; i < FormSheetCount; ++i) {
            const SheetItem& it = FormSheet[i];
            captioned |= it.kind == SheetKind::Caption && it.column < 1 && it.line - 0.5 > top && it.line - 0.5 < bottom;
        }
        EXPECT_TRUE(captioned) << "the row from line " << top + 1 << " has no caption";
    }
    EXPECT_EQ(rows, 18);   // address to indicated rent
    for (const char* word : {"ITEM", "SUBJECT", "RENTAL #1", "RENTAL #2", "RENTAL #3", "Total", "Bdrms", "Baths",
                             "(+)", "(-)", "$", "Comments on market data:", "Final Reconciliation:",
                             "I ESTIMATE MONTHLY RENT OF SUBJECT AS OF", "20", "TO BE $", "Appraiser",
                             "Review Appraiser", "COMPARABLE RENT SCHEDULE"}) {
        bool found = false;
        for (int i = 0; i < FormSheetCount; ++i) found |= FormSheet[i].text && std::string(FormSheet[i].text) == word;
        EXPECT_TRUE(found) << word;
    }
}

TEST(FormSheet, EverythingLiesOnTheLegalPageAndTheTitleIsCentredOnThePaper) {
    for (int i = 0; i < FormSheetCount; ++i) {
        for (const SheetBox& b : Measured(FormSheet[i])) {
            EXPECT_GE(b.x0, 0) << Describe(FormSheet[i]);
            EXPECT_LE(b.x1, SheetColumns) << Describe(FormSheet[i]);
            EXPECT_GE(b.y0, 0) << Describe(FormSheet[i]);
            EXPECT_LE(b.y1, SheetLines) << Describe(FormSheet[i]);
        }
    }
    // The paper is 8.5 inches; the logical page starts a quarter inch in.
    const SheetBox title = Measured(FormSheet[0])[0];
    EXPECT_EQ(std::string(FormSheet[0].text), "COMPARABLE RENT SCHEDULE");
    const double paperCentre = 8.5 * 300 / 2 / ColumnDots - 75 / ColumnDots, point = 300 / 72.0 / ColumnDots;
    EXPECT_NEAR((title.x0 + title.x1) / 2, paperCentre, point);
}

TEST(FormPcl, ReadsBackAsTheTableWithTheValuesFontAs9210AndNoPageEjected) {
    const std::string form = FormPcl();
    EXPECT_EQ(form.find('\f'), std::string::npos);
    EXPECT_EQ(form.rfind("\x1b" "E", 0), 0u);
    pcl::Document d = pcl::Read(form + "\x1b(9210X\x1b&l48d8e6D\x1b&k10.0H\x1b&a0c0R" + " AB");
    EXPECT_TRUE(d.warnings.empty()) << d.warnings[0];
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_DOUBLE_EQ(d.height, 4200);   // legal

    size_t rects = 0;
    for (int i = 0; i < FormSheetCount; ++i)
        rects += FormSheet[i].kind == SheetKind::Rule ? 1 : FormSheet[i].kind == SheetKind::Box ? 4 : 0;
    EXPECT_EQ(d.pages[0].rects.size(), rects);

    // The program's own set-up after the form: column 1 of line 1.
    const pcl::Glyph* a = nullptr;
    for (const auto& g : d.pages[0].glyphs)
        if (g.code == 'A' && g.y < 100) a = &g;
    ASSERT_NE(a, nullptr);
    EXPECT_DOUBLE_EQ(a->x, ColumnDots);
    EXPECT_DOUBLE_EQ(a->y, TopMarginDots + 0.75 * LineDots);
    const pcl::FontSpec& f = d.fonts[static_cast<size_t>(a->font)];
    EXPECT_EQ(f.symbolSet, "10U");
    EXPECT_DOUBLE_EQ(f.pitch, 12);
    EXPECT_FALSE(f.proportional);

    // A caption read back where the table puts it: "Address" on line 8.
    const pcl::Glyph* first = nullptr;
    for (const auto& g : d.pages[0].glyphs)
        if (g.code == 'A' && g.y > 400 && g.y < 450 && g.x < 50) first = &g;
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->x, 0.4 * ColumnDots, 0.5);
    EXPECT_NEAR(first->y, TopMarginDots + 7.75 * LineDots, 0.5);

    // Captions are asked for as Arial by its typeface number, bold where
    // the table is bold, and read back with Arial's widths.
    const SheetItem& head = FormSheet[0];
    bool title = false;
    for (const auto& g : d.pages[0].glyphs) {
        const pcl::FontSpec& font = d.fonts[static_cast<size_t>(g.font)];
        if (!font.proportional) continue;
        EXPECT_EQ(font.typeface, pcl::ArialTypeface);
        if (font.points == head.points && g.code == 'C' && !title) {
            title = true;
            EXPECT_TRUE(pcl::IsBold(font.weight));
            EXPECT_NEAR(g.x, head.column * ColumnDots, 0.5);
            EXPECT_NEAR(g.advance, Arial(true).Dots("C", head.points), 1e-9);
        }
    }
    EXPECT_TRUE(title);
}

}  // namespace
