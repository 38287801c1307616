/*
 * Builds the body of a glyph-sheet block in two steps: a field struct is filled with the sheet's
 * geometry, then written out big-endian with the payload behind it. Nothing is checked against
 * anything else, so a test can describe a sheet that contradicts its own payload.
 */
#include "support/glyph_blocks.hpp"

namespace fontsheet::testing {

GlyphBlockFields glyphSheetFields(std::uint16_t textureFormat, std::uint16_t sheetWidth, std::uint16_t sheetHeight,
                                  std::uint32_t lastGlyph, std::uint16_t glyphsPerRow, std::uint16_t rowsPerSheet) {
    GlyphBlockFields fields;
    fields.textureFormat = textureFormat;
    fields.sheetWidth = sheetWidth;
    fields.sheetHeight = sheetHeight;
    fields.lastGlyph = lastGlyph;
    fields.glyphsPerRow = glyphsPerRow;
    fields.rowsPerSheet = rowsPerSheet;
    return fields;
}

Bytes glyphBlockBody(const GlyphBlockFields& fields, const Bytes& payload) {
    Bytes body;
    // The order of these writes is the layout: 4 + 2 + 2 + 4 + 6 * 2 = 24 bytes, so the payload
    // starts at offset 24.
    appendBigEndian32(body, fields.lastGlyph);
    appendBigEndian16(body, fields.cellWidth);
    appendBigEndian16(body, fields.cellHeight);
    appendBigEndian32(body, fields.unknownField);
    appendBigEndian16(body, fields.textureFormat);
    appendBigEndian16(body, fields.glyphsPerRow);
    appendBigEndian16(body, fields.rowsPerSheet);
    appendBigEndian16(body, fields.sheetWidth);
    appendBigEndian16(body, fields.sheetHeight);
    appendBigEndian16(body, fields.tailField);
    appendBytes(body, payload);
    return body;
}

}  // namespace fontsheet::testing
