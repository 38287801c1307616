#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "glyphs/tile_decoders.hpp"
#include "glyphs/tile_encoders.hpp"
#include "png/png_file.hpp"
#include "sheets/pixel_conversion.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {

// Failure messages show pixels as their four channels.
void PrintTo(const RgbaPixel& pixel, std::ostream* out) {
    *out << "(" << int{pixel.red} << ", " << int{pixel.green} << ", " << int{pixel.blue} << ", " << int{pixel.alpha}
         << ")";
}
void PrintTo(const EncodingLosses& losses, std::ostream* out) {
    *out << "{alphaDropped " << losses.alphaDropped << ", inexact " << losses.inexactPixels << ", approximated "
         << losses.approximatedBlocks << ", unstored " << losses.unstoredPixels << "}";
}

namespace {

using testing::Bytes;
using testing::codeOf;
using testing::exportedPixels;
using testing::nameOf;

struct RasterFormat {
    TextureFormat format;
    unsigned texelBits;
    std::uint32_t tileWidth, tileHeight;
};

constexpr RasterFormat rasterFormats[] = {
    {TextureFormat::I4, 4, 8, 8},   {TextureFormat::I8, 8, 8, 4},      {TextureFormat::IA4, 8, 8, 4},
    {TextureFormat::IA8, 16, 4, 4}, {TextureFormat::RGB565, 16, 4, 4}, {TextureFormat::RGB5A3, 16, 4, 4},
};

std::size_t payloadSizeOf(TextureFormat format, std::uint32_t width, std::uint32_t height) {
    DdsPixelFormat scratch{};
    return static_cast<std::size_t>(setPixelFormat(codeOf(format), width, height, scratch));
}

// The payload of an image whose pixel (x, y) is the texel texels[y * width + x],
// tiles laid out by hand (apart from the encoders' own placement).
Bytes payloadOfTexels(const RasterFormat& raster, std::uint32_t width, std::uint32_t height,
                      const std::vector<unsigned>& texels) {
    Bytes payload(payloadSizeOf(raster.format, width, height), 0);
    const std::uint32_t tilesAcross = (width + raster.tileWidth - 1) / raster.tileWidth;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned texel = texels[y * width + x];
            const std::size_t tile = (y / raster.tileHeight) * tilesAcross + x / raster.tileWidth;
            const std::size_t inTile = (y % raster.tileHeight) * raster.tileWidth + x % raster.tileWidth;
            std::uint8_t* at = payload.data() + tile * 32 + inTile * raster.texelBits / 8;
            if (raster.texelBits == 4) {
                *at = static_cast<std::uint8_t>(x % 2 == 0 ? (*at & 0x0f) | texel << 4 : (*at & 0xf0) | texel);
            } else if (raster.texelBits == 8) {
                *at = static_cast<std::uint8_t>(texel);
            } else {
                at[0] = static_cast<std::uint8_t>(texel >> 8);
                at[1] = static_cast<std::uint8_t>(texel);
            }
        }
    }
    return payload;
}

// The eight opaque RGB5A3 colours both forms hold (every channel 0 or 255):
// their 3-bit-alpha texels come back in the opaque form.
bool isOpaqueAlias(TextureFormat format, unsigned texel) {
    if (format != TextureFormat::RGB5A3 || (texel & 0xf000) != 0x7000) return false;
    for (const unsigned shift : {8u, 4u, 0u})
        if (((texel >> shift) & 0xf) != 0 && ((texel >> shift) & 0xf) != 0xf) return false;
    return true;
}

unsigned opaqueFormOf(unsigned aliasTexel) {
    unsigned opaque = 0x8000;
    for (const unsigned channel : {0u, 1u, 2u})
        if ((aliasTexel >> (8 - 4 * channel)) & 0xf) opaque |= 0x1fu << (10 - 5 * channel);
    return opaque;
}

std::vector<RgbaPixel> rgbaOf(const testing::DecodedPng& png) {
    std::vector<RgbaPixel> pixels(png.pixels.size() / 4);
    std::memcpy(pixels.data(), png.pixels.data(), pixels.size() * 4);
    return pixels;
}

class EveryTexel : public ::testing::TestWithParam<RasterFormat> {};

