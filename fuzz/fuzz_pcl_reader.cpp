// The PCL reader must take any bytes, split anywhere, without crashing,
// read them the same whole or in pieces, place no more characters than it
// was given, warn at most once per command it does not know, and keep
// within the bounds of one print: its pages, the characters and rectangles
// of a page, its fonts. Pages go to a sink as a PDF print takes them, so a
// page at a time is held; the target runs under a 256 MB memory limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pcl/pcl_reader.h"

namespace {

// What a page came out as: enough to tell two readings apart.
struct PageSummary {
    size_t glyphs, rects;
    bool operator==(const PageSummary&) const = default;
};

struct Reading {
    std::vector<PageSummary> pages;
    pcl::Document doc;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

// Reads the bytes in pieces of the given size (0: whole) within limits.
Reading Read(const std::string& bytes, size_t piece, const pcl::Limits& limits) {
    Reading out;
    pcl::Reader reader(
        [&](const pcl::Document& doc, pcl::Page&& page) {
            Check(page.glyphs.size() + page.rects.size() <= limits.objectsPerPage);
            for (const auto& g : page.glyphs) Check(g.font >= 0 && static_cast<size_t>(g.font) < doc.fonts.size());
            for (const auto& r : page.rects)
                Check(r.width > 0 && r.height > 0 && r.y >= 0 && r.y + r.height <= page.paper.height);
            out.pages.push_back({page.glyphs.size(), page.rects.size()});
        },
        limits);
    if (piece == 0) piece = bytes.size() + 1;
    for (size_t at = 0; at < bytes.size(); at += piece)
        reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    const bool stopped = reader.Stopped();
    out.doc = reader.Finish();
    Check(out.doc.pages.empty());
    Check(stopped == !out.doc.limit.empty());
    Check(out.pages.size() <= limits.pages && out.doc.fonts.size() <= limits.fonts);
    return out;
}

}  // namespace

// Freed memory that the address sanitizer holds back to catch a use after
// free is counted in the process's memory: 32 MB of it leaves the bound
// below to the reader's own use.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

// The memory bound is the target's own: libFuzzer reads its flags after this.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char rss[] = "-rss_limit_mb=256", mallocLimit[] = "-malloc_limit_mb=256";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, {rss, mallocLimit});
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size() - 1);
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 32;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // The print's own bounds, and small ones that short inputs can reach.
    for (const pcl::Limits& limits : {pcl::Limits{}, pcl::Limits{3, 40, 4}}) {
        const Reading split = Read(bytes, piece, limits), whole = Read(bytes, 0, limits);
        size_t glyphs = 0;
        for (const auto& p : split.pages) glyphs += p.glyphs;
        Check(glyphs <= bytes.size());
        Check(split.pages == whole.pages && split.doc.warnings == whole.doc.warnings &&
              split.doc.limit == whole.doc.limit);
        Check(std::set<std::string>(split.doc.warnings.begin(), split.doc.warnings.end()).size() ==
              split.doc.warnings.size());
    }
    return 0;
}
