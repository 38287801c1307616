#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "glyphs/glyph_layout.hpp"

namespace fontsheet {

// Reads the glyph block at the stream's position: prints its two header
// lines, keeps the header as `glyphLayout`, and converts all its sheets into
// "out.dds" (or reports an unsupported format).
void readGlyphBlock(std::istream& font);
void resetGlyphLayout();

// A payload may reach this far past the end of the file (the missing bytes
// read as zero); beyond it the block is refused.
inline constexpr std::uint64_t largestMissingPayload = 16u << 20;

// The stacked image a glyph block describes.
struct SheetGeometry {
    std::uint32_t sheetCount = 0;
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    std::string refusal;  // why the header gives no image; empty when it does
};

// The sheet count is the smallest n >= 1 with glyphsPerRow * rowsPerSheet * n
// > lastGlyph. Refused: an empty grid, a lastGlyph of 2^32 - 1, a count whose
// product with the grid leaves 32 bits, an image taller than 2^31 - 1.
SheetGeometry sheetGeometryOf(const GlyphLayout& layout);

}  // namespace fontsheet
