// Printer control: the exact bytes of the line printer, the footer, the PCL
// set-up commands and the raw file copy, and pause, step, resume and cancel
// from a key queue.
#include <gtest/gtest.h>

#include "pc/dos.h"
#include "print/printer.h"
#include "print/tests/print_fixture.h"
#include "tui/keys.h"

namespace {

using namespace printtest;

class LinePrinter : public PrintFixture {};

TEST_F(LinePrinter, ALaterLineSendsThePendingOneThenOneLineEndPerLine) {
    PrintText(3, 87, "X");
    EXPECT_EQ(prn.bytes, " " + Blank() + "\r\n\r\n");
    EXPECT_EQ(CurrentLine(), 3);
    EXPECT_EQ(LineBuffer()[86], 'X');
    EXPECT_EQ(std::string(LineBuffer(), 86), Blank(86));
    EXPECT_EQ(std::string(LineBuffer() + 87), Blank(6));   // X's NUL was not copied
}

// The line being built and the line the printer is on are the program's
// data: poisoned with the image they are gone, read back they print on.
TEST_F(LinePrinter, ThePendingLineTravelsWithTheProgramsMemory) {
    PrintText(2, 10, "AB");
    const std::vector<uint8_t> image = pc::testing::CopyOutImage(tm().machine);
    pc::testing::PoisonImage(tm().machine, 0x00);
    EXPECT_EQ(CurrentLine(), 0);
    EXPECT_STREQ(LineBuffer(), "");
    pc::testing::CopyBackImage(tm().machine, image);
    PrintText(3, 1, "");
    std::string line = Blank();
    line.replace(9, 2, "AB");
    EXPECT_EQ(prn.bytes, " " + Blank() + "\r\n" + " " + line + "\r\n");
}

TEST_F(LinePrinter, TextsForOneLineOverlayAndAnEarlierLineLandsOnTheCurrentOne) {
    PrintText(2, 10, "AB");
    PrintText(2, 20, "CDE");
    PrintText(2, 21, "x");   // overlays the D
    PrintText(1, 30, "Z");   // an earlier line: lands on line 2
    PrintText(4, 1, "");
    std::string line = Blank();
    line.replace(9, 2, "AB");
    line.replace(19, 3, "CxE");
    line.replace(29, 1, "Z");
    EXPECT_EQ(prn.bytes, " " + Blank() + "\r\n" + " " + line + "\r\n\r\n");
}

TEST_F(LinePrinter, EndOfPageSendsTheLineTheFooterAndAFormFeedWithoutLineFeeds) {
    std::strcpy(Settings().IdentLines[0], "  SMITH APPRAISAL CO  ");
    std::strcpy(Settings().IdentLines[3], "LIC 4471");
    SetTopMargin("8");
    prn.bytes.clear();
    CurrentLine() = 79;
    PrintText(79, 7, "J DOE");
    PrintText(EndOfPage, 20, "");
    // Widths of "SMITH APPRAISAL CO  LIC 4471" add up to 320: 1200 - 160.
    const std::string footer = Hcl6Select + "\x1b&l48d1e6D" + "\x1b*p1040x4083YSMITH APPRAISAL CO  LIC 4471" +
                               "\f" + Hcl6Select + "\x1b&l48d8e6D";
    EXPECT_EQ(prn.bytes, " " + Blank(6) + "J DOE" + Blank(82) + footer);
    EXPECT_EQ(prn.bytes.find('\n'), std::string::npos);
    // The footer leaves the print state as it found it.
    EXPECT_EQ(PrintState().topMargin, 8);
    EXPECT_EQ(PrintState().xScale, 0.0);
    EXPECT_EQ(PrintState().font, FontTable[0].font);
}

TEST_F(LinePrinter, FooterIdentLinesThatFillTheirSlotsAreReadNoFurther) {
    std::memset(Settings().IdentLines, 'W', sizeof Settings().IdentLines);   // no NUL anywhere
    PrintPageFooter();
    const std::string text = std::string(40, 'W') + "  " + std::string(40, 'W');
    // 80 W's of 19 dots and two blanks: 1534 dots, centred at 1200 - 767.
    EXPECT_NE(prn.bytes.find("\x1b*p433x4083Y" + text + "\f"), std::string::npos) << prn.bytes;
}

TEST_F(LinePrinter, CentredTextUsesTheFontWidthsAndStopsAtTheLeftEdge) {
    struct Case { double x; const char* text; std::string sent; };
    const Case cases[] = {
        {48.0, "ABC", "\x1b*p1180x4083YABC"},   // 41 dots: 1200 - 20.5, rounded
        {48.0, "", "\x1b*p1200x4083Y"},
        {48.0, "''", "\x1b*p1195x4083Y''"},     // 10 dots
        {48.0, "\xB3\x01", "\x1b*p1200x4083Y\xB3\x01"},   // outside 32-127: no width
        {0.0, "WWWW", "\x1b*p0x4083YWWWW"},      // would start left of the page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prn.bytes.clear();
        PrintState().xScale = 25.0;
        PrintState().yScale = 50.0;
        PrintCentredAt(c.x, 81.65, c.text);
        PrinterFlushStream();
        EXPECT_EQ(prn.bytes, c.sent);
    }
    prn.bytes.clear();
    PrintState().xOffset = 2.0;   // added before scaling
    PrintState().xShift = 10.0;   // added after
    PrintCentredAt(0.0, 0.0, "");
    PrinterFlushStream();
    EXPECT_EQ(prn.bytes, "\x1b*p60x0Y");
}

TEST_F(LinePrinter, TopMarginAndFontSelection) {
    SetTopMargin("8");
    EXPECT_EQ(PrintState().topMargin, 8);
    SelectFont("hcl6");
    PrinterFlushStream();
    EXPECT_EQ(prn.bytes, "\x1b&l48d8e6D" + Hcl6Select);

    prn.bytes.clear();
    const FontEntry* before = PrintState().font;
    SelectFont("Courier");
    PrinterFlushStream();
    EXPECT_EQ(prn.bytes, "");
    EXPECT_EQ(PrintState().font, before);
    std::string err = tm().console.stderrText;
    std::erase(err, '\r');
    EXPECT_EQ(err, "\n\a [Courier] Invalid Font Name \n");
}

// ---- pause, step, resume, cancel --------------------------------------------

class PrintKeys : public PrintFixture {
protected:
    std::string Line(const char* text) {
        std::string l = Blank();
        l.replace(0, std::strlen(text), text);
        return " " + l + "\r\n";
    }
};

TEST_F(PrintKeys, PauseStepResumeAndCancelBetweenLines) {
    tm().Keys({'z', 'p', 'x', 'g', key::Esc});
    PrintText(2, 1, "A");   // line 1 out; z is dropped
    EXPECT_EQ(PrintRunState(), PrintRunning);
    PrintText(3, 1, "B");   // line 2 out; p pauses
    EXPECT_EQ(PrintRunState(), PrintPaused);
    PrintText(4, 1, "C");   // paused: x lets line 3 through and stays paused
    EXPECT_EQ(PrintRunState(), PrintPaused);
    EXPECT_EQ(prn.bytes, Line("") + Line("A") + Line("B"));
    EXPECT_EQ(tm().Row(24), Blank(80));
    PrintText(5, 1, "D");   // g resumes: the key help appears on row 24
    EXPECT_EQ(PrintRunState(), PrintRunning);
    EXPECT_EQ(tm().Row(24), Blank(25) + "<Esc>-Cancel Print    <P>-Pause" + Blank(24));
    EXPECT_EQ(tm().Attr(24, 25), 0x70);
    PrintText(6, 1, "E");   // Esc cancels after line 5
    EXPECT_EQ(PrintRunState(), PrintCancelled);
    const std::string sent = Line("") + Line("A") + Line("B") + Line("C") + Line("D");
    EXPECT_EQ(prn.bytes, sent);
    // Once cancelled nothing more goes out, not the page's end either.
    PrintText(9, 1, "F");
    PrintText(EndOfPage, 20, "");
    PrinterFlushStream();
    EXPECT_EQ(prn.bytes, sent);
}

TEST_F(PrintKeys, APausedPrintWaitsForAKey) {
    tm().Keys({'P'});
    PrintText(2, 1, "A");
    EXPECT_EQ(PrintRunState(), PrintPaused);
    // No key left: the wait reaches the end of input.
    EXPECT_THROW(PrintText(3, 1, "B"), pc::SessionEnd);
}

TEST_F(PrintKeys, EscWhilePausedCancels) {
    tm().Keys({'p', key::Esc});
    PrintText(2, 1, "A");
    PrintText(3, 1, "B");
    EXPECT_EQ(PrintRunState(), PrintCancelled);
    PrintText(4, 1, "C");
    EXPECT_EQ(prn.bytes, Line("") + Line("A"));
    EXPECT_EQ(tm().Row(24), Blank(80));   // the help line only follows G
}

// ---- a failing destination ----------------------------------------------------

TEST_F(LinePrinter, AFailingPrinterCancelsThePrintAndSaysSoOnce) {
    prn.fail = true;
    PrintText(2, 1, "A");
    EXPECT_TRUE(PrinterFailed());
    EXPECT_EQ(PrintRunState(), PrintCancelled);
    const int writes = prn.writes;
    PrintText(3, 1, "B");
    PrintText(EndOfPage, 20, "");
    PrintPageFooter();
    EXPECT_EQ(prn.writes, writes);   // nothing more is tried
    std::string row = tm().Row(24);
    EXPECT_NE(row.find(PrinterFailureMessage()), std::string::npos) << row;
    EXPECT_NE(std::string(PrinterFailureMessage()), "");
}

// ---- the raw copy of prepared files ------------------------------------------

class Spool : public PrintFixture {
protected:
    static uint16_t LargestFree() {
        pc::Regs r;
        r.ah(0x48);
        r.bx = 0xFFFF;
        pc::Int86(0x21, r);
        return r.bx;
    }
    static uint16_t DeviceInfo() {
        pc::Regs r;
        r.ax = 0x4400;
        r.bx = 4;
        pc::Int86(0x21, r);
        return r.dx;
    }
};

TEST_F(Spool, SendsTheFileByteForByteInRawModeAndLeavesTheMachineAsItWas) {
    std::string form;
    for (int i = 0; i < 150000; ++i) form += static_cast<char>((i * 7) % 256);
    form += "\n\r\n\x1a\x0c";
    WriteFile("RntHP", form);
    const uint16_t freeBefore = LargestFree(), info = DeviceInfo();
    SpoolFileRaw("RntHP");
    EXPECT_TRUE(prn.bytes == form) << "sent " << prn.bytes.size() << " of " << form.size();
    EXPECT_EQ(LargestFree(), freeBefore);
    EXPECT_EQ(DeviceInfo(), info);
    // And the stream's own line ends are still turned into CR LF afterwards.
    prn.bytes.clear();
    PrinterSend("\n");
    PrinterFlushStream();
    EXPECT_EQ(prn.bytes, "\r\n");
}

TEST_F(Spool, EveryMatchIsSentAndAMissingFileSendsNothing) {
    SpoolFileRaw("RntHP");
    EXPECT_EQ(prn.bytes, "");
    EXPECT_FALSE(PrinterFailed());
    WriteFile("a.frm", "first\n");
    WriteFile("b.frm", "second\n");
    WriteFile("c.txt", "other");
    SpoolFileRaw("*.frm");
    EXPECT_TRUE(prn.bytes == "first\nsecond\n" || prn.bytes == "second\nfirst\n") << "[" << prn.bytes << "]";
}

}  // namespace
