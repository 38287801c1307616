/*
 * Checks the tile decoders in three ways: against output bytes worked out by hand, by a round trip
 * through the test encoder, and against a slow texel-by-texel reference. Many tests send a payload
 * through decodeWithProgram and look at the image bytes at the front of its result; the others
 * hand a decoder their own buffer, so that they can choose what it holds beforehand. Payload sizes
 * come from setPixelFormat, buffer sizes from outputSizeOf. The parameterized tests at the end
 * switch the vector width, a setting that outlasts a test and has to be put back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <numeric>
#include <random>

#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"
#include "support/dds_expectations.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::decodeWithProgram;
using testing::encodeTiles;

// A reference to the shared list, not a copy: a format added there reaches the loops below, where
// referenceTilesOf would treat it as two-byte texels unless it gets its own case.
constexpr const auto& allFormats = testing::allTextureFormats;
using testing::codeOf;

// The image part of the program's output (no header, no padding).
Bytes decodedImage(TextureFormat format, std::uint32_t width, std::uint32_t height, const Bytes& payload) {
    // The result can be longer than the image: 15 x 8 in I4 has 120 image bytes in a result of
    // 128. Cutting at imageBytesOf lets tests compare pixels alone.
    const Bytes file = decodeWithProgram(codeOf(format), width, height, payload);
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(imageBytesOf(codeOf(format), width, height)));
}

// The same seed gives the same bytes on every run, so a failure can be repeated. Each byte is the
// low eight bits of one generator draw.
Bytes randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Each byte holds its own offset, so a decoded byte tells where in the payload it came from. This
// works up to 256 bytes, after which the values wrap.
Bytes sequence(std::size_t count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

Bytes sourcePayload(TextureFormat format, std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    DdsPixelFormat scratch{};
    // setPixelFormat returns the payload size besides filling in the pixel format; just the size
    // is wanted here, so the structure is thrown away.
    return randomBytes(static_cast<std::size_t>(setPixelFormat(codeOf(format), width, height, scratch)), seed);
}

TEST(ReverseIndexOrder, ReversesTheFourTwoBitFields) {
    // The four fields change places but the two bits inside each keep their order: 0x1B is 00 01
    // 10 11 and becomes 11 10 01 00, 0xE4. The pair 0x01 and 0x40 would catch a plain bit
    // reversal, which gives 0x80.
    for (auto [in, out] : {std::pair{0x1B, 0xE4}, {0x01, 0x40}, {0xC6, 0x93}, {0x00, 0x00}, {0xFF, 0xFF}}) {
        std::uint8_t byte = static_cast<std::uint8_t>(in);
        reverseIndexOrder(byte);
        EXPECT_EQ(byte, out) << in;
    }
}

TEST(DecodeI4, ExpandsNibblesLeftTexelHigh) {
    // One 8 x 8 tile at four bits a texel takes 32 bytes. The bytes 0x01 and 0x12 hold the texels
    // 0, 1, 1, 2, and multiplying by 17 repeats a nibble in both halves of the byte: 1 becomes
    // 0x11.
    Bytes payload(32, 0);
    payload[0] = 0x01;
    payload[1] = 0x12;
    const Bytes image = decodedImage(TextureFormat::I4, 8, 8, payload);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{0x00, 0x11, 0x11, 0x22}));
}

TEST(DecodeI4, OddWidthDropsTheLastLowNibbleAndPadsWithZeros) {
    const Bytes payload = randomBytes(64, 1);  // 15 x 8: two tiles
    const Bytes file = decodeWithProgram(codeOf(TextureFormat::I4), 15, 8, payload);
    ASSERT_EQ(file.size(), 128u);
    for (std::size_t y = 0; y < 8; ++y) {
        // A tile row is four bytes, so row y of the first tile starts at byte 4y, and its high
        // nibble is column 0. Output rows are 15 bytes apart, with no padding between them.
        EXPECT_EQ(file[y * 15], (payload[y * 4] >> 4) * 17) << y;
        // the second tile's row y starts at byte 32 + 4y; its last byte's high nibble is column 14
        EXPECT_EQ(file[y * 15 + 14], (payload[32 + y * 4 + 3] >> 4) * 17) << y;
    }
    EXPECT_EQ(Bytes(file.begin() + 120, file.end()), Bytes(8, 0));
}

TEST(Decode8BitTiles, PlacesEightByFourTiles) {
    // Two tiles of 32 bytes lie side by side, so output row 0 is bytes 0 to 7 of the first tile
    // followed by bytes 32 to 39, the first row of the second.
    const Bytes image = decodedImage(TextureFormat::I8, 16, 4, sequence(64));
    Bytes expectedRow0 = sequence(8), expectedRow1(8);
    std::iota(expectedRow1.begin(), expectedRow1.end(), 8);
    for (int i = 0; i < 8; ++i) expectedRow0.push_back(static_cast<std::uint8_t>(32 + i));
    for (int i = 0; i < 8; ++i) expectedRow1.push_back(static_cast<std::uint8_t>(40 + i));
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 16), expectedRow0);
    EXPECT_EQ(Bytes(image.begin() + 16, image.begin() + 32), expectedRow1);
}

TEST(Decode8BitTiles, NarrowImageSkipsOutsideTexelsAndPadsWithZeros) {
    const Bytes file = decodeWithProgram(codeOf(TextureFormat::IA4), 10, 4, sequence(64));
    ASSERT_EQ(file.size(), 64u);
    // Only columns 8 and 9 of the second tile lie inside the image. Its rows start at 32, 40, 48
    // and 56, so each output row ends with the first two bytes of one of them, and the other six
    // are passed over.
    const Bytes expected = {0,  1,  2,  3,  4,  5,  6,  7,  32, 33, 8,  9,  10, 11, 12, 13, 14, 15, 40, 41,
                            16, 17, 18, 19, 20, 21, 22, 23, 48, 49, 24, 25, 26, 27, 28, 29, 30, 31, 56, 57};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 40), expected);
    EXPECT_EQ(Bytes(file.begin() + 40, file.end()), Bytes(24, 0));
}

TEST(Decode16BitTiles, ExchangesTheBytesOfEachTexel) {
    Bytes payload(32, 0);
    // The first texel is 00 01 and comes out as 01 00, the second is AB CD and comes out as CD AB.
    // Two different bytes in each texel make a missing exchange visible.
    payload[1] = 0x01;
    payload[2] = 0xAB;
    payload[3] = 0xCD;
    const Bytes image = decodedImage(TextureFormat::IA8, 4, 4, payload);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{0x01, 0x00, 0xCD, 0xAB}));
}

TEST(DecodeRgb5a3, ExpandsBothTexelForms) {
    struct Case {
        std::uint16_t texel;
        Bytes bgra;
    };
    // With the top bit set a texel is opaque with five bits a channel: 16 becomes 16 << 3 | 16 >>
    // 2 = 132, 0x84. With it clear there are three bits of alpha and four a channel: 0x1234 has
    // alpha 1, which becomes 36 (0x24), and red 2, green 3, blue 4, written blue first as 44 33 22
    // 24.
    const Case cases[] = {
        {0x8000, {0x00, 0x00, 0x00, 0xFF}},
        {0x8000 | 31 << 10, {0x00, 0x00, 0xFF, 0xFF}},
        {0x8000 | 31 << 5, {0x00, 0xFF, 0x00, 0xFF}},
        {0x8000 | 31, {0xFF, 0x00, 0x00, 0xFF}},
        {0x8000 | 16 << 10 | 16 << 5 | 16, {0x84, 0x84, 0x84, 0xFF}},
        {0x0000, {0x00, 0x00, 0x00, 0x00}},
        {0x7000, {0x00, 0x00, 0x00, 0xFF}},
        {0x0F00, {0x00, 0x00, 0xFF, 0x00}},
        {0x1234, {0x44, 0x33, 0x22, 0x24}},
    };
    for (const Case& c : cases) {
        Bytes payload(32, 0);
        // Texels are stored high byte first, whatever the byte order of the machine running the
        // test.
        payload[0] = static_cast<std::uint8_t>(c.texel >> 8);
        payload[1] = static_cast<std::uint8_t>(c.texel);
        const Bytes image = decodedImage(TextureFormat::RGB5A3, 4, 4, payload);
        EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), c.bgra) << std::hex << c.texel;
    }
    // Three-bit alpha fills eight bits by repeating its pattern: 2 gives 64 + 8 + 1 = 73. The ends
    // have to come out as exactly 0 and 255.
    const std::uint8_t alphas[] = {0, 36, 73, 109, 146, 182, 219, 255};
    for (std::uint16_t alpha = 0; alpha < 8; ++alpha) {
        Bytes payload(32, 0);
        // Bits 4 to 6 of the first byte are bits 12 to 14 of the texel. As alpha stays below 8 the
        // top bit remains clear, which keeps the texel in the form that has alpha.
        payload[0] = static_cast<std::uint8_t>(alpha << 4);
        EXPECT_EQ(decodedImage(TextureFormat::RGB5A3, 1, 1, payload)[3], alphas[alpha]) << alpha;
    }
}

TEST(DecodeCmpr, ConvertsABlockToDxt1) {
    Bytes payload(32, 0);
    // Two colours of two bytes come first and have their bytes exchanged, A0 10 to 10 A0. The four
    // index bytes stay in place, but each has its two-bit fields reversed: 0x80 becomes 0x02.
    const std::uint8_t sourceBlock[] = {0xA0, 0x10, 0xB0, 0x20, 0x1B, 0xE4, 0x01, 0x80};
    std::copy(std::begin(sourceBlock), std::end(sourceBlock), payload.begin());
    const Bytes image = decodedImage(TextureFormat::CMPR, 8, 8, payload);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), (Bytes{0x10, 0xA0, 0x20, 0xB0, 0xE4, 0x1B, 0x40, 0x02}));
}

// Each source block gets a distinct first colour byte, so its position in the
// output shows where it went.
TEST(DecodeCmpr, PlacesTheBlocksOfEachTileInRowOrder) {
    struct Case {
        std::uint32_t width, height;
        std::vector<int> outputBlockOfSourceBlock;  // -1: never placed
    };
    // The entries list source blocks in payload order, four to an 8 x 8 tile. At 16 x 8 the output
    // has four blocks a row, so the lower half of the first tile, source blocks 2 and 3, lands at
    // 4 and 5. At 12 x 8 source block 5 would be in a fourth column, which the image does not
    // have.
    const Case cases[] = {
        {16, 8, {0, 1, 4, 5, 2, 3, 6, 7}},
        {8, 16, {0, 1, 2, 3, 4, 5, 6, 7}},
        {12, 8, {0, 1, 3, 4, 2, -1}},  // 48 bytes: the second tile's bottom blocks are missing
        {6, 6, {0, 1, 2, 3}},  // partial edge blocks are placed too
        {4, 12, {0, -1, 1}},  // 24 bytes: the second tile row is missing
    };
    for (const Case& c : cases) {
        DdsPixelFormat scratch{};
        // The size counts the image's own 4 x 4 blocks, not whole tiles: 12 x 8 gives 6 blocks, 48
        // bytes, although its two tiles span 64. This is why some blocks have no source.
        const auto payloadSize = static_cast<std::size_t>(setPixelFormat(14, c.width, c.height, scratch));
        Bytes payload(payloadSize, 0);
        // The mark goes in the second byte because the decoder exchanges the two bytes of a
        // colour, which brings it to the front of the output block. Counting from 1 keeps a marked
        // block distinct from one left zero.
        for (std::size_t block = 0; block * 8 < payloadSize; ++block)
            payload[block * 8 + 1] = static_cast<std::uint8_t>(block + 1);
        const Bytes image = decodedImage(TextureFormat::CMPR, c.width, c.height, payload);
        ASSERT_EQ(image.size(), payloadSize);
        Bytes expected(payloadSize, 0);
        for (std::size_t block = 0; block < c.outputBlockOfSourceBlock.size(); ++block) {
            const int target = c.outputBlockOfSourceBlock[block];
            if (target >= 0) expected[static_cast<std::size_t>(target) * 8] = static_cast<std::uint8_t>(block + 1);
        }
        EXPECT_EQ(image, expected) << c.width << "x" << c.height;
    }
}

TEST(Decoders, ImagesOfWholeTilesLeaveNoOutputByteUnwritten) {
    for (TextureFormat format : allFormats) {
        // 24 x 16 is a whole number of tiles for each format, be they 8 x 8, 8 x 4 or 4 x 4, so no
        // texel is skipped at an edge.
        const std::uint32_t width = 24, height = 16;
        const Bytes payload = sourcePayload(format, width, height, 7);
        const std::size_t size = static_cast<std::size_t>(outputSizeOf(codeOf(format), width, height));
        // The same payload is decoded over two different fills. A byte the decoder did not write
        // would keep 0x00 in one buffer and 0xFF in the other, and the comparison would fail.
        Bytes zeros(size, 0x00), ones(size, 0xFF);
        auto decode = [&](Bytes& output) {
            const OutputBytes out(output.data(), output.size());
            const PayloadBytes in(payload.data(), payload.size());
            switch (format) {
            case TextureFormat::I4:
                decodeI4(out, in, width, height);
                break;
            case TextureFormat::I8:
            case TextureFormat::IA4:
                decode8BitTiles(out, in, width, height);
                break;
            case TextureFormat::IA8:
            case TextureFormat::RGB565:
                decode16BitTiles(out, in, width, height);
                break;
            case TextureFormat::RGB5A3:
                decodeRgb5a3(out, in, width, height);
                break;
            case TextureFormat::CMPR:
                decodeCmpr(out, in, width, height);
                break;
            }
        };
        decode(zeros);
        decode(ones);
        EXPECT_EQ(zeros, ones) << static_cast<int>(format);
    }
}

TEST(Decoders, AShortPayloadReadsAsZerosAndATooSmallOutputIsLeftAlone) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{8, 8}, {13, 9}, {5, 17}, {12, 8}, {1, 1}};
    for (TextureFormat format : allFormats) {
        for (auto [width, height] : sizes) {
            const Bytes full = sourcePayload(format, width, height, width * 31 + height);
            // The cuts leave nothing, a part of the first block, half, and all but the last byte.
            // A kept length must not exceed the full payload, so 5 relies on the smallest one, a
            // single 8-byte CMPR block for 1 x 1.
            for (std::size_t kept : {std::size_t{0}, std::size_t{5}, full.size() / 2, full.size() - 1}) {
                Bytes padded(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(kept));
                // This copy has to be made before the resize, which turns the other one into the
                // full-length payload with zeros for the lost bytes.
                const Bytes shortPayload = padded;  // exactly `kept` bytes: ASan sees any overread
                padded.resize(full.size(), 0);
                EXPECT_EQ(decodeWithProgram(codeOf(format), width, height, shortPayload),
                          decodeWithProgram(codeOf(format), width, height, padded))
                    << static_cast<int>(format) << " " << width << "x" << height << " kept " << kept;
            }
        }
        // An 8 x 8 image needs 32 bytes in CMPR and 64 in I4, so three bytes cannot hold either.
        // The decoders must then write nothing at all, not even the part that would fit.
        Bytes tooSmall(3, 0xEE);
        const Bytes payload = sourcePayload(format, 8, 8, 3);
        decodeCmpr(OutputBytes(tooSmall.data(), tooSmall.size()), PayloadBytes(payload.data(), payload.size()), 8, 8);
        decodeI4(OutputBytes(tooSmall.data(), tooSmall.size()), PayloadBytes(payload.data(), payload.size()), 8, 8);
        EXPECT_EQ(tooSmall, Bytes(3, 0xEE));
    }
}

TEST(TileRoundTrip, EncodedImagesDecodeToThemselves) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1},   {7, 3},   {8, 8}, {15, 8},
                                                             {17, 13}, {32, 16}, {3, 29}};
    for (TextureFormat format : allFormats) {
        // A CMPR raster is made of compressed blocks, not pixels, and has its own round trips
        // below.
        if (format == TextureFormat::CMPR) continue;
        for (auto [width, height] : sizes) {
            Bytes raster = randomBytes(testing::rasterSize(format, width, height), width * 100 + height);
            if (format == TextureFormat::I4) {
                // I4 holds sixteen levels, the multiples of 17, so random bytes are first brought
                // to one of them: 0xB7 becomes 0xBB. Other values could not come back equal.
                for (auto& pixel : raster) pixel = static_cast<std::uint8_t>((pixel >> 4) * 17);
            }
            if (format == TextureFormat::RGB5A3) {
                // Only colours the format holds come back: take them from decoded texels.
                raster = decodedImage(format, width, height, sourcePayload(format, width, height, width + height));
            }
            const Bytes payload = encodeTiles(format, width, height, raster);
            DdsPixelFormat scratch{};
            EXPECT_EQ(static_cast<std::int64_t>(payload.size()),
                      setPixelFormat(codeOf(format), width, height, scratch));
            // Images are compared, not payloads, because two texels can show the same colour:
            // 0x7000 and 0x8000 both decode to opaque black in RGB5A3.
            EXPECT_EQ(decodedImage(format, width, height, payload), raster)
                << static_cast<int>(format) << " " << width << "x" << height;
        }
    }
}

TEST(TileRoundTrip, CmprBlocksDecodeToThemselves) {
    // Both sides are multiples of 8, so the tiles are full and the payload is just as long as the
    // blocks. The next test takes the sizes where this does not hold.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{8, 8}, {16, 8}, {8, 24}, {40, 16}, {64, 64}};
    for (auto [width, height] : sizes) {
        const Bytes blocks = randomBytes(testing::rasterSize(TextureFormat::CMPR, width, height), width * height);
        const Bytes payload = encodeTiles(TextureFormat::CMPR, width, height, blocks);
        EXPECT_EQ(payload.size(), blocks.size());
        EXPECT_EQ(decodedImage(TextureFormat::CMPR, width, height, payload), blocks) << width << "x" << height;
    }
}

// Other sizes: every block whose slot in the tiled data lies inside the
// payload comes back, the others are zero.
TEST(TileRoundTrip, CmprAtOtherSizesKeepsEveryBlockThePayloadHolds) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{12, 8}, {8, 12}, {6, 6}, {13, 9}, {20, 20}, {1, 1}};
    for (auto [width, height] : sizes) {
        const Bytes blocks = randomBytes(testing::rasterSize(TextureFormat::CMPR, width, height), width + height);
        const Bytes tiled = encodeTiles(TextureFormat::CMPR, width, height, blocks);
        DdsPixelFormat scratch{};
        const auto payloadSize = static_cast<std::size_t>(setPixelFormat(14, width, height, scratch));
        // encodeTiles lays out whole tiles, while the payload size counts the image's blocks
        // alone, so the end is cut off: at 12 x 8, 64 bytes become 48.
        const Bytes payload(tiled.begin(), tiled.begin() + static_cast<std::ptrdiff_t>(payloadSize));
        const Bytes image = decodedImage(TextureFormat::CMPR, width, height, payload);
        const std::size_t across = (width + 3) / 4, down = (height + 3) / 4;
        std::size_t kept = 0;
        for (std::size_t row = 0; row < down; ++row) {
            for (std::size_t column = 0; column < across; ++column) {
                // Tiles are two blocks wide and high, and a row with an odd number of blocks still
                // takes a whole last tile, hence the rounding up of across / 2.
                const std::size_t tile = (row / 2) * ((across + 1) / 2) + column / 2;
                // The end of the block's eight bytes in the tiled data. At 12 x 8, row 0 column 2
                // is slot 4 and ends at 40, inside the 48 bytes; row 1 column 2 is slot 6 and ends
                // at 56, so it must decode to zeros.
                const std::size_t slotEnd = (tile * 4 + (row % 2) * 2 + column % 2) * 8 + 8;
                const std::size_t at = (row * across + column) * 8;
                const Bytes got(image.begin() + at, image.begin() + at + 8);
                if (slotEnd <= payloadSize) {
                    EXPECT_EQ(got, Bytes(blocks.begin() + at, blocks.begin() + at + 8)) << width << "x" << height;
                    ++kept;
                } else {
                    EXPECT_EQ(got, Bytes(8, 0)) << width << "x" << height;
                }
            }
        }
        // Keeps the test from passing on zero blocks alone.
        EXPECT_GT(kept, 0u);
    }
}

// The untiling walk texel by texel, the slow obvious way: the reference the
// decoders' whole-tile paths are checked against.
struct ReferenceTiles {
    // Tile sizes count texels, pixelBytes counts output bytes: an RGB5A3 texel of two bytes
    // becomes a pixel of four.
    std::uint32_t tileWidth, tileHeight, texelBits, pixelBytes;
};

ReferenceTiles referenceTilesOf(TextureFormat format) {
    switch (format) {
    case TextureFormat::I4:
        return {8, 8, 4, 1};
    case TextureFormat::I8:
    case TextureFormat::IA4:
        return {8, 4, 8, 1};
    case TextureFormat::RGB5A3:
        return {4, 4, 16, 4};
    // IA8 and RGB565 share this layout. CMPR must not get here, as it would be read as 16-bit
    // texels; referenceDecode deals with it before asking.
    default:
        return {4, 4, 16, 2};
    }
}

// Gives the reference the same rule for cut payloads as the decoders: what is missing reads as
// zero, byte by byte, even in the middle of a texel or block.
std::uint8_t payloadByteOrZero(const Bytes& payload, std::uint64_t offset) {
    return offset < payload.size() ? payload[offset] : 0;
}

// texel counts in payload order, tile after tile, not by image position. The caller has to provide
// room at pixel for as many bytes as the format writes: one, two or four.
void referencePixel(TextureFormat format, const Bytes& payload, std::uint64_t texel, std::uint8_t* pixel) {
    if (format == TextureFormat::I4) {
        const std::uint8_t byte = payloadByteOrZero(payload, texel / 2);
        // The even texel of a pair is the high nibble: texel 3 is the low nibble of byte 1.
        pixel[0] = static_cast<std::uint8_t>((texel % 2 == 0 ? byte >> 4 : byte & 0xf) * 17);
        return;
    }
    if (format == TextureFormat::I8 || format == TextureFormat::IA4) {
        pixel[0] = payloadByteOrZero(payload, texel);
        return;
    }
    // Built from single bytes, so a payload ending inside a texel keeps its high byte: a lone 0x12
    // reads as 0x1200.
    const unsigned value = payloadByteOrZero(payload, texel * 2) << 8 | payloadByteOrZero(payload, texel * 2 + 1);
    if (format != TextureFormat::RGB5A3) {
        pixel[0] = static_cast<std::uint8_t>(value);
        pixel[1] = static_cast<std::uint8_t>(value >> 8);
        return;
    }
    unsigned alpha, red, green, blue;
    // The top bit picks the form. Repeating the upper bits in the lower ones makes the largest
    // value reach 255: 31 gives 248 | 7, and alpha 7 gives 224 | 28 | 3.
    if (value & 0x8000) {
        alpha = 255;
        red = (value >> 10) & 31, green = (value >> 5) & 31, blue = value & 31;
        red = red << 3 | red >> 2, green = green << 3 | green >> 2, blue = blue << 3 | blue >> 2;
    } else {
        alpha = (value >> 12) & 7;
        alpha = alpha << 5 | alpha << 2 | alpha >> 1;
        red = ((value >> 8) & 15) * 17, green = ((value >> 4) & 15) * 17, blue = (value & 15) * 17;
    }
    const unsigned bytes[] = {blue, green, red, alpha};
    for (int i = 0; i < 4; ++i) pixel[i] = static_cast<std::uint8_t>(bytes[i]);
}

// The output must already have its full size, since nothing is resized here. Bytes that belong to
// no pixel keep what they held, which the random image test relies on.
void referenceDecode(TextureFormat format, Bytes& output, const Bytes& payload, std::uint32_t width,
                     std::uint32_t height) {
    if (format == TextureFormat::CMPR) {
        const std::uint64_t across = (width + 3) / 4, down = (height + 3) / 4;
        for (std::uint64_t row = 0; row < down; ++row) {
            for (std::uint64_t column = 0; column < across; ++column) {
                const std::uint64_t tile = row / 2 * ((across + 1) / 2) + column / 2;
                // A tile is 32 bytes and its blocks go left to right, then down. At 16 x 8, row 1
                // column 2 is in tile 1 and starts at 32 + 16 = 48, and its output block is 1 * 4
                // + 2 = 6.
                const std::uint64_t source = tile * 32 + (row % 2 * 2 + column % 2) * 8;
                std::uint8_t block[8];
                for (int i = 0; i < 8; ++i) block[i] = payloadByteOrZero(payload, source + i);
                std::swap(block[0], block[1]);
                std::swap(block[2], block[3]);
                // The reference borrows this one function from the decoders, so an error in it
                // would not show up here; the ReverseIndexOrder test covers it separately.
                for (int i = 4; i < 8; ++i) reverseIndexOrder(block[i]);
                std::copy(block, block + 8, output.begin() + static_cast<std::ptrdiff_t>((row * across + column) * 8));
            }
        }
        return;
    }
    const ReferenceTiles tiles = referenceTilesOf(format);
    std::uint64_t texel = 0;
    for (std::uint32_t tileY = 0; tileY < height; tileY += tiles.tileHeight) {
        for (std::uint32_t tileX = 0; tileX < width; tileX += tiles.tileWidth) {
            for (std::uint32_t y = 0; y < tiles.tileHeight; ++y) {
                // texel moves on in the loop header so that it also counts texels the continue
                // skips. Edge tiles are stored whole: at 10 x 4, row 1 of the second tile starts
                // at texel 40 although just two texels of row 0 were used.
                for (std::uint32_t x = 0; x < tiles.tileWidth; ++x, ++texel) {
                    if (tileX + x >= width || tileY + y >= height) continue;
                    const std::uint64_t pixel = std::uint64_t{tileY + y} * width + tileX + x;
                    referencePixel(format, payload, texel, output.data() + pixel * tiles.pixelBytes);
                }
            }
        }
    }
}

// Where the two first differ (a length difference counts), or -1.
std::ptrdiff_t firstDifference(const Bytes& actual, const Bytes& expected) {
    // The form with both ends stops at the shorter vector instead of reading past it. If one is
    // the beginning of the other, the result is the shorter length: 2 for lengths 2 and 3.
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return a == actual.end() && e == expected.end() ? -1 : a - actual.begin();
}

// Goes through decodeTiles, which picks the decoder by format code, and writes into the caller's
// buffer, so the caller decides its size and first contents.
void decodeInto(TextureFormat format, Bytes& output, const Bytes& payload, std::uint32_t width, std::uint32_t height) {
    decodeTiles(codeOf(format), OutputBytes(output.data(), output.size()), PayloadBytes(payload.data(), payload.size()),
                width, height);
}

// Runs the test body with and without the wide vector code (where the
// processor has it), restoring it afterwards.
class DecodersInBothWidths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // preferWideLanes returns the setting now in force. Asking for wide code on a processor
        // without it gives false, which differs from the parameter, and the test is skipped
        // instead of running the narrow code twice.
        if (preferWideLanes(GetParam()) != GetParam()) GTEST_SKIP() << "no wide vector code on this processor";
    }
    // Runs after a skipped test too. Without it the narrow setting would carry over into whatever
    // test runs next in the same process.
    void TearDown() override { preferWideLanes(true); }
};
INSTANTIATE_TEST_SUITE_P(Lanes, DecodersInBothWidths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wide" : "Narrow"; });

// Random sizes (tile counts odd and even, edge tiles, cut payloads) and
// random texels: every output byte as the reference makes it, and the bytes
// no pixel reaches left as they were.
TEST_P(DecodersInBothWidths, MatchATexelByTexelReferenceOnRandomImages) {
    // Made anew for each run with a fixed seed, so the narrow and the wide run see the same
    // images. An extra draw, or a change in the order of formats, alters the images that follow.
    std::mt19937 generator(2024);
    for (TextureFormat format : allFormats) {
        for (int round = 0; round < 60; ++round) {
            // The first 40 rounds stay at widths up to 80, where edge tiles weigh most; the last
            // 20 go up to 700 for long runs of whole tiles.
            const std::uint32_t width = 1 + generator() % (round < 40 ? 80 : 700);
            const std::uint32_t height = 1 + generator() % 40;
            Bytes payload = sourcePayload(format, width, height, generator());
            // Every fifth round cuts the payload to a random length, from empty to complete; the +
            // 1 makes the full length possible.
            if (round % 5 == 4) payload.resize(generator() % (payload.size() + 1));
            const auto size = static_cast<std::size_t>(outputSizeOf(codeOf(format), width, height));
            // Both buffers start with the same fill, so bytes that neither side writes compare
            // equal, while a stray write by the decoder shows unless it happens to be 0xA5.
            Bytes expected(size, 0xA5), actual(size, 0xA5);
            referenceDecode(format, expected, payload, width, height);
            decodeInto(format, actual, payload, width, height);
            ASSERT_EQ(firstDifference(actual, expected), -1)
                << static_cast<int>(format) << " " << width << "x" << height << " payload " << payload.size();
        }
    }
}

// Every texel value once, in each whole-tile path.
TEST_P(DecodersInBothWidths, MatchTheReferenceForEverySixteenBitTexel) {
    // 65536 texels of two bytes, just what a 256 x 256 image of 4 x 4 tiles takes, with no edge
    // tiles and nothing left over.
    Bytes payload(0x20000);
    for (std::size_t texel = 0; texel < 0x10000; ++texel) {
        payload[2 * texel] = static_cast<std::uint8_t>(texel >> 8);
        payload[2 * texel + 1] = static_cast<std::uint8_t>(texel);
    }
    // IA8 also stands for RGB565 here: both only have their bytes exchanged, by the same
    // decode16BitTiles.
    for (TextureFormat format : {TextureFormat::RGB5A3, TextureFormat::IA8}) {
        const std::uint32_t width = 256, height = 256;
        const auto size = static_cast<std::size_t>(outputSizeOf(codeOf(format), width, height));
        Bytes expected(size, 0), actual(size, 0);
        referenceDecode(format, expected, payload, width, height);
        decodeInto(format, actual, payload, width, height);
        EXPECT_EQ(firstDifference(actual, expected), -1) << static_cast<int>(format);
    }
}

}  // namespace
}  // namespace fontsheet
