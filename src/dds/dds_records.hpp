#pragma once
// The records that open a DDS image: the magic, the 124-byte header and its
// pixel format, held in host order and written out little-endian. The DDS
// image sink writes them; each texture format's row of the format table says
// which pixel format its image takes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace fontsheet {

namespace dds {
inline constexpr std::uint32_t alphaPixels = 0x1;
inline constexpr std::uint32_t fourCC = 0x4;
inline constexpr std::uint32_t rgb = 0x40;
inline constexpr std::uint32_t luminance = 0x20000;
}  // namespace dds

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

// The header as it lies in the file: little-endian, field by field.
std::array<std::uint8_t, ddsHeaderSize> ddsHeaderBytes(const DdsHeader& header);

}  // namespace fontsheet
