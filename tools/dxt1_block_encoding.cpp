/*
 * Compresses RGB pixels into DXT1 blocks. encodeDxt1Image cuts the raster into 4 x 4 tiles and
 * passes each to encodeDxt1Block, which picks two endpoints by brightness, reduces them to RGB565,
 * orders them and expands them again, so that each pixel gets the index of the nearest palette
 * colour. Nothing is carried from one block to the next, so a block depends on its sixteen pixels
 * alone.
 */
#include "tools/dxt1_block_encoding.hpp"

#include <limits>
#include <utility>

namespace fontsheet::tools {
namespace {

std::uint16_t toRgb565(const Rgb8& colour) {
    return static_cast<std::uint16_t>(((colour.red >> 3) << 11) | ((colour.green >> 2) << 5) | (colour.blue >> 3));
}

// Repeats the top bits in the freed low bits so that the full range is reached: red 31 becomes 248
// | 7 = 255, where a plain shift would stop at 248.
Rgb8 fromRgb565(std::uint16_t value) {
    const unsigned red = (value >> 11) & 0x1F;
    const unsigned green = (value >> 5) & 0x3F;
    const unsigned blue = value & 0x1F;
    return {static_cast<std::uint8_t>((red << 3) | (red >> 2)), static_cast<std::uint8_t>((green << 2) | (green >> 4)),
            static_cast<std::uint8_t>((blue << 3) | (blue >> 2))};
}

// Weighs `twice` by two thirds and truncates: 255 and 0 give 170, the other way round 85. The sums
// are int, so 765 does not wrap.
Rgb8 mix(const Rgb8& twice, const Rgb8& once) {
    return {static_cast<std::uint8_t>((2 * twice.red + once.red) / 3),
            static_cast<std::uint8_t>((2 * twice.green + once.green) / 3),
            static_cast<std::uint8_t>((2 * twice.blue + once.blue) / 3)};
}

// Weights add up to 1000, so the result stays within 255000 and needs no floating point.
int brightness(const Rgb8& colour) { return 299 * colour.red + 587 * colour.green + 114 * colour.blue; }

// Squared, as only the order of distances matters; the largest, 195075, fits an int.
int distance(const Rgb8& a, const Rgb8& b) {
    const int red = a.red - b.red;
    const int green = a.green - b.green;
    const int blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

}  // namespace

Dxt1Block encodeDxt1Block(const std::array<Rgb8, 16>& pixels) {
    Rgb8 darkest = pixels[0];
    Rgb8 brightest = pixels[0];
    for (const Rgb8& pixel : pixels) {
        if (brightness(pixel) < brightness(darkest)) darkest = pixel;
        if (brightness(pixel) > brightness(brightest)) brightest = pixel;
    }
    std::uint16_t first = toRgb565(brightest);
    std::uint16_t second = toRgb565(darkest);
    // Brightness and packed value can disagree: pure green is brighter than pure red, yet packs to
    // 0x07E0 against 0xF800.
    if (first < second) std::swap(first, second);

    Dxt1Block block{};
    block[0] = static_cast<std::uint8_t>(first & 0xFF);
    block[1] = static_cast<std::uint8_t>(first >> 8);
    block[2] = static_cast<std::uint8_t>(second & 0xFF);
    block[3] = static_cast<std::uint8_t>(second >> 8);
    // Equal endpoints would switch the block to three-colour mode; index 0
    // everywhere is right for a single colour.
    if (first == second) return block;

    // The palette comes from the reduced endpoints, so distances include the loss of RGB565.
    const Rgb8 firstColour = fromRgb565(first);
    const Rgb8 secondColour = fromRgb565(second);
    const std::array<Rgb8, 4> palette = {firstColour, secondColour, mix(firstColour, secondColour),
                                         mix(secondColour, firstColour)};
    for (int row = 0; row < 4; ++row) {
        std::uint8_t indices = 0;
        for (int column = 0; column < 4; ++column) {
            const Rgb8& pixel = pixels[static_cast<std::size_t>(row * 4 + column)];
            int nearest = 0;
            int nearestDistance = std::numeric_limits<int>::max();
            for (int candidate = 0; candidate < 4; ++candidate) {
                const int candidateDistance = distance(pixel, palette[static_cast<std::size_t>(candidate)]);
                // Strictly less, so a tie keeps the lower index.
                if (candidateDistance < nearestDistance) {
                    nearest = candidate;
                    nearestDistance = candidateDistance;
                }
            }
            // Indices 0, 1, 2, 3 from left to right give 0xE4.
            indices = static_cast<std::uint8_t>(indices | (nearest << (2 * column)));
        }
        block[static_cast<std::size_t>(4 + row)] = indices;
    }
    return block;
}

std::vector<std::uint8_t> encodeDxt1Image(const std::vector<Rgb8>& raster, int width, int height) {
    std::vector<std::uint8_t> blocks;
    // Sixteen pixels take eight bytes, half a byte each.
    blocks.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 2);
    for (int blockY = 0; blockY < height; blockY += 4) {
        for (int blockX = 0; blockX < width; blockX += 4) {
            std::array<Rgb8, 16> pixels{};
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    pixels[static_cast<std::size_t>(y * 4 + x)] =
                        raster[static_cast<std::size_t>((blockY + y) * width + blockX + x)];
                }
            }
            const Dxt1Block block = encodeDxt1Block(pixels);
            blocks.insert(blocks.end(), block.begin(), block.end());
        }
    }
    return blocks;
}

}  // namespace fontsheet::tools
