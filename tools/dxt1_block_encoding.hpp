#pragma once
// A small DXT1 encoder for the sample fonts: per 4x4 block the darkest and
// the brightest pixel become the two endpoint colours, and every pixel takes
// the nearest of the four colours they span. Good enough for text.

#include <array>
#include <cstdint>
#include <vector>

namespace fontsheet::tools {

struct Rgb8 {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

using Dxt1Block = std::array<std::uint8_t, 8>;

// `pixels` row by row from the top. The block is in the published layout:
// endpoints little-endian, one index byte per row, leftmost pixel in the
// lowest two bits. Four-colour mode throughout (first endpoint greater).
Dxt1Block encodeDxt1Block(const std::array<Rgb8, 16>& pixels);

// `raster` row by row, `width` and `height` multiples of 4; blocks in row order.
std::vector<std::uint8_t> encodeDxt1Image(const std::vector<Rgb8>& raster, int width, int height);

}  // namespace fontsheet::tools
