// A PDF of the pages the PCL reader made of a print: the same characters
// at the same places, the same rectangles, on the same paper. Built on
// cairo's PDF surface with the DejaVu fonts loaded from their files.
#pragma once
#include <string>

#include "pcl/pcl_reader.h"

namespace pdf {

// The font files, opened once; a writer may open them while the print is
// still arriving. False with a one-line reason when one cannot be read.
bool LoadFonts(std::string& error);

// Writes the document to path (replaced whole, never left half-written).
// False with a one-line reason when the fonts or the file fail.
bool WritePdf(const pcl::Document& doc, const std::string& path, std::string& error);

}  // namespace pdf
