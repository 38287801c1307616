#pragma once
// Texture format codes of the glyph sheets, the DDS header that opens
// "out.dds", and the sizes of an image in the font file and in the output.

#include <array>
#include <cstdint>
#include <string_view>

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

// Every number about a format that the decoders, the encoders, the band
// layout, the DDS header and the PNG conversion need, in one table.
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
};

inline constexpr std::uint32_t tileBytes = 32;

namespace dds {
inline constexpr std::uint32_t alphaPixels = 0x1;
inline constexpr std::uint32_t fourCC = 0x4;
inline constexpr std::uint32_t rgb = 0x40;
inline constexpr std::uint32_t luminance = 0x20000;
}  // namespace dds

inline constexpr TextureFormatFacts textureFormats[] = {
    {TextureFormat::I4, "I4", 8, 8, 4, 8, 8, 8, 1, 1, dds::luminance, 8, 0xff, 0, 0, 0, "", 1},
    {TextureFormat::I8, "I8", 8, 4, 8, 8, 4, 8, 1, 1, dds::luminance, 8, 0xff, 0, 0, 0, "", 1},
    {TextureFormat::IA4, "IA4", 8, 4, 8, 8, 4, 8, 1, 1, dds::luminance | dds::alphaPixels, 8, 0x0f, 0, 0, 0xf0, "", 2},
    {TextureFormat::IA8, "IA8", 4, 4, 16, 4, 4, 16, 1, 1, dds::luminance | dds::alphaPixels, 16, 0xff, 0, 0, 0xff00, "",
     2},
    {TextureFormat::RGB565, "RGB565", 4, 4, 16, 4, 4, 16, 1, 1, dds::rgb, 16, 0xf800, 0x07e0, 0x001f, 0, "", 3},
    {TextureFormat::RGB5A3, "RGB5A3", 4, 4, 16, 4, 4, 32, 1, 1, dds::rgb | dds::alphaPixels, 32, 0xff0000, 0xff00, 0xff,
     0xff000000, "", 4},
    {TextureFormat::CMPR, "CMPR", 8, 8, 4, 4, 4, 4, 4, 4, dds::fourCC, 0, 0, 0, 0, 0, "DXT1", 4},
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

// DDS_PIXELFORMAT, host order; written out little-endian.
struct DdsPixelFormat {
    std::uint32_t dwSize;
    std::uint32_t dwFlags;
    char dwFourCC[4];
    std::uint32_t dwRGBBitCount;
    std::uint32_t dwRBitMask;
    std::uint32_t dwGBitMask;
    std::uint32_t dwBBitMask;
    std::uint32_t dwABitMask;
};
static_assert(sizeof(DdsPixelFormat) == 32);

// The magic and the 124-byte DDS header, host order; written out little-endian.
struct DdsHeader {
    char magic[4];
    std::uint32_t dwSize;
    std::uint32_t dwFlags;
    std::uint32_t dwHeight;
    std::uint32_t dwWidth;
    std::uint32_t dwPitchOrLinearSize;
    std::uint32_t dwDepth;
    std::uint32_t dwMipMapCount;
    std::uint32_t dwReserved1[11];
    DdsPixelFormat ddspf;
    std::uint32_t dwCaps;
    std::uint32_t dwCaps2;
    std::uint32_t dwCaps3;
    std::uint32_t dwCaps4;
    std::uint32_t dwReserved2;
};
static_assert(sizeof(DdsHeader) == 128);

inline constexpr std::size_t ddsHeaderSize = sizeof(DdsHeader);

// Every fixed field filled; the pixel format holds only its size. Note the
// order: width first here, height first in the record.
DdsHeader buildDdsHeader(std::uint32_t width, std::uint32_t height, std::uint32_t mipMapCount);

// Fills the pixel-format fields of `code` into a record made by
// buildDdsHeader and returns the size in bytes of a width x height image in
// the font file's tiled encoding; -1 (record untouched) for an unsupported
// code. Sizes are worked out in 64 bits and never wrap for 32-bit dimensions.
std::int64_t setPixelFormat(std::uint32_t code, std::uint32_t width, std::uint32_t height, DdsPixelFormat& pixelFormat);

// The size that setPixelFormat returns, without a record to fill.
std::int64_t payloadSizeOf(std::uint32_t code, std::uint32_t width, std::uint32_t height);

// Bytes of the converted image of a supported code (the raster or the DXT1
// blocks, rounded dimensions included); -1 for an unsupported code.
std::int64_t outputSizeOf(std::uint32_t code, std::uint32_t width, std::uint32_t height);

// Bytes of the output that hold pixels (or DXT1 blocks), no padding; the
// rest of the output buffer (outputSizeOf) is padding. 0 for an unsupported
// code.
std::uint64_t imageBytesOf(std::uint8_t code, std::uint32_t width, std::uint32_t height);

// The header as it lies in the file: little-endian, field by field.
std::array<std::uint8_t, ddsHeaderSize> ddsHeaderBytes(const DdsHeader& header);

}  // namespace fontsheet
