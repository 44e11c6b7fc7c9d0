// The PDF writer. Fonts: the printer's fixed-pitch fonts become DejaVu Sans
// Mono (its glyphs cover every CP437 character the PC-8 symbol set prints),
// proportional ones DejaVu Sans, narrowed towards the footer font's widths.
// Bold weights are drawn in the same faces: each embedded face costs about
// as much as the rest of the conversion, and a PDF print should stay quick
// beside a print to the printer. The faces are read
// from their files through FreeType, so no font-cache scan runs. Every
// character is placed where the reader put it, with its text attached so a
// PDF reader can search and copy it.
#include "pdf/pdf_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <memory>
#include <vector>

#include "host/cp437.h"
#include "pdf/output_file.h"

namespace pdf {

namespace {

constexpr double PointsPerDot = 72.0 / pcl::Dpi;
constexpr double ProportionalNarrowing = 0.8;

enum Face { Mono, Sans, FaceCount };
const char* const FaceFiles[FaceCount] = {"DejaVuSansMono.ttf", "DejaVuSans.ttf"};

// FreeType faces and their cairo faces, released in the right order.
class Fonts {
public:
    ~Fonts() {
        for (auto* f : cairo_) if (f) cairo_font_face_destroy(f);
        for (auto f : ft_) if (f) FT_Done_Face(f);
        if (library_) FT_Done_FreeType(library_);
    }
    bool Load(std::string& error) {
        if (FT_Init_FreeType(&library_) != 0) {
            error = "cannot start FreeType";
            return false;
        }
        for (int i = 0; i < FaceCount; ++i) {
            const std::string path = std::string(RS_FONT_DIR) + "/" + FaceFiles[i];
            if (FT_New_Face(library_, path.c_str(), 0, &ft_[i]) != 0) {
                ft_[i] = nullptr;
                error = "cannot load the font " + path + " (Debian package fonts-dejavu-core)";
                return false;
            }
            cairo_[i] = cairo_ft_font_face_create_for_ft_face(ft_[i], 0);
        }
        return true;
    }
    FT_Face Ft(int i) const { return ft_[i]; }
    cairo_font_face_t* Cairo(int i) const { return cairo_[i]; }

private:
    FT_Library library_ = nullptr;
    FT_Face ft_[FaceCount] = {};
    cairo_font_face_t* cairo_[FaceCount] = {};
};

int FaceOf(const pcl::FontSpec& f) { return f.proportional ? Sans : Mono; }

// The character a byte prints in the font's symbol set: PC-8 is code page
// 437; other sets print their ASCII part only.
char32_t CodePoint(uint8_t code, const pcl::FontSpec& f) {
    if (f.symbolSet == "10U") return host::Cp437ToUnicode(code);
    return code < 127 ? code : 0;
}

void DrawRects(cairo_t* cr, const pcl::Page& page, double left) {
    for (const pcl::Rect& r : page.rects) {
        const double grey = 1.0 - r.fill / 100.0;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_rectangle(cr, (left + r.x) * PointsPerDot, r.y * PointsPerDot, r.width * PointsPerDot,
                        r.height * PointsPerDot);
        cairo_fill(cr);
    }
}

// One run of characters in one font, shown with their text.
void ShowRun(cairo_t* cr, const Fonts& fonts, const pcl::Document& doc, const pcl::Page& page, size_t from,
             size_t to, double left) {
    const pcl::FontSpec& spec = doc.fonts[static_cast<size_t>(page.glyphs[from].font)];
    const int face = FaceOf(spec);
    cairo_set_font_face(cr, fonts.Cairo(face));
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
        glyphs.push_back({FT_Get_Char_Index(fonts.Ft(face), cp), (left + g.x) * PointsPerDot, g.y * PointsPerDot});
        clusters.push_back({n, 1});
    }
    if (glyphs.empty()) return;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                           cairo_text_cluster_flags_t(0));
}

void DrawPage(cairo_t* cr, const Fonts& fonts, const pcl::Document& doc, const pcl::Page& page) {
    DrawRects(cr, page, doc.logicalLeft);
    size_t from = 0;
    for (size_t i = 1; i <= page.glyphs.size(); ++i) {
        if (i == page.glyphs.size() || page.glyphs[i].font != page.glyphs[from].font) {
            if (i > from) ShowRun(cr, fonts, doc, page, from, i, doc.logicalLeft);
            from = i;
        }
    }
}

Fonts& TheFonts() {
    static Fonts fonts;
    return fonts;
}

}  // namespace

bool LoadFonts(std::string& error) {
    static bool loaded = false;
    static std::string failure;
    if (!loaded) {
        loaded = true;
        if (!TheFonts().Load(failure) && failure.empty()) failure = "cannot load the fonts";
    }
    error = failure;
    return failure.empty();
}

namespace {

cairo_status_t WriteOut(void* closure, const unsigned char* data, unsigned int n) {
    return static_cast<OutputFile*>(closure)->Write(data, n) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool WritePdf(const pcl::Document& doc, const std::string& path, std::string& error) {
    if (!LoadFonts(error)) return false;
    const Fonts& fonts = TheFonts();
    OutputFile out;
    if (!out.Create(path, error)) return false;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(WriteOut, &out, doc.width * PointsPerDot, doc.height * PointsPerDot);
    cairo_t* cr = cairo_create(surface);
    static const pcl::Page blank;
    const size_t pages = doc.pages.empty() ? 1 : doc.pages.size();
    for (size_t p = 0; p < pages; ++p) {
        DrawPage(cr, fonts, doc, doc.pages.empty() ? blank : doc.pages[p]);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return out.Commit(error);
}

}  // namespace pdf
