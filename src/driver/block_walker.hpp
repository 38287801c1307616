#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

#include "common/font_contents.hpp"
#include "glyphs/decoded_sheets.hpp"

namespace fontsheet {

// Visits every block from offset 32 on, prints one "Read " line per block,
// hands known tags to their readers, which fill `contents` (a new value for
// each font) and hand the glyph sheets to `sinks`, and closes with the glyph
// report. Answers how many blocks had a known tag (INF1, WID1, GLY1, MAP1).
std::size_t walkBlocks(std::istream& font, FontContents& contents, SheetSinks sinks);

}  // namespace fontsheet
