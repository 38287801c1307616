/*
 * Gives tests two sides to compare: PNG pixels read back through stb_image, and the channels
 * worked out from a raster's bytes. The whole-raster function calls the single-pixel one from left
 * to right and top to bottom, the order in which the decoded pixels lie. Another helper decodes a
 * file, changes one byte and writes it back with the project's own PNG writer.
 */
#include "support/png_pixels.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "sheets/pixel_image.hpp"
#include "png/png_file.hpp"
#include "support/program_runner.hpp"

namespace fontsheet::testing {
namespace {

// The top bits are repeated below: 31 gives 248 + 7 = 255 and 16 gives 128 + 4 = 132.
std::uint8_t replicate5(unsigned v) { return static_cast<std::uint8_t>(v * 8 + v / 4); }
std::uint8_t replicate6(unsigned v) { return static_cast<std::uint8_t>(v * 4 + v / 16); }

}  // namespace

DecodedPng decodePng(const std::filesystem::path& path, int channelsWanted) {
    const Bytes file = readFile(path);
    DecodedPng png;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &png.width, &png.height,
                                            &png.channels, channelsWanted);
    if (pixels == nullptr) return {};
    // stb_image reports the file's own channel count even when it converts, so the count is
    // replaced before it sizes the copy below.
    if (channelsWanted != 0) png.channels = channelsWanted;
    png.pixels.assign(pixels, pixels + std::size_t(png.width) * png.height * png.channels);
    stbi_image_free(pixels);
    return png;
}

bool invertLastChannelOfPng(const std::filesystem::path& path) {
    const DecodedPng png = decodePng(path);
    if (png.width == 0 || png.pixels.empty()) return false;
    PixelImage image;
    image.width = static_cast<std::uint32_t>(png.width);
    image.height = static_cast<std::uint32_t>(png.height);
    image.channels = static_cast<std::uint8_t>(png.channels);
    image.pixels = png.pixels;
    image.pixels.back() ^= 0xff;
    return !writePngFile(path, image, 0, image.height).has_value();
}

Bytes colourOf565(unsigned value) {
    // Needs a value of at most 16 bits; 0xF800 splits into 31, 0, 0 and gives 255, 0, 0.
    return {replicate5(value >> 11), replicate6((value >> 5) % 64), replicate5(value % 32)};
}

Bytes meaningOf(TextureFormat format, const Bytes& raster, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::size_t pixel = std::size_t{y} * width + x;
    switch (format) {
    case TextureFormat::I4:
    case TextureFormat::I8:
        return {raster[pixel]};
    case TextureFormat::IA4:
        // The low half comes first, and 17 stretches 0..15 to 0..255: 0xA3 gives 51, then 170.
        return {static_cast<std::uint8_t>((raster[pixel] % 16) * 17),
                static_cast<std::uint8_t>((raster[pixel] / 16) * 17)};
    case TextureFormat::IA8:
        return {raster[2 * pixel], raster[2 * pixel + 1]};
    case TextureFormat::RGB565:
        return colourOf565(raster[2 * pixel] + 256u * raster[2 * pixel + 1]);
    case TextureFormat::RGB5A3:
        // The first three bytes are stored in reverse order; the fourth stays last.
        return {raster[4 * pixel + 2], raster[4 * pixel + 1], raster[4 * pixel], raster[4 * pixel + 3]};
    case TextureFormat::CMPR: {
        // Each 4x4 block takes 8 bytes, and a partial block at the right edge counts as whole.
        // With width 10 there are 3 blocks to a row, so pixel (9, 5) lies in block 1 * 3 + 2 = 5,
        // at byte 40.
        const std::size_t block = (std::size_t{y} / 4 * ((width + 3) / 4) + x / 4) * 8;
        const unsigned first = raster[block] + 256u * raster[block + 1];
        const unsigned second = raster[block + 2] + 256u * raster[block + 3];
        // One byte holds a row of the block, two bits a pixel, the leftmost in the lowest bits.
        const unsigned index = (raster[block + 4 + y % 4] >> (2 * (x % 4))) & 3;
        const Bytes a = colourOf565(first), b = colourOf565(second);
        Bytes out(4, 255);
        for (int c = 0; c < 3; ++c) {
            const unsigned p = a[c], q = b[c];
            // The order of the two raw 16-bit values picks the mode: for channels 255 and 0 the
            // in-between choices are 170 and 85 when first is greater, otherwise 127 and 0.
            const unsigned choices[4] = {p, q, first > second ? (2 * p + q) / 3 : (p + q) / 2,
                                         first > second ? (p + 2 * q) / 3 : 0};
            out[c] = static_cast<std::uint8_t>(choices[index]);
        }
        if (first <= second && index == 3) out[3] = 0;
        return out;
    }
    }
    return {};
}

Bytes meaningOf(TextureFormat format, const Bytes& raster, std::uint32_t width, std::uint32_t height) {
    Bytes pixels;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) appendBytes(pixels, meaningOf(format, raster, width, x, y));
    return pixels;
}

}  // namespace fontsheet::testing
