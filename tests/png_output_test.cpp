// The PNG output of the glyph sheets: DDS bands to PNG pixels, the store that
// keeps the last complete image, PNG files decoded again, and the outputs'
// diagnostics.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/run_context.hpp"
#include "export/exports.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"
#include "png/png_file.hpp"
#include "png/png_stream.hpp"
#include "sheets/pixel_conversion.hpp"
#include "sheets/sheet_store.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::colourOf565;
using testing::DecodedPng;
using testing::decodePng;
using testing::meaningOf;
using testing::TemporaryDirectory;

using testing::codeOf;

// The writer's failure as text, empty when it succeeded.
bool writePngFile(const fs::path& target, const PixelImage& image, std::uint32_t firstRow, std::uint32_t rowCount,
                  std::string& failure) {
    // The qualified name picks the library's function, which reports through its return value. The
    // text is assigned on success too, so a message from an earlier call cannot linger in a string
    // that a test reuses.
    const MaybeFailure result = fontsheet::writePngFile(target, image, firstRow, rowCount);
    failure = result ? result->message : std::string();
    return !result;
}

// The failure's text; empty for none.
std::string messageOf(const MaybeFailure& failure) { return failure ? failure->message : std::string(); }

// The 0xAA fill marks bytes that no conversion has touched, which lets a test prove that a refused
// band wrote nothing. Width and channels must be set before rowBytes() is asked for the size.
PixelImage blankImage(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
    PixelImage image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(image.rowBytes() * height, 0xAA);
    return image;
}

// Copies one pixel as its channel bytes: with 4 channels, x = 2 starts 8 bytes into the row.
// Coordinates are not checked, so callers must stay inside the image.
std::vector<std::uint8_t> pixelAt(const PixelImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* at = image.row(y) + std::size_t{x} * image.channels;
    return {at, at + image.channels};
}

// The conversion test below loops over this list, so a newly supported format needs an entry here
// to be covered by it.
constexpr std::array allFormats{TextureFormat::I4,     TextureFormat::I8,     TextureFormat::IA4, TextureFormat::IA8,
                                TextureFormat::RGB565, TextureFormat::RGB5A3, TextureFormat::CMPR};

// Converts random rasters band by band, then compares each pixel with what the test support's own
// decoder says the raster means.
TEST(PixelConversion, EveryFormatsBandsAtOddSizesGiveThePixelsTheyMean) {
    struct Case {
        std::uint32_t width, height;
    };
    // The sizes include partial CMPR blocks and short last bands: 17 rows split into 8, 8 and 1,
    // and 11 rows into 8 and 3. The smaller heights give a single band.
    const Case sizes[] = {{1, 1}, {13, 5}, {6, 6}, {3, 17}, {17, 11}};
    std::uint32_t seed = 7;
    for (TextureFormat format : allFormats) {
        const std::uint8_t code = codeOf(format);
        for (const Case& size : sizes) {
            const Bytes raster = testing::randomRaster(format, size.width, size.height, seed++);
            // The band offsets below are computed with imageBytesOf, so a disagreement about the
            // total size must stop the test before the raster is sliced.
            ASSERT_EQ(imageBytesOf(code, size.width, size.height), raster.size());
            PixelImage image = blankImage(size.width, size.height, pngChannelsOf(code));
            // Bands of 8 rows and a shorter last one, as the glyph blocks hand them over.
            for (std::uint32_t first = 0; first < size.height; first += 8) {
                const std::uint32_t rows = std::min<std::uint32_t>(8, size.height - first);
                // The bytes ahead of a band equal the size of an image that ends where the band
                // starts. This holds for CMPR because 8 is a multiple of its block height of 4: at
                // width 13, row 8 comes after two rows of four 8-byte blocks, 64 bytes in.
                const std::size_t offset = imageBytesOf(code, size.width, first);
                const std::span<const std::uint8_t> band(raster.data() + offset, imageBytesOf(code, size.width, rows));
                ASSERT_TRUE(convertBand(code, first, rows, band, image));
            }
            for (std::uint32_t y = 0; y < size.height; ++y)
                for (std::uint32_t x = 0; x < size.width; ++x)
                    ASSERT_EQ(pixelAt(image, x, y), meaningOf(format, raster, size.width, x, y))
                        << static_cast<int>(code) << " at " << size.width << "x" << size.height << " (" << x << ", "
                        << y << ")";
        }
    }
}

TEST(PixelConversion, ColourTypesFollowTheFormats) {
    const std::pair<TextureFormat, int> expected[] = {
        {TextureFormat::I4, 1},     {TextureFormat::I8, 1},     {TextureFormat::IA4, 2}, {TextureFormat::IA8, 2},
        {TextureFormat::RGB565, 3}, {TextureFormat::RGB5A3, 4}, {TextureFormat::CMPR, 4}};
    for (const auto& [format, channels] : expected) EXPECT_EQ(pngChannelsOf(codeOf(format)), channels);
    // Zero channels is the answer for a code with no PNG form, for an unused low value as well as
    // the largest byte.
    EXPECT_EQ(pngChannelsOf(6), 0);
    EXPECT_EQ(pngChannelsOf(255), 0);
}

