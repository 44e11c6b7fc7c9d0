// rentsched-pdf: a PDF of exactly what a print sends to the printer. The
// PCL bytes (the prepared form and the program's values) are read by the
// PCL reader and drawn page by page.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/version.h"
#include "host/signals.h"
#include "pcl/pcl_reader.h"
#include "pdf/pdf_writer.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rentsched-pdf IN.pcl OUT.pdf\n"
                 "       rentsched-pdf --help | --version\n"
                 "Converts a print saved as PCL (- for standard input) to PDF: the same\n"
                 "characters at the same places on the same paper. A printer command it\n"
                 "does not know (raster graphics, macros, soft fonts) is passed over, and\n"
                 "one line on standard error names each such command once. The editor's\n"
                 "print-only run (rentsched -P) writes PDF through this program when\n"
                 "RENTSCHED_PRN names a file ending in .pdf.\n"
                 "exit codes: 0 written; 1 the input could not be read or the PDF not\n"
                 "  written; 2 bad usage; 3 internal error\n");
}

bool ReadInto(pcl::Reader& reader, const char* name) {
    const bool fromStdin = std::strcmp(name, "-") == 0;
    FILE* in = fromStdin ? stdin : std::fopen(name, "rb");
    if (!in) return false;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) reader.Feed(buffer, n);
    const bool ok = !std::ferror(in);
    if (!fromStdin) std::fclose(in);
    return ok;
}

int Main(int argc, char** argv) {
    if (AnsweredHelpOrVersion(argc, argv, "rentsched-pdf", Usage)) return 0;
    if (argc != 3 || std::strcmp(argv[2], "-") == 0) {
        Usage(stderr);
        return 2;
    }
    std::string error;
    if (!pdf::LoadFonts(error)) {   // before the input: a pipe's print is still arriving
        std::fprintf(stderr, "rentsched-pdf: %s\n", error.c_str());
        return 1;
    }
    pcl::Reader reader;
    if (!ReadInto(reader, argv[1])) {
        std::fprintf(stderr, "rentsched-pdf: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const pcl::Document doc = reader.Finish();
    // One line naming each command once: a print's closing screen shows
    // the first line a printer command writes.
    if (!doc.warnings.empty()) {
        std::string line = "rentsched-pdf: passed over what it does not know:";
        for (size_t i = 0; i < doc.warnings.size(); ++i) line += (i ? ", " : " ") + doc.warnings[i];
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (!pdf::WritePdf(doc, argv[2], error)) {
        std::fprintf(stderr, "rentsched-pdf: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// An exception that escapes gives one line and exit code 3.
int main(int argc, char** argv) {
    return host::RunMain("rentsched-pdf", [&] { return Main(argc, argv); });
}
