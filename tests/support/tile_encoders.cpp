/*
 * Encodes an output-layout raster into tiled payload bytes. encodeTiles checks the raster's size,
 * then takes one of three paths: nibbles for I4, DXT1 blocks for CMPR, and whole texels for the
 * rest. Each path visits tiles left to right and top to bottom, and pads a tile that crosses the
 * edge with zeros, so a tile comes out complete. randomRaster makes input for it,
 * glyphBlockBodyFromRaster wraps its result, and exportedPixels takes a payload back to pixels.
 */
#include "support/tile_encoders.hpp"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "glyphs/tile_decoders.hpp"
#include "glyphs/tile_encoders.hpp"
#include "sheets/pixel_conversion.hpp"

namespace fontsheet::testing {
namespace {

struct TileShape {
    std::uint32_t width, height, pixelBytes;
};

// pixelBytes is 0 for a format whose output is in blocks, so CMPR has to be handled before any
// per-pixel arithmetic.
TileShape tileShapeOf(TextureFormat format) {
    const TextureFormatFacts& facts = factsOf(format);
    return {facts.tileWidth, facts.tileHeight, facts.outputBlockWidth == 1 ? facts.outputBitsPerPixel / 8u : 0u};
}

// Appends the texel of the pixel at `pixel` (or of nothing, when null).
void appendTexel(Bytes& out, TextureFormat format, const std::uint8_t* pixel) {
    static const std::uint8_t blank[4] = {0, 0, 0, 0};
    const std::uint8_t* p = pixel != nullptr ? pixel : blank;
    switch (format) {
    case TextureFormat::I8:
    case TextureFormat::IA4:
        out.push_back(p[0]);
        break;
    // Both bytes swap places: the raster has luminance or the low byte first, the texel alpha or
    // the high byte.
    case TextureFormat::IA8:
    case TextureFormat::RGB565:
        out.push_back(p[1]);
        out.push_back(p[0]);
        break;
    case TextureFormat::RGB5A3:
        appendBigEndian16(out, rgb5a3Texel(p[0], p[1], p[2], p[3]));
        break;
    default:
        throw std::logic_error("not a one-texel format");
    }
}

void encodeI4(Bytes& out, std::uint32_t width, std::uint32_t height, const Bytes& raster) {
    auto nibbleAt = [&](std::uint64_t x, std::uint64_t y) -> std::uint8_t {
        if (x >= width || y >= height) return 0;
        const std::uint8_t grey = raster[y * width + x];
        return static_cast<std::uint8_t>(texelOfPixel(codeOf(TextureFormat::I4), {grey, grey, grey, 255}));
    };
    // Two pixels share a byte, the left one in the high nibble, so a tile is 32 bytes; 10 x 10
    // pixels take four tiles, 128 bytes.
    for (std::uint64_t tileY = 0; tileY < height; tileY += 8)
        for (std::uint64_t tileX = 0; tileX < width; tileX += 8)
            for (std::uint64_t y = tileY; y < tileY + 8; ++y)
                for (std::uint64_t x = tileX; x < tileX + 8; x += 2)
                    out.push_back(static_cast<std::uint8_t>(nibbleAt(x, y) << 4 | nibbleAt(x + 1, y)));
}

void encodeCmpr(Bytes& out, std::uint32_t width, std::uint32_t height, const Bytes& raster) {
    // Widened before the + 3, which could wrap in 32 bits.
    const std::uint64_t blocksAcross = (std::uint64_t{width} + 3) / 4, blocksDown = (std::uint64_t{height} + 3) / 4;
    // DXT1 keeps a row's leftmost pixel in the lowest two bits, the tile in the highest: 0x1b
    // becomes 0xe4.
    auto reverseFields = [](std::uint8_t byte) {
        return static_cast<std::uint8_t>((byte & 0x03) << 6 | (byte & 0x0c) << 2 | (byte & 0x30) >> 2 |
                                         (byte & 0xc0) >> 6);
    };
    for (std::uint64_t row0 = 0; row0 < blocksDown; row0 += 2)
        for (std::uint64_t column0 = 0; column0 < blocksAcross; column0 += 2)
            for (std::uint64_t row = row0; row < row0 + 2; ++row)
                for (std::uint64_t column = column0; column < column0 + 2; ++column) {
                    // Blocks past the edge still take 8 bytes: 12 x 12 pixels are 3 x 3 blocks, 72
                    // bytes, but fill four tiles, 128 bytes.
                    if (row >= blocksDown || column >= blocksAcross) {
                        out.insert(out.end(), 8, 0);
                        continue;
                    }
                    const std::uint8_t* block = raster.data() + (row * blocksAcross + column) * 8;
                    // The two 16-bit end colours go from little-endian to big-endian.
                    out.insert(out.end(), {block[1], block[0], block[3], block[2]});
                    for (int i = 4; i < 8; ++i) out.push_back(reverseFields(block[i]));
                }
}

}  // namespace

const char* nameOf(TextureFormat format) { return factsOf(format).name.data(); }

std::size_t rasterSize(TextureFormat format, std::uint32_t width, std::uint32_t height) {
    if (format == TextureFormat::CMPR) return (std::size_t{width} + 3) / 4 * ((std::size_t{height} + 3) / 4) * 8;
    return std::size_t{width} * height * tileShapeOf(format).pixelBytes;
}

Bytes encodeTiles(TextureFormat format, std::uint32_t width, std::uint32_t height, const Bytes& raster) {
    // The encoders index the raster without bounds checks and rely on this.
    if (raster.size() != rasterSize(format, width, height)) throw std::invalid_argument("raster size does not match");
    Bytes out;
    if (format == TextureFormat::I4) {
        encodeI4(out, width, height, raster);
        return out;
    }
    if (format == TextureFormat::CMPR) {
        encodeCmpr(out, width, height, raster);
        return out;
    }
    const TileShape tile = tileShapeOf(format);
    for (std::uint64_t tileY = 0; tileY < height; tileY += tile.height)
        for (std::uint64_t tileX = 0; tileX < width; tileX += tile.width)
            for (std::uint64_t y = tileY; y < tileY + tile.height; ++y)
                for (std::uint64_t x = tileX; x < tileX + tile.width; ++x) {
                    // The pointer is formed only for pixels inside, so it never leaves the raster.
                    const bool inside = x < width && y < height;
                    appendTexel(out, format, inside ? raster.data() + (y * width + x) * tile.pixelBytes : nullptr);
                }
    return out;
}

// Takes the channels in raster order, blue first, and hands them on red first.
std::uint16_t rgb5a3Texel(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
    return static_cast<std::uint16_t>(texelOfPixel(codeOf(TextureFormat::RGB5A3), {red, green, blue, alpha}));
}

Bytes randomRaster(TextureFormat format, std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes raster(rasterSize(format, width, height));
    for (auto& byte : raster) byte = static_cast<std::uint8_t>(generator());
    if (format == TextureFormat::I4) {
        // The high nibble repeated: 0xa7 becomes 0xaa.
        for (auto& pixel : raster) pixel = static_cast<std::uint8_t>((pixel >> 4) * 17);
    } else if (format == TextureFormat::RGB5A3) {
        for (std::size_t at = 0; at < raster.size(); at += 4) {
            // Bit 0 picks the texel form: opaque with 5 bits a colour, or 4 bits a colour with 3
            // of alpha. This replaces the bytes drawn above.
            const std::uint32_t bits = static_cast<std::uint32_t>(generator());
            std::uint8_t* pixel = raster.data() + at;  // blue, green, red, alpha
            if (bits & 1) {
                for (int channel = 0; channel < 3; ++channel) {
                    // Repeating the top bits makes 31 widen to 255 and 16 to 132.
                    const std::uint32_t n = (bits >> (1 + 5 * channel)) & 0x1f;
                    pixel[channel] = static_cast<std::uint8_t>((n << 3) | (n >> 2));
                }
                pixel[3] = 255;
            } else {
                for (int channel = 0; channel < 3; ++channel)
                    pixel[channel] = static_cast<std::uint8_t>(((bits >> (1 + 4 * channel)) & 0xf) * 17);
                // Bits 13 to 15, above the three colour nibbles; 5 widens to 182.
                const std::uint32_t n = (bits >> 13) & 0x7;
                pixel[3] = static_cast<std::uint8_t>((n << 5) | (n << 2) | (n >> 1));
            }
        }
    }
    return raster;
}

std::uint32_t sheetCountOf(const GlyphBlockFields& fields) {
    const std::uint64_t grid = std::uint64_t{fields.glyphsPerRow} * fields.rowsPerSheet;
    if (grid == 0) throw std::invalid_argument("an empty glyph grid has no sheet count");
    // Glyphs count from 0: with 2 a sheet, last glyph 3 gives 3 / 2 + 1 = 2 sheets.
    return static_cast<std::uint32_t>(fields.lastGlyph / grid + 1);
}

Bytes glyphBlockBodyFromRaster(const GlyphBlockFields& fields, const Bytes& raster) {
    // Only the low byte selects the format.
    const auto format = static_cast<TextureFormat>(fields.textureFormat & 0xff);
    const std::uint32_t height = fields.sheetHeight * sheetCountOf(fields);
    return glyphBlockBody(fields, encodeTiles(format, fields.sheetWidth, height, raster));
}

std::vector<RgbaPixel> exportedPixels(TextureFormat format, std::uint32_t width, std::uint32_t height,
                                      const Bytes& payload) {
    auto pixels = exportedRgbaPixels(codeOf(format), width, height, payload);
    if (pixels.size() != std::size_t{width} * height) throw std::logic_error("the PNG conversion refused the image");
    return pixels;
}

}  // namespace fontsheet::testing
