#pragma once
// Glyph-sheet blocks for tests: the 32-byte header fields and a payload.

#include <cstdint>

#include "support/font_writer.hpp"

namespace fontsheet::testing {

struct GlyphBlockFields {
    std::uint32_t lastGlyph = 0;
    std::uint16_t cellWidth = 8;
    std::uint16_t cellHeight = 8;
    std::uint32_t unknownField = 0;
    std::uint16_t textureFormat = 1;
    std::uint16_t glyphsPerRow = 1;
    std::uint16_t rowsPerSheet = 1;
    std::uint16_t sheetWidth = 8;
    std::uint16_t sheetHeight = 8;
    std::uint16_t tailField = 0;
};

// The fields that matter to sheet geometry; the others keep their defaults.
GlyphBlockFields glyphSheetFields(std::uint16_t textureFormat, std::uint16_t sheetWidth, std::uint16_t sheetHeight,
                                  std::uint32_t lastGlyph, std::uint16_t glyphsPerRow = 1,
                                  std::uint16_t rowsPerSheet = 1);

// The block body behind the 8-byte block header: the remaining 24 header
// bytes, then the payload. Use with FontWriter::block("GLY1", ...).
Bytes glyphBlockBody(const GlyphBlockFields& fields, const Bytes& payload);

}  // namespace fontsheet::testing
