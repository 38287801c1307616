#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>

#include "common/font_model.hpp"
#include "glyphs/glyph_layout.hpp"

namespace fontsheet {

// Reads the glyph block at the stream's position: prints its two header
// lines, keeps the header as `glyphLayout`, and converts all its sheets into
// the DDS image and for the decoded-sheets consumer (or reports an
// unsupported format).
void readGlyphBlock(std::istream& font);
// The same, decoding about `bandPayloadBytes` of payload at a time (at least
// one row of tiles); the bytes written do not depend on it.
void readGlyphBlock(std::istream& font, std::size_t bandPayloadBytes);
// Back to the start of a run: no layout, nothing taken, "out.dds" as the
// image path, nothing written.
void resetGlyphLayout();

// Where glyph blocks write the DDS image: "out.dds" unless set. An empty
// path writes no DDS image (another output takes its place); the sheets still
// go to the decoded-sheets consumer.
void setDdsImagePath(std::filesystem::path path);

// What this run's glyph blocks did to the DDS image.
struct DdsImageRecord {
    std::filesystem::path path{"out.dds"};
    unsigned written = 0;  // images put in place
    unsigned failed = 0;   // images that could not be created, written or renamed
};
const DdsImageRecord& ddsImageRecord();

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
