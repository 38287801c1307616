#pragma once
// What one texel of a glyph sheet shows: the widening of its short channels
// to 8 bits and the colours of a compressed block's palette. The decoders,
// the PNG conversion and the tile encoders all read these, so that an
// encoded pixel always means what the exports show.

#include <array>
#include <cstdint>
#include <type_traits>

namespace fontsheet {

// One pixel, 8 bits a channel, in the byte order image readers give it.
struct RgbaPixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    bool operator==(const RgbaPixel&) const = default;
};
static_assert(sizeof(RgbaPixel) == 4 && std::is_trivially_copyable_v<RgbaPixel>);

// Short channels widened by bit replication, as DDS readers do.
constexpr std::uint8_t widen3(unsigned n) { return static_cast<std::uint8_t>((n << 5) | (n << 2) | (n >> 1)); }
constexpr std::uint8_t widen4(unsigned n) { return static_cast<std::uint8_t>(n * 17); }
constexpr std::uint8_t widen5(unsigned n) { return static_cast<std::uint8_t>((n << 3) | (n >> 2)); }
constexpr std::uint8_t widen6(unsigned n) { return static_cast<std::uint8_t>((n << 2) | (n >> 4)); }

constexpr RgbaPixel rgbaOf565(unsigned colour) {
    return {widen5((colour >> 11) & 0x1f), widen6((colour >> 5) & 0x3f), widen5(colour & 0x1f), 255};
}

// Bit 15 set: opaque 5:5:5; clear: 3-bit alpha with 4:4:4.
constexpr RgbaPixel rgbaOfRgb5a3(unsigned texel) {
    if (texel & 0x8000) return {widen5((texel >> 10) & 0x1f), widen5((texel >> 5) & 0x1f), widen5(texel & 0x1f), 255};
    return {widen4((texel >> 8) & 0xf), widen4((texel >> 4) & 0xf), widen4(texel & 0xf), widen3((texel >> 12) & 0x7)};
}

// The nearest k-bit value of an 8-bit channel.
constexpr unsigned quantized(unsigned value, unsigned bits) { return (value * ((1u << bits) - 1) + 127) / 255; }

// A colour's brightness as grey encodings store it.
constexpr unsigned lumaOf(RgbaPixel pixel) {
    return (19595u * pixel.red + 38470u * pixel.green + 7471u * pixel.blue + 32768u) >> 16;
}

constexpr unsigned squaredError(RgbaPixel a, RgbaPixel b) {
    const auto square = [](int difference) { return static_cast<unsigned>(difference * difference); };
    return square(a.red - b.red) + square(a.green - b.green) + square(a.blue - b.blue) + square(a.alpha - b.alpha);
}

// Each raster format's texel, its bits as a number (I4 and IA4: 4 and 8
// bits; the 16-bit formats read big-endian), as the PNG export shows it
// widened to RGBA, and back: the texel that shows a pixel, or the nearest.
constexpr RgbaPixel pixelOfI4Texel(unsigned texel) {
    const std::uint8_t grey = widen4(texel & 0xf);
    return {grey, grey, grey, 255};
}
constexpr RgbaPixel pixelOfI8Texel(unsigned texel) {
    const auto grey = static_cast<std::uint8_t>(texel);
    return {grey, grey, grey, 255};
}
constexpr RgbaPixel pixelOfIa4Texel(unsigned texel) {
    const std::uint8_t grey = widen4(texel & 0xf);
    return {grey, grey, grey, widen4((texel >> 4) & 0xf)};
}
constexpr RgbaPixel pixelOfIa8Texel(unsigned texel) {
    const auto grey = static_cast<std::uint8_t>(texel);
    return {grey, grey, grey, static_cast<std::uint8_t>(texel >> 8)};
}
constexpr RgbaPixel pixelOfRgb565Texel(unsigned texel) { return rgbaOf565(texel & 0xffff); }
constexpr RgbaPixel pixelOfRgb5a3Texel(unsigned texel) { return rgbaOfRgb5a3(texel & 0xffff); }

constexpr unsigned i4TexelOf(RgbaPixel pixel) { return quantized(lumaOf(pixel), 4); }
constexpr unsigned i8TexelOf(RgbaPixel pixel) { return lumaOf(pixel); }
constexpr unsigned ia4TexelOf(RgbaPixel pixel) { return quantized(pixel.alpha, 4) << 4 | quantized(lumaOf(pixel), 4); }
constexpr unsigned ia8TexelOf(RgbaPixel pixel) { return unsigned{pixel.alpha} << 8 | lumaOf(pixel); }
constexpr unsigned rgb565TexelOf(RgbaPixel pixel) {
    return quantized(pixel.red, 5) << 11 | quantized(pixel.green, 6) << 5 | quantized(pixel.blue, 5);
}
// Whichever of the two forms shows the pixel nearer, the opaque one on a tie.
constexpr unsigned rgb5a3TexelOf(RgbaPixel pixel) {
    const unsigned opaque =
        0x8000 | quantized(pixel.red, 5) << 10 | quantized(pixel.green, 5) << 5 | quantized(pixel.blue, 5);
    const unsigned translucent = quantized(pixel.alpha, 3) << 12 | quantized(pixel.red, 4) << 8 |
                                 quantized(pixel.green, 4) << 4 | quantized(pixel.blue, 4);
    return squaredError(rgbaOfRgb5a3(opaque), pixel) <= squaredError(rgbaOfRgb5a3(translucent), pixel) ? opaque
                                                                                                       : translucent;
}

// The in-between channel values of a compressed block's palette, from the
// two endpoints' widened channels: a third of the way from `near` to `far`
// (four-colour blocks), or halfway (three-colour blocks); both round down.
constexpr std::uint8_t thirdOfTheWay(unsigned near, unsigned far) {
    return static_cast<std::uint8_t>((2 * near + far) / 3);
}
constexpr std::uint8_t halfway(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a + b) / 2); }

// The four colours of a compressed block: opaque, with two between the
// endpoints, when colour0 > colour1; else the average and transparent black.
constexpr std::array<RgbaPixel, 4> compressedBlockPalette(unsigned colour0, unsigned colour1) {
    const RgbaPixel first = rgbaOf565(colour0), second = rgbaOf565(colour1);
    if (colour0 > colour1) {
        return {first, second,
                RgbaPixel{thirdOfTheWay(first.red, second.red), thirdOfTheWay(first.green, second.green),
                          thirdOfTheWay(first.blue, second.blue), 255},
                RgbaPixel{thirdOfTheWay(second.red, first.red), thirdOfTheWay(second.green, first.green),
                          thirdOfTheWay(second.blue, first.blue), 255}};
    }
    return {first, second,
            RgbaPixel{halfway(first.red, second.red), halfway(first.green, second.green),
                      halfway(first.blue, second.blue), 255},
            RgbaPixel{0, 0, 0, 0}};
}

}  // namespace fontsheet
