// A PDF of the pages the PCL reader made of a print: the same characters
// at the same places, the same rectangles, on the same paper. Built on
// cairo's PDF surface with the faces loaded from their files, page by page
// as the reader ends each one, so that a print is never held whole.
#pragma once
#include <memory>
#include <string>

#include "pcl/pcl_reader.h"

namespace pdf {

// The font faces, each read from its file once for the whole process and
// shared by every PDF it writes.
class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    // Opens the faces every print needs; false with a one-line reason
    // (naming the package to install) when one cannot be read.
    bool Load(std::string& error);

    struct Faces;   // the writer's own

private:
    friend class Writer;
    std::unique_ptr<Faces> faces_;
};

// The paper of the PDF's pages: the paper each page was printed on, or US
// letter with the page scaled to fit and centred (a legal page at 0.786).
enum class PdfPaper { AsPrinted, Letter };

class Writer {
public:
    explicit Writer(Fonts& fonts);
    ~Writer();   // a PDF not closed is removed
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Starts the PDF for path (replaced whole when it closes, never left
    // half-written). False with a one-line reason.
    bool Open(const std::string& path, PdfPaper paper, std::string& error);
    // One more page, as the reader handed it over.
    void AddPage(const pcl::Document& doc, const pcl::Page& page);
    // Ends the PDF (a print without a page gets one blank page of the
    // document's paper) and puts it in place. False with a reason.
    bool Close(const pcl::Document& doc, std::string& error);

private:
    struct State;
    Fonts& fonts_;
    std::unique_ptr<State> state_;
};

}  // namespace pdf
