#pragma once
// Pixels as the PNG outputs hold them: 8 bits a channel, rows top to bottom.

#include <cstdint>
#include <vector>

#include "glyphs/texel_colours.hpp"

namespace fontsheet {

// Channels: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA.
struct PixelImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 0;
    std::vector<std::uint8_t> pixels;  // width * channels bytes a row, no padding

    std::uint64_t rowBytes() const { return std::uint64_t{width} * channels; }
    std::uint8_t* row(std::uint32_t y) { return pixels.data() + y * rowBytes(); }
    const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * rowBytes(); }
};

// A pixel of `channels` channels widened to RGBA, as an image reader asked
// for four channels gives it: grey g is (g, g, g, 255), grey and alpha g, a
// is (g, g, g, a), RGB is opaque.
constexpr RgbaPixel rgbaOfPixel(const std::uint8_t* pixel, std::uint8_t channels) {
    switch (channels) {
    case 1:
        return {pixel[0], pixel[0], pixel[0], 255};
    case 2:
        return {pixel[0], pixel[0], pixel[0], pixel[1]};
    case 3:
        return {pixel[0], pixel[1], pixel[2], 255};
    default:
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }
}

}  // namespace fontsheet
