/*
 * Rearranges the bytes of a DDS image into the channel order and depth of PNG pixels. convertBand
 * is the checked way in: it tests the band against the image, then calls the converter named by
 * the format's facts. The converters test neither buffer sizes nor channel counts, so they rely on
 * those checks. exportedRgbaPixels runs a whole payload through the same conversion and widens the
 * result to RGBA.
 */
#include "sheets/pixel_conversion.hpp"

#include <cstring>

#include "glyphs/texel_colours.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"

namespace fontsheet {
namespace {

unsigned littleEndian16(const std::uint8_t* bytes) { return bytes[0] | unsigned{bytes[1]} << 8; }

}  // namespace

void dxt1BandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* blocks, PixelImage& image) {
    // Rounded up, since a partly used block is stored whole: a width of 10 takes 3 blocks.
    const std::uint64_t blocksAcross = (std::uint64_t{image.width} + 3) / 4;
    for (std::uint32_t blockTop = 0; blockTop < rowCount; blockTop += 4) {
        for (std::uint64_t column = 0; column < blocksAcross; ++column) {
            const std::uint8_t* block = blocks + ((blockTop / 4) * blocksAcross + column) * 8;
            const auto palette = compressedBlockPalette(littleEndian16(block), littleEndian16(block + 2));
            // Both inner loops stop at the band's last row and the image's right edge, so the
            // padding pixels of edge blocks are not written.
            for (std::uint32_t y = 0; y < 4 && blockTop + y < rowCount; ++y) {
                std::uint8_t* row = image.row(firstRow + blockTop + y);
                for (std::uint32_t x = 0; x < 4 && column * 4 + x < image.width; ++x) {
                    // Each row of a block has one index byte, two bits a pixel, with the leftmost
                    // pixel lowest: 0xe4 picks palette entries 0, 1, 2, 3.
                    const RgbaPixel& colour = palette[block[4 + y] >> (2 * x) & 3];
                    std::memcpy(row + (column * 4 + x) * 4, &colour, 4);
                }
            }
        }
    }
}

// I4, I8 and IA8 (A8L8 little-endian: luminance, then alpha) are their
// PNG pixels already.
void copiedBandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* bytes, PixelImage& image) {
    // One copy serves the whole band because the rows are packed without padding on both sides.
    std::memcpy(image.row(firstRow), bytes, static_cast<std::size_t>(image.rowBytes() * rowCount));
}

// A4L4: luminance in the low nibble.
void ia4BandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* in, PixelImage& image) {
    std::uint8_t* out = image.row(firstRow);
    // Runs through the band as one line of pixels. The count is 64 bits wide because width times
    // rowCount may not fit 32.
    for (std::uint64_t x = 0; x < std::uint64_t{image.width} * rowCount; ++x, out += 2) {
        out[0] = widen4(in[x] & 0x0f);
        out[1] = widen4(in[x] >> 4);
    }
}

void rgb565BandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* in, PixelImage& image) {
    std::uint8_t* out = image.row(firstRow);
    for (std::uint64_t x = 0; x < std::uint64_t{image.width} * rowCount; ++x, in += 2, out += 3) {
        const RgbaPixel colour = rgbaOf565(littleEndian16(in));
        // Copies red, green and blue and leaves out the alpha byte, which an RGB image has no room
        // for.
        std::memcpy(out, &colour, 3);
    }
}

// A8R8G8B8 little-endian: blue, green, red, alpha.
void argbBandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* in, PixelImage& image) {
    std::uint8_t* out = image.row(firstRow);
    for (std::uint64_t x = 0; x < std::uint64_t{image.width} * rowCount; ++x, in += 4, out += 4) {
        // Swaps blue and red: 10 20 30 ff becomes 30 20 10 ff.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
    }
}

std::uint8_t pngChannelsOf(std::uint8_t code) {
    const TextureFormatFacts* facts = factsOf(code);
    return facts != nullptr ? facts->pngChannels : 0;
}

bool convertBand(std::uint8_t code, std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes,
                 PixelImage& image) {
    const std::uint8_t channels = pngChannelsOf(code);
    if (channels == 0 || channels != image.channels) return false;
    // Added in 64 bits, as a 32-bit sum could wrap to a small number and pass.
    if (std::uint64_t{firstRow} + rowCount > image.height) return false;
    if (image.pixels.size() < image.rowBytes() * image.height) return false;
    if (bytes.size() < imageBytesOf(code, image.width, rowCount)) return false;
    // Not null here: a code without facts has 0 channels and was refused above.
    const TextureFormatFacts& facts = *factsOf(code);
    // Only the start must lie on a block row; rowCount may end inside one, as the last band of an
    // image does when its height is no multiple of 4.
    if (firstRow % facts.outputBlockHeight != 0) return false;
    if (image.width == 0) return true;  // sheets may be billions of empty rows
    facts.ddsBandToPng(firstRow, rowCount, bytes.data(), image);
    return true;
}

std::vector<RgbaPixel> exportedRgbaPixels(std::uint8_t code, std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> payload) {
    const std::int64_t outputSize = outputSizeOf(code, width, height);
    if (outputSize < 0) return {};
    // Starts as zeros, and its size was checked above, since a negative one would turn into a huge
    // allocation.
    std::vector<std::uint8_t> dds(static_cast<std::size_t>(outputSize));
    decodeTiles(code, dds, payload, width, height);
    PixelImage image{width, height, pngChannelsOf(code), {}};
    image.pixels.resize(image.rowBytes() * height);
    if (!convertBand(code, 0, height, dds, image)) return {};
    std::vector<RgbaPixel> pixels(std::size_t{width} * height);
    const std::uint8_t* channel = image.pixels.data();
    for (RgbaPixel& pixel : pixels) {
        // Reads as many bytes as the image has channels: with 2, pixel n comes from bytes 2n and
        // 2n + 1.
        pixel = rgbaOfPixel(channel, image.channels);
        channel += image.channels;
    }
    return pixels;
}

}  // namespace fontsheet
