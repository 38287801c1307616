#include "glyphs/texture_format.hpp"

#include <cstring>

namespace fontsheet {
namespace {

constexpr std::uint32_t ddsdCaps = 0x1;
constexpr std::uint32_t ddsdHeight = 0x2;
constexpr std::uint32_t ddsdWidth = 0x4;
constexpr std::uint32_t ddsdPixelFormat = 0x1000;
constexpr std::uint32_t ddsdMipMapCount = 0x20000;
constexpr std::uint32_t ddsCapsTexture = 0x1000;
constexpr std::uint32_t ddsCapsMipMap = 0x400000;

constexpr std::uint32_t ddpfAlphaPixels = 0x1;
constexpr std::uint32_t ddpfFourCC = 0x4;
constexpr std::uint32_t ddpfRgb = 0x40;
constexpr std::uint32_t ddpfLuminance = 0x20000;

constexpr std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

void setMasks(DdsPixelFormat& format, std::uint32_t flags, std::uint32_t bitCount, std::uint32_t red,
              std::uint32_t green, std::uint32_t blue, std::uint32_t alpha) {
    format.dwFlags = flags;
    format.dwRGBBitCount = bitCount;
    format.dwRBitMask = red;
    format.dwGBitMask = green;
    format.dwBBitMask = blue;
    format.dwABitMask = alpha;
}

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::uint8_t* destination) : next_(destination) {}
    void bytes(const char (&text)[4]) {
        std::memcpy(next_, text, 4);
        next_ += 4;
    }
    void number(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) *next_++ = static_cast<std::uint8_t>(value >> shift);
    }

private:
    std::uint8_t* next_;
};

}  // namespace

bool isSupportedTextureFormat(std::uint8_t code) {
    switch (static_cast<TextureFormat>(code)) {
    case TextureFormat::I4:
    case TextureFormat::I8:
    case TextureFormat::IA4:
    case TextureFormat::IA8:
    case TextureFormat::RGB565:
    case TextureFormat::RGB5A3:
    case TextureFormat::CMPR:
        return true;
    }
    return false;
}

DdsHeader buildDdsHeader(std::uint32_t width, std::uint32_t height, std::uint32_t mipMapCount) {
    DdsHeader header{};
    std::memcpy(header.magic, "DDS ", 4);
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
    const std::uint64_t width8 = roundUp(width, 8), width4 = roundUp(width, 4);
    const std::uint64_t height8 = roundUp(height, 8), height4 = roundUp(height, 4);
    switch (static_cast<TextureFormat>(code & 0xff)) {
    case TextureFormat::I4:
        setMasks(pixelFormat, ddpfLuminance, 8, 0xff, 0, 0, 0);
        return static_cast<std::int64_t>(width8 * height8 / 2);
    case TextureFormat::I8:
        setMasks(pixelFormat, ddpfLuminance, 8, 0xff, 0, 0, 0);
        return static_cast<std::int64_t>(width8 * height4);
    case TextureFormat::IA4:
        setMasks(pixelFormat, ddpfLuminance | ddpfAlphaPixels, 8, 0x0f, 0, 0, 0xf0);
        return static_cast<std::int64_t>(width8 * height4);
    case TextureFormat::IA8:
        setMasks(pixelFormat, ddpfLuminance | ddpfAlphaPixels, 16, 0xff, 0, 0, 0xff00);
        return static_cast<std::int64_t>(width4 * height4 * 2);
    case TextureFormat::RGB565:
        setMasks(pixelFormat, ddpfRgb, 16, 0xf800, 0x07e0, 0x001f, 0);
        return static_cast<std::int64_t>(width4 * height4 * 2);
    case TextureFormat::RGB5A3:
        setMasks(pixelFormat, ddpfRgb | ddpfAlphaPixels, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
        return static_cast<std::int64_t>(width4 * height4 * 2);
    case TextureFormat::CMPR:
        pixelFormat.dwFlags = ddpfFourCC;
        std::memcpy(pixelFormat.dwFourCC, "DXT1", 4);
        return static_cast<std::int64_t>(width4 * height4 / 2);
    }
    return -1;
}

std::int64_t outputSizeOf(std::uint32_t code, std::uint32_t width, std::uint32_t height) {
    DdsPixelFormat scratch{};
    const std::int64_t payloadSize = setPixelFormat(code, width, height, scratch);
    if (payloadSize < 0) return -1;
    const auto format = static_cast<TextureFormat>(code & 0xff);
    return format == TextureFormat::I4 || format == TextureFormat::RGB5A3 ? 2 * payloadSize : payloadSize;
}

std::array<std::uint8_t, ddsHeaderSize> ddsHeaderBytes(const DdsHeader& header) {
    std::array<std::uint8_t, ddsHeaderSize> bytes{};
    LittleEndianWriter out(bytes.data());
    out.bytes(header.magic);
    for (std::uint32_t field : {header.dwSize, header.dwFlags, header.dwHeight, header.dwWidth,
                                header.dwPitchOrLinearSize, header.dwDepth, header.dwMipMapCount})
        out.number(field);
    for (std::uint32_t reserved : header.dwReserved1) out.number(reserved);
    const DdsPixelFormat& format = header.ddspf;
    out.number(format.dwSize);
    out.number(format.dwFlags);
    out.bytes(format.dwFourCC);
    for (std::uint32_t field : {format.dwRGBBitCount, format.dwRBitMask, format.dwGBitMask, format.dwBBitMask,
                                format.dwABitMask, header.dwCaps, header.dwCaps2, header.dwCaps3, header.dwCaps4,
                                header.dwReserved2})
        out.number(field);
    return bytes;
}

}  // namespace fontsheet