// Every texel value of the format, one a pixel, exported as the PNG export
// writes it and read back by an image reader as RGBA: each pixel encodes to
// the texel it came from, and the whole image to the very payload.
TEST_P(EveryTexel, ComesBackFromTheExportedPng) {
    const RasterFormat raster = GetParam();
    const unsigned texelCount = 1u << raster.texelBits;
    const std::uint32_t width = std::min(texelCount, 256u), height = texelCount / width;
    std::vector<unsigned> texels(texelCount);
    for (unsigned texel = 0; texel < texelCount; ++texel) texels[texel] = texel;
    const Bytes payload = payloadOfTexels(raster, width, height, texels);

    const std::uint8_t code = codeOf(raster.format);
    Bytes dds(static_cast<std::size_t>(outputSizeOf(code, width, height)));
    decodeTiles(code, OutputBytes(dds.data(), dds.size()), PayloadBytes(payload.data(), payload.size()), width, height);
    PixelImage image{width, height, pngChannelsOf(code), {}};
    image.pixels.resize(image.rowBytes() * height);
    ASSERT_TRUE(convertBand(code, 0, height, dds, image));
    const testing::TemporaryDirectory directory;
    const MaybeFailure failure = writePngFile(directory / "sheet.png", image, 0, height);
    ASSERT_FALSE(failure) << failure->message;
    const testing::DecodedPng png = testing::decodePng(directory / "sheet.png", 4);
    ASSERT_EQ(png.width, static_cast<int>(width));
    const std::vector<RgbaPixel> pixels = rgbaOf(png);
    ASSERT_EQ(pixels, exportedPixels(raster.format, width, height, payload));

    unsigned aliases = 0;
    for (unsigned texel = 0; texel < texelCount; ++texel) {
        const RgbaPixel pixel = pixels[texel];
        ASSERT_EQ(pixelOfTexel(code, texel), pixel) << texel;
        const unsigned expected = isOpaqueAlias(raster.format, texel) ? opaqueFormOf(texel) : texel;
        aliases += expected != texel;
        ASSERT_EQ(texelOfPixel(code, pixel), expected) << texel;
        ASSERT_EQ(pixelOfTexel(code, expected), pixel) << texel;
    }
    EXPECT_EQ(aliases, raster.format == TextureFormat::RGB5A3 ? 8u : 0u);

    // The image over its own payload changes nothing, aliases included; over
    // a blank payload it gives every texel but the aliases.
    EncodingLosses losses;
    Bytes same = payload;
    ASSERT_TRUE(encodeImage(code, width, height, pixels, same, losses));
    EXPECT_TRUE(same == payload);
    EXPECT_EQ(losses, EncodingLosses{});
    Bytes fresh(payload.size(), 0);
    ASSERT_TRUE(encodeImage(code, width, height, pixels, fresh, losses));
    EXPECT_EQ(losses, EncodingLosses{});
    EXPECT_EQ(exportedPixels(raster.format, width, height, fresh), pixels);
    for (unsigned texel = 0; texel < texelCount; ++texel)
        if (isOpaqueAlias(raster.format, texel)) texels[texel] = opaqueFormOf(texel);
    EXPECT_TRUE(fresh == payloadOfTexels(raster, width, height, texels));
}

INSTANTIATE_TEST_SUITE_P(RasterFormats, EveryTexel, ::testing::ValuesIn(rasterFormats),
                         [](const auto& info) { return nameOf(info.param.format); });

