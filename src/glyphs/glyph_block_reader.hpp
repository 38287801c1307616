#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "common/font_model.hpp"
#include "glyphs/band_layout.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/glyph_layout.hpp"

namespace fontsheet {

// Reads the glyph block at the stream's position: prints its two header
// lines, keeps the header as `glyphLayout`, and hands all its sheets to the
// sinks (or reports an unsupported format), decoding about
// `bandPayloadBytes` of payload at a time (at least one row of tiles); the
// bytes handed over do not depend on it.
void readGlyphBlock(std::istream& font, SheetSinks sinks, std::size_t bandPayloadBytes = defaultBandPayloadBytes);
// Back to the start of a run: no layout.
void resetGlyphLayout();

// "glyph block at offset N: ", which opens every message about the block.
std::string glyphBlockPrefix(std::int64_t blockOffset);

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
