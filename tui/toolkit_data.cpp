/*
 * Places the toolkit's zeroed start values in the program image and gives access to that block.
 */
#include "tui/toolkit_data.h"

namespace {
constexpr ToolkitData StartToolkit{};
const pc::ImageData ToolkitStartValues(pc::map::ToolkitDataOff, &StartToolkit, sizeof StartToolkit);
}  // namespace

ToolkitData& Toolkit() { return pc::ImageView<ToolkitData>(pc::map::ToolkitDataOff); }
