#pragma once
// The format table: every texture format of the glyph sheets in one row,
// with everything it is (its tiles and sizes, its DDS pixel format, its PNG
// channels, and the functions that decode, encode and convert it), and the
// sizes of an image in the font file and in the output.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dds/dds_records.hpp"
#include "glyphs/texel_colours.hpp"

namespace fontsheet {

// Only the low 8 bits of the stored 16-bit field select the encoding.
enum class TextureFormat : std::uint8_t {
    I4 = 0,
    I8 = 1,
    IA4 = 2,
    IA8 = 3,
    RGB565 = 4,
    RGB5A3 = 5,
    CMPR = 14,
};

struct PixelImage;
struct EncodingLosses;

inline constexpr std::uint32_t tileBytes = 32;

// What a format's row does, each kind of work defined beside its kin:
// decoders in tile_decoders.cpp, texels in texel_colours.hpp, tile encoders
// in tile_encoders.cpp, the PNG conversion in pixel_conversion.cpp.
//
// The payload's tiles of a width x height image into the DDS image's bytes
// (the raster, or DXT1 blocks in row order); missing payload bytes count as
// zero, nothing is written past the output.
using TileDecoder = void (*)(std::span<std::uint8_t> output, std::span<const std::uint8_t> payload, std::uint32_t width,
                             std::uint32_t height);
// One tile back from pixels: `pixels` row by row, the tile's width apart, of
// which the first `columns` of the first `rows` lie inside the image; `tile`
// holds the present bytes, of which only the first `storedBytes` lie in the
// payload, and receives the new ones.
using TileEncoder = void (*)(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns,
                             std::uint32_t rows, std::span<std::uint8_t, tileBytes> tile, std::size_t storedBytes,
                             EncodingLosses& losses);
// A raster texel (its bits as a number) as the PNG export shows it, and the
// texel that shows a pixel, or the nearest.
using TexelToPixel = RgbaPixel (*)(unsigned texel);
using PixelToTexel = unsigned (*)(RgbaPixel pixel);
// The DDS image's bytes of rows [firstRow, firstRow + rowCount) into those
// rows of the PNG pixels; the caller has checked that they fit.
using DdsBandToPng = void (*)(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* bytes,
                              PixelImage& image);

// 8 x 8 tiles of 4-bit intensity, two texels a byte (left one high) -> one byte each.
void decodeI4(std::span<std::uint8_t> output, std::span<const std::uint8_t> payload, std::uint32_t width,
              std::uint32_t height);
// 8 x 4 tiles of bytes (I8, IA4) -> copied unchanged.
void decode8BitTiles(std::span<std::uint8_t> output, std::span<const std::uint8_t> payload, std::uint32_t width,
                     std::uint32_t height);
// 4 x 4 tiles of big-endian 16-bit texels (IA8, RGB565) -> the same value little-endian.
void decode16BitTiles(std::span<std::uint8_t> output, std::span<const std::uint8_t> payload, std::uint32_t width,
                      std::uint32_t height);
// 4 x 4 tiles of big-endian RGB5A3 texels -> little-endian 32-bit A8R8G8B8.
void decodeRgb5a3(std::span<std::uint8_t> output, std::span<const std::uint8_t> payload, std::uint32_t width,
                  std::uint32_t height);
// 8 x 8 tiles of 2 x 2 compressed blocks -> DXT1 blocks in row order,
// ceil(width / 4) blocks a row, partial edge blocks included.
void decodeCmpr(std::span<std::uint8_t> output, std::span<const std::uint8_t> payload, std::uint32_t width,
                std::uint32_t height);

void encodeRasterTile(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns, std::uint32_t rows,
                      std::span<std::uint8_t, tileBytes> tile, std::size_t storedBytes, EncodingLosses& losses);
void encodeCompressedTile(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns,
                          std::uint32_t rows, std::span<std::uint8_t, tileBytes> tile, std::size_t storedBytes,
                          EncodingLosses& losses);
void copiedBandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* bytes, PixelImage& image);
void ia4BandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* bytes, PixelImage& image);
void rgb565BandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* bytes, PixelImage& image);
void argbBandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* bytes, PixelImage& image);
void dxt1BandToPng(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* bytes, PixelImage& image);

// Everything a format is, in one row.
struct TextureFormatFacts {
    TextureFormat format;
    std::string_view name;
    // The tile of the font's payload, in texels; every tile is 32 bytes.
    std::uint8_t tileWidth, tileHeight;
    std::uint8_t payloadBitsPerTexel;
    // The payload's size counts the image rounded up to these: whole tiles,
    // or for CMPR whole 4 x 4 compressed blocks (half tiles at the edges
    // are not stored).
    std::uint8_t payloadRoundWidth, payloadRoundHeight;
    // The DDS image: pixels of `outputBitsPerPixel`, in blocks of
    // outputBlockWidth x outputBlockHeight (1 x 1 for a raster, 4 x 4 for
    // DXT1 blocks). Its padded size rounds the image as the payload does.
    std::uint8_t outputBitsPerPixel;
    std::uint8_t outputBlockWidth, outputBlockHeight;
    // DDS_PIXELFORMAT: flags, bit count and channel masks, or the FourCC.
    std::uint32_t ddsFlags;
    std::uint32_t ddsBitCount;
    std::uint32_t ddsRedMask, ddsGreenMask, ddsBlueMask, ddsAlphaMask;
    std::string_view ddsFourCC;  // empty unless the flags hold the FourCC flag
    // The PNG of the sheets: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
    std::uint8_t pngChannels;
    // The encoding stores no alpha: an imported pixel's alpha is dropped
    // (and the loss told) rather than counted as an inexact pixel.
    bool dropsAlpha;
    TileDecoder decode;
    TileEncoder encodeTile;
    // Raster formats only (nullptr for block-compressed ones).
    TexelToPixel pixelOfTexel;
    PixelToTexel texelOfPixel;
    DdsBandToPng ddsBandToPng;