// Pixels no texel shows exactly: the nearest k-bit value of each channel,
// luma for grey encodings, RGB5A3's nearer form.
TEST(TexelOfPixel, TakesTheNearestValueTheFormatHolds) {
    struct Case {
        TextureFormat format;
        RgbaPixel pixel;
        unsigned texel;
    };
    const Case cases[] = {
        {TextureFormat::I4, {8, 8, 8, 255}, 0x0},  // 8 * 15 / 255 = 0.47
        {TextureFormat::I4, {9, 9, 9, 255}, 0x1},
        {TextureFormat::I4, {246, 246, 246, 255}, 0xe},
        {TextureFormat::I4, {247, 247, 247, 255}, 0xf},
        {TextureFormat::I8, {255, 0, 0, 255}, 76},  // luma of pure red, green, blue, white
        {TextureFormat::I8, {0, 255, 0, 255}, 150},
        {TextureFormat::I8, {0, 0, 255, 255}, 29},
        {TextureFormat::I8, {255, 255, 255, 0}, 255},  // alpha ignored
        {TextureFormat::I8, {10, 20, 30, 255}, 18},
        {TextureFormat::IA4, {100, 100, 100, 8}, 0x06},  // alpha 0.47 -> 0, intensity 5.88 -> 6
        {TextureFormat::IA4, {100, 100, 100, 9}, 0x16},
        {TextureFormat::IA8, {200, 200, 200, 0}, 0x00c8},  // transparent keeps its colour
        {TextureFormat::IA8, {255, 0, 0, 128}, 0x804c},
        {TextureFormat::RGB565, {4, 2, 4, 255}, 0x0000},  // 4 * 31 / 255 = 0.49, 2 * 63 / 255 = 0.49
        {TextureFormat::RGB565, {5, 3, 5, 255}, 0x0821},
        {TextureFormat::RGB565, {255, 128, 0, 0}, 0xfc00},  // alpha ignored
        {TextureFormat::RGB5A3, {0, 0, 0, 255}, 0x8000},  // both forms exact: the opaque one
        {TextureFormat::RGB5A3, {17, 34, 51, 255}, 0x7123},  // only the 3-bit-alpha form holds it
        {TextureFormat::RGB5A3, {100, 150, 200, 0}, 0x069c},  // transparent keeps its colour
        {TextureFormat::RGB5A3, {8, 8, 8, 240}, 0x8421},  // opaque error 225, translucent 417
        {TextureFormat::RGB5A3, {8, 8, 8, 200}, 0x5000},  // opaque error 3025, translucent 516
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texelOfPixel(codeOf(c.format), c.pixel), c.texel)
            << nameOf(c.format) << " " << int{c.pixel.red} << "," << int{c.pixel.green} << "," << int{c.pixel.blue}
            << "," << int{c.pixel.alpha};
    }
}

// Per channel and over all 256 values, the encoding's choice is never
// farther from the pixel than any other texel (grey: from the luma).
TEST(TexelOfPixel, NoOtherTexelIsNearerForAnyChannelValue) {
    for (const RasterFormat& raster : rasterFormats) {
        const std::uint8_t code = codeOf(raster.format);
        const unsigned texelCount = 1u << raster.texelBits;
        for (unsigned value = 0; value < 256; ++value) {
            const auto v = static_cast<std::uint8_t>(value);
            for (const RgbaPixel pixel : {RgbaPixel{v, v, v, 255}, RgbaPixel{v, 0, 255, v}, RgbaPixel{0, v, 0, 255}}) {
                const auto error = [&](RgbaPixel shown) {
                    const auto square = [](int d) { return d * d; };
                    const TextureFormat f = raster.format;
                    const bool grey = f != TextureFormat::RGB565 && f != TextureFormat::RGB5A3;
                    const bool alpha = f == TextureFormat::IA4 || f == TextureFormat::IA8 || f == TextureFormat::RGB5A3;
                    const int luma = (19595 * pixel.red + 38470 * pixel.green + 7471 * pixel.blue + 32768) >> 16;
                    int sum = grey ? square(shown.red - luma)
                                   : square(shown.red - pixel.red) + square(shown.green - pixel.green) +
                                         square(shown.blue - pixel.blue);
                    if (alpha) sum += square(shown.alpha - pixel.alpha);
                    return sum;
                };
                const int chosen = error(pixelOfTexel(code, texelOfPixel(code, pixel)));
                for (unsigned texel = 0; texel < texelCount; ++texel)
                    ASSERT_LE(chosen, error(pixelOfTexel(code, texel)))
                        << nameOf(raster.format) << " value " << value << " texel " << texel;
            }
        }
    }
}

