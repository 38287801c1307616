#pragma once

#include <istream>

#include "common/font_contents.hpp"

namespace fontsheet {

// Reads the width block at the stream's position, appends its entries to
// the font's `widthTable`, prints them six to a line with their sums, and leaves the
// report stream in hexadecimal. Header bytes beyond the end of the file read
// as 0; an entry byte beyond it keeps the value the same byte had in the
// entry before (0 for the block's first entry). All width blocks of a run
// together print at most 65536 entries plus one per byte of the file; the
// entries of a block beyond that are not read, its sums cover those printed.
void readWidthBlock(std::istream& font, FontContents& contents);

}  // namespace fontsheet
