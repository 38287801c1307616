#pragma once
// Test-only tiling, the inverse of the program's tile decoders: it turns an
// image in the output layout of "out.dds" back into the tiled payload of a
// glyph block, so tests and tools can build glyph blocks from a known image.
// Where a pixel has to be encoded (I4, RGB5A3) the program's encoders do it.
//
// Raster layouts (width x height pixels, row by row, no padding):
//   I4, I8    one luminance byte a pixel (I4 keeps the high nibble's worth:
//             n * 17 round-trips exactly, other values go to the nearest)
//   IA4       one byte: luminance low nibble, alpha high nibble
//   IA8       two bytes: luminance, then alpha
//   RGB565    two bytes: the 5:6:5 value little-endian
//   RGB5A3    four bytes: blue, green, red, alpha (values the format cannot
//             hold go to a nearby one it can)
//   CMPR      DXT1 blocks, ceil(width / 4) a row, ceil(height / 4) rows

#include <cstdint>
#include <vector>

#include "glyphs/texel_colours.hpp"
#include "glyphs/texture_format.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"

namespace fontsheet::testing {

// Bytes of the raster `encodeTiles` takes for this image.
std::size_t rasterSize(TextureFormat format, std::uint32_t width, std::uint32_t height);

// The tiled payload of the raster: whole tiles, texels outside the image
// zero. Its size is what the program reads for the format (setPixelFormat),
// except for CMPR whose width or height is not a multiple of 8: there it
// holds all 8 x 8 tiles, more than the program reads.
Bytes encodeTiles(TextureFormat format, std::uint32_t width, std::uint32_t height, const Bytes& raster);

// The texel of one RGB5A3 pixel (blue, green, red, alpha): exact when the
// format holds the colour, else the nearest.
std::uint16_t rgb5a3Texel(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha);

// A random raster (seeded, repeatable) that the format holds exactly, so
// encoding and decoding give it back: I4 pixels are multiples of 17, RGB5A3
// pixels are colours of either texel form, CMPR blocks are random bytes.
Bytes randomRaster(TextureFormat format, std::uint32_t width, std::uint32_t height, std::uint32_t seed);

// Every supported format, in code order.
inline constexpr TextureFormat allTextureFormats[] = {TextureFormat::I4,  TextureFormat::I8,     TextureFormat::IA4,
                                                      TextureFormat::IA8, TextureFormat::RGB565, TextureFormat::RGB5A3,
                                                      TextureFormat::CMPR};

constexpr std::uint8_t codeOf(TextureFormat format) { return static_cast<std::uint8_t>(format); }

// The format's name, as test names and messages show it ("RGB5A3").
const char* nameOf(TextureFormat format);

// Sheets a glyph block with these fields holds (fields must give a count).
std::uint32_t sheetCountOf(const GlyphBlockFields& fields);

// A glyph block body whose payload encodes `raster`, the image of all sheets
// stacked (sheetWidth x sheetHeight * sheet count pixels) in the layout of
// fields.textureFormat.
Bytes glyphBlockBodyFromRaster(const GlyphBlockFields& fields, const Bytes& raster);

// The image as the PNG export shows it, each pixel widened to RGBA as an
// image reader asked for four channels gives it (grey g is g, g, g, 255):
// the payload through the program's decoder and PNG conversion.
std::vector<RgbaPixel> exportedPixels(TextureFormat format, std::uint32_t width, std::uint32_t height,
                                      const Bytes& payload);

}  // namespace fontsheet::testing