// Fixed values, written apart from the oracle of the test above: short
// channels widen by replicating their high bits.
TEST(PixelConversion, ShortChannelsWidenAsReadersShowThem) {
    struct Case {
        TextureFormat format;
        std::vector<std::uint8_t> ddsBytes;  // one pixel, little-endian
        std::vector<std::uint8_t> pixel;
    };
    // In the third case the bytes 21 08 form 0x0821, whose fields are red 1, green 1 and blue 1.
    // Five bits widen as (1 << 3) | (1 >> 2) = 8 and six bits as (1 << 2) | (1 >> 4) = 4, giving
    // 8, 4, 8. The fourth case, 0x8410, sets just the top bit of each field and gives 132, 130,
    // 132.
    const Case cases[] = {
        {TextureFormat::RGB565, {0x00, 0x00}, {0, 0, 0}},
        {TextureFormat::RGB565, {0xFF, 0xFF}, {255, 255, 255}},
        {TextureFormat::RGB565, {0x21, 0x08}, {8, 4, 8}},
        {TextureFormat::RGB565, {0x10, 0x84}, {132, 130, 132}},
        {TextureFormat::RGB565, {0xEF, 0x7B}, {123, 125, 123}},
        {TextureFormat::RGB565, {0x00, 0xF8}, {255, 0, 0}},
        {TextureFormat::RGB565, {0xE0, 0x07}, {0, 255, 0}},
        {TextureFormat::RGB565, {0x1F, 0x00}, {0, 0, 255}},
        // Alpha high, luminance low.
        {TextureFormat::IA4, {0x0F}, {255, 0}},
        {TextureFormat::IA4, {0xF0}, {0, 255}},
        {TextureFormat::IA4, {0x5A}, {170, 85}},
    };
    for (const Case& c : cases) {
        const std::uint8_t code = codeOf(c.format);
        PixelImage image = blankImage(1, 1, pngChannelsOf(code));
        ASSERT_TRUE(convertBand(code, 0, 1, c.ddsBytes, image));
        EXPECT_EQ(pixelAt(image, 0, 0), c.pixel) << static_cast<int>(code) << " " << int{c.ddsBytes[0]};
    }
}

// Red 0xF800 and blue 0x001F; indices 0, 1, 2, 3 along every row.
Bytes cmprBlock(std::uint16_t colour0, std::uint16_t colour1) {
    // Both colours are stored low byte first, followed by one index byte for each row. 0xE4 is 11
    // 10 01 00 in binary, and the leftmost pixel takes the lowest two bits, hence the order 0, 1,
    // 2, 3.
    return {static_cast<std::uint8_t>(colour0),
            static_cast<std::uint8_t>(colour0 >> 8),
            static_cast<std::uint8_t>(colour1),
            static_cast<std::uint8_t>(colour1 >> 8),
            0xE4,
            0xE4,
            0xE4,
            0xE4};
}

