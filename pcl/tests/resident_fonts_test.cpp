// The widths the reader and the form use for the printer's resident Arial
// and Times New are those of the metric-compatible Liberation faces, read
// here from the font files themselves.
#include <gtest/gtest.h>

#include "pcl/pcl_reader.h"
#include "pcl/resident_fonts.h"
#include "pcl/tests/font_file.h"

namespace {

TEST(ResidentFonts, EveryWidthIsTheLiberationFacesOwn) {
    struct Table {
        const char* file;
        int typeface, weight, style;
    };
    const Table tables[] = {
        {"LiberationSans-Regular.ttf", pcl::ArialTypeface, 0, 0},
        {"LiberationSans-Italic.ttf", pcl::ArialTypeface, 0, 1},
        {"LiberationSans-Bold.ttf", pcl::ArialTypeface, 3, 0},
        {"LiberationSans-BoldItalic.ttf", pcl::ArialTypeface, 3, 1},
        {"LiberationSerif-Regular.ttf", pcl::TimesNewTypeface, 0, 0},
        {"LiberationSerif-Italic.ttf", pcl::TimesNewTypeface, 0, 1},
        {"LiberationSerif-Bold.ttf", pcl::TimesNewTypeface, 3, 0},
        {"LiberationSerif-BoldItalic.ttf", pcl::TimesNewTypeface, 3, 1},
    };
    for (const Table& t : tables) {
        rstest::FontFile face(t.file);
        ASSERT_TRUE(face.Loaded()) << t.file << " (fonts-liberation2)";
        ASSERT_EQ(face.UnitsPerEm(), pcl::FontUnitsPerEm) << t.file;
        const uint16_t* widths = pcl::ResidentWidths(t.typeface, t.weight, t.style);
        ASSERT_NE(widths, nullptr);
        for (int c = 32; c <= 126; ++c)
            EXPECT_EQ(widths[c - 32], face.Advance(static_cast<unsigned char>(c))) << t.file << " '" << char(c) << "'";
    }
    EXPECT_EQ(pcl::ResidentWidths(125, 0, 0), nullptr);   // the footer's typeface is not resident
}

// The reader advances by those widths: weight 2 and more is the bold face,
// a typeface it does not know keeps the program's own footer widths.
TEST(ResidentFonts, TheReaderPlacesResidentFacesWithTheirWidths) {
    rstest::FontFile sans("LiberationSans-Regular.ttf"), bold("LiberationSans-Bold.ttf");
    ASSERT_TRUE(sans.Loaded() && bold.Loaded());
    struct Case {
        const char* select;
        const rstest::FontFile* face;   // null: the footer's widths
    };
    const Case cases[] = {
        {"\x1b(s1p10v0s0b16602T", &sans},
        {"\x1b(s1p10v0s1b16602T", &sans},   // weight 1 prints medium
        {"\x1b(s1p10v0s2b16602T", &bold},
        {"\x1b(s1p10v1s3b16602T", &bold},   // bold italic advances as bold
        {"\x1b(s1p10v0s0b125T", nullptr},
    };
    for (const Case& c : cases) {
        const pcl::Document d = pcl::Read(std::string("\x1b" "E") + c.select + "SUBJECT J");
        ASSERT_EQ(d.pages.size(), 1u) << c.select;
        const auto& g = d.pages[0].glyphs;
        ASSERT_EQ(g.size(), 8u) << c.select;
        const double subject = c.face ? c.face->Dots("SUBJECT ", 10) : 0;
        if (c.face) EXPECT_NEAR(g[7].x - g[0].x, subject, 1e-9) << c.select;
        else EXPECT_DOUBLE_EQ(g[7].x - g[0].x, (13 + 15 + 13 + 11 + 12 + 15 + 12 + 7) * 10 / 6.0) << c.select;
    }
}

}  // namespace
