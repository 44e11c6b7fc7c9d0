// The PCL reader must take any bytes, split anywhere, without crashing,
// read them the same whole or in pieces, place no more characters than it
// was given, and warn at most once per command it does not know.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "pcl/pcl_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 32;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    pcl::Reader reader;
    for (size_t at = 0; at < bytes.size(); at += piece)
        reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    const pcl::Document split = reader.Finish();
    const pcl::Document whole = pcl::Read(bytes);

    size_t glyphs = 0;
    for (const auto& page : split.pages) {
        glyphs += page.glyphs.size();
        for (const auto& g : page.glyphs)
            if (g.font < 0 || static_cast<size_t>(g.font) >= split.fonts.size()) std::abort();
    }
    if (glyphs > bytes.size()) std::abort();
    if (split.pages.size() != whole.pages.size() || split.warnings != whole.warnings) std::abort();
    for (size_t p = 0; p < split.pages.size(); ++p)
        if (split.pages[p].glyphs.size() != whole.pages[p].glyphs.size() ||
            split.pages[p].rects.size() != whole.pages[p].rects.size())
            std::abort();
    if (std::set<std::string>(split.warnings.begin(), split.warnings.end()).size() != split.warnings.size())
        std::abort();
    return 0;
}
