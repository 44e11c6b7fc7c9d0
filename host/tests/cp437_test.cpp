/*
 * Checks the code page tables in both directions and the UTF-8 encoder: one test walks all 256
 * codes for rules that hold throughout, the others pin single values.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Cp437, EveryCodeHasItsOwnGlyphAndComesBack) {
    std::set<char32_t> seen;
    for (int c = 0; c < 256; ++c) {
        char32_t u = host::Cp437ToUnicode(static_cast<uint8_t>(c));
        // insert reports false for a glyph already seen, which could not be mapped back to both of
        // its codes.
        EXPECT_TRUE(seen.insert(u).second) << "code " << c << " shares its glyph";
        EXPECT_EQ(host::UnicodeToCp437(u), c) << "code " << c;
        char a = host::Cp437ToAscii(static_cast<uint8_t>(c));
        // Printable ASCII only: a control byte would act on the terminal instead of filling a
        // cell.
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "code " << c;
    }
    // Characters outside the code page give -1, which no code from 0 to 255 can be mistaken for.
    EXPECT_EQ(host::UnicodeToCp437(0x20AC), -1);   // the euro sign
    EXPECT_EQ(host::UnicodeToCp437(0x00C0), -1);   // À
}

TEST(Cp437, FixedPoints) {
    struct { uint8_t code; char32_t glyph; char ascii; } cases[] = {
        {0xB3, 0x2502, '|'}, {0xC4, 0x2500, '-'}, {0xC5, 0x253C, '+'}, {0xB1, 0x2592, '#'},
        {0x11, 0x25C4, '<'}, {0xD9, 0x2518, '+'}, {0xDA, 0x250C, '+'}, {0xCD, 0x2550, '='},
        {0xBA, 0x2551, '|'}, {0xDB, 0x2588, '#'}, {0x10, 0x25BA, '>'}, {0x1E, 0x25B2, '^'},
        {0x82, 0x00E9, 'e'}, {0x9C, 0x00A3, 'L'}, {0xE1, 0x00DF, 'B'}, {0xFF, 0x00A0, ' '},
        {0x7F, 0x2302, '^'}, {'A', 'A', 'A'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::Cp437ToUnicode(c.code), c.glyph) << int(c.code);
        EXPECT_EQ(host::Cp437ToAscii(c.code), c.ascii) << int(c.code);
    }
}

TEST(Cp437, Utf8Encoding) {
    char buf[4];
    ASSERT_EQ(host::EncodeUtf8(0x2502, buf), 3);
    EXPECT_EQ(std::string(buf, 3), "\xE2\x94\x82");
    ASSERT_EQ(host::EncodeUtf8(0x00E9, buf), 2);
    EXPECT_EQ(std::string(buf, 2), "\xC3\xA9");
    ASSERT_EQ(host::EncodeUtf8('a', buf), 1);
}

}  // namespace