// When colour0 is the larger number, indices 2 and 3 are blends by thirds. Red to blue gives (2 *
// 255 + 0) / 3 = 170 red with 255 / 3 = 85 blue for index 2, and the reverse for index 3.
TEST(PixelConversion, CmprWithColour0AboveColour1HasFourOpaqueColours) {
    PixelImage image = blankImage(4, 4, 4);
    ASSERT_TRUE(convertBand(codeOf(TextureFormat::CMPR), 0, 4, cmprBlock(0xF800, 0x001F), image));
    for (std::uint32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(pixelAt(image, 0, y), (std::vector<std::uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(pixelAt(image, 1, y), (std::vector<std::uint8_t>{0, 0, 255, 255}));
        EXPECT_EQ(pixelAt(image, 2, y), (std::vector<std::uint8_t>{170, 0, 85, 255}));
        EXPECT_EQ(pixelAt(image, 3, y), (std::vector<std::uint8_t>{85, 0, 170, 255}));
    }
}

TEST(PixelConversion, CmprWithColour0NotAboveColour1HasTheAverageAndTransparentBlack) {
    // The second pair has equal colours, which pins down the boundary: the four-colour mode needs
    // colour0 strictly above colour1.
    for (const auto& [colour0, colour1] : {std::pair<std::uint16_t, std::uint16_t>{0x001F, 0xF800}, {0x001F, 0x001F}}) {
        PixelImage image = blankImage(4, 4, 4);
        ASSERT_TRUE(convertBand(codeOf(TextureFormat::CMPR), 0, 4, cmprBlock(colour0, colour1), image));
        const auto first = colourOf565(colour0), second = colourOf565(colour1);
        std::vector<std::uint8_t> average(4, 255);
        // The sum is formed as int and so cannot overflow a byte; the division drops the half.
        for (int c = 0; c < 3; ++c) average[c] = static_cast<std::uint8_t>((first[c] + second[c]) / 2);
        EXPECT_EQ(pixelAt(image, 0, 2), (std::vector<std::uint8_t>{first[0], first[1], first[2], 255}));
        EXPECT_EQ(pixelAt(image, 1, 2), (std::vector<std::uint8_t>{second[0], second[1], second[2], 255}));
        EXPECT_EQ(pixelAt(image, 2, 2), average);
        EXPECT_EQ(pixelAt(image, 3, 2), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    }
    // The same average as a fixed number, so that the check does not rest on colourOf565: (0 +
    // 255) / 2 gives 127 for red and blue.
    PixelImage image = blankImage(4, 4, 4);
    ASSERT_TRUE(convertBand(codeOf(TextureFormat::CMPR), 0, 4, cmprBlock(0x001F, 0xF800), image));
    EXPECT_EQ(pixelAt(image, 2, 0), (std::vector<std::uint8_t>{127, 0, 127, 255}));
}

TEST(PixelConversion, CmprEdgeBlocksFillOnlyThePixelsInsideTheImage) {
    // 5 x 5 pixels: 2 x 2 blocks, of which only the first column and row of
    // the right and bottom blocks lie inside.
    Bytes blocks;
    // The blocks run left to right, then down: red, green, blue, white. A colour1 of 0 lies below
    // each of them, so the four-colour mode applies.
    for (std::uint16_t colour : {0xF800, 0x07E0, 0x001F, 0xFFFF}) testing::appendBytes(blocks, cmprBlock(colour, 0));
    for (std::size_t block = 0; block < 4; ++block)
        for (std::size_t row = 4; row < 8; ++row) blocks[block * 8 + row] = 0;  // every pixel colour0
    PixelImage image = blankImage(5, 5, 4);
    ASSERT_TRUE(convertBand(codeOf(TextureFormat::CMPR), 0, 5, blocks, image));
    // Pixel (3, 3) is the last one of the first block. The other three checks are the nearest
    // pixels of the right, bottom and corner blocks, where a wrong block stride or a missing clip
    // would show.
    EXPECT_EQ(pixelAt(image, 3, 3), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(image, 4, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(image, 0, 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(image, 4, 4), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

// Each refusal breaks one condition while the others hold where possible, and the image is
// compared with its fill afterwards. Conversion has to check everything before it writes its first
// pixel.
TEST(PixelConversion, BandsThatDoNotFitAreRefusedWithoutReadingPastThem) {
    const std::uint8_t i8 = codeOf(TextureFormat::I8), cmpr = codeOf(TextureFormat::CMPR);
    const Bytes bytes(64, 1);
    const std::span<const std::uint8_t> all(bytes);
    PixelImage grey = blankImage(4, 8, 1);
    EXPECT_FALSE(convertBand(i8, 0, 8, all.first(31), grey));  // one byte short
    // Eight rows need 32 bytes and 64 are offered, so the row range 4 to 12 in an image of 8 rows
    // is what must cause the refusal.
    EXPECT_FALSE(convertBand(i8, 4, 8, all, grey));  // rows past the image
    // CMPR becomes 4 channels, while this image was laid out for 1; writing it would run past the
    // rows.
    EXPECT_FALSE(convertBand(cmpr, 0, 4, all, grey));  // wrong channels
    EXPECT_FALSE(convertBand(6, 0, 4, all, grey));  // unsupported code
    PixelImage rgba = blankImage(4, 8, 4);
    // CMPR rows come in blocks of 4, so a band starting at row 2 has no block boundary to begin
    // from.
    EXPECT_FALSE(convertBand(cmpr, 2, 4, all, rgba));  // not on a block row
    // A 4 by 8 image is two blocks of 8 bytes, so 15 bytes are one short of the 16 needed.
    EXPECT_FALSE(convertBand(cmpr, 0, 8, all.first(15), rgba));
    EXPECT_EQ(grey.pixels, Bytes(32, 0xAA));
    // Exactly 32 bytes are enough, which shows that the 31-byte refusal above is not off by one.
    EXPECT_TRUE(convertBand(i8, 0, 8, all.first(32), grey));
}

// Hands a whole raster over in bands of 8 rows.
void handOver(SheetSink& consumer, TextureFormat format, std::uint32_t width, std::uint32_t height, const Bytes& raster,
              bool complete = true) {
    // Follows the order a sink expects: one begin, bands from the top down, one end. The image is
    // announced as a single sheet of the full height. Passing false for complete delivers the same
    // bands but ends the image as abandoned.
    const std::uint8_t code = codeOf(format);
    consumer.beginImage({code, width, height, 1, height, {}});
    for (std::uint32_t first = 0; first < height; first += 8) {
        const std::uint32_t rows = std::min<std::uint32_t>(8, height - first);
        consumer.addBand(first, rows,
                         std::span<const std::uint8_t>(raster).subspan(imageBytesOf(code, width, first),
                                                                       imageBytesOf(code, width, rows)));
    }
    consumer.endImage(complete);
}

// The same to every sink of the exports, as the glyph block reader does.
void handOver(const ExportSinks& exports, TextureFormat format, std::uint32_t width, std::uint32_t height,
              const Bytes& raster, bool complete = true) {
    // One sink receives the entire image before the next one sees its beginning.
    for (SheetSink* sink : exports.sinks()) handOver(*sink, format, width, height, raster, complete);
}

// Converts the raster as a single band. Tests use it as the expected value for images handed over
// in bands of 8 rows, so the result must not depend on how the rows were split.
PixelImage converted(TextureFormat format, std::uint32_t width, std::uint32_t height, const Bytes& raster) {
    PixelImage image = blankImage(width, height, pngChannelsOf(codeOf(format)));
    EXPECT_TRUE(convertBand(codeOf(format), 0, height, raster, image));
    return image;
}

TEST(SheetStore, KeepsTheLastCompleteImage) {
    SheetStore store;
    // Before the first image there is neither a picture nor a refusal, which is how a caller can
    // tell "nothing came" from "something was refused".
    EXPECT_EQ(store.image(), nullptr);
    EXPECT_FALSE(store.refusal());
    const Bytes first = testing::randomRaster(TextureFormat::RGB565, 9, 19, 1);
    const Bytes second = testing::randomRaster(TextureFormat::CMPR, 7, 21, 2);
    // The 19 rows arrive as bands of 8, 8 and 3, so the store has to accept a short last band.
    handOver(store, TextureFormat::RGB565, 9, 19, first);
    ASSERT_NE(store.image(), nullptr);
    EXPECT_EQ(store.image()->pixels, converted(TextureFormat::RGB565, 9, 19, first).pixels);
    handOver(store, TextureFormat::CMPR, 7, 21, second);
    ASSERT_NE(store.image(), nullptr);
    EXPECT_EQ(store.image()->channels, 4);
    EXPECT_EQ(store.image()->pixels, converted(TextureFormat::CMPR, 7, 21, second).pixels);
    // The description must change together with the pixels, or a caller would read CMPR pixels
    // with the earlier RGB565 sizes.
    EXPECT_EQ(store.info().code, codeOf(TextureFormat::CMPR));
    EXPECT_EQ(store.info().height, 21u);
    EXPECT_FALSE(store.refusal());
}

TEST(SheetStore, AnAbandonedImageLeavesTheEarlierOne) {
    SheetStore store;
    const Bytes first = testing::randomRaster(TextureFormat::I8, 5, 9, 3);
    handOver(store, TextureFormat::I8, 5, 9, first);
    // All 20 rows are delivered here, and just the final false marks the image as abandoned. Full
    // coverage alone must not make the store adopt it.
    handOver(store, TextureFormat::IA8, 6, 20, testing::randomRaster(TextureFormat::IA8, 6, 20, 4), false);
    ASSERT_NE(store.image(), nullptr);
    // I8 maps each byte to one grey pixel, so the raster itself serves as the expected image.
    EXPECT_EQ(store.image()->pixels, first);
    EXPECT_EQ(store.info().code, codeOf(TextureFormat::I8));
    EXPECT_EQ(store.info().width, 5u);
}

// Being refused differs from being abandoned: a complete image that is too large still counts as
// the latest one, so the earlier picture goes away instead of being passed off as the font's last
// sheets.
TEST(SheetStore, AnImageBeyondTheLimitIsRefusedAndReplacesTheEarlierOne) {
    SheetStore store(100);
    handOver(store, TextureFormat::I8, 10, 10, testing::randomRaster(TextureFormat::I8, 10, 10, 5));
    ASSERT_NE(store.image(), nullptr);  // exactly the limit
    // One more row makes 110 bytes against the limit of 100.
    handOver(store, TextureFormat::I8, 10, 11, testing::randomRaster(TextureFormat::I8, 10, 11, 6));
    EXPECT_EQ(store.image(), nullptr);
    ASSERT_TRUE(store.refusal());
    EXPECT_EQ(store.refusal()->message,
              "an image of 10 by 11 pixels takes more than the 100 bytes of pixels kept for a PNG");
    // The description is that of the refused image, which allows a message to name its size.
    EXPECT_EQ(store.info().height, 11u);
    // Wrapping 64-bit sizes are refused the same way.
    store.beginImage({codeOf(TextureFormat::CMPR), 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, {}});
    store.endImage(true);
    EXPECT_EQ(store.image(), nullptr);
    ASSERT_TRUE(store.refusal());
    EXPECT_NE(store.refusal()->message.find("4294967295 by 4294967295"), std::string::npos) << store.refusal()->message;
    // A later image that fits is kept again.
    const Bytes small = testing::randomRaster(TextureFormat::I4, 3, 3, 7);
    handOver(store, TextureFormat::I4, 3, 3, small);
    ASSERT_NE(store.image(), nullptr);
    EXPECT_EQ(store.image()->pixels, small);
    // Accepting an image also clears the old refusal, so one oversized block does not spoil the
    // sheets that follow it.
    EXPECT_FALSE(store.refusal());
}

TEST(SheetStore, BandsThatDoNotCoverTheImageAreRefused) {
    // The raster has 17 rows although the image has 16. That gives the case with rows past the
    // image real bytes to pass, so the row count is what gets refused and not a lack of data.
    const Bytes raster = testing::randomRaster(TextureFormat::I8, 4, 17, 8);
    const std::span<const std::uint8_t> bytes(raster);
    struct Case {
        const char* what;
        struct Band {
            std::uint32_t first, rows;
            std::size_t bytes;
        };
        std::vector<Band> bands;
        std::string refusal;
    };
    // Bands must start where the previous one ended. In the second case the band at row 8 comes
    // first and is refused at once; the correct band for row 0 that follows neither repairs the
    // image nor replaces the message.
    const Case cases[] = {
        {"a missing band", {{0, 8, 32}}, "only 8 of 16 rows were handed over"},
        {"bands out of order", {{8, 8, 32}, {0, 8, 32}}, "a band of 32 bytes for rows 8 to 16 does not fit the image"},
        {"a short band", {{0, 8, 32}, {8, 8, 31}}, "a band of 31 bytes for rows 8 to 16 does not fit the image"},
        {"rows past the image", {{0, 8, 32}, {8, 9, 36}}, "a band of 36 bytes for rows 8 to 17 does not fit the image"},
    };
    for (const Case& c : cases) {
        SheetStore store;
        // A complete image goes in first, so a null image afterwards shows that a refusal discards
        // it rather than that nothing was ever stored.
        handOver(store, TextureFormat::I8, 4, 16, raster);
        store.beginImage({codeOf(TextureFormat::I8), 4, 16, 2, 8, {}});
        // The width is 4 and I8 takes one byte a pixel, so a band's offset is its first row times
        // 4.
        for (const auto& band : c.bands)
            store.addBand(band.first, band.rows, bytes.subspan(std::size_t{band.first} * 4, band.bytes));
        store.endImage(true);
        EXPECT_EQ(store.image(), nullptr) << c.what;
        EXPECT_EQ(store.refusal() ? store.refusal()->message : std::string(), c.refusal) << c.what;
    }
}

// Treats the interleaved channels as one wide I8 raster: 13 pixels of 3 channels are 39 random
// bytes a row.
PixelImage randomImage(std::uint32_t width, std::uint32_t height, std::uint8_t channels, std::uint32_t seed) {
    PixelImage image = blankImage(width, height, channels);
    image.pixels = testing::randomRaster(TextureFormat::I8, width * channels, height, seed);
    return image;
}

// Random rows for 1 to 4 channels are written and read back. The same name is used each time, so
// the later rounds also replace an existing file.
TEST(PngFile, EveryColourTypeDecodesToThePixels) {
    const TemporaryDirectory directory;
    for (std::uint8_t channels = 1; channels <= 4; ++channels) {
        const PixelImage image = randomImage(13, 7, channels, channels);
        std::string failure;
        ASSERT_TRUE(writePngFile(directory / "image.png", image, 0, image.height, failure)) << failure;
        const DecodedPng png = decodePng(directory / "image.png");
        EXPECT_EQ(png.width, 13);
        EXPECT_EQ(png.height, 7);
        EXPECT_EQ(png.channels, channels);
        EXPECT_EQ(png.pixels, image.pixels);
    }
    // One entry after four writes means that no temporary file outlived its rename.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
}

TEST(PngFile, RowsOfTheImageMakeAPngOfTheirOwn) {
    const TemporaryDirectory directory;
    const PixelImage image = randomImage(5, 12, 2, 9);
    std::string failure;
    ASSERT_TRUE(writePngFile(directory / "rows.png", image, 4, 3, failure)) << failure;
    const DecodedPng png = decodePng(directory / "rows.png");
    EXPECT_EQ(png.height, 3);
    // Rows 4, 5 and 6 were written; row(7) marks the end of the range and is not part of it.
    EXPECT_EQ(png.pixels, Bytes(image.row(4), image.row(7)));
}

TEST(PngFile, ImagesNoPngOrEncoderCanHoldAreRefusedAndNothingIsWritten) {
    const TemporaryDirectory directory;
    const fs::path target = directory / "none.png";
    std::string failure;
    EXPECT_FALSE(writePngFile(target, blankImage(0, 4, 1), 0, 4, failure));
    EXPECT_EQ(failure, "an image of 0 by 4 pixels, which no PNG can hold, for " + target.string());
    EXPECT_FALSE(writePngFile(target, blankImage(4, 4, 1), 2, 0, failure));
    // Rows 2 to 4 are asked of an image whose last row is 3. The message checked next belongs to
    // this call, since each call overwrites the string.
    EXPECT_FALSE(writePngFile(target, blankImage(4, 4, 1), 2, 3, failure));
    EXPECT_EQ(failure, "the pixels for " + target.string() + " do not form an image");
    // Rows of any length stream (the encoder keeps one); sizes past what a
    // PNG's header holds are refused before anything is created.
    const struct {
        std::uint32_t width, height;
        std::uint8_t channels;
        std::string problem;
    } streamed[] = {
        {1u << 31, 1, 4, "an image of 2147483648 by 1 pixels, which no PNG can hold"},
        {1, 1u << 31, 1, "an image of 1 by 2147483648 pixels, which no PNG can hold"},
        {4, 0, 1, "an image of 4 by 0 pixels, which no PNG can hold"},
        {4, 4, 5, "an image of 5 channels"},
    };
    for (const auto& c : streamed) {
        PngFile png(target);
        EXPECT_EQ(messageOf(png.open(c.width, c.height, c.channels)), c.problem + ", for " + target.string());
        // After a failed open, later calls return that first failure unchanged. The null pointer
        // with no rows also shows that the call gets by without any pixels.
        EXPECT_EQ(messageOf(png.writeRows(nullptr, 0)), messageOf(png.failure()));
        EXPECT_EQ(messageOf(png.commit()), messageOf(png.failure()));
        // Checked while the object still exists, so an open that created a temporary file and left
        // it to the destructor would be caught.
        EXPECT_TRUE(fs::is_empty(directory.path()));
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(directory.path()));
}

// 16 MiB of grey rows, handed over a few at a time: the first half noise,
// which deflate cannot shrink and is stored, the second half blank, which
// compresses to almost nothing once the compressor tries again.
TEST(PngFile, LargeImagesStreamRowByRowAndStoreWhatCannotBeCompressed) {
    const TemporaryDirectory directory;
    constexpr std::uint32_t side = 4096;
    PixelImage image = blankImage(side, side, 1);
    const Bytes noise = testing::randomRaster(TextureFormat::I8, side, side / 2, 13);
    std::copy(noise.begin(), noise.end(), image.pixels.begin());
    std::fill(image.pixels.begin() + static_cast<std::ptrdiff_t>(noise.size()), image.pixels.end(), 0);
    {
        PngFile png(directory / "large.png");
        ASSERT_EQ(messageOf(png.open(side, side, 1)), "");
        // The last call is a short one: 40 calls of 100 rows leave 96 of the 4096.
        for (std::uint32_t row = 0; row < side; row += 100)
            ASSERT_EQ(messageOf(png.writeRows(image.row(row), std::min<std::uint32_t>(100, side - row))), "");
        // past the last row
        EXPECT_EQ(messageOf(png.writeRows(image.row(0), 1)), "more rows than the PNG image holds");
        // All the image's rows were written correctly, yet the surplus row makes the commit fail.
        // A caller that miscounts gets no file instead of one that looks complete.
        EXPECT_EQ(messageOf(png.commit()), "more rows than the PNG image holds");
    }
    // The object went out of scope without a successful commit, so both the temporary file and the
    // target must be absent.
    EXPECT_TRUE(fs::is_empty(directory.path()));

    PngFile again(directory / "large.png");
    ASSERT_EQ(messageOf(again.open(side, side, 1)), "");
    ASSERT_EQ(messageOf(again.writeRows(image.row(0), side)), "");
    ASSERT_EQ(messageOf(again.commit()), "");
    const std::uintmax_t size = fs::file_size(directory / "large.png");
    // The noise takes up 8 MiB and cannot shrink, so the file has to be larger than that. The
    // upper bound of 10 MiB leaves room for chunk and block overhead but not for another 8 MiB of
    // blank rows.
    EXPECT_GT(size, noise.size());
    EXPECT_LT(size, noise.size() + noise.size() / 4);  // the blank half stored would double it
    EXPECT_EQ(decodePng(directory / "large.png").pixels, image.pixels);
}

// A sink that takes `room` bytes, then fails as a full disk would.
class FullSink final : public PngByteSink {
public:
    explicit FullSink(std::size_t room) : room_(room) {}
    MaybeFailure write(std::span<const std::uint8_t> bytes) override {
        // A write is taken whole or not at all, and a refused one leaves the room as it was. A
        // smaller write could therefore succeed after a failure, so it is up to the encoder to
        // remember that the image has ended.
        if (bytes.size() > room_) return runFailure("no room for " + std::to_string(bytes.size()) + " bytes");
        room_ -= bytes.size();
        return std::nullopt;
    }

private:
    std::size_t room_;
};

// The failure may surface in any of the three calls, depending on the room. Whichever returns it,
// the same message must come back from failure(), writeRows() and end() afterwards.
TEST(PngEncoder, TheSinksFailureEndsTheImageAndIsKept) {
    const PixelImage image = randomImage(1000, 600, 3, 14);  // more than one chunk of compressed data
    // With no room the first write fails. The PNG signature and header chunk take 33 bytes, so 40
    // cannot hold any useful image data after them. The 300000 bytes run out amid the 1.8 million
    // bytes of noise.
    for (const std::size_t room : {std::size_t{0}, std::size_t{40}, std::size_t{300000}}) {
        SCOPED_TRACE(room);
        FullSink sink(room);
        PngEncoder encoder(sink);
        MaybeFailure failure = encoder.begin(1000, 600, 3);
        // Stops at the first failure, so that the message kept is the one from the call where it
        // arose.
        if (!failure) failure = encoder.writeRows(image.row(0), 600);
        if (!failure) failure = encoder.end();
        const std::string message = messageOf(failure);
        EXPECT_EQ(message.rfind("no room for ", 0), 0u) << message;
        EXPECT_EQ(messageOf(encoder.failure()), message);
        EXPECT_EQ(messageOf(encoder.writeRows(image.row(0), 1)), message);
        EXPECT_EQ(messageOf(encoder.end()), message);
    }
}

// Tries to create a file instead of reading the permission bits, because root can write whatever
// they say. The probe is removed again, so the directory must not hold a file of that name that
// matters.
bool canCreateFileIn(const fs::path& directory) {
    const fs::path probe = directory / "probe";
    std::FILE* file = std::fopen(probe.string().c_str(), "wb");
    if (file == nullptr) return false;
    std::fclose(file);
    fs::remove(probe);
    return true;
}

TEST(PngFile, AFailedWriteKeepsThePreviousFileWhole) {
    const PixelImage image = randomImage(6, 6, 3, 10);
    std::string failure;
    {  // a directory in the target's place
        const TemporaryDirectory directory;
        // A file cannot be renamed over a directory, so this lets the whole PNG be written and
        // fails just the last step.
        fs::create_directory(directory / "sheets.png");
        testing::writeFile(directory / "sheets.png" / "inside", testing::bytesOf("kept"));
        EXPECT_FALSE(writePngFile(directory / "sheets.png", image, 0, 6, failure));
        EXPECT_EQ(failure.rfind("cannot rename " + (directory / "sheets.png.tmp.").string(), 0), 0u) << failure;
        EXPECT_NE(failure.find(" over " + (directory / "sheets.png").string() + ": "), std::string::npos) << failure;
        EXPECT_EQ(testing::readFile(directory / "sheets.png" / "inside"), testing::bytesOf("kept"));
        // The directory itself is the one entry left, so the finished temporary file was removed
        // after the rename failed.
        EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
    }
    {  // a directory no file can be created in (root passes permissions: then /proc)
        const TemporaryDirectory directory;
        testing::writeFile(directory / "sheets.png", testing::bytesOf("earlier"));
        // Without write permission no entry can be added, while the existing file stays readable.
        fs::permissions(directory.path(), fs::perms::owner_read | fs::perms::owner_exec);
        const bool refused = !canCreateFileIn(directory.path());
        if (refused) {
            EXPECT_FALSE(writePngFile(directory / "sheets.png", image, 0, 6, failure));
        }
        // Permissions come back before the remaining checks, including the skip below, so that the
        // temporary directory can be cleaned up on each way out.
        fs::permissions(directory.path(), fs::perms::owner_all);
        EXPECT_EQ(testing::readFile(directory / "sheets.png"), testing::bytesOf("earlier"));
        if (!refused) {
            if (!fs::is_directory("/proc") || canCreateFileIn("/proc")) GTEST_SKIP() << "no unwritable directory";
            EXPECT_FALSE(writePngFile("/proc/sheets.png", image, 0, 6, failure));
        }
        // The message comes from whichever branch ran: the read-only directory, or /proc when
        // permissions did not stop the process.
        EXPECT_EQ(failure.rfind("cannot create a temporary file beside ", 0), 0u) << failure;
    }
}

// Standard error of code run in this process, and the run's output status.
class DiagnosticCapture {
public:
    // Swaps the buffer of std::cerr for its own and clears the run status, so a failure recorded
    // by an earlier test is not counted in this one.
    DiagnosticCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) { resetRunState(); }
    ~DiagnosticCapture() {
        // The stream must get its old buffer back before captured_ is destroyed, or later output
        // would go to a dead buffer. The second reset keeps a failure provoked here from reaching
        // the next test.
        std::cerr.rdbuf(previous_);
        resetRunState();
    }
    std::string text() const { return captured_.str(); }

private:
    // Must stay declared ahead of previous_: members are initialised in this order, and the
    // initialiser of previous_ already uses this buffer.
    std::ostringstream captured_;
    std::streambuf* previous_;
};

TEST(PngExport, WritesTheLastCompleteStackedImageBandByBand) {
    const TemporaryDirectory directory;
    ExportRequest request;
    request.png = directory / "sheets.png";
    EXPECT_TRUE(request.needsSheets());
    ExportSinks sinks(request);
    ASSERT_FALSE(sinks.sinks().empty());
    // Rows of 3000 RGBA pixels: each band is converted in several pieces.
    const Bytes wide = testing::randomRaster(TextureFormat::CMPR, 3000, 44, 12);
    const Bytes raster = testing::randomRaster(TextureFormat::RGB5A3, 11, 14, 11);
    const DiagnosticCapture diagnostics;
    handOver(sinks, TextureFormat::CMPR, 3000, 44, wide);
    // The lambda finishes the export and decodes the file in one expression, because the PNG is
    // put in place by finish() and cannot be read before it.
    const DecodedPng first = [&] {
        sinks.finish(FontContents{});
        return decodePng(request.png);
    }();
    EXPECT_EQ(first.channels, 4);
    EXPECT_EQ(first.pixels, converted(TextureFormat::CMPR, 3000, 44, wide).pixels);

    // A second export to the same path, so there is a finished file whose survival can be checked
    // while the new one is still being collected.
    ExportSinks later(request);
    handOver(later, TextureFormat::RGB5A3, 11, 14, raster);
    // An image abandoned part way leaves the one before.
    handOver(later, TextureFormat::I8, 5, 9, testing::randomRaster(TextureFormat::I8, 5, 9, 3), false);
    EXPECT_EQ(decodePng(request.png).pixels, first.pixels);  // nothing is put in place during the walk
    // The abandoned I8 image came last, but the RGB5A3 image before it is the last complete one
    // and is what has to be written.
    later.finish(FontContents{});
    EXPECT_EQ(diagnostics.text(), "");
    EXPECT_FALSE(anyRunFailure());
    const DecodedPng png = decodePng(request.png);
    EXPECT_EQ(png.channels, 4);
    EXPECT_EQ(png.pixels, converted(TextureFormat::RGB5A3, 11, 14, raster).pixels);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
}

// Covers three ways to end without a PNG: no image arrived, the image has no pixels, or the file
// cannot be put in place. Each must print one diagnostic and mark the run as failed.
TEST(PngExport, APngTheFontCannotGiveIsAFailure) {
    const TemporaryDirectory directory;
    const fs::path target = directory / "sheets.png";
    const std::string name = target.string();
    // An empty directory is enough to block the rename. It stays for all cases and is the one
    // entry counted at the end of each.
    fs::create_directory(directory / "taken.png");
    const std::string taken = (directory / "taken.png").string();
    const struct {
        std::string what;
        std::uint32_t width;  // of an I8 image of 40 rows; none at all when 1
        fs::path target;
        std::string diagnostic;  // its start, when `startOnly`
        bool startOnly = false;
    } cases[] = {
        {"no sheets", 1, target, "fontsheet: no glyph sheets of a supported format to write to " + name + "\n"},
        {"no pixels", 0, target,
         "fontsheet: the glyph sheets are 0 by 40 pixels, which no PNG can hold; " + name + " not written\n"},
        {"a directory in its place", 3, taken, "fontsheet: cannot rename " + taken + ".tmp.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case clears the run status, so the failure checked below
        // belongs to this case and not to the one before.
        const DiagnosticCapture diagnostics;
        ExportRequest request;
        request.png = c.target;
        ExportSinks sinks(request);
        if (c.width != 1) handOver(sinks, TextureFormat::I8, c.width, 40, Bytes(c.width * 40));
        sinks.finish(FontContents{});
        if (c.startOnly) {
            EXPECT_EQ(diagnostics.text().rfind(c.diagnostic, 0), 0u) << diagnostics.text();
            // The middle of this message holds the temporary file's name and the system's error
            // text, which vary, so just its start and end are compared.
            EXPECT_TRUE(diagnostics.text().ends_with("; " + taken + " left as it was\n")) << diagnostics.text();
        } else {
            EXPECT_EQ(diagnostics.text(), c.diagnostic);
        }
        EXPECT_TRUE(anyRunFailure());
        // Also holds in the third case, whose own target is taken.png: nothing may appear under
        // the other name.
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
    }
}

// With no PNG asked for, the absence of sheets is not a failure, unlike in the test above. The
// empty sink list tells the caller that sheets need not be handed over, and finish() stays silent.
TEST(PngExport, NoRequestNeedsNoSheetsAndWritesNothing) {
    const ExportRequest request;
    EXPECT_FALSE(request.needsSheets());
    ExportSinks sinks(request);
    EXPECT_TRUE(sinks.sinks().empty());
    const DiagnosticCapture diagnostics;
    sinks.finish(FontContents{});
    EXPECT_EQ(diagnostics.text(), "");
    EXPECT_FALSE(anyRunFailure());
}

}  // namespace
}  // namespace fontsheet
