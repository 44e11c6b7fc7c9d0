// Video and keyboard primitives on the headless machine, both output paths.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "tui/tests/tui_fixture.h"
#include "tui/video.h"

namespace {

using tuitest::Screen;

using PutFn = void (*)(int, int, uint16_t, const char*, int);

// Pairs the bounded and unbounded writers of one output path, so that a test can put both paths
// through the same checks.
struct Path {
    const char* name;
    PutFn putn;
    void (*put)(int, int, uint16_t, const char*);
};
// The names appear only in failure traces, to tell which path went wrong.
const Path Paths[] = {{"direct", PutStrnDirect, PutStrDirect}, {"bios", PutStrnBios, PutStrBios}};

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Video : public Screen {};

TEST_F(Video, StringWritesOnBothPaths) {
    // A null expect goes with untouched set, where the whole page must stay as it was.
    struct Case {
        const char* text;
        int max;   // -1: the unbounded form
        const char* expect;   // what row 3 from col 5 shows afterwards (8 cells)
        bool untouched;
    };
    const Case cases[] = {
        {"", -1, nullptr, true},
        {"", 5, nullptr, true},
        {"hello", 0, nullptr, true},
        {"hi", 10, "hi", false},        // a max beyond the NUL stops at the NUL
        {"hello", 3, "hel", false},
        {"hello", -1, "hello", false},
    };
    for (const Path& path : Paths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path.name) + " '" + c.text + "' max " + std::to_string(c.max));
            // A fresh pattern for each case keeps text from an earlier write from passing as the
            // result of this one.
            Pattern();
            std::string before = VideoBytes();
            if (c.max < 0) path.put(3, 5, 0x1E, c.text);
            else path.putn(3, 5, 0x1E, c.text, c.max);
            std::string after = VideoBytes();
            if (c.untouched) {
                EXPECT_EQ(before, after);
                // Has to leave before strlen, which cannot take the null expect of these cases.
                continue;
            }
            size_t n = std::strlen(c.expect);
            EXPECT_EQ(t.Row(3, 5, static_cast<int>(n)), c.expect);
            for (size_t i = 0; i < n; ++i) EXPECT_EQ(t.Attr(3, 5 + static_cast<int>(i)), 0x1E);
            // Nothing else changed.
            for (size_t i = 0; i < 4000; ++i) {
                size_t cell = i / 2;
                // Two bytes make a cell. For "hel" the cells 245 to 247 are skipped, bytes 490 to
                // 495, and both characters and attributes elsewhere must match.
                if (cell >= 3 * 80 + 5 && cell < 3 * 80 + 5 + n) continue;
                ASSERT_EQ(before[i], after[i]) << "byte " << i;
            }
        }
    }
}

TEST_F(Video, LongTextRunsOnAndStopsAtTheScreenEnd) {
    std::string longText(3000, 'x');
    for (const Path& path : Paths) {
        SCOPED_TRACE(path.name);
        Pattern();
        // Past the page: the bytes just after the visible screen stay as they were.
        uint32_t past = pc::map::Linear(VideoSegment(), 4000);
        // The marker differs from the 'x' and from the attribute 0x07, so an overrun shows in
        // either byte of a cell.
        for (uint32_t i = 0; i < 64; ++i) t.machine.Write8(past + i, 0x5A);
        // Starts at cell 24 * 80 + 70 = 1990, so 10 of the 3000 characters fit.
        path.put(24, 70, 0x07, longText.c_str());
        EXPECT_EQ(t.Row(24, 70, 10), std::string(10, 'x'));
        EXPECT_EQ(t.Char(24, 69), 'a' + (24 * 80 + 69) % 26);
        for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(t.machine.Read8(past + i), 0x5A);
        // A text past column 79 continues on the next row on both paths.
        path.put(2, 78, 0x07, "abcd");
        EXPECT_EQ(t.Row(2, 78, 2), "ab");
        EXPECT_EQ(t.Row(3, 0, 2), "cd");
    }
}

