#pragma once
// The one hand-off of a glyph block's decoded sheets to the outputs beyond the
// DDS image (PNG, bitmap-font pages, the layout picture). The glyph block
// reader decodes the payload band by band; every band goes to the DDS image
// and to the consumer set here, so no output needs a branch in the reader.

#include <cstdint>
#include <span>

namespace fontsheet {

// The stacked image of one glyph block, all sheets top to bottom.
struct DecodedImageInfo {
    std::uint8_t code = 0;  // a supported TextureFormat code
    std::uint32_t width = 0;  // pixels
    std::uint32_t height = 0;  // pixels: sheetHeight * sheetCount
    std::uint32_t sheetCount = 0;
    std::uint32_t sheetHeight = 0;
};

class DecodedSheetsConsumer {
public:
    virtual ~DecodedSheetsConsumer() = default;
    // A glyph block starts handing over an image.
    virtual void beginImage(const DecodedImageInfo& image) = 0;
    // Pixel rows [firstRow, firstRow + rowCount) exactly as the DDS image
    // holds them: `width` pixels a row in its pixel format (L8, A4L4, A8L8,
    // RGB565 and A8R8G8B8 little-endian), or for CMPR the DXT1 block rows
    // covering those rows (ceil(width / 4) blocks of 8 bytes per 4 pixel rows).
    // Bands come in order and cover the image; firstRow is a multiple of 8,
    // rowCount too except in the last band. The bytes are valid only during
    // the call: the reader reuses their buffer for the next band. They come
    // whether or not the DDS image is written or its writing has failed.
    virtual void addBand(std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes) = 0;
    // The image is complete (true) or was abandoned part way (false: forget it
    // and keep what an earlier block handed over).
    virtual void endImage(bool complete) = 0;
};

// nullptr (the default) hands the sheets to no one.
void setDecodedSheetsConsumer(DecodedSheetsConsumer* consumer);
DecodedSheetsConsumer* decodedSheetsConsumer();

}  // namespace fontsheet
