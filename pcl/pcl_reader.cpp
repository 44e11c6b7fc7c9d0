// The PCL reader: a byte-at-a-time state machine (so input may be split
// anywhere) over the escape sequence syntax, and a small page model that
// the understood commands move about.
//
// Vertical positions follow PCL's rules: the top margin is the origin of
// dot and decipoint positions, and row r's baseline lies three quarters of
// a line below the top of that row (rows counted from the top margin).
#include "pcl/pcl_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pcl/hcl6.h"
#include "pcl/resident_fonts.h"

namespace pcl {

namespace {

// Bytes enter through Feed, and Byte decides from mode_ whether each one is text, part of an
// escape sequence or payload to skip. A completed sequence goes to Command, which picks a handler
// by prefix and group; a handler that returns false gets the command a warning. Text and the
// rectangle fill place marks on page_ at cur_, and marked_ records that the page must still be
// handed over. Font selection also sets hmi_, so the order of font and spacing commands matters.
// Finish delivers the last page and prepares the reader for another input.
constexpr char Esc = 0x1B;
// Longest numeric field kept; one more digit makes the sequence malformed, so value_ stays bounded
// however long the input runs.
constexpr size_t MaxValue = 32;

bool IsParameterized(uint8_t c) { return c >= 33 && c <= 47; }
// The same range as IsLowerParam: position tells them apart. Right after the prefix such a byte is
// the group, later it ends a value, as s and p do in ESC (s1p.
bool IsGroup(uint8_t c) { return c >= 96 && c <= 126; }
bool IsValueChar(uint8_t c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
bool IsLowerParam(uint8_t c) { return c >= 96 && c <= 126; }
bool IsUpperParam(uint8_t c) { return c >= 64 && c <= 94; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The value is replaced by # and the terminator is upper-cased, so l1o inside a chain and l2O at
// its end share the name ESC &l#O and hence one warning. A zero group is left out, as in ESC %#B.
std::string CommandName(char p, char g, char t) {
    std::string name = "ESC ";
    name += p;
    if (g) name += g;
    name += '#';
    name += Upper(t);
    return name;
}

struct PaperSize {
    int code;
    double width, height, logicalLeft;
};
// Portrait sizes in dots and where the logical page starts on them.
constexpr PaperSize Papers[] = {
    {1, 2175, 3150, 75},   // executive
    {2, 2550, 3300, 75},   // letter
    {3, 2550, 4200, 75},   // legal
    {26, 2480, 3508, 71},  // A4
};

}  // namespace

Reader::Reader(PageSink sink, Limits limits) : sink_(std::move(sink)), limits_(limits) { Reset(); }

double ProportionalWidth(const FontSpec& font, uint8_t code) {
    if (const uint16_t* table = ResidentWidths(font.typeface, font.weight, font.style))
        return ResidentWidth(table, code, font.points);
    return Hcl6Width(code, font.points);
}

Document Read(const std::string& bytes) {
    Reader r;
    r.Feed(bytes);
    return r.Finish();
}

void Reader::Feed(const char* data, size_t n) {
    for (size_t i = 0; i < n && !stopped_; ++i) Byte(static_cast<uint8_t>(data[i]));
}

Document Reader::Finish() {
    if (!stopped_) {
        if (mode_ != Mode::Text && mode_ != Mode::HpGl && mode_ != Mode::Data)
            Warn("an unfinished escape sequence at the end");
        if (marked_) EjectPage();
    }
    mode_ = Mode::Text;
    Document out = std::move(doc_);
    doc_ = Document{};
    warned_.clear();
    fontIndexes_.clear();
    pagesOut_ = 0;
    stopped_ = false;
    Reset();
    return out;
}

// ---- the bounds of one print ----------------------------------------------------

namespace {

// 100000 as "100,000", for the line that names a bound.
std::string Count(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

// The page in hand goes to the sink, or into the document.
void Reader::Emit() {
    page_.paper = doc_;
    ++pagesOut_;
    if (sink_) sink_(doc_, std::move(page_));
    else doc_.pages.push_back(std::move(page_));
    page_ = Page{};
    marked_ = false;
}

// Ends the reading: the page in hand is kept with what it holds.
void Reader::Stop(const std::string& limit) {
    if (marked_ && pagesOut_ < limits_.pages) Emit();
    doc_.limit = limit;
    stopped_ = true;
    page_ = Page{};
    marked_ = false;
}

// Whether one more character or rectangle may go on the page.
bool Reader::Room() {
    if (stopped_) return false;
    if (!marked_ && pagesOut_ >= limits_.pages) {
        Stop("more than " + Count(limits_.pages) + " pages");
        return false;
    }
    if (page_.glyphs.size() + page_.rects.size() >= limits_.objectsPerPage) {
        Stop("more than " + Count(limits_.objectsPerPage) + " characters and rectangles on page " +
             std::to_string(pagesOut_ + 1));
        return false;
    }
    return true;
}

void Reader::Place(const Glyph& g) {
    // A baseline off the paper prints nothing.
    if (g.y < 0 || g.y > doc_.height || g.x > doc_.width) return;
    if (fontIndex_ < 0) fontIndex_ = FontIndex(font_);
    if (stopped_ || !Room()) return;
    Glyph placed = g;
    placed.font = fontIndex_;
    page_.glyphs.push_back(placed);
    marked_ = true;
}

// Only the part on the paper is kept (x is on the logical page).
void Reader::Place(const Rect& r) {
    const double left = -doc_.logicalLeft, right = doc_.width - doc_.logicalLeft;
    const double x0 = std::max(r.x, left), x1 = std::min(r.x + r.width, right);
    const double y0 = std::max(r.y, 0.0), y1 = std::min(r.y + r.height, doc_.height);
    if (!(x1 > x0 && y1 > y0) || !Room()) return;
    page_.rects.push_back({x0, y0, x1 - x0, y1 - y0, r.fill});
    marked_ = true;
}

void Reader::Warn(const std::string& name) {
    // The set remembers what was reported, while the vector keeps the order of first appearance.
    if (warned_.insert(name).second) doc_.warnings.push_back(name);
}

// ---- the byte machine ---------------------------------------------------------

void Reader::Byte(uint8_t c) {
    switch (mode_) {
    case Mode::Data:
        // Command enters this mode with dataLeft_ above zero, which keeps the unsigned count from
        // wrapping here.
        if (--dataLeft_ == 0) mode_ = Mode::Text;
        return;
    case Mode::HpGl:   // HP-GL/2 runs until the next escape
        if (c == Esc) mode_ = Mode::Escape;
        return;
    case Mode::Text:
        if (c == Esc) mode_ = Mode::Escape;
        else Text(c);
        return;
    case Mode::Escape:
        if (IsParameterized(c)) {
            parameterized_ = static_cast<char>(c);
            // No group is stored as 0; it must be cleared here because the previous sequence may
            // have left one behind.
            group_ = 0;
            value_.clear();
            mode_ = Mode::Parameterized;
        } else if (c >= 48 && c <= 126) {
            mode_ = Mode::Text;
            TwoCharacter(c);
        } else {
            Malformed(c);
        }
        return;
    case Mode::Parameterized:
        if (IsGroup(c)) {
            group_ = static_cast<char>(c);
            mode_ = Mode::Value;
            return;
        }
        // There is no group, so this byte already belongs to the value: in ESC (10U the 1 must
        // fall through or it would be lost.
        mode_ = Mode::Value;
        [[fallthrough]];
    case Mode::Value:
        if (IsValueChar(c) && value_.size() < MaxValue) {
            value_ += static_cast<char>(c);
        } else if (IsLowerParam(c) || IsUpperParam(c)) {
            const bool last = IsUpperParam(c);
            // Copied before clearing, since Command needs the text while the next parameter of a
            // chain starts empty.
            const std::string value = value_;
            value_.clear();
            // A lower-case terminator keeps prefix and group for the next parameter, so &a5c2R
            // runs as &a5C and then &a2R. The mode is set before Command because Command may
            // replace it with Data or HpGl.
            mode_ = last ? Mode::Text : Mode::Value;
            Command(parameterized_, group_, static_cast<char>(c), value);
        } else {
            Malformed(c);
        }
        return;
    }
}

// A byte that cannot go on an escape sequence ends it, and is read again as
// the start of what follows.
void Reader::Malformed(uint8_t c) {
    Warn("a malformed escape sequence");
    mode_ = Mode::Text;
    if (c == Esc) mode_ = Mode::Escape;
    else Text(c);
}

void Reader::TwoCharacter(uint8_t c) {
    switch (c) {
    case 'E': Reset(); break;
    case '9': leftMargin_ = 0; rightMargin_ = logicalWidth_; break;
    // Half a line down: 25 dots at the default 50.
    case '=': cur_.y += vmi_ / 2; break;
    default: Warn(std::string("ESC ") + static_cast<char>(c)); break;
    }
}

// ---- text ---------------------------------------------------------------------

void Reader::Text(uint8_t c) {
    switch (c) {
    case '\r':
        cur_.x = leftMargin_;
        if (lineTermination_ == 1 || lineTermination_ == 3) cur_.y += vmi_;
        return;
    case '\n':
        cur_.y += vmi_;
        if (lineTermination_ >= 2) cur_.x = leftMargin_;
        return;
    case '\f':
        EjectPage();
        cur_.y = RowY(0);
        cur_.x = leftMargin_;
        return;
    case '\b':
        cur_.x = std::max(leftMargin_, cur_.x - lastAdvance_);
        return;
    case '\t': {
        const double stop = 8 * hmi_;
        if (stop > 0) cur_.x = leftMargin_ + (std::floor((cur_.x - leftMargin_) / stop) + 1) * stop;
        return;
    }
    case 0x0E: shifted_ = true; SelectFont(secondary_); return;
    case 0x0F: shifted_ = false; SelectFont(primary_); return;
    default: break;
    }
    if (c < 32) return;   // other control codes do nothing
    const double advance = font_.proportional && c != ' ' ? ProportionalWidth(font_, c) : hmi_;
    if (cur_.x >= rightMargin_) return;   // no wrap: past the margin is dropped
    if (c != ' ') Place(Glyph{cur_.x, cur_.y, advance, c, 0});
    cur_.x += advance;
    lastAdvance_ = advance;
}

// ---- commands -----------------------------------------------------------------

void Reader::Command(char p, char g, char t, const std::string& value) {
    const double v = value.empty() ? 0 : std::strtod(value.c_str(), nullptr);
    // A leading sign means a move from the current position; a missing value counts as an absolute
    // 0.
    const bool relative = !value.empty() && (value[0] == '+' || value[0] == '-');
    const char T = Upper(t);
    if (T == 'W' || (p == '&' && g == 'p' && T == 'X')) {   // commands that carry data bytes
        const double n = std::floor(v);
        // The count is capped before the conversion to an integer. The bytes are skipped whether
        // or not the command is understood, so they cannot come out as text.
        dataLeft_ = n > 0 ? static_cast<size_t>(std::min(n, 1e9)) : 0;
        if (dataLeft_ > 0) mode_ = Mode::Data;
        if (!FontSelection(p, g, T, v, value)) Warn(CommandName(p, g, t));
        return;
    }
    bool known = false;
    if (p == '&' && g == 'a') known = Positioning(p, g, T, v, relative);
    else if (p == '*' && g == 'p') known = Positioning(p, g, T, v, relative);
    else if (p == '&' && g == 'l') known = PageControl(T, v);
    else if (p == '&' && g == 'k') known = Spacing(T, v);
    else if (p == '&' && g == 's') known = T == 'C';   // end-of-line wrap: past the margin is dropped either way
    else if (p == '*' && g == 'c') known = Rectangle(T, v) || FontSelection(p, g, T, v, value);
    else if (p == '(' || p == ')') known = FontSelection(p, g, T, v, value);
    else if (p == '*' && g == 't' && T == 'R') known = true;    // raster resolution: no raster is drawn
    else if (p == '*' && g == 'v' && (T == 'T' || T == 'N' || T == 'O')) known = true;   // pattern choice
    else if (p == '%' && g == 0) {
        if (T == 'B') {
            mode_ = Mode::HpGl;
            Warn("ESC %#B (HP-GL/2)");
            return;
        }
        known = T == 'A' || T == 'X';   // back to PCL, universal exit
    }
    if (!known) Warn(CommandName(p, g, t));
}

bool Reader::Positioning(char p, char, char t, double v, bool relative) {
    double* axis = nullptr;
    double scale = 0, origin = 0;
    if (p == '*') {          // dots
        if (t == 'X') { axis = &cur_.x; scale = 1; }
        else if (t == 'Y') { axis = &cur_.y; scale = 1; origin = topMargin_; }
    } else {
        switch (t) {
        case 'C': axis = &cur_.x; scale = hmi_; break;
        case 'H': axis = &cur_.x; scale = Dpi / 720; break;
        // Row 2 at 50 dots a line and a top margin of 150 gives 150 + 37.5 + 100 = 287.5.
        case 'R': axis = &cur_.y; scale = vmi_; origin = topMargin_ + 0.75 * vmi_; break;
        case 'V': axis = &cur_.y; scale = Dpi / 720; origin = topMargin_; break;
        case 'L': leftMargin_ = std::max(0.0, v * hmi_); return true;
        // The named column still prints, so the margin is its right edge: 1M at 30 dots gives 60.
        // Setting a margin does not move the cursor.
        case 'M': rightMargin_ = std::min(logicalWidth_, (v + 1) * hmi_); return true;
        default: return false;
        }
    }
    if (!axis) return false;
    // A relative move leaves out the origin, which is already contained in the current position.
    if (relative) *axis += v * scale;
    else *axis = origin + v * scale;
    if (axis == &cur_.x && cur_.x < 0) cur_.x = 0;
    return true;
}

// &l: paper, orientation, line spacing, top margin.
bool Reader::PageControl(char t, double v) {
    switch (t) {
    case 'A':
        for (const PaperSize& paper : Papers) {
            if (paper.code == static_cast<int>(v)) {
                // What was drawn for the old paper ends its page before the cursor and margins
                // change.
                if (marked_) EjectPage();
                doc_.width = paper.width;
                doc_.height = paper.height;
                doc_.logicalLeft = paper.logicalLeft;
                logicalWidth_ = paper.width - 2 * paper.logicalLeft;
                leftMargin_ = 0;
                rightMargin_ = logicalWidth_;
                topMargin_ = 150;
                cur_ = {0, RowY(0)};
                return true;
            }
        }
        // An unlisted size changes nothing and is warned about.
        return false;
    case 'O': return v == 0;   // portrait only
    // Zero lines per inch would divide by zero, so the old spacing stays.
    case 'D': if (v > 0) vmi_ = Dpi / v; return true;
    case 'C': vmi_ = v * Dpi / 48; return true;
    // Uses the line spacing in force at this moment: in &l48d8e6D the margin is 8 lines of 6.25
    // dots, 50 in all, and the later 6D does not alter it.
    case 'E': topMargin_ = v * vmi_; return true;
    case 'F': case 'H': case 'L': case 'P': case 'S': case 'X': case 'G': case 'T': case 'U': case 'Z':
        return true;           // text length, trays, perforation skip, copies: no mark on the page
    default: return false;
    }
}

// &k: horizontal motion, pitch mode, line termination.
bool Reader::Spacing(char t, double v) {
    switch (t) {
    // Units of 1/120 inch: 10 gives 25 dots, 12 gives 30.
    case 'H': hmi_ = v * Dpi / 120; return true;
    case 'S':
        if (v == 0) hmi_ = Dpi / 10;
        else if (v == 2) hmi_ = Dpi / 16.67;
        else if (v == 4) hmi_ = Dpi / 12;
        else return false;
        return true;
    case 'G': lineTermination_ = static_cast<int>(v) & 3; return true;
    default: return false;
    }
}

bool Reader::Rectangle(char t, double v) {
    switch (t) {
    case 'A': rectWidth_ = v; return true;
    case 'B': rectHeight_ = v; return true;
    case 'H': rectWidth_ = v * Dpi / 720; return true;
    case 'V': rectHeight_ = v * Dpi / 720; return true;
    case 'G': pattern_ = static_cast<int>(v); return true;
    case 'P': {
        int shade;
        switch (static_cast<int>(v)) {
        case 0: case 5: shade = 100; break;
        case 1: shade = 0; break;
        case 2: shade = std::clamp(pattern_, 0, 100); break;
        default: Warn("ESC *c#P (a cross-hatch fill, drawn grey)"); shade = 50; break;
        }
        if (rectWidth_ > 0 && rectHeight_ > 0) Place(Rect{cur_.x, cur_.y, rectWidth_, rectHeight_, shade});
        return true;
    }
    default: return false;
    }
}

bool Reader::FontSelection(char p, char g, char t, double v, const std::string& value) {
    if (p == '*' && g == 'c') {
        if (t == 'D') { fontId_ = static_cast<int>(v); return true; }
        if (t != 'F') return false;
        switch (static_cast<int>(v)) {
        case 0: fontIds_.clear(); return true;
        case 1: case 2: fontIds_.erase(fontId_); return true;
        case 4: case 5: return true;   // temporary or permanent: kept for the run either way
        case 6: fontIds_[fontId_] = primary_; return true;
        default: return false;
        }
    }
    FontSpec& spec = p == '(' ? primary_ : secondary_;
    const bool inUse = (p == '(') != shifted_;
    if (g == 0) {
        if (t == 'X') {
            auto found = fontIds_.find(static_cast<int>(v));
            if (found == fontIds_.end()) {
                Warn("ESC (#X of a font ID not defined");
                return true;
            }
            spec = found->second;
        } else if (t == '@') {
            return true;       // default font: the one in use stays
        } else {
            spec.symbolSet = value + t;
        }
    } else if (g == 's') {
        switch (t) {
        case 'P': spec.proportional = v != 0; break;
        // Outside PCL's ranges a printer ignores the value; so does the
        // reader, and a height of thousands of points never reaches a font.
        case 'H':
            if (v >= 0.1 && v <= 576) spec.pitch = v;
            else Warn("ESC (s#H (a pitch outside 0.10 to 576)");
            break;
        case 'V':
            if (v >= 0.25 && v <= 999.75) spec.points = v;
            else Warn("ESC (s#V (a height outside 0.25 to 999.75 points)");
            break;
        case 'S': spec.style = static_cast<int>(v); break;
        case 'B': spec.weight = static_cast<int>(v); break;
        case 'T': spec.typeface = static_cast<int>(v); break;
        default: return false;   // a soft font's download (#W) and the like
        }
    } else {
        return false;
    }
    if (inUse) SelectFont(spec);
    return true;
}

// ---- state ----------------------------------------------------------------

// A font enters the document with its first character.
int Reader::FontIndex(const FontSpec& spec) {
    auto found = fontIndexes_.find(spec);
    if (found != fontIndexes_.end()) return found->second;
    if (doc_.fonts.size() >= limits_.fonts) {
        Stop("more than " + Count(limits_.fonts) + " fonts");
        return 0;
    }
    doc_.fonts.push_back(spec);
    const int index = static_cast<int>(doc_.fonts.size() - 1);
    fontIndexes_.emplace(spec, index);
    return index;
}

void Reader::SelectFont(const FontSpec& spec) {
    font_ = spec;
    fontIndex_ = -1;
    hmi_ = DefaultHmi();
}

// Selecting a font sets the spacing: its pitch, or its blank's width.
double Reader::DefaultHmi() const {
    return font_.proportional ? ProportionalWidth(font_, ' ') : Dpi / font_.pitch;
}

double Reader::RowY(double row) const { return topMargin_ + (row + 0.75) * vmi_; }

void Reader::Reset() {
    // Must come first, while the page still belongs to the old state.
    if (marked_) EjectPage();
    doc_.width = 2550;
    doc_.height = 3300;
    doc_.logicalLeft = 75;
    logicalWidth_ = 2400;
    leftMargin_ = 0;
    rightMargin_ = logicalWidth_;
    topMargin_ = 150;
    vmi_ = 50;
    lineTermination_ = 0;
    rectWidth_ = rectHeight_ = 0;
    pattern_ = 0;
    primary_ = secondary_ = FontSpec{};
    shifted_ = false;
    fontIds_.clear();   // the temporary fonts; the run keeps no permanent ones
    SelectFont(primary_);
    // Needs the margin and line spacing set above: 150 + 0.75 * 50 = 187.5.
    cur_ = {0, RowY(0)};
    lastAdvance_ = 0;
}

void Reader::EjectPage() {
    if (stopped_) return;
    if (pagesOut_ >= limits_.pages) {
        Stop("more than " + Count(limits_.pages) + " pages");
        return;
    }
    Emit();
}

}  // namespace pcl