TEST(EncodeTile, CountsWhatItCouldNotKeep) {
    struct Case {
        TextureFormat format;
        RgbaPixel pixel;
        EncodingLosses losses;  // for one pixel
    };
    const Case cases[] = {
        {TextureFormat::I8, {10, 10, 10, 0}, {true, 0, 0, 0}},
        {TextureFormat::I8, {10, 20, 30, 255}, {false, 1, 0, 0}},
        {TextureFormat::I4, {17, 17, 17, 254}, {true, 0, 0, 0}},
        {TextureFormat::IA4, {17, 17, 17, 0}, {false, 0, 0, 0}},
        {TextureFormat::IA8, {10, 20, 30, 40}, {false, 1, 0, 0}},
        {TextureFormat::RGB565, {0, 0, 0, 0}, {false, 1, 0, 0}},  // no alpha: shows opaque black
        {TextureFormat::RGB5A3, {17, 34, 51, 0}, {false, 0, 0, 0}},
        {TextureFormat::CMPR, {10, 20, 30, 255}, {false, 0, 0, 0}},  // in-between colours hold it
        {TextureFormat::CMPR, {0, 0, 0, 0}, {false, 0, 0, 0}},
        {TextureFormat::CMPR, {9, 9, 9, 0}, {false, 1, 1, 0}},  // transparent must be black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.format));
        std::array<RgbaPixel, 64> pixels;
        pixels.fill(c.pixel);
        std::array<std::uint8_t, 32> tile{};
        EncodingLosses losses;
        encodeTile(codeOf(c.format), pixels, 1, 1, tile, losses);
        EXPECT_EQ(losses, c.losses);
    }
}

// Only the part of an edge tile inside the image is encoded: the texels
// (CMPR: the indices) outside keep their bits.
TEST(EncodeTile, TexelsOutsideTheImageKeepTheirBits) {
    std::mt19937 generator(7);
    for (const TextureFormat format : testing::allTextureFormats) {
        SCOPED_TRACE(nameOf(format));
        const TileSize size = tileSizeOf(codeOf(format));
        for (const auto& [columns, rows] : {std::pair{3u, 2u}, {1u, 8u}, {5u, 1u}, {0u, 4u}}) {
            std::array<std::uint8_t, 32> original;
            for (auto& byte : original) byte = static_cast<std::uint8_t>(generator());
            std::array<RgbaPixel, 64> pixels;
            for (auto& pixel : pixels)
                pixel = {static_cast<std::uint8_t>(generator()), static_cast<std::uint8_t>(generator()),
                         static_cast<std::uint8_t>(generator()), static_cast<std::uint8_t>(generator())};
            auto tile = original;
            EncodingLosses losses;
            encodeTile(codeOf(format), pixels, columns, rows, tile, losses);
            const std::uint32_t width = size.width, height = size.height;
            const auto before = exportedPixels(format, width, height, Bytes(original.begin(), original.end()));
            const auto after = exportedPixels(format, width, height, Bytes(tile.begin(), tile.end()));
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    if (x < columns && y < rows) continue;
                    if (format == TextureFormat::CMPR)
                        continue;  // the palette may change; the indices are checked below
                    EXPECT_EQ(after[y * width + x], before[y * width + x]) << x << "," << y;
                }
            }
            if (format == TextureFormat::CMPR) {
                for (std::uint32_t slot = 0; slot < 4; ++slot) {
                    for (std::uint32_t i = 0; i < 16; ++i) {
                        const std::uint32_t x = slot % 2 * 4 + i % 4, y = slot / 2 * 4 + i / 4;
                        if (x < columns && y < rows) continue;
                        const unsigned shift = 6 - 2 * (i % 4);
                        const std::size_t byte = slot * 8 + 4 + i / 4;
                        EXPECT_EQ((tile[byte] >> shift) & 3, (original[byte] >> shift) & 3) << x << "," << y;
                    }
                }
            }
            if (columns == 0) {
                EXPECT_TRUE(tile == original);
            }
        }
    }
}