TEST_F(Video, RectangleSavedAndRestoredAcrossPaths) {
    const int row = 6, col = 70, rows = 4, cols = 15;   // runs past column 79 into the next rows
    // Tries all four pairings, since a buffer saved by one path must suit the other. A trace of
    // "01" means a direct save and a BIOS restore.
    for (int saveBios = 0; saveBios < 2; ++saveBios)
        for (int restoreBios = 0; restoreBios < 2; ++restoreBios) {
            SCOPED_TRACE(std::to_string(saveBios) + std::to_string(restoreBios));
            Pattern();
            std::string before = VideoBytes();
            std::vector<uint8_t> buf(rows * cols * 2);
            // The BIOS routines handle one row a call, so the loop moves through the buffer by
            // cols * 2 = 30 bytes; the direct ones take the whole rectangle.
            if (saveBios)
                for (int i = 0; i < rows; ++i) GetRowBios(buf.data() + i * cols * 2, row + i, col, cols);
            else
                SaveRectDirect(buf.data(), row, col, rows, cols);
            // The buffer is row-major with no gap: cell (i, j) at (i * cols + j) * 2.
            EXPECT_EQ(buf[(1 * cols + 2) * 2], static_cast<uint8_t>(t.Char(row + 1, col + 2)));
            // Characters sit at even offsets and attributes right after them: cell (1, 2) is at 34
            // and 35, and shows row 7, column 72. This must be compared before the screen is
            // cleared.
            EXPECT_EQ(buf[(1 * cols + 2) * 2 + 1], t.Attr(row + 1, col + 2));
            // Clears the page to blanks with attribute 0, so whatever shows after the restore came
            // from the buffer.
            ScrollRegion(0, 0, 24, 79, 0x00, 0, 0);
            if (restoreBios)
                for (int i = 0; i < rows; ++i) PutRowBios(buf.data() + i * cols * 2, row + i, col, cols);
            else
                RestoreRectDirect(buf.data(), row, col, rows, cols);
            std::string after = VideoBytes();
            for (int cell = 0; cell < 2000; ++cell) {
                bool inside = false;
                for (int i = 0; i < rows; ++i) {
                    // Counts in linear cells because the rectangle wraps: its first row covers 550
                    // to 564, and the last five of these are columns 0 to 4 of row 7.
                    int first = (row + i) * 80 + col;
                    inside |= cell >= first && cell < first + cols;
                }
                // The length is given because the attribute is a NUL byte, at which a plain
                // literal would end.
                std::string want = inside ? before.substr(cell * 2, 2) : std::string(" \0", 2);
                ASSERT_EQ(after.substr(cell * 2, 2), want) << "cell " << cell;
            }
        }
    // Zero rows or columns copy nothing.
    Pattern();
    std::string before = VideoBytes();
    // Four bytes are enough only because neither call may touch a cell; a save that ignored the
    // zero would overwrite the leading 1.
    uint8_t sentinel[4] = {1, 2, 3, 4};
    SaveRectDirect(sentinel, 0, 0, 0, 5);
    RestoreRectDirect(sentinel, 0, 0, 3, 0);
    EXPECT_EQ(sentinel[0], 1);
    EXPECT_EQ(VideoBytes(), before);
}

TEST_F(Video, RowWritesCarryEachCellsAttribute) {
    Pattern();
    std::vector<uint8_t> buf(2 * 3 * 2);
    for (size_t i = 0; i < buf.size(); i += 2) { buf[i] = '#'; buf[i + 1] = 0x4F; }
    RestoreRectDirect(buf.data(), 10, 10, 2, 3);
    // Uses just the first 6 of the 12 bytes, one row of 3 cells, and so adds row 12 below the
    // rectangle in rows 10 and 11.
    PutRowBios(buf.data(), 12, 10, 3);
    for (int r : {10, 11, 12}) {
        EXPECT_EQ(t.Row(r, 10, 3), "###");
        EXPECT_EQ(t.Attr(r, 12), 0x4F);
    }
    EXPECT_NE(t.Char(13, 10), '#');
}

