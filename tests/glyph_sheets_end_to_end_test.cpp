/*
 * Runs the program on fonts built around GLY1 blocks and compares the exact report, the
 * diagnostics and the bytes of out.dds. A SheetImage ties both ends together: its raster goes
 * through glyphBlock into the font and through expectedFile into the image the program has to
 * write. The fonts carry no MAP1 block, which is why reportOf closes with unmappedGlyphReport and
 * the diagnostics with noCharacterMapNote. Tests of blocks that give no image mostly put an
 * out.dds in place first, so that an untouched file can be told from a rewritten one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/dds_expectations.hpp"
#include "support/glyph_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::GlyphBlockFields;
using testing::readFile;
using testing::runOnFont;
using testing::TemporaryDirectory;
using testing::unmappedGlyphReport;

// Lowercase digits without prefix or padding, as the report prints them; 32 bits take at most 8
// digits and the terminator.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The two report lines of a glyph block.
std::string headerLines(const GlyphBlockFields& f) {
    // The sum is unsigned and wraps: a lastGlyph of 0xffffffff is announced as count 0, which the
    // refused headers below rely on.
    return "unknown gly header field: " + hex(f.unknownField) + ", count " + hex(f.lastGlyph + 1u) + "\n" +
           hex(f.glyphsPerRow) + "x" + hex(f.rowsPerSheet) + " tiles per texture, " + hex(f.sheetWidth) + "x" +
           hex(f.sheetHeight) + " texture size\n";
}

struct SheetImage {
    GlyphBlockFields fields;
    TextureFormat format;
    std::uint32_t height;  // all sheets stacked
    Bytes raster;
};

SheetImage sheetImage(std::uint16_t code, std::uint16_t width, std::uint16_t sheetHeight, std::uint32_t sheets,
                      std::uint32_t seed) {
    SheetImage image;
    image.fields.textureFormat = code;
    image.fields.glyphsPerRow = 3;
    image.fields.rowsPerSheet = 2;
    // The grid holds 3 x 2 = 6 glyphs, so this last index fills the sheets exactly: 3 sheets give
    // 17, or 18 glyphs. One more glyph would add a sheet, and the raster would be too short.
    image.fields.lastGlyph = sheets * 6 - 1;
    image.fields.unknownField = 0xabc0 + seed;
    image.fields.sheetWidth = width;
    image.fields.sheetHeight = sheetHeight;
    // The low byte alone names the format: 0x010e is treated like 14 and 0x0101 like 1.
    image.format = static_cast<TextureFormat>(code & 0xff);
    image.height = sheetHeight * sheets;
    image.raster = testing::randomRaster(image.format, width, image.height, seed);
    return image;
}

Bytes glyphBlock(const SheetImage& image) { return testing::glyphBlockBodyFromRaster(image.fields, image.raster); }

// The sheets form one image, so the file is described by the stacked height and not by the height
// of a sheet.
Bytes expectedFile(const SheetImage& image) {
    return testing::expectedDdsFile(image.format, image.fields.sheetWidth, image.height, image.raster);
}

std::string reportOf(const std::string& blockLines) { return "reading font.bin\n" + blockLines + unmappedGlyphReport; }

// The second image shows the rounding: two sheets of 6 rows stack to 12, already a multiple of the
// 4 rows of an I8 tile, whereas rounding sheet by sheet would give 8 + 8 = 16.
TEST(GlyphSheetsEndToEnd, WritesEveryFormatByteForByte) {
    // Heights that are not multiples of the format's rounding are rounded once, for the stacked image.
    const SheetImage images[] = {
        sheetImage(0, 10, 4, 2, 1),  sheetImage(1, 12, 6, 2, 2),     sheetImage(2, 9, 3, 3, 3),
        sheetImage(3, 6, 5, 2, 4),   sheetImage(4, 4, 4, 1, 5),      sheetImage(5, 7, 3, 2, 6),
        sheetImage(14, 16, 8, 2, 7), sheetImage(0x010e, 8, 8, 1, 8), sheetImage(0x0101, 1, 1, 1, 9),
    };
    for (const SheetImage& image : images) {
        const TemporaryDirectory directory;
        // The INF1 block behind the glyphs shows that reading goes on at the right place after the
        // payload.
        const auto run = runOnFont(FontWriter().block("GLY1", glyphBlock(image)).block("INF1").bytes(), directory);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardOutput, reportOf("Read GLY1\n" + headerLines(image.fields) + "Read INF1\n"));
        EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
        EXPECT_EQ(readFile(directory / "out.dds"), expectedFile(image)) << "format " << image.fields.textureFormat;
        EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 2)
            << "only the font and out.dds";
    }
}

// 32768 x 65535 is 2147450880 rows, just below 2^31, and one more sheet would pass it. With 0
// pixels in a row there is no payload to read, but the header still has to state that height.
TEST(GlyphSheetsEndToEnd, AnEmptyImageIsOnlyTheHeader) {
    struct Case {
        std::uint16_t code, width, sheetHeight;
        std::uint32_t lastGlyph;
    };
    // 32768 sheets of 65535 rows: the tallest image there is, but 0 pixels wide
    for (const Case& c : {Case{1, 0, 65535, 32767}, Case{14, 0, 65535, 32767}, Case{5, 4096, 0, 0}}) {
        GlyphBlockFields fields;
        fields.textureFormat = c.code;
        fields.sheetWidth = c.width;
        fields.sheetHeight = c.sheetHeight;
        fields.lastGlyph = c.lastGlyph;
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin",
                           FontWriter().block("GLY1", testing::glyphBlockBody(fields, {})).bytes());
        // Called directly, as runOnFont is not given a time, to hold the run to ten seconds in
        // spite of its billions of rows.
        const auto run = testing::runProgram({"font.bin"}, directory.path(), std::chrono::seconds(10));
        EXPECT_EQ(run.standardOutput, reportOf("Read GLY1\n" + headerLines(fields)));
        EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
        // The default grid has one glyph to a sheet, so the number of sheets is lastGlyph + 1.
        EXPECT_EQ(
            readFile(directory / "out.dds"),
            testing::expectedDdsHeader(static_cast<TextureFormat>(c.code), c.width, c.sheetHeight * (c.lastGlyph + 1)));
    }
}

TEST(GlyphSheetsEndToEnd, TheLastSupportedBlockGivesTheImage) {
    const SheetImage first = sheetImage(1, 8, 4, 1, 11), second = sheetImage(5, 4, 4, 2, 12);
    GlyphBlockFields unsupported;
    unsupported.textureFormat = 6;
    const TemporaryDirectory directory;
    auto run =
        runOnFont(FontWriter().block("GLY1", glyphBlock(first)).block("GLY1", glyphBlock(second)).bytes(), directory);
    EXPECT_EQ(run.standardOutput,
              reportOf("Read GLY1\n" + headerLines(first.fields) + "Read GLY1\n" + headerLines(second.fields)));
    EXPECT_EQ(readFile(directory / "out.dds"), expectedFile(second));

    // The same directory is used again, with the second image still in out.dds. Finding the first
    // image afterwards proves that this run wrote it and that neither the unsupported block nor
    // the unknown XYZ1 block undid it.
    run = runOnFont(FontWriter()
                        .block("GLY1", glyphBlock(first))
                        .block("GLY1", testing::glyphBlockBody(unsupported, Bytes(64, 0xff)))
                        .block("XYZ1")
                        .bytes(),
                    directory);
    EXPECT_EQ(run.standardOutput, reportOf("Read GLY1\n" + headerLines(first.fields) + "Read GLY1\n" +
                                           headerLines(unsupported) + "\nUNSUPPORTED FORMAT \nRead XYZ1\n"));
    EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
    EXPECT_EQ(readFile(directory / "out.dds"), expectedFile(first));
}

TEST(GlyphSheetsEndToEnd, UnsupportedCodesLeaveThePreviousImage) {
    // 0x0206 is refused for its low byte, 6, just as the plain 6 is.
    for (std::uint16_t code : {6, 7, 13, 15, 0x00ff, 0x0206}) {
        GlyphBlockFields fields;
        fields.textureFormat = code;
        fields.glyphsPerRow = 0;  // no count either: the format is reported first
        const TemporaryDirectory directory;
        testing::writeFile(directory / "out.dds", testing::bytesOf("earlier image"));
        const auto run = runOnFont(FontWriter().block("GLY1", testing::glyphBlockBody(fields, {})).bytes(), directory);
        EXPECT_EQ(run.standardOutput, reportOf("Read GLY1\n" + headerLines(fields) + "\nUNSUPPORTED FORMAT \n"));
        EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
        EXPECT_EQ(readFile(directory / "out.dds"), testing::bytesOf("earlier image")) << code;
    }
}

// The sizes in the messages can be worked out. 4294836226 glyphs at 65535 x 65535 a sheet need a
// second sheet, and two full sheets pass 2^32. 65535 by 65535 pixels round up to 65536 by 65536,
// at 4 bytes each 17179869184. In the last case 2 x 2049 = 4098 rows round up to 4100, and 4096 x
// 4100 is 16793600, of which the 32 payload bytes and the 8 of the INF1 block are there.
TEST(GlyphSheetsEndToEnd, RefusedHeadersPrintTheirLinesAndWriteNoImage) {
    struct Case {
        GlyphBlockFields fields;
        std::string diagnostic;
    };
    // Takes the glyph count and the grid before the sheet size, while glyphSheetFields wants the
    // sheet size first; mixing up the two orders would still compile.
    auto fields = [](std::uint16_t code, std::uint32_t lastGlyph, std::uint16_t perRow, std::uint16_t rows,
                     std::uint16_t width, std::uint16_t height) {
        return testing::glyphSheetFields(code, width, height, lastGlyph, perRow, rows);
    };
    const std::string at = "fontsheet: glyph block at offset 32 (0x20): ";
    const Case cases[] = {
        {fields(1, 10, 0, 16, 8, 8), at + "a grid of 0 by 16 glyphs holds none; no image written\n"},
        {fields(1, 10, 16, 0, 8, 8), at + "a grid of 16 by 0 glyphs holds none; no image written\n"},
        {fields(0, 0xffffffff, 16, 16, 8, 8),
         at + "last glyph 4294967295 leaves no count of glyphs; no image written\n"},
        {fields(0, 4294836225, 65535, 65535, 8, 8),
         at + "2 sheets of 4294836225 glyphs overflow 32 bits; no image written\n"},
        {fields(4, 65535, 1, 1, 8, 65535),
         at + "65536 sheets of height 65535 make an image too tall; no image written\n"},
        {fields(5, 0, 1, 1, 65535, 65535),
         at + "an image of 65535 by 65535 pixels takes 17179869184 bytes, more than 2147483647; no image written\n"},
        {fields(1, 1, 1, 1, 4096, 2049),  // two sheets: 4096 x 4100 bytes, 40 of them in the file
         at + "payload of 16793600 bytes reaches 16793560 bytes past the end of the file; no image written\n"},
    };
    for (const Case& c : cases) {
        const TemporaryDirectory directory;
        testing::writeFile(directory / "out.dds", testing::bytesOf("earlier image"));
        const auto run =
            runOnFont(FontWriter().block("GLY1", testing::glyphBlockBody(c.fields, Bytes(32, 0))).block("INF1").bytes(),
                      directory);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardOutput, reportOf("Read GLY1\n" + headerLines(c.fields) + "Read INF1\n"));
        EXPECT_EQ(run.standardError, c.diagnostic + testing::noCharacterMapNote);
        EXPECT_EQ(readFile(directory / "out.dds"), testing::bytesOf("earlier image"));
        // 200 MiB: a header that promises 16 GiB has to be refused before memory is taken for it.
        EXPECT_LT(run.peakMemoryBytes, 200u << 20);
    }
}

TEST(GlyphSheetsEndToEnd, APayloadCutShortByTheEndOfTheFileReadsAsZeros) {
    SheetImage image = sheetImage(1, 16, 8, 1, 21);  // 128 payload bytes
    Bytes block = glyphBlock(image);
    // The body's header takes 24 bytes, which leaves 100 of the payload. Tiles of 32 bytes put the
    // cut in the fourth one, at bytes 96 to 127, of which the first 4 pixels survive.
    block.resize(24 + 100);
    const TemporaryDirectory directory;
    const auto run = runOnFont(FontWriter().block("GLY1", block).bytes(), directory);
    EXPECT_EQ(run.standardOutput, reportOf("Read GLY1\n" + headerLines(image.fields)));
    EXPECT_EQ(run.standardError,
              "fontsheet: glyph block at offset 32 (0x20): the file ends 100 bytes into a payload of 128 bytes; "
              "the rest is taken as zero\n" +
                  testing::noCharacterMapNote);
    // I8 tiles are 8 x 4: the payload's last 28 bytes are the second tile's rows 1 to 3 and the last 4 of row 0
    for (std::uint32_t y = 4; y < 8; ++y)
        for (std::uint32_t x = (y == 4 ? 12 : 8); x < 16; ++x) image.raster[y * 16 + x] = 0;
    EXPECT_EQ(readFile(directory / "out.dds"), expectedFile(image));
}

TEST(GlyphSheetsEndToEnd, AFileEndingInsideTheHeaderReadsTheRestAsZeros) {
    GlyphBlockFields fields;
    fields.unknownField = 0x11223344;
    Bytes body = testing::glyphBlockBody(fields, {});
    body.resize(10);  // up to and including unknownField's first two bytes
    const TemporaryDirectory directory;
    const auto run = runOnFont(FontWriter().block("GLY1", body).bytes(), directory);
    // What the program should make of the cut header: 8 bytes in front of the body and the 10 kept
    // make 18, and the lower half of unknownField, like the fields after it, reads as zero. The
    // grid of 0 by 0 then rules out an image.
    GlyphBlockFields seen{};
    seen.lastGlyph = 0;
    seen.cellWidth = 8;
    seen.cellHeight = 8;
    seen.unknownField = 0x11220000;
    seen.textureFormat = 0;
    seen.glyphsPerRow = seen.rowsPerSheet = seen.sheetWidth = seen.sheetHeight = 0;
    EXPECT_EQ(run.standardOutput, reportOf("Read GLY1\n" + headerLines(seen)));
    EXPECT_EQ(run.standardError,
              "fontsheet: glyph block at offset 32 (0x20): the file ends 18 bytes into the 32-byte header; the rest is "
              "taken as zero\n"
              "fontsheet: glyph block at offset 32 (0x20): a grid of 0 by 0 glyphs holds none; no image written\n" +
                  testing::noCharacterMapNote);
    EXPECT_FALSE(fs::exists(directory / "out.dds"));
}

TEST(GlyphSheetsEndToEnd, SymbolicLinksAreReplacedOrPassedByNeverFollowed) {
    const SheetImage image = sheetImage(3, 4, 4, 1, 33);
    const Bytes font = FontWriter().block("GLY1", glyphBlock(image)).bytes();
    {
        const TemporaryDirectory directory;
        testing::writeFile(directory / "victim", testing::bytesOf("victim"));
        // Writing through this link would change victim; the run has to put a regular file in the
        // link's place.
        fs::create_symlink("victim", directory / "out.dds");
        const auto run = runOnFont(font, directory);
        EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
        EXPECT_FALSE(fs::is_symlink(directory / "out.dds"));
        EXPECT_EQ(readFile(directory / "out.dds"), expectedFile(image));
        EXPECT_EQ(readFile(directory / "victim"), testing::bytesOf("victim"));
    }
    {
        const TemporaryDirectory directory;
        testing::writeFile(directory / "victim", testing::bytesOf("victim"));
        fs::create_symlink("victim", directory / "out.dds.tmp");
        // A dangling link: opening it to create a file would bring missing into being, which the
        // last check rules out.
        fs::create_symlink("missing", directory / "out.dds.tmp1");
        const auto run = runOnFont(font, directory);
        EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
        EXPECT_EQ(readFile(directory / "out.dds"), expectedFile(image));
        EXPECT_EQ(readFile(directory / "victim"), testing::bytesOf("victim"));
        EXPECT_TRUE(fs::is_symlink(directory / "out.dds.tmp"));
        EXPECT_FALSE(fs::exists(directory / "missing"));
    }
}

}  // namespace
}  // namespace fontsheet
