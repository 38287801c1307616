/*
 * Feeds glyph blocks built in memory to the reader and checks three results: the printed report,
 * the header left in the font contents, and the DDS file written to the working directory. Two
 * tests walk a complete font, while the middle one positions a stream on the second block and
 * calls the reader itself. Each test runs in its own temporary directory, because the image goes
 * to the relative name out.dds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/font_contents.hpp"
#include "dds/dds_image_sink.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "support/dds_expectations.hpp"
#include "support/glyph_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::glyphBlockBody;
using testing::GlyphBlockFields;

class GlyphBlockReaderInDirectory : public ::testing::Test {
protected:
    // Declared before the scope, which needs its path. Members are destroyed in reverse order, so
    // the scope ends before the directory does.
    testing::TemporaryDirectory directory;
    testing::WorkingDirectoryScope scope{directory.path()};
};

TEST_F(GlyphBlockReaderInDirectory, PrintsTheWorkedExampleAndStacksTwoSheets) {
    GlyphBlockFields fields;
    // The last index 511 means 512 glyphs. At 16 x 16 = 256 cells a sheet that makes two sheets,
    // each of 512 x 512 / 2 = 131072 payload bytes, 262144 together.
    fields.lastGlyph = 0x1ff;
    fields.unknownField = 0x12;
    fields.glyphsPerRow = fields.rowsPerSheet = 16;
    fields.sheetWidth = fields.sheetHeight = 512;
    fields.textureFormat = 0;
    const Bytes payload(262144, 0x5a);
    const std::string report =
        testing::walkInMemory(FontWriter().block("GLY1", glyphBlockBody(fields, payload)).bytes());
    // The numbers are hexadecimal: count 200 is 512 glyphs, 10x10 is 16 x 16 cells and 200x200 is
    // 512 x 512 pixels.
    EXPECT_EQ(report, std::string("Read GLY1\nunknown gly header field: 12, count 200\n"
                                  "10x10 tiles per texture, 200x200 texture size\n") +
                          testing::unmappedGlyphReport);
    const Bytes image = testing::readFile("out.dds");
    // A 128-byte header, then one byte a pixel, so the 4-bit payload doubles in size.
    ASSERT_EQ(image.size(), 128u + 512u * 1024u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 128), testing::expectedDdsHeader(TextureFormat::I4, 512, 1024));
    EXPECT_EQ(image.back(), 0xaa);  // the low nibble of 0x5a, times 17
}

TEST_F(GlyphBlockReaderInDirectory, KeepsTheLastHeaderWhetherSupportedOrNot) {
    GlyphBlockFields first, second;
    first.tailField = 0x1234;
    second.textureFormat = 6;
    second.lastGlyph = 0xffffffff;
    second.glyphsPerRow = 0;
    second.cellWidth = 13;
    second.cellHeight = 21;
    second.sheetWidth = 300;
    second.tailField = 0xbeef;
    // The second block declares 0x1000 bytes but carries no payload.
    const Bytes font = FontWriter()
                           .block("GLY1", glyphBlockBody(first, Bytes(64, 1)))
                           .block("GLY1", glyphBlockBody(second, {}), 0x1000)
                           .bytes();
    testing::ReportCapture capture;
    std::istringstream in(std::string(font.begin(), font.end()), std::ios::binary);
    // Skips to the second block: 32 bytes before the first block, 8 of tag and size, 24 of header
    // fields and 64 of payload.
    in.seekg(32 + 8 + 24 + 64);
    DdsImageSink ddsImage;
    SheetSink* const sinks[] = {&ddsImage};
    FontContents contents;
    readGlyphBlock(in, contents, sinks);
    const GlyphLayout& glyphLayout = contents.glyphLayout;
    // The count is the last index plus one, so 0xffffffff wraps round to 0. The header lines still
    // come before the message about the format.
    EXPECT_EQ(capture.text(),
              "unknown gly header field: 0, count 0\n0x1 tiles per texture, 12cx8 texture size\n"
              "\nUNSUPPORTED FORMAT \n");
    // The fields are stored even though the format is refused, and blockSize is the declared size,
    // not the bytes present.
    EXPECT_EQ(std::memcmp(glyphLayout.tag, "GLY1", 4), 0);
    EXPECT_EQ(glyphLayout.blockSize, 0x1000u);
    EXPECT_EQ(glyphLayout.lastGlyph, 0xffffffffu);
    EXPECT_EQ(glyphLayout.cellWidth, 13);
    EXPECT_EQ(glyphLayout.cellHeight, 21);
    EXPECT_EQ(glyphLayout.textureFormat, 6);
    EXPECT_EQ(glyphLayout.glyphsPerRow, 0);
    EXPECT_EQ(glyphLayout.sheetWidth, 300);
    EXPECT_EQ(glyphLayout.tailField, 0xbeef);
    EXPECT_FALSE(std::filesystem::exists("out.dds"));
}

TEST_F(GlyphBlockReaderInDirectory, TreatsOnlyTheLowByteOfTheFormatAsTheCode) {
    GlyphBlockFields fields;
    // The low byte 0x0e is the CMPR code, and the 0x01 above it must not change the result.
    fields.textureFormat = 0x010e;
    const Bytes blocks = testing::randomRaster(TextureFormat::CMPR, 8, 8, 5);
    testing::walkInMemory(FontWriter().block("GLY1", testing::glyphBlockBodyFromRaster(fields, blocks)).bytes());
    EXPECT_EQ(testing::readFile("out.dds"), testing::expectedDdsFile(TextureFormat::CMPR, 8, 8, blocks));
}

}  // namespace
}  // namespace fontsheet