TEST_F(Video, DrawBoxStyleOneGeometry) {
    Pattern();
    // The position and size describe the inside, and the border goes around it: 3 rows from row 5
    // put the border on rows 4 and 8, and 20 columns from column 10 put it on columns 9 and 30.
    DrawBox(1, 5, 10, 3, 20, 0x1F);
    // Rows 4 to 8, columns 9 to 30.
    EXPECT_EQ(static_cast<uint8_t>(t.Char(4, 9)), 0xDA);
    EXPECT_EQ(static_cast<uint8_t>(t.Char(4, 10)), 0xC4);
    EXPECT_EQ(static_cast<uint8_t>(t.Char(4, 29)), 0xC4);
    EXPECT_EQ(static_cast<uint8_t>(t.Char(4, 30)), 0xBF);
    for (int r = 5; r <= 7; ++r) {
        EXPECT_EQ(static_cast<uint8_t>(t.Char(r, 9)), 0xB3);
        EXPECT_EQ(static_cast<uint8_t>(t.Char(r, 30)), 0xB3);
        EXPECT_EQ(t.Row(r, 10, 20), std::string(20, ' '));
    }
    EXPECT_EQ(static_cast<uint8_t>(t.Char(8, 9)), 0xC0);
    EXPECT_EQ(static_cast<uint8_t>(t.Char(8, 20)), 0xC4);
    EXPECT_EQ(static_cast<uint8_t>(t.Char(8, 30)), 0xD9);
    for (int r = 4; r <= 8; ++r)
        for (int c = 9; c <= 30; ++c) ASSERT_EQ(t.Attr(r, c), 0x1F) << r << "," << c;
    // Nothing outside.
    auto pattern = [](int r, int c) { return static_cast<char>('a' + (r * 80 + c) % 26); };
    // Each place is one cell beyond an edge, near a corner, where an error of one in the size
    // would show. The lambda repeats the formula of Pattern().
    for (auto [r, c] : {std::pair{3, 9}, {9, 9}, {4, 8}, {4, 31}, {8, 31}, {9, 30}})
        EXPECT_EQ(t.Char(r, c), pattern(r, c)) << r << "," << c;
    // The cursor is left on the first inside cell, ready for text.
    EXPECT_EQ(t.CursorRow(), 5);
    EXPECT_EQ(t.CursorCol(), 10);
}

