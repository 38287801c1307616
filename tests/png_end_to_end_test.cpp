// The real program writing the glyph sheets as a PNG with -o NAME.png.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sheets/pixel_conversion.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::runProgram;
using testing::TemporaryDirectory;

// The sheets of one block stack vertically into a single image: 13 by 5 with a count of 2 should
// come out as a PNG of 13 by 10 pixels.
struct Sheets {
    TextureFormat format;
    std::uint16_t width, sheetHeight;
    std::uint32_t sheetCount;
};

// Both members are built from the same pixels, so a PNG made from the body can be compared with
// the raster directly.
struct BuiltBlock {
    Bytes body;
    Bytes raster;  // the stacked sheets in the layout of "out.dds"
};

// The fields take the sheet count less one, so two sheets pass 1. The count must be at least 1
// here, because the unsigned subtraction would wrap on 0.
BuiltBlock glyphBlockOf(const Sheets& sheets, std::uint32_t seed) {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(
        static_cast<std::uint16_t>(sheets.format), sheets.width, sheets.sheetHeight, sheets.sheetCount - 1);
    BuiltBlock block;
    block.raster = testing::randomRaster(sheets.format, sheets.width, sheets.sheetHeight * sheets.sheetCount, seed);
    block.body = testing::glyphBlockBodyFromRaster(fields, block.raster);
    return block;
}

// Decodes the file again and compares pixels rather than file bytes, so a change in compression or
// chunk sizes does not break the tests. The raster must have the stacked height, which is the
// product of sheet height and sheet count.
void expectPngOf(const fs::path& path, const Sheets& sheets, const Bytes& raster) {
    const std::uint32_t height = sheets.sheetHeight * sheets.sheetCount;
    const testing::DecodedPng png = testing::decodePng(path);
    EXPECT_EQ(png.width, sheets.width);
    EXPECT_EQ(png.height, static_cast<int>(height));
    EXPECT_EQ(png.channels, pngChannelsOf(static_cast<std::uint8_t>(sheets.format)));
    EXPECT_EQ(png.pixels, testing::meaningOf(sheets.format, raster, sheets.width, height));
}

// Each font is run twice, once plainly and once with a PNG asked for. The plain run supplies the
// expected report, so the test needs no copy of the text for each format.
TEST(PngEndToEnd, EveryFormatsSheetsBecomeOnePngAndTheReportStaysTheSame) {
    // Several bands of rows for some, odd sizes wherever the format allows them.
    const Sheets cases[] = {
        {TextureFormat::I4, 13, 5, 2},
        {TextureFormat::I8, 13, 5, 2},
        {TextureFormat::IA4, 7, 9, 3},
        {TextureFormat::IA8, 13, 5, 2},
        {TextureFormat::RGB565, 21, 7, 3},
        {TextureFormat::RGB5A3, 13, 5, 2},
        {TextureFormat::CMPR, 16, 8, 2},
        {TextureFormat::CMPR, 6, 6, 1},
        // Payloads of more than one band.
        {TextureFormat::I8, 1000, 600, 2},
        {TextureFormat::CMPR, 2048, 600, 2},
    };
    std::uint32_t seed = 40;
    for (const Sheets& sheets : cases) {
        // The width is part of the trace because I8 and CMPR appear more than once in the table.
        SCOPED_TRACE(std::to_string(static_cast<int>(sheets.format)) + " " + std::to_string(sheets.width));
        const BuiltBlock block = glyphBlockOf(sheets, seed++);
        const Bytes font = FontWriter().block("GLY1", block.body).block("INF1").bytes();
        // Separate directories keep the files of the plain run away from the check that out.dds is
        // absent.
        const TemporaryDirectory plain, png;
        const auto plainRun = testing::runOnFont(font, plain);
        testing::writeFile(png / "font.bin", font);
        const auto run = runProgram({"-n", "-o", "sheets.png", "font.bin"}, png.path());
        EXPECT_EQ(run.exitStatus, 0);
        // These fonts have no character map, so a successful run still prints this note. Comparing
        // the whole text shows that nothing else was reported.
        EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
        EXPECT_EQ(run.standardOutput, plainRun.standardOutput);
        EXPECT_FALSE(fs::exists(png / "out.dds"));
        expectPngOf(png / "sheets.png", sheets, block.raster);
    }
}

