#pragma once

#include <cstdint>

#include "common/big_endian.hpp"
#include "glyphs/glyph_layout.hpp"

namespace fontsheet {

// The 32 bytes that open a glyph block, as stored (big-endian).
struct GlyphBlockHeader {
    char tag[4];
    BigEndian32 blockSize;
    BigEndian32 lastGlyph;
    BigEndian16 cellWidth;
    BigEndian16 cellHeight;
    BigEndian32 unknownField;
    BigEndian16 textureFormat;  // only the low 8 bits select the encoding
    BigEndian16 glyphsPerRow;
    BigEndian16 rowsPerSheet;
    BigEndian16 sheetWidth;
    BigEndian16 sheetHeight;
    BigEndian16 tailField;
};
static_assert(sizeof(GlyphBlockHeader) == 32);
static_assert(sizeof(GlyphBlockHeader) == sizeof(GlyphLayout));

GlyphLayout toHostOrder(const GlyphBlockHeader& header);

}  // namespace fontsheet
