#pragma once
// The one way a glyph block's decoded sheets leave the reader: a list of
// sinks passed in (the DDS image, the store the PNG, page and picture
// exports take them from, whatever a test watches). The reader decodes the
// payload band by band and hands every band to each sink in the list's
// order, so no output needs a branch in the reader.

#include <cstdint>
#include <span>

#include "common/font_records.hpp"
#include "glyphs/sheet_grid.hpp"

namespace fontsheet {

// The stacked image of one glyph block, all sheets top to bottom, with the
// block it came from.
struct DecodedImageInfo {
    std::uint8_t code = 0;  // a supported TextureFormat code
    std::uint32_t width = 0;  // pixels
    std::uint32_t height = 0;  // pixels: sheetHeight * sheetCount
    std::uint32_t sheetCount = 0;
    std::uint32_t sheetHeight = 0;
    SheetGrid grid;  // the block's grid, which places the glyphs on these sheets
    std::int64_t blockOffset = 0;  // where the block starts in the font file
};

class SheetSink {
public:
    virtual ~SheetSink() = default;
    // A glyph block starts handing over an image.
    virtual void beginImage(const DecodedImageInfo& image) = 0;
    // Whether the sink takes the bands of the image begun; when no sink
    // does, the payload is read but not decoded.
    virtual bool takesBands() const { return true; }
    // Pixel rows [firstRow, firstRow + rowCount) exactly as the DDS image
    // holds them: `width` pixels a row in its pixel format (L8, A4L4, A8L8,
    // RGB565 and A8R8G8B8 little-endian), or for CMPR the DXT1 block rows
    // covering those rows (ceil(width / 4) blocks of 8 bytes per 4 pixel rows).
    // Bands come in order and cover the image; firstRow is a multiple of 8,
    // rowCount too except in the last band. The bytes are valid only during
    // the call: the reader reuses their buffer for the next band.
    virtual void addBand(std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes) = 0;
    // The image is complete (true) or was abandoned part way (false: forget it
    // and keep what an earlier block handed over).
    virtual void endImage(bool complete) = 0;
    // A glyph block described an image that could not be decoded (no memory
    // for its bands); no beginImage comes for it.
    virtual void imageLost(const DecodedImageInfo& image) { (void)image; }
};

using SheetSinks = std::span<SheetSink* const>;

}  // namespace fontsheet
