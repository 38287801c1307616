#pragma once

#include <cstdint>

namespace fontsheet {

// The header of the last glyph block read, every number in host order; all
// zeros until the first glyph block.
struct GlyphLayout {
    char tag[4];
    std::uint32_t blockSize;
    std::uint32_t lastGlyph;  // the block holds lastGlyph + 1 glyphs
    std::uint16_t cellWidth;  // pixels
    std::uint16_t cellHeight;
    std::uint32_t unknownField;
    std::uint16_t textureFormat;
    std::uint16_t glyphsPerRow;
    std::uint16_t rowsPerSheet;
    std::uint16_t sheetWidth;  // pixels
    std::uint16_t sheetHeight;
    std::uint16_t tailField;
};
static_assert(sizeof(GlyphLayout) == 32);

// Process-wide; written by every glyph block, read by the glyph locator.
extern GlyphLayout glyphLayout;

}  // namespace fontsheet
