#pragma once
// Pixels as the PNG outputs hold them: 8 bits a channel, rows top to bottom.

#include <cstdint>
#include <vector>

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

}  // namespace fontsheet
