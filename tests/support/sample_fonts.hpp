#pragma once
// The sample fonts shipped in samples/, one per texture format.

#include <filesystem>
#include <vector>

#include "support/font_writer.hpp"

namespace fontsheet::testing {

// Every samples/*.fsh, in name order.
std::vector<std::filesystem::path> sampleFonts();

// An I8 font whose empty glyphs (width 0) sit on its sheets' right edge: two
// sheets of 8 x 8, cells of 4 x 8 two to a row; A to D show glyphs 0 to 3,
// B and D each empty at left offset 4 of the second cell, C 2 pixels wide.
Bytes emptyGlyphsOnTheEdgeFont();

}  // namespace fontsheet::testing