    // Compressed in blocks of pixels rather than stored texel by texel.
    constexpr bool blockCompressed() const { return outputBlockWidth != 1; }
};

inline constexpr TextureFormatFacts textureFormats[] = {
    {TextureFormat::I4,
     "I4",
     8,
     8,
     4,
     8,
     8,
     8,
     1,
     1,
     dds::luminance,
     8,
     0xff,
     0,
     0,
     0,
     "",
     1,
     true,
     decodeI4,
     encodeRasterTile,
     pixelOfI4Texel,
     i4TexelOf,
     copiedBandToPng},
    {TextureFormat::I8,
     "I8",
     8,
     4,
     8,
     8,
     4,
     8,
     1,
     1,
     dds::luminance,
     8,
     0xff,
     0,
     0,
     0,
     "",
     1,
     true,
     decode8BitTiles,
     encodeRasterTile,
     pixelOfI8Texel,
     i8TexelOf,
     copiedBandToPng},
    {TextureFormat::IA4,
     "IA4",
     8,
     4,
     8,
     8,
     4,
     8,
     1,
     1,
     dds::luminance | dds::alphaPixels,
     8,
     0x0f,
     0,
     0,
     0xf0,
     "",
     2,
     false,
     decode8BitTiles,
     encodeRasterTile,
     pixelOfIa4Texel,
     ia4TexelOf,
     ia4BandToPng},
    {TextureFormat::IA8,
     "IA8",
     4,
     4,
     16,
     4,
     4,
     16,
     1,
     1,
     dds::luminance | dds::alphaPixels,
     16,
     0xff,
     0,
     0,
     0xff00,
     "",
     2,
     false,
     decode16BitTiles,
     encodeRasterTile,
     pixelOfIa8Texel,
     ia8TexelOf,
     copiedBandToPng},
    {TextureFormat::RGB565,
     "RGB565",
     4,
     4,
     16,
     4,
     4,
     16,
     1,
     1,
     dds::rgb,
     16,
     0xf800,
     0x07e0,
     0x001f,
     0,
     "",
     3,
     false,
     decode16BitTiles,
     encodeRasterTile,
     pixelOfRgb565Texel,
     rgb565TexelOf,
     rgb565BandToPng},
    {TextureFormat::RGB5A3,
     "RGB5A3",
     4,
     4,
     16,
     4,
     4,
     32,
     1,
     1,
     dds::rgb | dds::alphaPixels,
     32,
     0xff0000,
     0xff00,
     0xff,
     0xff000000,
     "",
     4,
     false,
     decodeRgb5a3,
     encodeRasterTile,
     pixelOfRgb5a3Texel,
     rgb5a3TexelOf,
     argbBandToPng},
    {TextureFormat::CMPR,
     "CMPR",
     8,
     8,
     4,
     4,
     4,
     4,
     4,
     4,
     dds::fourCC,
     0,
     0,
     0,
     0,
     0,
     "DXT1",
     4,
     false,
     decodeCmpr,
     encodeCompressedTile,
     nullptr,
     nullptr,
     dxt1BandToPng},
};

// The facts of a code (only its low 8 bits count); nullptr when unsupported.
constexpr const TextureFormatFacts* factsOf(std::uint32_t code) {
    for (const TextureFormatFacts& facts : textureFormats) {
        if (static_cast<std::uint8_t>(facts.format) == (code & 0xff)) return &facts;
    }
    return nullptr;
}
constexpr const TextureFormatFacts& factsOf(TextureFormat format) {
    return *factsOf(static_cast<std::uint8_t>(format));
}

constexpr std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

static_assert([] {
    for (const TextureFormatFacts& facts : textureFormats) {
        if (std::uint32_t{facts.tileWidth} * facts.tileHeight * facts.payloadBitsPerTexel / 8 != tileBytes)
            return false;
        if (8 % facts.tileHeight != 0) return false;  // bands of 8 rows hold whole tiles
    }
    return true;
}());

bool isSupportedTextureFormat(std::uint8_t code);
// The format's name ("I4", "CMPR"), or "unsupported".
std::string_view textureFormatName(std::uint32_t code);

// The size in bytes of a width x height image of `code` in the font file's
// tiled encoding; -1 for an unsupported code. Worked out in 64 bits, never
// wrapping for 32-bit dimensions.
std::int64_t payloadSizeOf(std::uint32_t code, std::uint32_t width, std::uint32_t height);

// Bytes of the converted image of a supported code (the raster or the DXT1
// blocks, rounded dimensions included); -1 for an unsupported code.
std::int64_t outputSizeOf(std::uint32_t code, std::uint32_t width, std::uint32_t height);

// Bytes of the output that hold pixels (or DXT1 blocks), no padding; the
// rest of the output buffer (outputSizeOf) is padding. 0 for an unsupported
// code.
std::uint64_t imageBytesOf(std::uint8_t code, std::uint32_t width, std::uint32_t height);

}  // namespace fontsheet
