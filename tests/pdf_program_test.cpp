// The complete addendum on plain paper: the demo report and a report with
// every field at its longest, printed through rentsched-form's RntHP by
// `rentsched -P`, read back by the PCL reader; the same print as PDF,
// checked with qpdf and poppler; a third party's form the reader does not
// know; the notice for texts that do not fit; no cairo in the editor.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "host/test_users.h"
#include "pcl/pcl_reader.h"
#include "print/form_sheet.h"
#include "print/print_addendum.h"
#include "store/report_json.h"
#include "tests/harness/pty_session.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

using host::testing::ReadAll;

// Runs a program in dir with extra settings, in the environment every
// program test gives; standard input is empty.
rstest::ToolRun Exec(const fs::path& dir, const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    return rstest::RunTool(dir, argv, env);
}

// A report with every field at its longest: digits in the short fields,
// words in the long texts.
std::string LongestReport() {
    // The object is built by hand without escaping, which holds only while the values consist of
    // digits, W and spaces. A key with a quotation mark or a backslash in its text would need
    // more.
    std::string json = "{";
    for (const ReportKey& key : ReportKeys()) {
        std::string text;
        if (key.name == "file_id") text = "1042";
        else if (key.name == "comments" || key.name == "reconciliation")
            while (text.size() < key.length) text += text.size() % 9 == 8 ? ' ' : 'W';
        else text = std::string(key.length, '8');
        // The filled texts already have exactly key.length characters: a long text of 20 would be
        // eight W, a space, eight W, a space and two W. The cut matters only for the fixed
        // file_id, should its field be shorter than four.
        text.resize(std::min<size_t>(text.size(), key.length));
        // A size above 1 means that something follows the opening brace, so every key but the
        // first gets a comma.
        json += (json.size() > 1 ? ",\"" : "\"") + key.name + "\":\"" + text + "\"";
    }
    return json + "}";
}

// A working directory prepared as the demo prepares one, with RntHP from
// rentsched-form and one stored report; prints go where `prn` says.
class PrintedForm : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests can rely on
    // init.dat, RntHP and the exchange file being in dir_, and on the data directory that Drive
    // names.
    void SetUp() override {
        fs::create_directory(dir_ / "data");
        const std::string demo = std::string(RS_SOURCE_DIR) + "/demo";
        ASSERT_EQ(Exec(dir_, {rstest::Program("rentsched-init"), "--args", demo + "/init-args", "init.dat"}).code, 0);
        ASSERT_EQ(Exec(dir_, {rstest::Program("rentsched-form"), "RntHP"}).code, 0);
        fs::copy_file(demo + "/xchange.txt", dir_ / "xchange.txt");
    }

    void Store(const fs::path& json) {
        rstest::ToolRun r = Exec(dir_, {rstest::Program("rentsched-report"), "-R", "import", "--replace", json.string()}, Drive());
        ASSERT_EQ(r.code, 0) << r.err;
    }
    void StoreSample() { Store(std::string(RS_SOURCE_DIR) + "/demo/sample-report.json"); }
    void StoreLongest() {
        std::ofstream(dir_ / "longest.json") << LongestReport();
        Store(dir_ / "longest.json");
    }
    std::vector<std::string> Drive() const { return {"RENTSCHED_DRIVE_D=" + (dir_ / "data").string()}; }
    rstest::ToolRun Print(const std::string& prn) {
        std::vector<std::string> env = Drive();
        env.push_back("RENTSCHED_PRN=" + prn);
        return Exec(dir_, {rstest::Program("rentsched"), "-Fxchange.txt", "-R", "-P"}, env);
    }

    // temp_ must stay declared before dir_, because members are initialised in that order and dir_
    // takes its path from it.
    host::testing::TempDir temp_{"/tmp/rs_pdf_XXXXXX"};
    const fs::path dir_ = temp_.path();
};

// ---- the page read back --------------------------------------------------------

