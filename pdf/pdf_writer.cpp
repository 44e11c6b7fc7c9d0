// The PDF writer. Fonts: the printer's fixed-pitch fonts become DejaVu Sans
// Mono (its glyphs cover every CP437 character the PC-8 symbol set prints),
// proportional ones DejaVu Sans, narrowed towards the footer font's widths.
// Bold weights are drawn in the same faces: each embedded face costs about
// as much as the rest of the conversion, and a PDF print should stay quick
// beside a print to the printer. The faces are read from their files
// through FreeType, so no font-cache scan runs. Every character is placed
// where the reader put it, with its text attached so a PDF reader can
// search and copy it.
#include "pdf/pdf_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <vector>

#include "host/cp437.h"
#include "pdf/output_file.h"

namespace pdf {

namespace {

constexpr double PointsPerDot = 72.0 / pcl::Dpi;
constexpr double ProportionalNarrowing = 0.8;

enum Face { Mono, Sans, FaceCount };
const char* const FaceFiles[FaceCount] = {"DejaVuSansMono.ttf", "DejaVuSans.ttf"};

int FaceOf(const pcl::FontSpec& f) { return f.proportional ? Sans : Mono; }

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

// FreeType faces and their cairo faces, released in the right order.
struct Fonts::Faces {
    FT_Library library = nullptr;
    FT_Face ft[FaceCount] = {};
    cairo_font_face_t* cairo[FaceCount] = {};

    ~Faces() {
        for (auto* f : cairo) if (f) cairo_font_face_destroy(f);
        for (auto f : ft) if (f) FT_Done_Face(f);
        if (library) FT_Done_FreeType(library);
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
    for (int i = 0; i < FaceCount; ++i) {
        if (f.ft[i]) continue;
        const std::string path = std::string(RS_FONT_DIR) + "/" + FaceFiles[i];
        if (FT_New_Face(f.library, path.c_str(), 0, &f.ft[i]) != 0) {
            f.ft[i] = nullptr;
            error = "cannot load the font " + path + " (Debian package fonts-dejavu-core)";
            return false;
        }
        f.cairo[i] = cairo_ft_font_face_create_for_ft_face(f.ft[i], 0);
    }
    return true;
}

// ---- the writer -------------------------------------------------------------------

struct Writer::State {
    std::string path;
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

// One run of characters in one font, shown with their text.
void ShowRun(cairo_t* cr, const FT_Face* ft, cairo_font_face_t* const* faces, const pcl::Document& doc,
             const pcl::Page& page, size_t from, size_t to, double left) {
    const pcl::FontSpec& spec = doc.fonts[static_cast<size_t>(page.glyphs[from].font)];
    const int face = FaceOf(spec);
    cairo_set_font_face(cr, faces[face]);
    cairo_matrix_t size;
    const double points = spec.points;
    cairo_matrix_init_scale(&size, points * (spec.proportional ? ProportionalNarrowing : 1.0), points);
    cairo_set_font_matrix(cr, &size);

    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    std::string utf8;
    for (size_t i = from; i < to; ++i) {
        const pcl::Glyph& g = page.glyphs[i];
        const char32_t cp = CodePoint(g.code, spec);
        if (cp == 0 || cp == ' ') continue;
        char bytes[4];
        const int n = host::EncodeUtf8(cp, bytes);
        utf8.append(bytes, static_cast<size_t>(n));
        glyphs.push_back({FT_Get_Char_Index(ft[face], cp), (left + g.x) * PointsPerDot, g.y * PointsPerDot});
        clusters.push_back({n, 1});
    }
    if (glyphs.empty()) return;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                           cairo_text_cluster_flags_t(0));
}

}  // namespace

Writer::Writer(Fonts& fonts) : fonts_(fonts) {}
Writer::~Writer() = default;

bool Writer::Open(const std::string& path, std::string& error) {
    if (!fonts_.Load(error)) return false;
    state_ = std::make_unique<State>();
    state_->path = path;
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
    cairo_pdf_surface_set_size(state_->surface, page.paper.width * PointsPerDot, page.paper.height * PointsPerDot);
    const Fonts::Faces& f = *fonts_.faces_;
    const double left = page.paper.logicalLeft;
    DrawRects(cr, page, left);
    size_t from = 0;
    for (size_t i = 1; i <= page.glyphs.size(); ++i) {
        if (i == page.glyphs.size() || page.glyphs[i].font != page.glyphs[from].font) {
            if (i > from) ShowRun(cr, f.ft, f.cairo, doc, page, from, i, left);
            from = i;
        }
    }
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

bool WritePdf(Fonts& fonts, const pcl::Document& doc, const std::string& path, std::string& error) {
    Writer w(fonts);
    if (!w.Open(path, error)) return false;
    for (const pcl::Page& page : doc.pages) w.AddPage(doc, page);
    return w.Close(doc, error);
}

}  // namespace pdf
