// The normalised address: one property typed in different ways is one
// text, and different properties (another unit, another number) are not.
#include <gtest/gtest.h>

#include <string>

#include "store/address_key.h"

namespace {

struct Case {
    const char* line1;
    const char* line2;
    const char* normalised;
};

TEST(AddressKeyTest, FoldsCaseBlanksPunctuationAndStandardWords) {
    const Case cases[] = {
        {"12 Main Street", "Springfield, IL 62701", "12 MAIN ST SPRINGFIELD IL 62701"},
        {"12  MAIN ST.", "springfield il 62701-1234", "12 MAIN ST SPRINGFIELD IL 62701"},
        {"12 Main Str", "", "12 MAIN ST"},
        {"400 North Oak Avenue", "", "400 N OAK AVE"},
        {"400 N. Oak Ave", "", "400 N OAK AVE"},
        {"9 Elm Blvd Apt 2", "", "9 ELM BLVD #2"},
        {"9 Elm Boulevard #2", "", "9 ELM BLVD #2"},
        {"9 Elm Blvd Unit 2", "", "9 ELM BLVD #2"},
        {"9 Elm Blvd, Suite 2B", "", "9 ELM BLVD #2B"},
        {"9 Elm Blvd # 2", "", "9 ELM BLVD #2"},
        {"9 Elm Blvd Apt", "", "9 ELM BLVD"},   // a designator with nothing after it says nothing
        {"77 Saint Paul Rd", "", "77 ST PAUL RD"},
        {"5 Caf\x82 Lane", "", "5 CAFE LN"},   // CP437 e acute
        {"1 Pe\xA4" "a Ct", "", "1 PENA CT"},
        {"", "", ""},
        {"  --  ", ".", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeAddress(c.line1, c.line2), c.normalised) << c.line1 << " / " << c.line2;
}

TEST(AddressKeyTest, LinesAreOneRunOfWordsAndUnitNumbersStayApart) {
    EXPECT_TRUE(SameAddress("12 Main St", "Springfield IL", "12 Main St Springfield", "IL"));
    EXPECT_TRUE(SameAddress("12 Main St Apt 3", "", "12 MAIN STREET #3", ""));
    EXPECT_FALSE(SameAddress("12 Main St #2", "", "12 Main St #3", ""));
    EXPECT_FALSE(SameAddress("12 Main St", "", "14 Main St", ""));
    EXPECT_FALSE(SameAddress("12 Main St", "", "12 Main Ave", ""));
    // The unit number is kept even where no designator names it, so these
    // stay two properties rather than one guessed.
    EXPECT_FALSE(SameAddress("12 Main St 2", "", "12 Main St #2", ""));
}

TEST(AddressKeyTest, NeverLongerThanItsSlot) {
    std::string longest = NormalizeAddress("12345678901234567890", "ABCDEFGHIJ KLMNOPQRST UVWXYZ");
    EXPECT_LE(longest.size(), AddressKeySize - 1);
    EXPECT_EQ(longest, "12345678901234567890 ABCDEFGHIJ KLMNOPQRST");   // cut at a word's end
    std::string oneWord(80, 'A');
    EXPECT_EQ(NormalizeAddress(oneWord, ""), std::string(AddressKeySize - 1, 'A'));
}

TEST(AddressKeyTest, WordsAndLongForms) {
    EXPECT_EQ(NormalizeAddressWords("street"), "ST");
    EXPECT_EQ(NormalizeAddressWords("main   ave."), "MAIN AVE");
    EXPECT_EQ(AddressWordLongForm("ST"), "STREET");
    EXPECT_EQ(AddressWordLongForm("#"), "APARTMENT");
    EXPECT_EQ(AddressWordLongForm("MAIN"), "MAIN");
}

}  // namespace
