// A font file read through FreeType, for tests that hold the program's own
// width tables and layouts to the faces themselves.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace rstest {

class FontFile {
public:
    explicit FontFile(const std::string& name) {
        const std::string path = std::string(RS_LIBERATION_FONT_DIR) + "/" + name;
        if (FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
    }
    ~FontFile() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    bool Loaded() const { return face_ != nullptr; }
    // In font units (units per em below), unscaled and unhinted.
    long Advance(unsigned char code) const { return Metrics(code).horiAdvance; }
    long LeftBearing(unsigned char code) const { return Metrics(code).horiBearingX; }
    long RightBearing(unsigned char code) const {
        const FT_Glyph_Metrics m = Metrics(code);
        return m.horiAdvance - m.horiBearingX - m.width;
    }
    double UnitsPerEm() const { return face_->units_per_EM; }
    // Printer dots (1/300 inch) of a text at a size in points.
    double Dots(const std::string& text, double points) const {
        long units = 0;
        for (unsigned char c : text) units += Advance(c);
        return units / UnitsPerEm() * points * 300 / 72;
    }

private:
    FT_Glyph_Metrics Metrics(unsigned char code) const {
        FT_Load_Char(face_, code, FT_LOAD_NO_SCALE);
        return face_->glyph->metrics;
    }
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace rstest
