#pragma once

#include <istream>

#include "common/font_contents.hpp"

namespace fontsheet {

// Reads the map block at the stream's position, prints its line and appends
// its map to the font's `codeMapRegistry`. Header bytes beyond the end of the file read
// as 0; an entry the file cuts short is not stored. All map blocks of a run
// together read at most twice the file's size in entries (overlapping blocks
// read the same bytes again); entries beyond that are not read.
void readMapBlock(std::istream& font, FontContents& contents);

}  // namespace fontsheet
