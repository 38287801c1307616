/*
 * Builds the 128 bytes that open a DDS file in three steps. buildDdsHeader fills the fixed fields
 * and zeroes the rest, setPixelFormat adds what the format table says for a texture code, and
 * ddsHeaderBytes writes the record out field by field, so the host's byte order never reaches the
 * file.
 */
#include "dds/dds_records.hpp"

#include <cstring>

#include "glyphs/texture_format.hpp"

namespace fontsheet {
namespace {

// The ddsd values go into dwFlags and the ddsCaps values into dwCaps; 0x1000 occurs in both with a
// different meaning.
constexpr std::uint32_t ddsdCaps = 0x1;
constexpr std::uint32_t ddsdHeight = 0x2;
constexpr std::uint32_t ddsdWidth = 0x4;
constexpr std::uint32_t ddsdPixelFormat = 0x1000;
constexpr std::uint32_t ddsdMipMapCount = 0x20000;
constexpr std::uint32_t ddsCapsTexture = 0x1000;
constexpr std::uint32_t ddsCapsMipMap = 0x400000;

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::uint8_t* destination) : next_(destination) {}
    void bytes(const char (&text)[4]) {
        std::memcpy(next_, text, 4);
        next_ += 4;
    }
    void number(std::uint32_t value) {
        // Lowest byte first: 124 becomes 7c 00 00 00. The caller's buffer must have room for four
        // more bytes.
        for (int shift = 0; shift < 32; shift += 8) *next_++ = static_cast<std::uint8_t>(value >> shift);
    }

private:
    std::uint8_t* next_;
};

}  // namespace

DdsHeader buildDdsHeader(std::uint32_t width, std::uint32_t height, std::uint32_t mipMapCount) {
    DdsHeader header{};
    std::memcpy(header.magic, "DDS ", 4);
    // Counts the header without the four magic bytes: 128 - 4.
    header.dwSize = 124;
    header.dwFlags = ddsdCaps | ddsdHeight | ddsdWidth | ddsdPixelFormat | ddsdMipMapCount;
    header.dwHeight = height;
    header.dwWidth = width;
    header.dwMipMapCount = mipMapCount;
    header.ddspf.dwSize = sizeof(DdsPixelFormat);
    header.dwCaps = ddsCapsTexture | ddsCapsMipMap;
    return header;
}

std::int64_t setPixelFormat(std::uint32_t code, std::uint32_t width, std::uint32_t height,
                            DdsPixelFormat& pixelFormat) {
    const TextureFormatFacts* facts = factsOf(code);
    if (facts == nullptr) return -1;
    // A row without a ddsFourCC describes its pixels by bit count and masks. One with it leaves
    // those at the zeros set by buildDdsHeader, and must hold at least four characters for the
    // copy.
    if (facts->ddsFourCC.empty()) {
        pixelFormat.dwFlags = facts->ddsFlags;
        pixelFormat.dwRGBBitCount = facts->ddsBitCount;
        pixelFormat.dwRBitMask = facts->ddsRedMask;
        pixelFormat.dwGBitMask = facts->ddsGreenMask;
        pixelFormat.dwBBitMask = facts->ddsBlueMask;
        pixelFormat.dwABitMask = facts->ddsAlphaMask;
    } else {
        pixelFormat.dwFlags = facts->ddsFlags;
        std::memcpy(pixelFormat.dwFourCC, facts->ddsFourCC.data(), sizeof pixelFormat.dwFourCC);
    }
    return payloadSizeOf(code, width, height);
}

std::array<std::uint8_t, ddsHeaderSize> ddsHeaderBytes(const DdsHeader& header) {
    std::array<std::uint8_t, ddsHeaderSize> bytes{};
    LittleEndianWriter out(bytes.data());
    out.bytes(header.magic);
    // The order is that of the record, and the parts must add up to 128: 4 magic, 28 here, 44
    // reserved, 32 pixel format, 20 closing fields.
    for (std::uint32_t field : {header.dwSize, header.dwFlags, header.dwHeight, header.dwWidth,
                                header.dwPitchOrLinearSize, header.dwDepth, header.dwMipMapCount})
        out.number(field);
    for (std::uint32_t reserved : header.dwReserved1) out.number(reserved);
    const DdsPixelFormat& format = header.ddspf;
    out.number(format.dwSize);
    out.number(format.dwFlags);
    out.bytes(format.dwFourCC);
    for (std::uint32_t field :
         {format.dwRGBBitCount, format.dwRBitMask, format.dwGBitMask, format.dwBBitMask, format.dwABitMask,
          header.dwCaps, header.dwCaps2, header.dwCaps3, header.dwCaps4, header.dwReserved2})
        out.number(field);
    return bytes;
}

}  // namespace fontsheet
