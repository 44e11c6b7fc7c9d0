/*
 * Pins the layout of the init record. Most tests put bytes at literal offsets and read them
 * through ApplyInitRecord, so a changed offset constant fails here even if reader and writer still
 * agree with each other. The last test sends settings through BuildInitRecord and back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "session/init_record.h"

namespace {

TEST(InitRecord, EverySettingAtItsOffset) {
    uint8_t r[InitRecordSize] = {};
    r[2] = 1;                 // StayInField
    r[3] = 1;                 // NoAutoPlus
    r[6] = 0x17;              // ScreenAttr, one byte
    r[7] = 0xEE;              // unused: must not widen ScreenAttr
    r[8] = 0x30;              // PromptAttr
    r[10] = 0x1E; r[11] = 0;  // FieldAttr
    r[14] = 0x70; r[16] = 0x3F; r[18] = 0x4F;
    r[22] = 'X'; r[23] = 0x01;
    // 20 characters and their terminating zero.
    std::memcpy(r + 24, "C:\\APPR\\DATA\\APR.DAT", 21);
    // 7 and 0x80 are non-zero values other than 1, so the checks for 1 below prove that these two
    // bytes are reduced to a flag.
    r[422] = 1; r[424] = 7; r[426] = 0x80; r[427] = 1;
    r[432] = 0x1C;
    r[442] = 1;
    InitSettings s;
    ApplyInitRecord(r, s);
    EXPECT_EQ(s.StayInField, 1);
    EXPECT_EQ(s.NoAutoPlus, 1);
    EXPECT_EQ(s.ScreenAttr, 0x17);
    EXPECT_EQ(s.PromptAttr, 0x30);
    EXPECT_EQ(s.FieldAttr, 0x1E);
    EXPECT_EQ(s.MenuTextAttr, 0x70);
    EXPECT_EQ(s.WindowAttr, 0x3F);
    EXPECT_EQ(s.HighlightAttr, 0x4F);
    EXPECT_EQ(s.MarkChar & 0xFF, 'X');
    EXPECT_STREQ(s.DataPath, "C:\\APPR\\DATA\\APR.DAT");
    EXPECT_EQ(s.UpperRatings, 1);
    EXPECT_EQ(s.GroupDigits, 1);   // any non-zero byte
    EXPECT_EQ(s.SignAtStart, 1);
    EXPECT_EQ(s.CheckConsistency, 1);
    EXPECT_EQ(s.WarnAttr, 0x1C);
    EXPECT_EQ(s.BiosVideo, 1);
}

TEST(InitRecord, IdentLinesUnscrambleAndStopAtTheirZeroByte) {
    uint8_t r[InitRecordSize] = {};
    const char* text = "ABC Appraisals";
    // 'A' (0x41) is stored as 0x6E. The zero-filled record supplies the end of the text at offset
    // 274.
    for (size_t i = 0; i < std::strlen(text); ++i)
        r[260 + i] = static_cast<uint8_t>(text[i] + IdentScrambleOffset);
    // Lines are 40 bytes apart, so the second starts at 260 + 40 = 300 and the third at 340.
    r[300] = 0;   // line 2: first byte zero, empty even with bytes after it
    r[301] = 'Z';
    std::memset(r + 340, 'Q' + IdentScrambleOffset, 40);   // line 3 without a zero byte
    InitSettings s;
    ApplyInitRecord(r, s);
    EXPECT_STREQ(s.IdentLines[0], text);
    EXPECT_STREQ(s.IdentLines[1], "");
    // All 40 stored bytes decode to 'Q', but the last place is kept for the terminator.
    EXPECT_EQ(std::strlen(s.IdentLines[2]), 39u);
}

TEST(InitRecord, DataPathWithoutANulIsCutTo39) {
    uint8_t r[InitRecordSize] = {};
    // Fills the whole 44-byte field, so no zero byte ends the path and only the reader's own limit
    // can.
    std::memset(r + 24, 'D', 44);
    InitSettings s;
    ApplyInitRecord(r, s);
    EXPECT_EQ(std::strlen(s.DataPath), 39u);
}

TEST(InitRecord, WriterAndReaderAgree) {
    InitSettings in;
    in.ScreenAttr = 0x17; in.FieldAttr = 0x1E; in.WarnAttr = 0x4F; in.GroupDigits = 1;
    std::strcpy(in.DataPath, "D:\\APR.DAT");
    std::strcpy(in.IdentLines[0], "Harbor & Pine");
    std::strcpy(in.IdentLines[3], "License 7");
    uint8_t r[InitRecordSize];
    BuildInitRecord(in, r);
    // Without this check, a writer and a reader that both left out the scrambling would still
    // agree.
    EXPECT_NE(r[260], 'H');   // stored scrambled
    InitSettings out;
    ApplyInitRecord(r, out);
    EXPECT_EQ(out.ScreenAttr, 0x17);
    EXPECT_EQ(out.FieldAttr, 0x1E);
    EXPECT_EQ(out.WarnAttr, 0x4F);
    EXPECT_EQ(out.GroupDigits, 1);
    EXPECT_STREQ(out.DataPath, "D:\\APR.DAT");
    EXPECT_STREQ(out.IdentLines[0], "Harbor & Pine");
    EXPECT_STREQ(out.IdentLines[3], "License 7");
}

}  // namespace
