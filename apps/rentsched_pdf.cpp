// rentsched-pdf: a PDF of exactly what a print sends to the printer. The
// PCL bytes (the prepared form and the program's values) are read by the
// PCL reader and drawn page by page as each one ends, so what a print may
// make is bounded by the reader's limits, never by the size of its input.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "apps/version.h"
#include "host/settings.h"
#include "host/signals.h"
#include "pcl/pcl_reader.h"
#include "pdf/pdf_writer.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rentsched-pdf [--paper printed|letter] IN.pcl OUT.pdf\n"
                 "       rentsched-pdf --help | --version\n"
                 "Converts a print saved as PCL (- for standard input) to PDF: the same\n"
                 "characters at the same places on the same paper, in faces with the\n"
                 "printer fonts' widths. --paper letter scales each page to fit US letter\n"
                 "(a legal page to 0.786) and centres it; without --paper the setting\n"
                 "RENTSCHED_PDF_PAPER decides, else each page keeps the paper it was\n"
                 "printed on. A printer command it\n"
                 "does not know (raster graphics, macros, soft fonts) is passed over, and\n"
                 "one line on standard error names each such command once. A print of\n"
                 "more than 100 pages, 100,000 characters and rectangles on a page or\n"
                 "1,000 fonts ends at that bound, said in one line; the PDF holds what\n"
                 "came before. The editor's print-only run (rentsched -P) writes PDF\n"
                 "through this program when RENTSCHED_PRN names a file ending in .pdf.\n"
                 "exit codes: 0 written; 1 the input could not be read, was empty (no\n"
                 "  PDF is written then) or the PDF not written; 2 bad usage; 3 internal\n"
                 "  error\n");
}

// Reads the whole input into the reader; false with errno when it fails.
bool ReadInto(pcl::Reader& reader, FILE* in, size_t& total) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        total += n;
        // Past a bound the rest is still read, so that a printing editor
        // never finds its pipe closed early.
        if (!reader.Stopped()) reader.Feed(buffer, n);
    }
    return !std::ferror(in);
}

int Convert(const char* inName, const char* outName, pdf::PdfPaper paper) {
    std::string error;
    pdf::Fonts fonts;   // before the input: a pipe's print is still arriving
    if (!fonts.Load(error)) {
        std::fprintf(stderr, "rentsched-pdf: %s\n", error.c_str());
        return 1;
    }
    const bool fromStdin = std::strcmp(inName, "-") == 0;
    FILE* in = fromStdin ? stdin : std::fopen(inName, "rb");
    if (!in) {
        std::fprintf(stderr, "rentsched-pdf: cannot read %s: %s\n", inName, std::strerror(errno));
        return 1;
    }
    pdf::Writer writer(fonts);
    if (!writer.Open(outName, paper, error)) {
        if (!fromStdin) std::fclose(in);
        std::fprintf(stderr, "rentsched-pdf: %s\n", error.c_str());
        return 1;
    }
    pcl::Reader reader([&](const pcl::Document& doc, pcl::Page&& page) { writer.AddPage(doc, page); });
    size_t total = 0;
    const bool read = ReadInto(reader, in, total);
    const int readErrno = errno;
    if (!fromStdin) std::fclose(in);
    if (!read) {
        std::fprintf(stderr, "rentsched-pdf: cannot read %s: %s\n", inName, std::strerror(readErrno));
        return 1;
    }
    // Nothing at all is no print (a file saved before the print reached
    // it, a pipe that never got one): a blank page would pass for one.
    if (total == 0) {
        std::fprintf(stderr, "rentsched-pdf: %s is empty: there is no print to convert; no PDF was written\n",
                     fromStdin ? "standard input" : inName);
        return 1;
    }
    const pcl::Document doc = reader.Finish();
    // A print's closing screen shows the first line a printer command
    // writes: the bound, when one ended the print, is the one to see.
    if (!doc.limit.empty())
        std::fprintf(stderr, "rentsched-pdf: the print has %s; the PDF holds what came before\n", doc.limit.c_str());
    if (!doc.warnings.empty()) {
        std::string line = "rentsched-pdf: passed over what it does not know:";
        for (size_t i = 0; i < doc.warnings.size(); ++i) line += (i ? ", " : " ") + doc.warnings[i];
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (!writer.Close(doc, error)) {
        std::fprintf(stderr, "rentsched-pdf: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// "printed" or "letter" (empty: printed); false for anything else.
bool PaperNamed(const std::string& name, pdf::PdfPaper& paper) {
    if (name.empty() || name == "printed") paper = pdf::PdfPaper::AsPrinted;
    else if (name == "letter") paper = pdf::PdfPaper::Letter;
    else return false;
    return true;
}

int Main(int argc, char** argv) {
    if (AnsweredHelpOrVersion(argc, argv, "rentsched-pdf", Usage)) return 0;
    std::string paperName = host::Config().pdfPaper;
    const char* from = "RENTSCHED_PDF_PAPER";
    if (argc == 5 && std::strcmp(argv[1], "--paper") == 0) {
        paperName = argv[2];
        from = "--paper";
        argv += 2;
        argc -= 2;
    }
    if (argc != 3 || std::strcmp(argv[2], "-") == 0) {
        Usage(stderr);
        return 2;
    }
    pdf::PdfPaper paper = pdf::PdfPaper::AsPrinted;
    if (!PaperNamed(paperName, paper)) {
        std::fprintf(stderr, "rentsched-pdf: %s takes printed or letter, not \"%s\"\n", from, paperName.c_str());
        return 2;
    }
    try {
        return Convert(argv[1], argv[2], paper);
    } catch (const std::bad_alloc&) {
        // The reader's bounds keep a print within a page's memory; a machine
        // short of even that gets a message, not an abort.
        std::fprintf(stderr, "rentsched-pdf: out of memory\n");
        return 1;
    }
}

}  // namespace

// An exception that escapes gives one line and exit code 3.
int main(int argc, char** argv) {
    return host::RunMain("rentsched-pdf", [&] { return Main(argc, argv); });
}