bool Overlap(const SheetBox& a, const SheetBox& b) {
    // Strict comparisons let boxes that merely share an edge count as apart: one ending at column
    // 5 does not overlap one starting at column 5.
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// A character's ink in grid units: its cell's width, three quarters of an
// em above the baseline and a quarter below.
SheetBox GlyphBox(const pcl::Document& d, const pcl::Glyph& g) {
    // Font sizes are in points and positions in dots at 300 to the inch, so a 12 point font has an
    // em of 50 dots: 37.5 above the baseline and 12.5 below. After the top margin is taken off,
    // line n spans n - 1 to n in grid units.
    const double em = d.fonts[static_cast<size_t>(g.font)].points * 300 / 72;
    return {g.x / ColumnDots, (g.y - 0.75 * em - TopMarginDots) / LineDots, (g.x + g.advance) / ColumnDots,
            (g.y + 0.25 * em - TopMarginDots) / LineDots};
}

// Uses the same units as GlyphBox, so that rules and characters can be compared directly.
SheetBox RectBox(const pcl::Rect& r) {
    return {r.x / ColumnDots, (r.y - TopMarginDots) / LineDots, (r.x + r.width) / ColumnDots,
            (r.y + r.height - TopMarginDots) / LineDots};
}

bool Inside(const SheetBox& in, const SheetBox& out) {
    // The margin absorbs rounding in the divisions, so a character that exactly fills its area
    // still counts as inside.
    const double e = 1e-9;
    return in.x0 >= out.x0 - e && in.x1 <= out.x1 + e && in.y0 >= out.y0 - e && in.y1 <= out.y1 + e;
}

// Which column a value of the grid belongs to: 1 SUBJECT, 2 to 4 RENTAL #1 to #3.
int ExpectedBand(int column) { return column < 27 ? 1 : column < 50 ? 2 : column < 73 ? 3 : 4; }

void ExpectEveryValueInItsBox(const pcl::Document& d) {
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_TRUE(d.warnings.empty()) << d.warnings[0];
    EXPECT_DOUBLE_EQ(d.height, 4200);
    const pcl::Page& page = d.pages[0];

    // The grid's column rules are those that start at the heads' line.
    std::vector<double> bands;
    for (const pcl::Rect& r : page.rects) {
        const SheetBox b = RectBox(r);
        if (b.x1 - b.x0 < 0.2 && std::abs(b.y0 - 6.02) < 0.03) bands.push_back(b.x0);
    }
    std::sort(bands.begin(), bands.end());
    ASSERT_EQ(bands.size(), 4u);
    // The heads read back in their bands.
    std::string heads[5];
    for (const pcl::Glyph& g : page.glyphs) {
        const SheetBox b = GlyphBox(d, g);
        if (b.y1 < 6 || b.y0 > 7) continue;
        const int band = static_cast<int>(std::upper_bound(bands.begin(), bands.end(), b.x0) - bands.begin());
        heads[band] += static_cast<char>(g.code);
    }
    EXPECT_EQ(heads[0], "ITEM");
    EXPECT_EQ(heads[1], "SUBJECT");
    EXPECT_EQ(heads[2], "RENTAL#1");
    EXPECT_EQ(heads[3], "RENTAL#2");
    EXPECT_EQ(heads[4], "RENTAL#3");

    int values = 0;
    for (const pcl::Glyph& g : page.glyphs) {
        const pcl::FontSpec& f = d.fonts[static_cast<size_t>(g.font)];
        const SheetBox box = GlyphBox(d, g);
        // Nothing runs off the page.
        EXPECT_GE(box.x0, 0);
        EXPECT_LE(box.x1, SheetColumns);
        EXPECT_GE(g.y, 0);
        EXPECT_LE(g.y, 4200);
        if (f.proportional || box.y1 > 79) continue;   // captions and the footer
        // A value's character: inside the area its item prints in, touched
        // by no rule, under its column's head.
        const PrintItem* item = nullptr;
        for (int i = 0; i < PrintLayoutCount && !item; ++i)
            if (Inside(box, ValueArea(PrintLayout[i]))) item = &PrintLayout[i];
        bool fixedWord = false;
        for (int i = 0; i < FormSheetCount; ++i) {
            SheetBox b[4];
            if (FormSheet[i].kind == SheetKind::FixedText && SheetItemBoxes(FormSheet[i], b) && Inside(box, b[0]))
                fixedWord = true;
        }
        if (fixedWord) continue;
        ASSERT_NE(item, nullptr) << "a character '" << g.code << "' outside every value area at column "
                                 << box.x0 << ", line " << box.y1;
        ++values;
        // The rules between description and adjustment stand on a cell's
        // edge, in the side bearings of the values' face (1.5 dots or more).
        SheetBox ink = box;
        ink.x0 += 1.5 / ColumnDots;
        ink.x1 -= 1.5 / ColumnDots;
        for (const pcl::Rect& r : page.rects)
            EXPECT_FALSE(Overlap(ink, RectBox(r))) << "a rule touches the value at line " << item->line << " column "
                                                   << item->column;
        if (item->line >= 8 && item->line <= 40) {
            const int band = static_cast<int>(std::upper_bound(bands.begin(), bands.end(), box.x0) - bands.begin());
            EXPECT_EQ(band, ExpectedBand(item->column)) << "line " << item->line << " column " << item->column;
            EXPECT_TRUE(band == 4 || box.x1 <= bands[static_cast<size_t>(band)]);
        }
    }
    EXPECT_GT(values, 300);
}

TEST_F(PrintedForm, TheDemoReportAndTheLongestReportLieInTheirBoxesOnOnePage) {
    StoreSample();
    rstest::ToolRun run = Print("demo.pcl");
    ASSERT_EQ(run.code, 0) << run.err;
    {
        SCOPED_TRACE("demo");
        ExpectEveryValueInItsBox(pcl::Read(ReadAll(dir_ / "demo.pcl")));
    }
    StoreLongest();
    run = Print("longest.pcl");
    ASSERT_EQ(run.code, 0) << run.err;
    SCOPED_TRACE("longest");
    ExpectEveryValueInItsBox(pcl::Read(ReadAll(dir_ / "longest.pcl")));
}

// ---- the PDF -----------------------------------------------------------------

struct Word {
    std::string text;
    double x0, y0, x1, y1;
};

std::vector<Word> Words(const std::string& html) {
    std::vector<Word> words;
    // The pattern contains a bracket followed by a quotation mark, which would end a plain raw
    // string; the delimiter re prevents that. Groups 1 to 4 are the box and group 5 is the text.
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

TEST_F(PrintedForm, ThePdfChecksAndHoldsValuesAndCaptionsWhereThePagePutsThem) {
    StoreSample();
    rstest::ToolRun run = Print("sample.pdf");
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_TRUE(fs::exists(dir_ / "sample.pdf")) << run.err;
    EXPECT_EQ(Exec(dir_, {"qpdf", "--check", "sample.pdf"}).code, 0);
    rstest::ToolRun info = Exec(dir_, {"pdfinfo", "sample.pdf"});
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages: +1\n"))) << info.out;
    EXPECT_NE(info.out.find("612 x 1008 pts"), std::string::npos) << info.out;   // legal
    ASSERT_EQ(Exec(dir_, {"pdftotext", "-bbox", "sample.pdf", "words.html"}).code, 0);
    const std::vector<Word> words = Words(ReadAll(dir_ / "words.html"));

    // (text, line, column): values from the position table, captions from the form.
    struct Expect {
        const char* text;
        double line, column;
    };
    const Expect expected[] = {
        {"1042", 3, 92},        {"418", 8, 8},   // the file ID is stored right-aligned in 9          {"1207", 8, 28},    {"88", 8, 51},
        {"3350", 8, 74},        {"01/01/2026", 12, 14}, {"1,795", 15, 28},  {"1,875", 75, 85},
        {"Jordan", 79, 7},      {"Priya", 79, 52},      {"ITEM", 7, 0.4},   {"Address", 8, 0.4},
        {"Comments", 42, 0.4},  {"Appraiser", 79, 0.4}, {"20", 75, 72},     {"26", 75, 74},
    };
    const double pt = 72.0 / 300;   // points per dot
    for (const Expect& e : expected) {
        const double x = (75 + e.column * ColumnDots) * pt;
        const double cellTop = (TopMarginDots + (e.line - 1) * LineDots) * pt, cellBottom = cellTop + LineDots * pt;
        bool found = false;
        for (const Word& w : words) {
            if (w.text != e.text) continue;
            const double middle = (w.y0 + w.y1) / 2;
            if (std::abs(w.x0 - x) <= ColumnDots * pt / 2 && middle > cellTop && middle < cellBottom) found = true;
        }
        EXPECT_TRUE(found) << e.text << " at line " << e.line << " column " << e.column;
    }
    EXPECT_EQ(Exec(dir_, {"pdftoppm", "-r", "20", "-png", "sample.pdf", "page"}).code, 0);
    EXPECT_TRUE(fs::exists(dir_ / "page-1.png"));
}

std::string Unescaped(std::string text) {
    for (const auto& [entity, c] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
        for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), c);
    return text;
}

// The words pdftotext finds in a PDF, with their boxes in points.
std::vector<Word> PdfWords(const fs::path& pdf) {
    const fs::path html = pdf.string() + ".html";
    EXPECT_EQ(Exec(pdf.parent_path(), {"pdftotext", "-bbox", pdf.string(), html.string()}).code, 0);
    std::vector<Word> words = Words(ReadAll(html));
    for (Word& w : words) w.text = Unescaped(w.text);
    return words;
}

// Every word of every caption, as pdftotext reads the PDF: whole (not split
// where the drawn face and the placement disagree), on its line, and each
// caption ending within a point of where the form table puts its end. A
// sign next to a value may run into it ("$1,795"); a word with letters must
// stand alone.
void ExpectEveryCaptionWhole(const std::vector<Word>& words, const std::string& which) {
    const double pt = 72.0 / 300;
    for (int i = 0; i < FormSheetCount; ++i) {
        const SheetItem& item = FormSheet[i];
        if (item.kind != SheetKind::Caption) continue;
        const double top = (TopMarginDots + (item.line - 1) * LineDots) * pt, bottom = top + LineDots * pt;
        const double right = (75 + (item.column + CaptionColumns(item.text, item.points, item.bold)) * ColumnDots) * pt;
        std::istringstream split(item.text);
        std::vector<std::string> parts;
        for (std::string w; split >> w;) parts.push_back(w);
        for (size_t k = 0; k < parts.size(); ++k) {
            const bool letters = std::any_of(parts[k].begin(), parts[k].end(), ::isalpha);
            const Word* found = nullptr;
            for (const Word& w : words) {
                const double middle = (w.y0 + w.y1) / 2;
                if (middle < top || middle > bottom) continue;
                if (w.text == parts[k] || (!letters && w.text.find(parts[k]) != std::string::npos)) {
                    // The caption's last word: the one ending where the table says.
                    if (k + 1 == parts.size() && letters && std::abs(w.x1 - right) > 1) continue;
                    found = &w;
                    break;
                }
            }
            EXPECT_NE(found, nullptr) << which << ": \"" << parts[k] << "\" of \"" << item.text << "\" on line "
                                      << item.line << (k + 1 == parts.size() ? ", ending at " + std::to_string(right) : "");
        }
    }
}

TEST_F(PrintedForm, EveryCaptionReadsWholeInTheFacesThatPrintAndEndsWhereTheFormPutsIt) {
    for (const char* report : {"demo", "longest"}) {
        if (std::string(report) == "demo") StoreSample();
        else StoreLongest();
        const fs::path pdf = dir_ / (std::string(report) + ".pdf");
        rstest::ToolRun run = Print(pdf.string());
        ASSERT_EQ(run.code, 0) << report << ": " << run.err;
        EXPECT_EQ(Exec(dir_, {"qpdf", "--check", pdf.string()}).code, 0) << report;
        // Arial's faces, bold among them, and Courier's.
        rstest::ToolRun fonts = Exec(dir_, {"pdffonts", pdf.string()});
        EXPECT_NE(fonts.out.find("+LiberationSans-Bold "), std::string::npos) << fonts.out;
        EXPECT_NE(fonts.out.find("+LiberationSans "), std::string::npos) << fonts.out;
        EXPECT_NE(fonts.out.find("+LiberationMono "), std::string::npos) << fonts.out;
        const std::vector<Word> words = PdfWords(pdf);
        ExpectEveryCaptionWhole(words, report);
        // The footer, in a typeface no printer holds, drawn to the program's
        // widths: its words whole too.
        for (const char* word : {"Harbor", "Pine", "Appraisal", "License", "RA-20417,"}) {
            bool found = false;
            for (const Word& w : words) found |= w.text == word && w.y0 > 4000 * 72.0 / 300;
            EXPECT_TRUE(found) << report << ": the footer's " << word;
        }
    }
}

// A PDF for a letter-size report package: the legal page scaled to 0.786
// and centred, everything else as it prints; by option and by setting.
TEST_F(PrintedForm, TheLetterPdfIsTheLegalPageScaledAndCentred) {
    StoreSample();
    ASSERT_EQ(Print("legal.pdf").code, 0);
    ASSERT_EQ(Print("saved.pcl").code, 0);
    std::vector<std::string> letter = Drive();
    letter.push_back("RENTSCHED_PRN=byset.pdf");
    letter.push_back("RENTSCHED_PDF_PAPER=letter");
    ASSERT_EQ(Exec(dir_, {rstest::Program("rentsched"), "-Fxchange.txt", "-R", "-P"}, letter).code, 0);
    ASSERT_EQ(Exec(dir_, {rstest::Program("rentsched-pdf"), "--paper", "letter", "saved.pcl", "byoption.pdf"}).code, 0);

    const std::vector<Word> legal = PdfWords(dir_ / "legal.pdf");
    const double scale = 792.0 / 1008, left = (612 - 612 * scale) / 2;
    for (const char* name : {"byset.pdf", "byoption.pdf"}) {
        EXPECT_EQ(Exec(dir_, {"qpdf", "--check", name}).code, 0) << name;
        rstest::ToolRun info = Exec(dir_, {"pdfinfo", name});
        EXPECT_NE(info.out.find("612 x 792 pts"), std::string::npos) << name << ": " << info.out;
        const std::vector<Word> scaled = PdfWords(dir_ / name);
        ASSERT_EQ(scaled.size(), legal.size()) << name;
        for (size_t i = 0; i < legal.size(); ++i) {
            EXPECT_EQ(scaled[i].text, legal[i].text) << name;
            EXPECT_NEAR(scaled[i].x0, left + legal[i].x0 * scale, 0.1) << name << " " << legal[i].text;
            EXPECT_NEAR(scaled[i].y1, legal[i].y1 * scale, 0.1) << name << " " << legal[i].text;
        }
    }
    rstest::ToolRun bad = Exec(dir_, {rstest::Program("rentsched-pdf"), "--paper", "a4", "saved.pcl", "a4.pdf"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("--paper takes printed or letter"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir_ / "a4.pdf"));
}

TEST_F(PrintedForm, AThirdPartysFormWithCommandsTheReaderDoesNotKnowStillGivesThePage) {
    StoreSample();
    std::ofstream(dir_ / "RntHP", std::ios::binary)
        << "\x1b" "E\x1b&l3A\x1b*t300R\x1b*r1A\x1b*b4Wabcd\x1b*rB\x1b&f7Y\x1b&f0X\x1b(s0p12h10v3T\x1b*c9210D\x1b*c6F";
    rstest::ToolRun run = Print("third.pdf");
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_TRUE(fs::exists(dir_ / "third.pdf"));
    // One line names each command once; the editor passes it on.
    EXPECT_NE(run.err.find("passed over what it does not know: ESC *r#A"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ESC *t#R"), std::string::npos) << "the resolution is understood: " << run.err;
    EXPECT_NE(run.err.find("ESC *b#W"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ESC *b#W"), run.err.rfind("ESC *b#W")) << run.err;
    EXPECT_NE(run.err.find("ESC &f#Y"), std::string::npos) << run.err;
    rstest::ToolRun info = Exec(dir_, {"pdfinfo", "third.pdf"});
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages: +1\n"))) << info.out;

    // A saved print converts the same way; a missing one is an error.
    ASSERT_EQ(Print("saved.pcl").code, 0);
    EXPECT_EQ(Exec(dir_, {rstest::Program("rentsched-pdf"), "saved.pcl", "saved.pdf"}).code, 0);
    EXPECT_EQ(Exec(dir_, {"qpdf", "--check", "saved.pdf"}).code, 0);
    rstest::ToolRun missing = Exec(dir_, {rstest::Program("rentsched-pdf"), "nothing.pcl", "x.pdf"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(fs::exists(dir_ / "x.pdf"));
}

TEST_F(PrintedForm, AReconciliationOfLongWordsThatDoesNotFitIsNamedOnRow14AndStandardError) {
    // 32 words of 40 letters (the last of 36) make 1,307 characters; the page
    // holds one word on line 59 and two on each of lines 60 to 73.
    std::string text;
    for (int w = 0; w < 32; ++w) text += (w ? " " : "") + std::string(w == 31 ? 36 : 40, 'M');
    ASSERT_EQ(text.size(), 1307u);
    std::ofstream(dir_ / "long.json") << "{\"file_id\":\"1042\",\"reconciliation\":\"" + text + "\"}";
    Store(dir_ / "long.json");
    const std::string notice = "Reconciliation: the last 118 characters did not fit on the page.";
    rstest::ToolRun run = Print("long.pcl");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.err.find(notice), std::string::npos) << run.err;

    rstest::PtySession s({.binary = rstest::Program("rentsched"),
                          .args = {"-Fxchange.txt", "-R", "-P"},
                          .env = {{"RENTSCHED_PRN", "page.pdf"}, {"RENTSCHED_DRIVE_D", (dir_ / "data").string()}},
                          .files = {{"init.dat", ReadAll(dir_ / "init.dat")},
                                    {"RntHP", ReadAll(dir_ / "RntHP")},
                                    {"xchange.txt", ReadAll(dir_ / "xchange.txt")}},
                          .sync = false});
    EXPECT_EQ(s.Exit(), 0);
    const std::string pdf = (fs::path(s.WorkDir()) / "page.pdf").string();
    EXPECT_NE(s.Text(13).find("Printed to " + pdf), std::string::npos) << s.Dump();
    EXPECT_NE(s.Text(14).find(notice), std::string::npos) << s.Dump();
    EXPECT_TRUE(fs::exists(pdf));
}

TEST_F(PrintedForm, APdfDestinationIsRefusedLikeAFile) {
    StoreSample();
    std::ofstream(dir_ / "locked.pdf") << "keep";
    fs::permissions(dir_ / "locked.pdf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    rstest::ToolRun run = Print("locked.pdf");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(dir_ / "locked.pdf"), "keep");
    run = Print("nodir/out.pdf");
    EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
}

// ---- prints that ask for unbounded work ------------------------------------------

struct Converted {
    int code = -1;
    std::string err;
    long peakKb = 0;   // the converter's peak resident memory
};

// rentsched-pdf on a file given as its standard input (as the editor pipes
// a print), under an address-space limit when one is given.
Converted ConvertPipedIn(const fs::path& in, const fs::path& out, rlim_t addressSpace = 0) {
    const fs::path err = out.string() + ".err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (addressSpace) {
            const struct rlimit limit = {addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (!std::freopen(in.c_str(), "r", stdin) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
        rstest::ExecTool(out.parent_path(), {rstest::Program("rentsched-pdf"), "-", out.string()}, {});
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Converted r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = ReadAll(err);
    r.peakKb = usage.ru_maxrss;
    return r;
}

int PdfPages(const fs::path& pdf) {
    rstest::ToolRun info = Exec(pdf.parent_path(), {"pdfinfo", pdf.string()});
    std::smatch m;
    return std::regex_search(info.out, m, std::regex("Pages: +(\\d+)")) ? std::stoi(m[1]) : -1;
}

// Form feeds without end, a page of a million rectangles, a font of 68,888
// points: each ends as a PDF with one line naming what stopped it, in the
// memory of one page, never as an abort or a lost PDF.
TEST(HostilePrint, EndsAtItsFirstBoundWithALineAndAPdfOfWhatCameBefore) {
    host::testing::TempDir dir("/tmp/rs_hostile_XXXXXX");
    struct Case {
        const char* what;
        std::string bytes;
        int pages;
        const char* said;
    };
    std::string rects = "\x1b" "E\x1b&l3A";
    for (int i = 0; i < 1000000; ++i) rects += "\x1b*p10x20Y\x1b*c5a5b0P";   // 18 MB
    const Case cases[] = {
        {"form feeds", std::string(2 * 1024 * 1024, '\f'), 100, "the print has more than 100 pages"},
        {"rectangles", rects, 1, "the print has more than 100,000 characters and rectangles on page 1"},
        {"a height beyond PCL's", "\x1b" "E\x1b(s1p68888VHELLO\f", 1, "ESC (s#V (a height outside"},
    };
    for (const Case& c : cases) {
        const fs::path in = dir.path() / "in.pcl", out = dir.path() / "out.pdf";
        std::ofstream(in, std::ios::binary) << c.bytes;
#if defined(__SANITIZE_ADDRESS__)
        const rlim_t addressSpace = 0;   // the sanitizer reserves terabytes of address space
#else
        const rlim_t addressSpace = 256u << 20;
#endif
        const Converted r = ConvertPipedIn(in, out, addressSpace);
        EXPECT_EQ(r.code, 0) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line: " << r.err;
        EXPECT_LT(r.peakKb, 256 * 1024) << c.what;
        EXPECT_EQ(PdfPages(out), c.pages) << c.what;
        EXPECT_EQ(Exec(dir.path(), {"qpdf", "--check", out.string()}).code, 0) << c.what;
        fs::remove(out);
    }
}

// An empty input is no print: a clear line and exit 1, from a file and from
// a pipe, and a PDF already at the destination stays as it was.
TEST(HostilePrint, AnEmptyInputIsRefusedAndNoPdfIsWritten) {
    host::testing::TempDir dir("/tmp/rs_empty_XXXXXX");
    const fs::path in = dir.path() / "empty.pcl", out = dir.path() / "out.pdf";
    std::ofstream(in, std::ios::binary).flush();
    const rstest::ToolRun named = Exec(dir.path(), {rstest::Program("rentsched-pdf"), in.string(), out.string()});
    EXPECT_EQ(named.code, 1);
    EXPECT_NE(named.err.find(in.string() + " is empty: there is no print to convert"), std::string::npos) << named.err;
    EXPECT_FALSE(fs::exists(out));
    std::ofstream(out) << "the PDF of before";
    const Converted piped = ConvertPipedIn(in, out);
    EXPECT_EQ(piped.code, 1);
    EXPECT_NE(piped.err.find("standard input is empty"), std::string::npos) << piped.err;
    EXPECT_EQ(ReadAll(out), "the PDF of before");
    // No temporary file is left: the input, the PDF of before and the
    // piped run's error file only.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty.pcl", "out.pdf", "out.pdf.err"}));
}

// ---- another user at the destination ------------------------------------------

// A print into a folder that another user can write: the links they plant
// where the temporary file would be (the old name was OUT.pdf.tmp<pid>) and
// at the destination itself never get the PDF written through them.
TEST(PdfDestination, LinksAnotherUserPlantsInTheFolderAreNeverWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant the links as a second user (uid 65534)";
    host::testing::TempDir shared("/tmp/rs_pdfshared_XXXXXX"), own("/tmp/rs_pdfown_XXXXXX");
    ASSERT_EQ(::chmod(shared.path().c_str(), 0777), 0);   // writable by all, not sticky
    const fs::path victim = own.path() / "victim.txt", linked = own.path() / "linked.txt";
    std::ofstream(victim) << "precious";
    std::ofstream(linked) << "precious too";
    const fs::path out = shared.path() / "out.pdf";

    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        rstest::ExecTool(own.path(), {rstest::Program("rentsched-pdf"), "-", out.string()}, {});
        ::_exit(127);
    }
    ::close(in[0]);
    // The converter is running and still reading: the other user plants
    // the links before the PDF is written.
    EXPECT_EQ(host::testing::AsOtherUser([&] {
        const std::string guessed = out.string() + ".tmp" + std::to_string(pid);
        return ::symlink(victim.c_str(), guessed.c_str()) == 0 && ::symlink(linked.c_str(), out.c_str()) == 0 ? 0 : 1;
    }), 0);
    const std::string print = "\x1b" "E\x1b&l3AHELLO\f";
    ASSERT_EQ(::write(in[1], print.data(), print.size()), static_cast<ssize_t>(print.size()));
    ::close(in[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(ReadAll(victim) == "precious") << "the PDF was written through the link at the guessable name";
    EXPECT_TRUE(ReadAll(linked) == "precious too") << "the PDF was written through the link at the destination";
    struct stat st {};
    ASSERT_EQ(::lstat(out.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link at the destination is replaced by the PDF";
    EXPECT_EQ(ReadAll(out).rfind("%PDF", 0), 0u);
    // Nothing else of ours is left in the folder: the planted link, the PDF.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(shared.path())) entries += e.path() != out;
    EXPECT_EQ(entries, 1);
}

TEST(EditorLinks, NoCairo) {
    rstest::ToolRun editor;
    {
        host::testing::TempDir dir("/tmp/rs_ldd_XXXXXX");
        editor = Exec(dir.path(), {"ldd", rstest::Program("rentsched")});
    }
    ASSERT_EQ(editor.code, 0);
    EXPECT_NE(editor.out.find("libc.so"), std::string::npos) << editor.out;
    EXPECT_EQ(editor.out.find("cairo"), std::string::npos) << editor.out;
    EXPECT_EQ(editor.out.find("freetype"), std::string::npos) << editor.out;
}

}  // namespace
