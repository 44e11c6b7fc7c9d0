// A reader of the PCL 5 that the program and the form generator write:
// it follows the cursor, margins, spacing, fonts and rectangles and turns
// the bytes into pages of placed characters and filled rectangles. What it
// does not know is passed over with one warning per command, never more.
//
// Coordinates are printer dots (1/300 inch) on the logical page: x from its
// left edge, y from the top of the page, a character's y being its baseline.
#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pcl {

constexpr double Dpi = 300;

struct FontSpec {
    bool proportional = false;
    double pitch = 10;          // characters per inch (fixed pitch)
    double points = 12;         // height
    int style = 0;
    int weight = 0;
    int typeface = 3;
    std::string symbolSet = "8U";
    auto operator<=>(const FontSpec&) const = default;
};

struct Glyph {
    double x, y;                // the character cell's left edge, its baseline
    double advance;             // dots to the next character
    uint8_t code;               // the byte as sent
    int font;                   // index into Document::fonts
};

struct Rect {
    double x, y, width, height; // top left corner and size
    int fill;                   // how dark, in percent: 100 black, 0 white (an erase), else grey
};

struct Paper {
    double width = 2550, height = 3300;   // the physical page
    double logicalLeft = 75;              // logical page's left edge on it
};

// Only what lies on the paper is kept: a character whose baseline is
// above or below it, or the part of a rectangle beyond its edges, would
// print nothing.
struct Page {
    Paper paper;                // as it was when the page ended
    std::vector<Glyph> glyphs;  // blanks are not kept
    std::vector<Rect> rects;
};

// What one print may make: hostile bytes must not take the memory or the
// time that pages without end would. The first bound reached ends the
// reading; what came before it is kept, the rest is passed over.
struct Limits {
    size_t pages = 100;
    size_t objectsPerPage = 100000;   // characters and rectangles
    size_t fonts = 1000;              // distinct fonts of the whole print
};

struct Document : Paper {                 // the paper in use at the end
    std::vector<FontSpec> fonts;
    std::vector<Page> pages;              // unless each went to a page sink
    std::vector<std::string> warnings;    // one per unknown command
    std::string limit;                    // the bound that ended it: "more than 100 pages", or ""
};

class Reader {
public:
    // Takes each page as it ends, with the document so far (its fonts), so
    // that only one page is ever held.
    using PageSink = std::function<void(const Document&, Page&&)>;

    Reader() : Reader(nullptr) {}
    explicit Reader(PageSink sink, Limits limits = {});
    // Bytes in any pieces: a command may be split anywhere.
    void Feed(const char* data, size_t n);
    void Feed(const std::string& bytes) { Feed(bytes.data(), bytes.size()); }
    // The end of the input: a page with marks on it comes out too.
    Document Finish();
    // A bound was reached: the rest of the input changes nothing.
    bool Stopped() const { return stopped_; }

private:
    enum class Mode { Text, Escape, Parameterized, Value, Data, HpGl };
    struct Cursor {
        double x = 0, y = 0;
    };

    void Byte(uint8_t c);
    void Text(uint8_t c);
    void TwoCharacter(uint8_t c);
    void Malformed(uint8_t c);
    void Command(char parameterized, char group, char terminator, const std::string& value);
    bool Positioning(char p, char g, char t, double v, bool relative);
    bool PageControl(char t, double v);
    bool Spacing(char t, double v);
    bool FontSelection(char p, char g, char t, double v, const std::string& value);
    bool Rectangle(char t, double v);
    void Warn(const std::string& name);
    void Reset();
    void EjectPage();
    void Emit();
    void Stop(const std::string& limit);
    bool Room();
    void Place(const Glyph& g);
    void Place(const Rect& r);
    void SelectFont(const FontSpec& spec);
    int FontIndex(const FontSpec& spec);
    double DefaultHmi() const;
    double RowY(double row) const;

    PageSink sink_;
    Limits limits_;
    Document doc_;
    Page page_;
    size_t pagesOut_ = 0;
    bool marked_ = false;
    bool stopped_ = false;
    Mode mode_ = Mode::Text;
    char parameterized_ = 0, group_ = 0;
    std::string value_;
    size_t dataLeft_ = 0;
    std::set<std::string> warned_;

    // Page and cursor state.
    Cursor cur_;
    double vmi_ = 50, hmi_ = 30;
    double topMargin_ = 150;
    double leftMargin_ = 0, rightMargin_ = 2400;
    double logicalWidth_ = 2400;
    double rectWidth_ = 0, rectHeight_ = 0;
    int pattern_ = 0;
    int lineTermination_ = 0;
    double lastAdvance_ = 0;
    FontSpec primary_, secondary_;
    bool shifted_ = false;
    FontSpec font_;              // the current font
    int fontIndex_ = -1;         // its index in doc_.fonts, -1 until a character needs it
    std::map<FontSpec, int> fontIndexes_;
    int fontId_ = 0;
    std::map<int, FontSpec> fontIds_;
};

// The whole input at once.
Document Read(const std::string& bytes);

// Dots one character of a proportional font advances: a resident typeface's
// own widths (Arial, Times New), otherwise the widths the program prints its
// footer with, scaled to the size.
double ProportionalWidth(const FontSpec& font, uint8_t code);

}  // namespace pcl