// Blocks the decoder can show: random endpoints of both modes, repeated
// and extreme colours, every index pattern. Each comes back exactly, from
// the exact pass, on a blank block as on a different one.
TEST(EncodeCompressedBlock, EveryBlockTheDecoderShowsComesBackExactly) {
    std::mt19937 generator(11);
    std::vector<std::array<std::uint8_t, 8>> blocks;
    for (int i = 0; i < 20000; ++i) {
        std::array<std::uint8_t, 8> block;
        for (auto& byte : block) byte = static_cast<std::uint8_t>(generator());
        if (i % 4 == 1) std::copy_n(block.begin(), 2, block.begin() + 2);  // equal endpoints
        if (i % 8 == 2) block[4] = block[5] = block[6] = block[7] = 0xaa;  // one in-between colour only
        if (i % 8 == 3) block[4] = block[5] = block[6] = block[7] = 0xff;  // the last slot only
        blocks.push_back(block);
    }
    for (const unsigned colour : {0x0000u, 0xffffu, 0x0001u, 0xfffeu, 0x8410u})
        for (const unsigned indices : {0x00000000u, 0x55555555u, 0xaaaaaaaau, 0xffffffffu, 0x1b1b1b1bu})
            blocks.push_back({static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour), 0, 0,
                              static_cast<std::uint8_t>(indices >> 24), static_cast<std::uint8_t>(indices >> 16),
                              static_cast<std::uint8_t>(indices >> 8), static_cast<std::uint8_t>(indices)});
    for (const auto& original : blocks) {
        const auto pixels = pixelsOfCompressedBlock(original);
        for (const auto& [columns, rows] : {std::pair{4u, 4u}, {3u, 4u}, {4u, 1u}, {2u, 3u}}) {
            std::array<std::uint8_t, 8> block{};
            EncodingLosses losses;
            encodeCompressedBlock(pixels, columns, rows, block, losses);
            ASSERT_EQ(losses, EncodingLosses{}) << ::testing::PrintToString(original);
            const auto shown = pixelsOfCompressedBlock(block);
            for (unsigned i = 0; i < 16; ++i) {
                if (i % 4 >= columns || i / 4 >= rows) continue;
                ASSERT_EQ(shown[i], pixels[i]) << ::testing::PrintToString(original);
            }
            auto same = original;
            encodeCompressedBlock(pixels, columns, rows, same, losses);
            ASSERT_EQ(same, original);
        }
    }
}

// The limits of an exact palette: four colours of a four-colour palette,
// or three of a three-colour one beside transparent black; one more, or a
// transparent pixel of another colour, and the block is approximated.
TEST(EncodeCompressedBlock, ExactPalettesHoldFourColoursOrThreeAndTransparentBlack) {
    const auto four = compressedBlockPalette(0xf800, 0x001f);  // red to blue, two between
    const auto three = compressedBlockPalette(0x001f, 0xf800);  // blue, red, their mean, transparent
    const RgbaPixel transparent{0, 0, 0, 0}, other{10, 200, 10, 255};
    struct Case {
        const char* what;
        std::vector<RgbaPixel> colours;  // repeated over the block
        bool exact;
    };
    const Case cases[] = {
        {"a four-colour palette", {four[0], four[1], four[2], four[3]}, true},
        {"a three-colour palette and transparent", {three[0], three[1], three[2], three[3]}, true},
        {"four colours and transparent", {four[0], four[1], four[2], four[3], transparent}, false},
        {"five colours", {four[0], four[1], four[2], four[3], other}, false},
        {"transparent of another colour", {three[0], RgbaPixel{1, 0, 0, 0}}, false},
        {"half transparent", {three[0], RgbaPixel{0, 0, 0, 200}}, false},
    };
    for (const Case& c : cases) {
        std::array<RgbaPixel, 16> pixels;
        for (unsigned i = 0; i < 16; ++i) pixels[i] = c.colours[i % c.colours.size()];
        std::array<std::uint8_t, 8> block{};
        EncodingLosses losses;
        encodeCompressedBlock(pixels, 4, 4, block, losses);
        EXPECT_EQ(losses.approximatedBlocks, c.exact ? 0u : 1u) << c.what;
        if (c.exact) {
            EXPECT_EQ(pixelsOfCompressedBlock(block), pixels) << c.what;
        }
    }
}

// Blocks no palette holds go to the block compressor: alpha below 128
// becomes a transparent texel, the rest opaque and near (a gradient over
// twelve pixels in four colours: within a sixth of its range).
TEST(EncodeCompressedBlock, ApproximatesWhatNoPaletteHolds) {
    std::array<RgbaPixel, 16> pixels;
    for (unsigned i = 0; i < 16; ++i) {
        const auto level = static_cast<std::uint8_t>(i * 16);
        pixels[i] = {level, static_cast<std::uint8_t>(255 - level), 40,
                     static_cast<std::uint8_t>(i < 4 ? 127 : 128 + i)};
    }
    std::array<std::uint8_t, 8> block{};
    EncodingLosses losses;
    encodeCompressedBlock(pixels, 4, 4, block, losses);
    EXPECT_EQ(losses.approximatedBlocks, 1u);
    EXPECT_EQ(losses.inexactPixels, 16u);
    const auto shown = pixelsOfCompressedBlock(block);
    for (unsigned i = 0; i < 16; ++i) {
        if (i < 4) {
            EXPECT_EQ(shown[i], (RgbaPixel{0, 0, 0, 0})) << i;
        } else {
            EXPECT_EQ(shown[i].alpha, 255) << i;
            EXPECT_NEAR(shown[i].red, pixels[i].red, 40) << i;
            EXPECT_NEAR(shown[i].green, pixels[i].green, 40) << i;
        }
    }
}