// Three glyph blocks, the last with the unsupported format 6. The second must win: a later
// supported block replaces the first, and the unsupported one replaces nothing. The run also
// covers the long option names, options after the font, and an upper-case extension.
TEST(PngEndToEnd, TheLastSupportedGlyphBlockGivesThePng) {
    const Sheets first{TextureFormat::I8, 9, 8, 1}, second{TextureFormat::RGB565, 5, 12, 2};
    const BuiltBlock firstBlock = glyphBlockOf(first, 50), secondBlock = glyphBlockOf(second, 51);
    testing::GlyphBlockFields unsupported = testing::glyphSheetFields(6, 8, 8, 0);
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", FontWriter()
                                                   .block("GLY1", firstBlock.body)
                                                   .block("GLY1", secondBlock.body)
                                                   .block("GLY1", testing::glyphBlockBody(unsupported, Bytes(32)))
                                                   .bytes());
    const auto run = runProgram({"font.bin", "--output", "Sheets.PNG", "--no-view"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
    expectPngOf(directory / "Sheets.PNG", second, secondBlock.raster);
}

// Two refusals come from having no usable sheets, the third from a supported format with a width
// of 0. An older PNG is put in place first, so the test can tell that a failed run leaves it
// alone.
TEST(PngEndToEnd, APngTheFontCannotGiveFailsAndThePreviousOneStays) {
    struct Case {
        const char* what;
        Bytes font;
        std::string standardError;  // its start
    };
    const Case cases[] = {
        {"no glyph block", FontWriter().block("INF1").bytes(),
         "fontsheet: no glyph sheets of a supported format to write to sheets.png\n"},
        {"an unsupported format",
         FontWriter().block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(7, 8, 8, 0), Bytes(64))).bytes(),
         "fontsheet: no glyph sheets of a supported format to write to sheets.png\n"},
        {"sheets without pixels",
         FontWriter().block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 0, 8, 0), {})).bytes(),
         "fontsheet: the glyph sheets are 0 by 8 pixels, which no PNG can hold; sheets.png not written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryDirectory directory;
        const fs::path previous = directory / "sheets.png";
        testing::writeFile(previous, testing::bytesOf("earlier"));
        testing::writeFile(directory / "font.bin", c.font);
        const auto run = runProgram({"-n", "-o", "sheets.png", "font.bin"}, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        // The fonts hold no character map, which standard error tells first.
        const std::string expected = testing::noCharacterMapNote + c.standardError;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The newline count below then rules out any third line.
        EXPECT_EQ(run.standardError.rfind(expected, 0), 0u) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 2) << run.standardError;
        EXPECT_EQ(testing::readFile(previous), testing::bytesOf("earlier"));
        // The two entries are font.bin and the earlier sheets.png; a temporary file left behind
        // would make three.
        EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 2);
    }
}

// Billions of rows of no pixels once took minutes to convert.
TEST(PngEndToEnd, TallSheetsWithoutPixelsEndAtOnce) {
    const TemporaryDirectory directory;
    fs::copy_file(fs::path(FONTSHEET_HOSTILE_DIRECTORY) / "zero_width_tall_sheets.fsh", directory / "font.bin");
    const auto run = runProgram({"-n", "-o", "sheets.png", "font.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 1);
    // Only the end of the message is matched, so the test does not depend on the sheet sizes
    // stored in the font.
    EXPECT_NE(run.standardError.find(", which no PNG can hold; sheets.png not written\n"), std::string::npos)
        << run.standardError;
    // With no earlier PNG in the directory, the refusal must not create one either.
    EXPECT_FALSE(fs::exists(directory / "sheets.png"));
}

}  // namespace
}  // namespace fontsheet