TEST_F(Video, BoxStylesUseTheirBorderSets) {
    // The values follow this field order, which does not run clockwise: both bottom corners come
    // before the bottom and right sides.
    struct Case { int style; uint8_t tl, t, tr, l, bl, br, b, r; };
    const Case cases[] = {
        {2, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xCD, 0xBA},
        {3, 0xDC, 0xDC, 0xDC, 0xDD, 0xDF, 0xDF, 0xDF, 0xDE},
        {4, 0x20, 0x1E, 0x20, 0x11, 0x20, 0x1F, 0x1F, 0x10},
        {7, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // The border covers rows 1 to 4 and columns 1 to 6. Style 4 has a different character on
        // each side, so swapped sides would show.
        DrawBox(c.style, 2, 2, 2, 4, 0x07);
        // The cast is needed where char is signed: 0xC9 would otherwise compare as a negative
        // number.
        auto at = [&](int r, int col) { return static_cast<uint8_t>(t.Char(r, col)); };
        EXPECT_EQ(at(1, 1), c.tl);
        EXPECT_EQ(at(1, 3), c.t);
        EXPECT_EQ(at(1, 6), c.tr);
        EXPECT_EQ(at(2, 1), c.l);
        EXPECT_EQ(at(3, 6), c.r);
        EXPECT_EQ(at(4, 1), c.bl);
        EXPECT_EQ(at(4, 4), c.b);
        EXPECT_EQ(at(4, 6), c.br);
    }
}

TEST_F(Video, ScrollRegionClearsAndScrolls) {
    Pattern();
    // The third and fourth arguments are added to the start to give the last row and column, so 2
    // and 4 span three rows and five columns. A count of 0 clears the region.
    ScrollRegion(2, 3, 2, 4, 0x30, 0, 0);   // rows 2-4, cols 3-7
    EXPECT_EQ(t.Row(3, 3, 5), "     ");
    EXPECT_EQ(t.Attr(4, 7), 0x30);
    EXPECT_NE(t.Char(4, 8), ' ');
    EXPECT_NE(t.Char(5, 3), ' ');

    Pattern();
    // Read before the scroll, which overwrites row 10 and moves row 11 away.
    std::string row11 = t.Row(11), row10 = t.Row(10);
    ScrollRegion(10, 0, 2, 79, 0x07, 1, 0);   // rows 10-12 up one
    EXPECT_EQ(t.Row(10), row11);
    EXPECT_EQ(t.Row(12), std::string(80, ' '));
    Pattern();
    // The last argument picks the direction. With 1, row 10 moves to row 11 and the blank row
    // appears at the top.
    ScrollRegion(10, 0, 2, 79, 0x07, 1, 1);   // down one
    EXPECT_EQ(t.Row(11), row10);
    EXPECT_EQ(t.Row(10), std::string(80, ' '));

    // An empty region changes nothing.
    Pattern();
    std::string before = VideoBytes();
    // An extent of 0 would still mean one row, so it takes -1 to make the region empty.
    ScrollRegion(0, 0, -1, 10, 0x07, 0, 0);
    EXPECT_EQ(VideoBytes(), before);
}

TEST_F(Video, CursorAndKeys) {
    SetCursor(12, 34);
    EXPECT_EQ(t.CursorRow(), 12);
    EXPECT_EQ(t.CursorCol(), 34);
    EXPECT_EQ(KeyWaiting(), 0);
    // Covers both forms of key: 0x1E61 loses its scan code and becomes 0x0061, while 0x4800 has no
    // ASCII byte and stays whole.
    Keys({0x4800, 0x1E61, 0x3B00, 0x011B});
    EXPECT_EQ(KeyWaiting(), 1);
    EXPECT_EQ(KeyWaiting(), 1);   // reads nothing
    EXPECT_EQ(GetKey(), 0x4800);
    EXPECT_EQ(GetKey(), 0x0061);
    EXPECT_EQ(GetKey(), 0x3B00);
    EXPECT_EQ(GetKey(), 0x001B);
    EXPECT_EQ(KeyWaiting(), 0);
}

// A setMode of 0 keeps the mode that the machine booted in.
struct ModeCase { bool mono; uint8_t setMode; uint16_t segment; };

// Not based on Screen, whose constructor calls VideoInit before a test body could change the mode.
class VideoMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VideoMode, SegmentFollowsTheBiosMode) {
    const ModeCase& c = GetParam();
    pc::BootOptions options;
    options.mono = c.mono;
    pc::testing::TestMachine t(options);
    // INT 10h with AH = 0 sets the mode in AL. It has to come before VideoInit, which settles the
    // segment.
    if (c.setMode) {
        pc::Regs r;
        r.ah(0x00);
        r.al(c.setMode);
        t.machine.Int(0x10, r);
    }
    VideoInit();
    EXPECT_EQ(VideoSegment(), c.segment);
    PutStrDirect(0, 0, 0x07, "Q");
    // Reads through the expected segment, which proves that the direct writer uses the one
    // VideoInit chose.
    EXPECT_EQ(t.machine.Read8(pc::map::Linear(c.segment, 0)), 'Q');
    // The accessor gives a reference, so this sets the segment itself and does not leave a
    // monochrome one behind.
    VideoSegment() = pc::map::ColourVideoSeg;
}

// The last case boots in colour and then sets mode 7, which gives 0xB000: the current mode
// decides, not the boot option.
INSTANTIATE_TEST_SUITE_P(Modes, VideoMode,
                         ::testing::Values(ModeCase{true, 0, 0xB000}, ModeCase{false, 0, 0xB800},
                                           ModeCase{false, 2, 0xB800}, ModeCase{false, 7, 0xB000}));

}  // namespace
