#pragma once
// Every record of the font file as it lies on disk: big-endian fields, no
// padding. Readers, the font model and writers of fonts all use these.

#include <cstdint>

#include "common/big_endian.hpp"

namespace fontsheet {

// The file header is never read: blocks start behind it.
inline constexpr std::int64_t fileHeaderSize = 32;
// Positions and seek offsets of the walk are signed 32-bit quantities.
inline constexpr std::uint32_t largestBlockSize = 0x7fffffff;

// The 8 bytes that open every block of the font file.
struct BlockHeader {
    char tag[4];
    BigEndian32 blockSize;  // whole block, these 8 bytes included
};
static_assert(sizeof(BlockHeader) == 8);

// The 32 bytes that open a glyph block; the tiled payload follows.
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

// A glyph block's header with every number in host order.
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

GlyphLayout toHostOrder(const GlyphBlockHeader& header);
GlyphBlockHeader toFileOrder(const GlyphLayout& layout);

// The first 12 bytes of a width block; the entries follow.
struct WidthBlockHeader {
    char tag[4];
    BigEndian32 blockSize;
    BigEndian16 firstIndex;
    BigEndian16 lastIndex;  // inclusive; below firstIndex the block has no entries
};
static_assert(sizeof(WidthBlockHeader) == 12);

// One entry of a width block: the left offset, then the width.
struct StoredWidthEntry {
    std::uint8_t leftOffset;
    std::uint8_t width;
};
static_assert(sizeof(StoredWidthEntry) == 2);

// The first 16 bytes of a map block; the entries follow.
struct MapBlockHeader {
    char tag[4];
    BigEndian32 blockSize;
    BigEndian16 mapMethod;
    BigEndian16 firstCode;  // one end of the code range
    BigEndian16 lastCode;  // the other end
    BigEndian16 entryCount;
};
static_assert(sizeof(MapBlockHeader) == 16);

enum MapMethod : std::uint16_t { linearMapMethod = 0, tableMapMethod = 2, sparseMapMethod = 3 };

// An entry of a table map: the glyph of the range's smaller code plus its position.
struct MapTableEntry {
    BigEndian16 glyph;
};
static_assert(sizeof(MapTableEntry) == 2);

// An entry of a sparse map: a code and its glyph.
struct MapSparseEntry {
    BigEndian16 code;
    BigEndian16 glyph;
};
static_assert(sizeof(MapSparseEntry) == 4);

}  // namespace fontsheet
