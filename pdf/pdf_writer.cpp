// The PDF writer. Each PCL font is drawn with a face that has the printer
// font's metrics: Arial (typeface 16602) with Liberation Sans, Times New
// (16901) with Liberation Serif, fixed-pitch fonts (Courier) with Liberation
// Mono, each in the weight and posture asked for, and DejaVu Sans Mono for a
// character a face lacks (the PC-8 symbol set prints all of code page 437).
// A proportional typeface that no printer holds as such (the footer's 125)
// is drawn in Liberation Sans, each character narrowed or widened to the
// width the program prints it with, so every word reads whole. The faces
// are read from their files through FreeType (no font-cache scan), once per
// process, and only those a print uses are loaded and embedded. Every
// character is placed where the reader put it, with its text attached so a
// PDF reader can search and copy it.
#include "pdf/pdf_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/cp437.h"
#include "pcl/resident_fonts.h"
#include "pdf/output_file.h"

namespace pdf {

namespace {

constexpr double PointsPerDot = 72.0 / pcl::Dpi;
constexpr double LetterWidth = 612, LetterHeight = 792;
// A character fitted to a width is scaled in steps of 2 %: each scale is a
// font of its own to cairo, costly to make, and a glyph 1 % off its width
// still reads as part of its word.
constexpr double FitStep = 0.02;

// A family's four faces follow one another: regular, bold, italic, bold italic.
enum Face {
    Sans, SansBold, SansItalic, SansBoldItalic,
    Serif, SerifBold, SerifItalic, SerifBoldItalic,
    Mono, MonoBold, MonoItalic, MonoBoldItalic,
    DejaVuMono,
    FaceCount
};

struct FaceFile {
    const char* dir;
    const char* file;
    const char* package;
};
const FaceFile FaceFiles[FaceCount] = {
    {RS_LIBERATION_FONT_DIR, "LiberationSans-Regular.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationSans-Bold.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationSans-Italic.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationSans-BoldItalic.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationSerif-Regular.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationSerif-Bold.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationSerif-Italic.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationSerif-BoldItalic.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationMono-Regular.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationMono-Bold.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationMono-Italic.ttf", "fonts-liberation2"},
    {RS_LIBERATION_FONT_DIR, "LiberationMono-BoldItalic.ttf", "fonts-liberation2"},
    {RS_FONT_DIR, "DejaVuSansMono.ttf", "fonts-dejavu-core"},
};
// Opened before a print arrives, so that a missing package is said at once:
// the faces of the form and the values.
constexpr Face FirstFaces[] = {Sans, SansBold, Mono, DejaVuMono};

// The face of a PCL font, and whether its characters take the widths the
// reader gave them rather than the face's own.
struct FaceChoice {
    Face face;
    bool fitted;
};
FaceChoice FaceFor(const pcl::FontSpec& f) {
    const int style = (pcl::IsBold(f.weight) ? 1 : 0) + (pcl::IsItalic(f.style) ? 2 : 0);
    if (!f.proportional) return {static_cast<Face>(Mono + style), false};
    if (f.typeface == pcl::ArialTypeface) return {static_cast<Face>(Sans + style), false};
    if (f.typeface == pcl::TimesNewTypeface) return {static_cast<Face>(Serif + style), false};
    return {static_cast<Face>(Sans + style), true};
}

// The size a face is drawn at: a fixed-pitch scalable font is scaled by its
// pitch (Courier advances 0.6 of its size), a proportional one by its height.
double PointsOf(const pcl::FontSpec& f) { return f.proportional ? f.points : 120 / f.pitch; }

// The character a byte prints in the font's symbol set: PC-8 is code page
// 437; other sets print their ASCII part only.
char32_t CodePoint(uint8_t code, const pcl::FontSpec& f) {
    if (f.symbolSet == "10U") return host::Cp437ToUnicode(code);
    return code < 127 ? code : 0;
}

cairo_status_t WriteOut(void* closure, const unsigned char* data, unsigned int n) {
    return static_cast<OutputFile*>(closure)->Write(data, n) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

// FreeType faces and their cairo faces, released in the right order; a
// face is opened the first time a print needs it.
struct Fonts::Faces {
    FT_Library library = nullptr;
    FT_Face ft[FaceCount] = {};
    cairo_font_face_t* cairo[FaceCount] = {};
    bool failed[FaceCount] = {};

    ~Faces() {
        for (auto* f : cairo) if (f) cairo_font_face_destroy(f);
        for (auto f : ft) if (f) FT_Done_Face(f);
        if (library) FT_Done_FreeType(library);
    }

    bool Open(int i, std::string& error) {
        if (ft[i]) return true;
        const std::string path = std::string(FaceFiles[i].dir) + "/" + FaceFiles[i].file;
        if (failed[i] || FT_New_Face(library, path.c_str(), 0, &ft[i]) != 0) {
            ft[i] = nullptr;
            failed[i] = true;
            error = "cannot load the font " + path + " (Debian package " + FaceFiles[i].package + ")";
            return false;
        }
        cairo[i] = cairo_ft_font_face_create_for_ft_face(ft[i], 0);
        return true;
    }

    // The face to draw with: the one asked for, else its family's regular
    // face, else Liberation Sans, which Load opened.
    int Use(int i) {
        std::string ignored;
        if (Open(i, ignored)) return i;
        const int regular = i - i % 4;
        return i < DejaVuMono && Open(regular, ignored) ? regular : static_cast<int>(Sans);
    }
};

Fonts::Fonts() : faces_(std::make_unique<Faces>()) {}
Fonts::~Fonts() = default;

bool Fonts::Load(std::string& error) {
    Faces& f = *faces_;
    if (!f.library && FT_Init_FreeType(&f.library) != 0) {
        f.library = nullptr;
        error = "cannot start FreeType";
        return false;
    }
    for (Face face : FirstFaces)
        if (!f.Open(face, error)) return false;
    return true;
}

// ---- the writer -------------------------------------------------------------------

struct Writer::State {
    std::string path;
    PdfPaper paper = PdfPaper::AsPrinted;
    OutputFile out;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    size_t pages = 0;

    ~State() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

// Rectangles of one grey go into one path and one fill: cairo records
// every fill of a page until the page ends, and a path is far smaller.
void DrawRects(cairo_t* cr, const pcl::Page& page, double left) {
    for (size_t i = 0; i < page.rects.size();) {
        const int fill = page.rects[i].fill;
        for (; i < page.rects.size() && page.rects[i].fill == fill; ++i) {
            const pcl::Rect& r = page.rects[i];
            cairo_rectangle(cr, (left + r.x) * PointsPerDot, r.y * PointsPerDot, r.width * PointsPerDot,
                            r.height * PointsPerDot);
        }
        const double grey = 1.0 - fill / 100.0;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_fill(cr);
    }
}

// Characters drawn alike: one face, one size, one horizontal scale.
struct Run {
    int face = -1;
    double points = 0, xScale = 1;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    std::string utf8;
};

void Show(cairo_t* cr, cairo_font_face_t* const* faces, Run& run) {
    if (run.glyphs.empty()) return;
    cairo_set_font_face(cr, faces[run.face]);
    cairo_matrix_t size;
    cairo_matrix_init_scale(&size, run.points * run.xScale, run.points);
    cairo_set_font_matrix(cr, &size);
    cairo_show_text_glyphs(cr, run.utf8.data(), static_cast<int>(run.utf8.size()), run.glyphs.data(),
                           static_cast<int>(run.glyphs.size()), run.clusters.data(),
                           static_cast<int>(run.clusters.size()), cairo_text_cluster_flags_t(0));
    run.glyphs.clear();
    run.clusters.clear();
    run.utf8.clear();
}

// The page's characters, run by run, each with its text.
void DrawGlyphs(cairo_t* cr, Fonts::Faces& f, const pcl::Document& doc, const pcl::Page& page, double left) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    Run run;
    int lastFont = -1;
    FaceChoice choice{Sans, false};
    for (const pcl::Glyph& g : page.glyphs) {
        const pcl::FontSpec& spec = doc.fonts[static_cast<size_t>(g.font)];
        if (g.font != lastFont) {
            lastFont = g.font;
            choice = FaceFor(spec);
            choice.face = static_cast<Face>(f.Use(choice.face));
        }
        const char32_t cp = CodePoint(g.code, spec);
        if (cp == 0 || cp == ' ') continue;
        int face = choice.face;
        FT_UInt index = FT_Get_Char_Index(f.ft[face], cp);
        if (index == 0 && f.Use(DejaVuMono) == DejaVuMono) {   // a character the face lacks
            face = DejaVuMono;
            index = FT_Get_Char_Index(f.ft[face], cp);
        }
        const double points = PointsOf(spec);
        double xScale = 1;
        if (choice.fitted && face == choice.face) {
            FT_Fixed units = 0;
            FT_Get_Advance(f.ft[face], index, FT_LOAD_NO_SCALE, &units);
            const double drawn = units / static_cast<double>(f.ft[face]->units_per_EM) * points / PointsPerDot;
            if (drawn > 0 && g.advance > 0) xScale = std::round(g.advance / drawn / FitStep) * FitStep;
        }
        if (face != run.face || points != run.points || std::abs(xScale - run.xScale) > 1e-6) {
            Show(cr, f.cairo, run);
            run.face = face;
            run.points = points;
            run.xScale = xScale;
        }
        char bytes[4];
        const int n = host::EncodeUtf8(cp, bytes);
        run.utf8.append(bytes, static_cast<size_t>(n));
        run.glyphs.push_back({index, (left + g.x) * PointsPerDot, g.y * PointsPerDot});
        run.clusters.push_back({n, 1});
    }
    Show(cr, f.cairo, run);
}

}  // namespace

Writer::Writer(Fonts& fonts) : fonts_(fonts) {}
Writer::~Writer() = default;

bool Writer::Open(const std::string& path, PdfPaper paper, std::string& error) {
    if (!fonts_.Load(error)) return false;
    state_ = std::make_unique<State>();
    state_->path = path;
    state_->paper = paper;
    if (!state_->out.Create(path, error)) {
        state_.reset();
        return false;
    }
    // Each page sets its own size before it is drawn.
    state_->surface = cairo_pdf_surface_create_for_stream(WriteOut, &state_->out, 612, 1008);
    state_->cr = cairo_create(state_->surface);
    return true;
}

void Writer::AddPage(const pcl::Document& doc, const pcl::Page& page) {
    if (!state_ || cairo_status(state_->cr) != CAIRO_STATUS_SUCCESS) return;
    cairo_t* cr = state_->cr;
    const double width = page.paper.width * PointsPerDot, height = page.paper.height * PointsPerDot;
    cairo_save(cr);
    if (state_->paper == PdfPaper::Letter) {
        // The page as it prints, scaled to fit letter paper and centred on
        // it; a page that fits already keeps its size.
        cairo_pdf_surface_set_size(state_->surface, LetterWidth, LetterHeight);
        const double scale = std::min({1.0, LetterWidth / width, LetterHeight / height});
        cairo_translate(cr, (LetterWidth - width * scale) / 2, (LetterHeight - height * scale) / 2);
        cairo_scale(cr, scale, scale);
    } else {
        cairo_pdf_surface_set_size(state_->surface, width, height);
    }
    DrawRects(cr, page, page.paper.logicalLeft);
    DrawGlyphs(cr, *fonts_.faces_, doc, page, page.paper.logicalLeft);
    cairo_restore(cr);
    cairo_show_page(cr);
    ++state_->pages;
}

bool Writer::Close(const pcl::Document& doc, std::string& error) {
    if (!state_) {
        error = "no PDF was started";
        return false;
    }
    if (state_->pages == 0) {
        pcl::Page blank;
        blank.paper = doc;
        AddPage(doc, blank);
    }
    cairo_destroy(state_->cr);
    state_->cr = nullptr;
    cairo_surface_finish(state_->surface);
    const cairo_status_t status = cairo_surface_status(state_->surface);
    cairo_surface_destroy(state_->surface);
    state_->surface = nullptr;
    bool ok = true;
    // A failed write is the file's to explain (its errno); the rest cairo's.
    if (status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR) {
        error = "cannot write " + state_->path + ": " + cairo_status_to_string(status);
        ok = false;
    }
    ok = ok && state_->out.Commit(error);
    state_.reset();
    return ok;
}

}  // namespace pdf
