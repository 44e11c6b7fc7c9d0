// The printed addendum, byte for byte. Expected pages are built from the
// documented positions: each value is stored through the record's named
// slots and expected at its line and column, formatted by hand.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "print/print_addendum.h"
#include "print/printer.h"
#include "print/tests/print_fixture.h"

namespace {

using namespace printtest;

// The page's lines as sent, and what follows the last one (the footer),
// split off the bytes after the page set-up. A line that was composed is
// sent as one blank and its columns; a line passed over is empty.
struct Page {
    std::vector<std::string> lines;
    // Starts with the escape byte that ended the last line, and stays empty when the stream holds
    // no escape at all.
    std::string rest;
};

// Cuts at each CR LF until an escape comes before the next line end or no line end is left. The
// last line of a page has no line end of its own, so what stands before the escape becomes its
// text. The caller must skip the form and the page set-up first: an escape at the very start would
// give one empty line and put the whole page into rest.
Page ReadPage(const std::string& bytes) {
    Page page;
    size_t at = 0;
    for (;;) {
        size_t end = bytes.find("\r\n", at);
        size_t esc = bytes.find('\x1b', at);
        if (end == std::string::npos || (esc != std::string::npos && esc < end)) {
            // Without an escape, esc is npos and the count esc - at is huge; substr clips it to
            // the end of the bytes, so the remainder is still taken as the last line.
            page.lines.push_back(bytes.substr(at, esc - at));
            page.rest = esc == std::string::npos ? "" : bytes.substr(esc);
            break;
        }
        page.lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return page;
}

// The lines that hold items; the page starts on line 1, which is therefore
// sent too. Every other line is only passed over by its line end.
bool Composed(int line) {
    return line == 1 || line == 3 || (line >= 8 && line <= 13) || (line >= 15 && line <= 17) ||
           (line >= 19 && line <= 21) || (line >= 23 && line <= 38) || line == 40 ||
           (line >= 42 && line <= 73) || line == 75 || line == 79;
}

std::string Footer(const std::string& xDots, const std::string& text) {
    return Hcl6Select + "\x1b&l48d1e6D" + "\x1b*p" + xDots + "x4083Y" + text + "\f" + Hcl6Select + "\x1b&l48d8e6D";
}

// One value: where it is stored, and where and how it must come out.
struct Item {
    // Points into the shared record, so the value is stored by a plain strcpy and must fit its
    // slot with the closing NUL.
    char* slot;
    const char* value;
    int line, column;
    // Includes the blanks that fill the field: a 7-wide adjustment of -40 is four blanks and the
    // sign and digits.
    std::string printed;
};

class PrintedLayout : public PrintFixture {
protected:
    AddendumRecord& rec() { return RecordBuffer(); }
    // Reads n characters at a line and column, both counted from 1. The leading blank of a
    // composed line sits at index 0, so the column serves as the index unchanged. It skips only
    // the page set-up and therefore suits prints without a form file in front. A missing or
    // passed-over line gives a marker text, which shows up in the failure message; a column beyond
    // the end of the line makes substr throw.
    std::string Text(int line, int column, size_t n) {
        Page page = ReadPage(prn.bytes.substr(PageSetUp.size()));
        if (line > static_cast<int>(page.lines.size())) return "<no line>";
        const std::string& l = page.lines[line - 1];
        if (l.empty()) return "<passed over>";
        return l.substr(static_cast<size_t>(column), n);   // after the leading blank
    }
};

TEST_F(PrintedLayout, AnEmptyReportStillPrintsTheSetUpBlankLinesTheFooterAndAFormFeed) {
    PrintAddendum();
    ASSERT_EQ(prn.bytes.substr(0, PageSetUp.size()), PageSetUp);
    Page page = ReadPage(prn.bytes.substr(PageSetUp.size()));
    ASSERT_EQ(page.lines.size(), 79u);
    for (size_t i = 0; i < page.lines.size(); ++i) {
        // Names the page line, counted from 1, in any failure below.
        SCOPED_TRACE(i + 1);
        if (!Composed(static_cast<int>(i + 1))) {
            EXPECT_EQ(page.lines[i], "");
            continue;
        }
        // One leading blank and 93 columns make 94; a field that runs past column 93 makes the
        // line longer.
        EXPECT_GE(page.lines[i].size(), 94u);
        EXPECT_EQ(page.lines[i].find_first_not_of(' '), std::string::npos);
    }
    // Blank-filled numbers left-placed in 22 columns from column 75 run past 93.
    EXPECT_EQ(page.lines[14].size(), 97u);
    // With no ident lines set, only the two blanks that join them are left. They are 14 dots wide,
    // and centred on dot 1200 they start at 1200 - 7 = 1193.
    EXPECT_EQ(page.rest, Footer("1193", "  "));   // two blanks of 7 dots
}

TEST_F(PrintedLayout, SingleValuesAtTheirPlaces) {
    struct Case {
        const char* what;
        char* slot;
        const char* value;
        uint8_t group;
        int line, column;
        std::string printed;
    };
    // The slots in the table are addresses inside the record buffer. They stay good through the
    // loop because the record is cleared in place.
    AddendumRecord& r = rec();
    const Case cases[] = {
        {"C3 rent grouped", r.Comp[2].Rent, "1234", 1, 15, 75, "1,234" + Blank(17)},
        {"C3 rent plain", r.Comp[2].Rent, "1234", 0, 15, 75, "1234" + Blank(18)},
        {"C2's own plus mark", r.Comp[1].Plus, "X", 1, 38, 52, "X"},
        {"C2's own minus mark", r.Comp[1].Minus, "X", 1, 38, 58, "X"},
        {"C1 minus mark", r.Comp[0].Minus, "X", 1, 38, 35, "X"},
        {"C3 plus mark", r.Comp[2].Plus, "X", 1, 38, 75, "X"},
        {"C2 adjusted rent", r.Comp[1].AdjustedRent, "2005", 1, 40, 63, "   2,005"},
        {"S GLA", r.Subject.Gla, "980", 1, 33, 16, "  980"},
        {"C1 row 11 rooms adjustment", r.Comp[0].RoomsAdj1, "-40", 1, 31, 41, "    -40"},
        {"C3 row 12 rooms adjustment", r.Comp[2].RoomsAdj2, "+1000", 1, 32, 87, " +1,000"},
        {"estimate rent", r.EstimateRent, "1050", 1, 75, 85, "1,050    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty record and an empty stream; a value left from the case
        // before would print again, and Text reads from the first byte of the stream.
        std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
        prn.bytes.clear();
        Settings().GroupDigits = c.group;
        std::strcpy(c.slot, c.value);
        PrintAddendum();
        // The length compared includes the fill blanks. For C3's rent, 22 characters from column
        // 75 reach column 96, so a line that ended at 93 would give only 19 and fail.
        EXPECT_EQ(Text(c.line, c.column, c.printed.size()), c.printed);
        // The marks of the other comparables stay blank.
        if (c.printed == "X") {
            // The plus and minus columns of the three comparables in turn: 29 and 35, 52 and 58,
            // 75 and 81.
            for (int col : {29, 35, 52, 58, 75, 81}) {
                if (col != c.column) {
                    EXPECT_EQ(Text(38, col, 1), " ") << col;
                }
            }
        }
    }
}

TEST_F(PrintedLayout, LongTextsAreCutIntoPiecesAndWhatDoesNotFitIsDropped) {
    std::strcpy(rec().Comments, "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ");   // 40, no blank
    std::strcpy(rec().Reconciliation, "RECON");
    PrintAddendum();
    EXPECT_EQ(Text(42, 60, 35), "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCD");   // the line ends at 93
    EXPECT_EQ(Text(43, 1, 7), "EFGHIJ ");
    EXPECT_EQ(Text(44, 1, 93), Blank());
    // Each long text starts from its own beginning.
    EXPECT_EQ(Text(59, 1, 25), Blank(19) + "RECON ");
    EXPECT_STREQ(NotFitNotice(), "");

    // Words of 49 letters: one word a line, so most of 1,399 characters
    // cannot fit into the 17 lines and the end is not printed.
    std::string words;
    while (words.size() < 1390) words += std::string(49, 'w') + " ";
    words.resize(1390);
    words += " LASTWORD";
    std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
    std::strcpy(rec().Comments, words.c_str());
    prn.bytes.clear();
    PrintAddendum();
    EXPECT_EQ(Text(42, 60, 34), std::string(34, 'w'));
    EXPECT_EQ(Text(43, 1, 16), std::string(15, 'w') + " ");
    EXPECT_EQ(Text(58, 1, 50), std::string(49, 'w') + " ");
    EXPECT_EQ(Text(59, 1, 93), Blank());
    EXPECT_EQ(prn.bytes.find("LASTWORD"), std::string::npos);
    // The page is unchanged, and the notice names what was left out.
    const std::string notice = NotFitNotice();
    EXPECT_EQ(notice.rfind("Comments: the last ", 0), 0u) << notice;
    EXPECT_NE(notice.find(" characters did not fit on the page."), std::string::npos) << notice;
    // More than 9 means that more was left out than the blank and LASTWORD at the end.
    EXPECT_GT(PrintLeft().comments, 9);
    EXPECT_EQ(PrintLeft().reconciliation, 0);

    // Both texts too long: one line names both.
    std::snprintf(rec().Reconciliation, sizeof rec().Reconciliation, "%s", words.c_str());
    PrintAddendum();
    EXPECT_EQ(std::string(NotFitNotice()).rfind("Comments and reconciliation: the last ", 0), 0u) << NotFitNotice();
    EXPECT_LE(std::strlen(NotFitNotice()), 80u);
}

TEST_F(PrintedLayout, AFailingPrinterEndsThePrintQuietlyWithOneMessage) {
    prn.fail = true;
    std::strcpy(rec().Comments, "text");
    PrintAddendum();   // returns normally
    EXPECT_TRUE(PrinterFailed());
    EXPECT_NE(tm().Row(24).find(PrinterFailureMessage()), std::string::npos);
}

// ---- one complete report -------------------------------------------------------

TEST_F(PrintedLayout, ACompleteReportComesOutByteForByte) {
    // The form holds a bare line feed, a NUL and a 1A byte, which a copy in text mode or by C
    // string would change or stop at. The literals are split so that the E after a hex escape is
    // not read as another hex digit, and sizeof less 1 drops only the closing NUL.
    const char formBytes[] = "\x1b" "E\x1b&l3A\r\nFORM LAYER\n\x00\x1a" "END";
    const std::string form(formBytes, sizeof formBytes - 1);
    WriteFile("RntHP", form);
    Settings().GroupDigits = 1;
    // The outer blanks must not reach the footer: it is expected as this name trimmed, two blanks,
    // and the licence line.
    std::strcpy(Settings().IdentLines[0], "  SMITH APPRAISAL CO  ");
    std::strcpy(Settings().IdentLines[3], "LIC 4471");
    std::strcpy(Session().FileId, "   123456");

    AddendumRecord& r = rec();
    SubjectBlock& s = r.Subject;
    ComparableBlock& c1 = r.Comp[0];
    ComparableBlock& c2 = r.Comp[1];
    ComparableBlock& c3 = r.Comp[2];
    // Values are stored as typed and expected as printed. Grouping touches only the digits before
    // the decimal point: 12345.50 becomes 12,345.50, filled with 13 blanks to 22 columns. An empty
    // number still has an entry, because its field prints as blanks.
    const std::vector<Item> items = {
        // subject
        {s.Address1, "412 ELM STREET", 8, 8, "412 ELM STREET"},
        {s.Address2, "SPRINGFIELD IL", 9, 8, "SPRINGFIELD IL"},
        {s.LeaseBegin, "OWNER OCC", 12, 14, "OWNER OCC"},
        {s.LeaseEnd, "N/A", 13, 14, "N/A"},
        {s.Rent, "950", 15, 19, "950   "},
        {s.Utilities, "75", 16, 15, "75" + Blank(9)},
        {s.Furniture, "", 17, 15, Blank(11)},
        {s.Concessions, "0", 19, 15, "0" + Blank(10)},
        {s.Source1, "INSPECTION", 20, 14, "INSPECTION"},
        {s.Source2, "TAX RECORDS", 21, 14, "TAX RECORDS"},
        {s.LocView1, "SUBURBAN", 25, 14, "SUBURBAN"},
        {s.LocView2, "AVERAGE", 26, 14, "AVERAGE"},
        {s.Design1, "RANCH", 27, 14, "RANCH"},
        {s.Design2, "AVERAGE", 28, 14, "AVERAGE"},
        {s.AgeCond1, "25 YRS", 29, 14, "25 YRS"},
        {s.AgeCond2, "GOOD", 30, 14, "GOOD"},
        {s.RoomsTotal, "6", 32, 15, "6"},
        {s.Bedrooms, "3", 32, 19, "3"},
        {s.Baths, "1.5", 32, 23, "1.5"},
        {s.Gla, "1150", 33, 16, "1,150"},
        {s.Other1, "GARAGE 1 CAR", 34, 14, "GARAGE 1 CAR"},
        {s.Other2, "PATIO", 35, 14, "PATIO"},
        {s.Other4, "FENCED", 37, 14, "FENCED"},
        // RENTAL #1
        {c1.Address1, "418 OAK AVENUE", 8, 28, "418 OAK AVENUE"},
        {c1.Address2, "SPRINGFIELD IL", 9, 28, "SPRINGFIELD IL"},
        {c1.Prox1, "0.3 MILE NORTH", 10, 28, "0.3 MILE NORTH"},
        {c1.Prox2, "SAME MARKET", 11, 28, "SAME MARKET"},
        {c1.LeaseBegin, "01/01/1988", 12, 28, "01/01/1988"},
        {c1.LeaseEnd, "12/31/1988", 13, 28, "12/31/1988"},
        {c1.Rent, "1000", 15, 28, "1,000" + Blank(17)},
        {c1.Utilities, "50", 16, 28, "50" + Blank(20)},
        {c1.Concessions, "-25", 19, 28, "-25" + Blank(19)},
        {c1.Source1, "LEASING AGENT", 20, 28, "LEASING AGENT"},
        {c1.Source2, "MLS 4412", 21, 28, "MLS 4412"},
        {c1.RentConc1, "NONE", 23, 28, "NONE"},
        {c1.LocView1, "SUBURBAN", 25, 28, "SUBURBAN"},
        {c1.LocView2, "SUPERIOR", 26, 28, "SUPERIOR"},
        {c1.LocView2Adj, "-50", 26, 41, "    -50"},
        {c1.Design1, "RANCH", 27, 28, "RANCH"},
        {c1.Design2, "AVERAGE", 28, 28, "AVERAGE"},
        {c1.AgeCond1, "20 YRS", 29, 28, "20 YRS"},
        {c1.AgeCond1Adj, "+25", 29, 41, "    +25"},
        {c1.AgeCond2, "GOOD", 30, 28, "GOOD"},
        {c1.RoomsTotal, "7", 32, 28, "7"},
        {c1.Bedrooms, "3", 32, 32, "3"},
        {c1.Baths, "2", 32, 37, "2"},
        {c1.RoomsAdj2, "-25", 32, 41, "    -25"},
        {c1.Gla, "1240", 33, 30, "1,240"},
        {c1.GlaAdj, "-45", 33, 41, "    -45"},
        {c1.Other1, "GARAGE 2 CAR", 34, 28, "GARAGE 2 CAR"},
        {c1.Other1Adj, "-20", 34, 41, "    -20"},
        {c1.Minus, "X", 38, 35, "X"},
        {c1.NetAdj, "115", 38, 40, "     115"},
        {c1.AdjustedRent, "885", 40, 40, "     885"},
        // RENTAL #2
        {c2.Address1, "27 BIRCH LANE", 8, 51, "27 BIRCH LANE"},
        {c2.Address2, "SPRINGFIELD IL", 9, 51, "SPRINGFIELD IL"},
        {c2.Prox1, "0.5 MILE EAST", 10, 51, "0.5 MILE EAST"},
        {c2.LeaseBegin, "03/01/1988", 12, 51, "03/01/1988"},
        {c2.LeaseEnd, "02/28/1989", 13, 51, "02/28/1989"},
        {c2.Rent, "900", 15, 51, "900" + Blank(19)},
        {c2.Furniture, "+60", 17, 51, "+60" + Blank(19)},
        {c2.Source1, "OWNER", 20, 51, "OWNER"},
        {c2.RentConc2, "ONE MONTH", 24, 51, "ONE MONTH"},
        {c2.RentConc2Adj, "+75", 24, 64, "    +75"},
        {c2.LocView1, "SUBURBAN", 25, 51, "SUBURBAN"},
        {c2.Design1, "COLONIAL", 27, 51, "COLONIAL"},
        {c2.Design2Adj, "-10", 28, 64, "    -10"},
        {c2.AgeCond1, "30 YRS", 29, 51, "30 YRS"},
        {c2.AgeCond1Adj, "+30", 29, 64, "    +30"},
        {c2.RoomsAdj1, "+40", 31, 64, "    +40"},
        {c2.RoomsTotal, "5", 32, 51, "5"},
        {c2.Bedrooms, "2", 32, 56, "2"},
        {c2.Baths, "1", 32, 59, "1"},
        {c2.Gla, "980", 33, 52, "  980"},
        {c2.GlaAdj, "+35", 33, 64, "    +35"},
        {c2.Other1, "POOL", 34, 51, "POOL"},
        {c2.Other1Adj, "+1000", 34, 64, " +1,000"},
        {c2.Other3, "NO A/C", 36, 51, "NO A/C"},
        {c2.Other3Adj, "+5", 36, 64, "     +5"},
        {c2.Plus, "X", 38, 52, "X"},
        {c2.NetAdj, "1105", 38, 63, "   1,105"},
        {c2.AdjustedRent, "2005", 40, 63, "   2,005"},
        // RENTAL #3
        {c3.Address1, "1500 CEDAR COURT #4", 8, 74, "1500 CEDAR COURT #4"},
        {c3.Address2, "SPRINGFIELD IL 62704", 9, 74, "SPRINGFIELD IL 62704"},
        {c3.Prox1, "1.1 MILES SOUTHWEST", 10, 74, "1.1 MILES SOUTHWEST"},
        {c3.Prox2, "ACROSS RIVER", 11, 74, "ACROSS RIVER"},
        {c3.LeaseBegin, "06/01/1988", 12, 74, "06/01/1988"},
        {c3.LeaseEnd, "05/31/1989", 13, 74, "05/31/1989"},
        {c3.Rent, "1234", 15, 75, "1,234" + Blank(17)},
        {c3.Utilities, "-40", 16, 75, "-40" + Blank(19)},
        {c3.Concessions, "12345.50", 19, 75, "12,345.50" + Blank(13)},
        {c3.Source1, "PROPERTY MANAGER", 20, 74, "PROPERTY MANAGER"},
        {c3.Source2, "VERIFIED 10/88", 21, 74, "VERIFIED 10/88"},
        {c3.RentConc1, "1 MO FREE", 23, 74, "1 MO FREE"},
        {c3.RentConc1Adj, "+100", 23, 87, "   +100"},
        {c3.LocView1, "BUSY STREET", 25, 74, "BUSY STREET"},
        {c3.LocView1Adj, "+75", 25, 87, "    +75"},
        {c3.Design1, "TOWNHOUSE", 27, 74, "TOWNHOUSE"},
        {c3.AgeCond2, "FAIR", 30, 74, "FAIR"},
        {c3.AgeCond2Adj, "+50", 30, 87, "    +50"},
        {c3.RoomsTotal, "6", 32, 74, "6"},
        {c3.Bedrooms, "3", 32, 79, "3"},
        {c3.Baths, "2.5", 32, 83, "2.5"},
        {c3.RoomsAdj2, "-10", 32, 87, "    -10"},
        {c3.Gla, "1100", 33, 76, "1,100"},
        {c3.Other4, "NO GARAGE", 37, 74, "NO GARAGE"},
        {c3.Other4Adj, "+15", 37, 87, "    +15"},
        {c3.Plus, "X", 38, 75, "X"},
        {c3.NetAdj, "230", 38, 86, "     230"},
        {c3.AdjustedRent, "1464", 40, 86, "   1,464"},
        // estimate
        {r.EstimateAsOf, "OCTOBER 15,", 75, 53, "OCTOBER 15,"},
        {r.EstimateYear, "88", 75, 74, "88"},
        {r.EstimateRent, "1050", 75, 85, "1,050    "},
        {r.Appraiser, "JOHN Q SMITH", 79, 7, "JOHN Q SMITH"},
        {r.ReviewAppraiser, "MARY JONES", 79, 52, "MARY JONES"},
    };
    for (const Item& it : items) std::strcpy(it.slot, it.value);
    // Gross and net percentages are never printed.
    for (ComparableBlock* c : {&c1, &c2, &c3}) {
        // A percentage that did get printed would show as a difference in the comparison of the
        // whole stream.
        std::strcpy(c->GrossPct, "12");
        std::strcpy(c->NetPct, "8");
    }
    std::strcpy(r.Comments,
                "All three rentals are in the same subdivision as the subject and were leased within six "
                "months of the effective date of this appraisal. Rental #2 includes a one-car garage and "
                "fenced yard; no concessions were reported by the managing agents.");
    std::strcpy(r.Reconciliation,
                "Most weight is given to Rental #1, the most similar in size and condition, supported by "
                "Rentals #2 and #3.");

    // The expected page: 93 blank columns a line, each value overlaid.
    std::map<int, std::string> page;
    // Overlays text on an expected line. try_emplace makes the 93 blanks only on the first use of
    // a line, so later values join those already there. A text that ends past column 93 lengthens
    // the line first: 22 columns from 75 make it 96.
    auto put = [&](int line, int column, const std::string& text) {
        std::string& l = page.try_emplace(line, Blank()).first->second;
        if (l.size() < column - 1 + text.size()) l.resize(column - 1 + text.size(), ' ');
        l.replace(column - 1, text.size(), text);
    };
    // Every numeric column of an empty value is still printed blank-filled:
    // in 22 columns from 75 that reaches past 93.
    for (int line : {15, 16, 17, 19}) put(line, 75, Blank(22));
    put(3, 87, "   123456");
    for (const Item& it : items) put(it.line, it.column, it.printed);
    put(42, 60, "All three rentals are in the same");
    put(43, 1, "subdivision as the subject and were leased within six months of the effective date of this");
    put(44, 1, "appraisal. Rental #2 includes a one-car garage and fenced yard; no concessions were reported");
    put(45, 1, "by the managing agents.");
    // Exactly 74 characters, which fill columns 20 to 93 to the last one.
    put(59, 20, "Most weight is given to Rental #1, the most similar in size and condition,");
    put(60, 1, "supported by Rentals #2 and #3.");

    std::string want = form + PageSetUp;
    for (int line = 1; line <= 79; ++line) {
        auto it = page.find(line);
        if (Composed(line)) want += " " + (it == page.end() ? Blank() : it->second);
        if (line < 79) want += "\r\n";
    }
    want += Footer("1040", "SMITH APPRAISAL CO  LIC 4471");

    PrintAddendum();
    ASSERT_EQ(prn.bytes.substr(0, form.size()), form);
    // The form begins with an escape, so it has to be skipped along with the set-up before the
    // page can be split into lines.
    Page got = ReadPage(prn.bytes.substr(form.size() + PageSetUp.size()));
    // Comparing line by line names the line that differs. The bound on the lines received keeps a
    // short page from being read past its end, and the count below then reports it.
    for (int line = 1; line <= 79 && line <= static_cast<int>(got.lines.size()); ++line) {
        auto it = page.find(line);
        const std::string expected = !Composed(line) ? "" : " " + (it == page.end() ? Blank() : it->second);
        EXPECT_EQ(got.lines[line - 1], expected) << "line " << line;
    }
    EXPECT_EQ(got.lines.size(), 79u);
    // Covers what the loop over the lines leaves out: the set-up, the line ends and the footer.
    // EXPECT_TRUE on the comparison reports only the message, not both streams.
    EXPECT_TRUE(prn.bytes == want) << "the whole stream differs";
    EXPECT_FALSE(PrinterFailed());
}

}  // namespace