// A whole image through its export and back: unedited, every format and
// size gives the payload byte for byte; one changed pixel changes only what
// holds it.
TEST(EncodeImage, UneditedGivesThePayloadBackAndAnEditChangesOnlyItsTexels) {
    std::mt19937 generator(3);
    for (const TextureFormat format : testing::allTextureFormats) {
        for (const auto& [width, height] : {std::pair{16u, 8u}, {13u, 6u}, {12u, 8u}, {1u, 1u}, {20u, 12u}}) {
            SCOPED_TRACE(std::string(nameOf(format)) + " " + std::to_string(width) + "x" + std::to_string(height));
            Bytes payload(payloadSizeOf(format, width, height));
            for (auto& byte : payload) byte = static_cast<std::uint8_t>(generator());
            auto pixels = exportedPixels(format, width, height, payload);
            Bytes encoded = payload;
            EncodingLosses losses;
            ASSERT_TRUE(encodeImage(codeOf(format), width, height, pixels, encoded, losses));
            EXPECT_TRUE(encoded == payload);
            EXPECT_EQ(losses, EncodingLosses{});

            // The bottom right pixel takes another value the format holds
            // there: for CMPR the colour of another pixel of its block.
            const std::size_t edited = pixels.size() - 1;
            const RgbaPixel before = pixels[edited];
            if (format == TextureFormat::CMPR) {
                const std::uint32_t blockLeft = (width - 1) / 4 * 4, blockTop = (height - 1) / 4 * 4;
                for (std::uint32_t y = blockTop; y < height; ++y)
                    for (std::uint32_t x = blockLeft; x < width; ++x)
                        if (pixels[y * width + x] != before) pixels[edited] = pixels[y * width + x];
                if (pixels[edited] == before)
                    pixels[edited] =
                        before == RgbaPixel{0, 0, 0, 255} ? RgbaPixel{255, 255, 255, 255} : RgbaPixel{0, 0, 0, 255};
            } else {
                pixels[edited] = pixelOfTexel(codeOf(format), 1);
                if (pixels[edited] == before) pixels[edited] = pixelOfTexel(codeOf(format), 2);
            }
            ASSERT_TRUE(encodeImage(codeOf(format), width, height, pixels, encoded, losses));
            const auto shown = exportedPixels(format, width, height, encoded);
            std::size_t changedBytes = 0;
            for (std::size_t i = 0; i < payload.size(); ++i) changedBytes += encoded[i] != payload[i];
            if (losses.unstoredPixels == 0) {
                EXPECT_EQ(shown, pixels);
                EXPECT_GE(changedBytes, 1u);
                EXPECT_LE(changedBytes, format == TextureFormat::CMPR ? 8u : 2u);
            } else {
                // The edited pixel's block lies past the payload: nothing written.
                EXPECT_EQ(format, TextureFormat::CMPR);
                EXPECT_EQ(losses.unstoredPixels, 1u);
                EXPECT_EQ(changedBytes, 0u);
            }
        }
    }
}

TEST(EncodeImage, RefusesUnsupportedCodesAndTooFewPixels) {
    Bytes payload(32, 0x5a);
    const std::vector<RgbaPixel> pixels(63);
    EncodingLosses losses;
    EXPECT_FALSE(encodeImage(6, 8, 8, std::vector<RgbaPixel>(64), payload, losses));
    EXPECT_FALSE(encodeImage(codeOf(TextureFormat::I4), 8, 8, pixels, payload, losses));
    EXPECT_TRUE(payload == Bytes(32, 0x5a));
    EXPECT_TRUE(encodeImage(codeOf(TextureFormat::I4), 0, 0, {}, payload, losses));
}

}  // namespace
}  // namespace fontsheet
