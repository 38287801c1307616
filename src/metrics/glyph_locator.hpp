#pragma once
// Where on the glyph sheets the glyph of a character code lies.

#include <cstdint>

#include "common/font_contents.hpp"

namespace fontsheet {

// Pixel coordinates count from the left and top edges of the glyph's own sheet.
struct GlyphCell {
    std::int32_t index;  // over the whole font; -1 when no map gives the code a glyph
    std::int32_t sheet;  // from 0
    std::int32_t indexInSheet;  // from 0, row by row
    std::int32_t left;  // the glyph's own left edge: cell x + its left offset
    std::int32_t right;  // left + the glyph's width
    std::int32_t top;  // the cell's top edge
    std::int32_t bottom;  // top + cell height
    std::int32_t column;
    std::int32_t row;
};

// What kept a mapped glyph from being placed in full.
struct LocatorGaps {
    bool noGrid = false;  // no glyph block, or a grid without cells: only the index is known
    bool noWidthEntry = false;  // the width table ends before the glyph: taken as offset 0, width 0
    bool rectangleTooLarge = false;  // a corner lies beyond 2^31 - 1 pixels: the rectangle is all 0
};

// The glyph the font's maps give `code`, placed on `grid` with its entry of
// the font's width table: the closing report places code 65 on the last
// glyph block's grid, an output on the grid of the sheets it shows.
GlyphCell locateGlyph(std::uint16_t code, const FontContents& font, const SheetGrid& grid, LocatorGaps* gaps = nullptr);
// The same for a glyph index (0 to 65535) rather than a code; any other
// index places nothing, as an unmapped code.
GlyphCell placeGlyph(std::int32_t index, const SheetGrid& grid, const WidthTable& widths, LocatorGaps* gaps = nullptr);

}  // namespace fontsheet
