// --bmfont: the descriptor places every mapped character where the closing
// report would, the pages are the sheets, and a failed export keeps the
// earlier descriptor whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bmfont/bmfont_descriptor.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::bytesOf;
using testing::DecodedPng;
using testing::decodePng;
using testing::FontWriter;
using testing::runProgram;
using testing::TemporaryDirectory;

// Takes the length from the iterators, so a NUL byte in a file is kept and does not cut the text
// short.
std::string textOf(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// I8 sheets of 12 x 10 pixels, a grid of 3 x 2 cells of 4 x 5 pixels, glyphs
// 0 to 13 on three sheets; width entries for glyphs 0 to 11 only.
testing::GlyphBlockFields threeSheetFields() {
    // The arguments are the format (1 is I8), the sheet's width and height, the last glyph, and
    // the cells across and down. With six cells a sheet, glyph g lies on sheet g / 6, in row g % 6
    // / 3 and column g % 6 % 3. Glyph 13 is thus on sheet 2, row 0, column 1. The rectangles in
    // threeSheetDescriptor follow from this, so a change here moves them.
    testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 12, 10, 13, 3, 2);
    // Three cells of 4 fill the 12 pixels across and two of 5 fill the 10 down. A width entry that
    // stays inside its cell therefore stays inside the sheet, and no character of this font is
    // dropped for leaving its page.
    fields.cellWidth = 4;
    fields.cellHeight = 5;
    return fields;
}

Bytes threeSheetRaster() {
    // Three sheets of 12 x 10 stacked, one byte a pixel.
    Bytes raster(12 * 30);
    // The count wraps at 251, not at a sheet's 120 bytes, so the sheets differ: their first pixels
    // are 0, 120 and 240.
    for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i % 251);
    return raster;
}

// Codes 65 to 70 by a linear map (glyphs 0 to 5), 48 to 51 by a table (7, 12,
// 20 beyond the last glyph, and 51's position never written: 0), 66 again
// and 97 and 1000 by a sparse map; a map block of method 1 adds nothing.
Bytes threeSheetFont() {
    // Pairs of offset and width, indexed by glyph. Glyph 4 has an entry whose width is 0, while
    // glyphs 12 and 13 have no entry at all. Both end up as width 0 in the descriptor, but the
    // note on missing entries counts the second kind only.
    const std::vector<testing::OffsetWidth> widths = {{0, 4}, {1, 2}, {0, 3}, {2, 1}, {0, 0}, {1, 3},
                                                      {0, 4}, {1, 1}, {0, 2}, {3, 1}, {0, 4}, {1, 2}};
    // The order of the map blocks matters for code 66. The linear map, added first, gives it glyph
    // 1 and the later sparse map gives it glyph 11; the expected descriptor has glyph 1. The
    // sparse pairs are out of code order on purpose of the comparison: the descriptor still lists
    // its characters by ascending id.
    return FontWriter()
        .block("WID1", testing::widthBlockBody(widths))
        .block("GLY1", testing::glyphBlockBodyFromRaster(threeSheetFields(), threeSheetRaster()))
        .block("MAP1", testing::linearMapBody(65, 70))
        .block("MAP1", testing::tableMapBody(48, 51, {7, 12, 20}))
        .block("MAP1", testing::mapBlockBody(1, 0, 65535, 0))
        .block("MAP1", testing::sparseMapBody(0, 65535, {{1000, 13}, {97, 9}, {66, 11}}))
        .bytes();
}

// A width entry's offset is added to x, while xoffset stays 0, and its width serves as both width
// and xadvance. Code 48 has glyph 7: sheet 1, column 1, so x is 4 + 1 = 5 with width 1. Code 97
// has glyph 9: sheet 1, row 1, column 0, so x is 0 + 3 and y is 5. Code 50 is absent because its
// glyph 20 does not exist, which leaves 3 + 6 + 2 = 11 characters.
const std::string threeSheetDescriptor =
    "info face=\"font\" size=5 bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=0 aa=1 padding=0,0,0,0 "
    "spacing=0,0\n"
    "common lineHeight=5 base=5 scaleW=12 scaleH=10 pages=3 packed=0\n"
    "page id=0 file=\"glyphs_0.png\"\n"
    "page id=1 file=\"glyphs_1.png\"\n"
    "page id=2 file=\"glyphs_2.png\"\n"
    "chars count=11\n"
    "char id=48 x=5 y=0 width=1 height=5 xoffset=0 yoffset=0 xadvance=1 page=1 chnl=15\n"
    "char id=49 x=0 y=0 width=0 height=5 xoffset=0 yoffset=0 xadvance=0 page=2 chnl=15\n"
    "char id=51 x=0 y=0 width=4 height=5 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n"
    "char id=65 x=0 y=0 width=4 height=5 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n"
    "char id=66 x=5 y=0 width=2 height=5 xoffset=0 yoffset=0 xadvance=2 page=0 chnl=15\n"
    "char id=67 x=8 y=0 width=3 height=5 xoffset=0 yoffset=0 xadvance=3 page=0 chnl=15\n"
    "char id=68 x=2 y=5 width=1 height=5 xoffset=0 yoffset=0 xadvance=1 page=0 chnl=15\n"
    "char id=69 x=4 y=5 width=0 height=5 xoffset=0 yoffset=0 xadvance=0 page=0 chnl=15\n"
    "char id=70 x=9 y=5 width=3 height=5 xoffset=0 yoffset=0 xadvance=3 page=0 chnl=15\n"
    "char id=97 x=3 y=5 width=1 height=5 xoffset=0 yoffset=0 xadvance=1 page=1 chnl=15\n"
    "char id=1000 x=4 y=0 width=0 height=5 xoffset=0 yoffset=0 xadvance=0 page=2 chnl=15\n";

TEST(BmfontExportEndToEnd, TheDescriptorPlacesEveryMappedCharacterAsTheReportDoes) {
    const TemporaryDirectory plain;
    // A run on the same font in a directory of its own supplies the report to compare with, so the
    // files of one run cannot affect the other.
    const auto plainRun = testing::runOnFont(threeSheetFont(), plain);
    ASSERT_EQ(plainRun.exitStatus, 0) << plainRun.standardError;

    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", threeSheetFont());
    const auto run = runProgram({"-n", "--bmfont", "glyphs.fnt", "font.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0);
    // The report is that of a run without the option.
    EXPECT_EQ(run.standardOutput, plainRun.standardOutput);
    // Equality alone would also hold for two empty reports. This pins the lines for A, which is
    // glyph 0 at the origin of sheet 0 in a cell of 4 x 5, the same place that id 65 has in the
    // descriptor.
    EXPECT_NE(run.standardOutput.find("Index of A: 0\nIndex of A: 0 0 0\n(0, 0) (4, 5)\n"), std::string::npos);
    // The two characters are 49 (glyph 12) and 1000 (glyph 13), both past the last width entry.
    // Code 69 is also 0 wide but is not counted, because glyph 4 does have an entry. The
    // comparison is exact, so another note on standard error would fail the test.
    EXPECT_EQ(run.standardError,
              "fontsheet: glyphs.fnt gives 2 characters width and advance 0: their glyphs have no width entry\n");
    EXPECT_EQ(textOf(testing::readFile(directory / "glyphs.fnt")), threeSheetDescriptor);
    // Pages are numbered from 0, so three sheets end at glyphs_2.png.
    EXPECT_FALSE(fs::exists(directory / "glyphs_3.png"));
}

TEST(BmfontExportEndToEnd, PagesAreTheSheetsOfThePngOutput) {
    const TextureFormat formats[] = {TextureFormat::I4,  TextureFormat::I8,     TextureFormat::IA4,
                                     TextureFormat::IA8, TextureFormat::RGB565, TextureFormat::RGB5A3,
                                     TextureFormat::CMPR};
    // Each format gets its own seed, so the rasters differ between formats while a failure can
    // still be repeated.
    std::uint32_t seed = 40;
    for (const TextureFormat format : formats) {
        SCOPED_TRACE(static_cast<int>(format));
        // Three sheets of 8 x 8: CMPR's tiles fill them exactly.
        testing::GlyphBlockFields fields = testing::glyphSheetFields(static_cast<std::uint16_t>(format), 8, 8, 2);
        // The raster is 24 rows, three sheets of 8, to match glyphs 0 to 2 with one cell on each
        // sheet.
        const Bytes raster = testing::randomRaster(format, 8, 24, seed++);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", FontWriter()
                                                       .block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster))
                                                       .block("MAP1", testing::linearMapBody(65, 67))
                                                       .bytes());
        // A descriptor in a subdirectory shows where the pages go: they are looked for beside the
        // descriptor, not in the working directory, while sheets.png stays where -o puts it.
        fs::create_directory(directory / "pages");
        const auto run =
            runProgram({"-n", "-o", "sheets.png", "--bmfont", "pages/font.fnt", "font.bin"}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const DecodedPng sheets = decodePng(directory / "sheets.png");
        // The division below relies on this height. The decoded rows run from top to bottom, so
        // with 24 rows each third of the pixel bytes is exactly one 8 x 8 sheet, whatever the
        // number of channels.
        ASSERT_EQ(sheets.height, 24);
        const std::size_t pageBytes = sheets.pixels.size() / 3;
        for (int page = 0; page < 3; ++page) {
            const DecodedPng decoded = decodePng(directory / "pages" / ("font_" + std::to_string(page) + ".png"));
            EXPECT_EQ(decoded.width, 8);
            EXPECT_EQ(decoded.height, 8);
            EXPECT_EQ(decoded.channels, sheets.channels);
            // The stacked PNG of the same run is the reference, so the test needs no decoder for
            // the seven formats. Page 1, for example, must equal the bytes from pageBytes up to 2
            // * pageBytes.
            EXPECT_EQ(decoded.pixels,
                      Bytes(sheets.pixels.begin() + static_cast<std::ptrdiff_t>(page * pageBytes),
                            sheets.pixels.begin() + static_cast<std::ptrdiff_t>((page + 1) * pageBytes)));
        }
        EXPECT_FALSE(fs::exists(directory / "pages" / "font_3.png"));
        const std::string descriptor = textOf(testing::readFile(directory / "pages" / "font.fnt"));
        // Matching the last page line together with the count line proves that no fourth page is
        // listed between them. The page's name has no "pages/" in front, as it is relative to the
        // descriptor. The font has no width block, yet its three characters are all counted.
        EXPECT_NE(descriptor.find("\npage id=2 file=\"font_2.png\"\nchars count=3\n"), std::string::npos) << descriptor;
    }
}

// --alpha-ink: grey sheets give pages of white ink whose alpha is the grey,
// and the descriptor says so; sheets of any other format keep their pages.
TEST(BmfontExportEndToEnd, AlphaInkPagesAreWhiteWithTheGreyAsAlpha) {
    std::uint32_t seed = 60;
    for (const TextureFormat format : testing::allTextureFormats) {
        SCOPED_TRACE(static_cast<int>(format));
        // Formats that carry alpha of their own, such as IA4 and IA8, are not grey here: their
        // pages must stay equal to the sheets.
        const bool grey = format == TextureFormat::I4 || format == TextureFormat::I8;
        const testing::GlyphBlockFields fields = testing::glyphSheetFields(static_cast<std::uint16_t>(format), 8, 8, 1);
        const TemporaryDirectory directory;
        testing::writeFile(
            directory / "font.bin",
            FontWriter()
                .block("GLY1", testing::glyphBlockBodyFromRaster(fields, testing::randomRaster(format, 8, 16, seed++)))
                .block("MAP1", testing::linearMapBody(65, 66))
                .bytes());
        const auto run = runProgram({"-n", "-o", "sheets.png", "--bmfont", "glyphs.fnt", "--alpha-ink", "font.bin"},
                                    directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        // Comparing the result of the search with `grey` checks both directions at once: the note
        // must be missing for I4 and I8 and present for the other formats.
        EXPECT_EQ(run.standardError.find("so --alpha-ink leaves their pages as they are") == std::string::npos, grey)
            << run.standardError;
        const std::string descriptor = textOf(testing::readFile(directory / "glyphs.fnt"));
        // Again a check in both directions. The channel fields say that alpha holds the glyph and
        // the colours are constantly one; a descriptor with them beside unchanged pages would make
        // an engine draw the wrong ink, so they must appear for grey sheets only.
        EXPECT_EQ(descriptor.find(" packed=0 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n") != std::string::npos,
                  grey)
            << descriptor;
        const DecodedPng sheets = decodePng(directory / "sheets.png");
        for (int page = 0; page < 2; ++page) {
            const DecodedPng decoded = decodePng(directory / ("glyphs_" + std::to_string(page) + ".png"));
            // Two sheets are stacked, so page 0 starts at the first pixel byte and page 1 halfway
            // through.
            const auto sheetPixels =
                sheets.pixels.begin() + page * static_cast<std::ptrdiff_t>(sheets.pixels.size() / 2);
            if (!grey) {
                EXPECT_EQ(decoded.pixels,
                          Bytes(sheetPixels, sheetPixels + static_cast<std::ptrdiff_t>(sheets.pixels.size() / 2)));
                continue;
            }
            // The loop reads two bytes a pixel, up to index 127, so a page with fewer channels has
            // to stop the test here.
            ASSERT_EQ(decoded.channels, 2);
            // A page pixel is a pair of white and alpha, while the stacked PNG still has one grey
            // byte a pixel. Pixel 5 of the page is bytes 10 and 11, and byte 11 must equal byte 5
            // of the sheet. --alpha-ink thus changes the pages but not the file that -o names.
            for (std::size_t i = 0; i < 64; ++i) {
                ASSERT_EQ(decoded.pixels[2 * i], 255);
                ASSERT_EQ(decoded.pixels[2 * i + 1], sheetPixels[static_cast<std::ptrdiff_t>(i)]) << "pixel " << i;
            }
        }
    }
}

// --atlas: one page, the stacked sheets' PNG itself, every rectangle moved
// down by the sheets above its own.
TEST(BmfontExportEndToEnd, AnAtlasIsOnePageOfTheStackedSheets) {
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", threeSheetFont());
    const auto run =
        runProgram({"-n", "-o", "sheets.png", "--bmfont", "glyphs.fnt", "--atlas", "font.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // The files are compared byte for byte, not as decoded pixels, so the encoding has to be the
    // same too.
    EXPECT_EQ(testing::readFile(directory / "glyphs_0.png"), testing::readFile(directory / "sheets.png"));
    EXPECT_FALSE(fs::exists(directory / "glyphs_1.png"));
    // A sheet is 10 pixels tall, so y grows by 10 times the old page number, and scaleH becomes 3
    // x 10 = 30. Code 97 was at y=5 on page 1 and is now at 15; code 1000 was at y=0 on page 2 and
    // is now at 20. The characters of page 0 keep their rectangles, and x never changes.
    EXPECT_EQ(textOf(testing::readFile(directory / "glyphs.fnt")),
              "info face=\"font\" size=5 bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=0 aa=1 "
              "padding=0,0,0,0 spacing=0,0\n"
              "common lineHeight=5 base=5 scaleW=12 scaleH=30 pages=1 packed=0\n"
              "page id=0 file=\"glyphs_0.png\"\n"
              "chars count=11\n"
              "char id=48 x=5 y=10 width=1 height=5 xoffset=0 yoffset=0 xadvance=1 page=0 chnl=15\n"
              "char id=49 x=0 y=20 width=0 height=5 xoffset=0 yoffset=0 xadvance=0 page=0 chnl=15\n"
              "char id=51 x=0 y=0 width=4 height=5 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n"
              "char id=65 x=0 y=0 width=4 height=5 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n"
              "char id=66 x=5 y=0 width=2 height=5 xoffset=0 yoffset=0 xadvance=2 page=0 chnl=15\n"
              "char id=67 x=8 y=0 width=3 height=5 xoffset=0 yoffset=0 xadvance=3 page=0 chnl=15\n"
              "char id=68 x=2 y=5 width=1 height=5 xoffset=0 yoffset=0 xadvance=1 page=0 chnl=15\n"
              "char id=69 x=4 y=5 width=0 height=5 xoffset=0 yoffset=0 xadvance=0 page=0 chnl=15\n"
              "char id=70 x=9 y=5 width=3 height=5 xoffset=0 yoffset=0 xadvance=3 page=0 chnl=15\n"
              "char id=97 x=3 y=15 width=1 height=5 xoffset=0 yoffset=0 xadvance=1 page=0 chnl=15\n"
              "char id=1000 x=4 y=20 width=0 height=5 xoffset=0 yoffset=0 xadvance=0 page=0 chnl=15\n");

    // Stacked sheets taller than a descriptor's coordinates reach: refused,
    // nothing written; each sheet still makes a page of its own.
    const TemporaryDirectory tall;
    // The last glyph is 1 and a sheet holds one cell, so there are two sheets and the stack is 2 x
    // 40000 = 80000 pixels tall. Either sheet alone is below 65535, which is why the run without
    // --atlas at the end succeeds.
    testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 8, 40000, 1, 1, 1);
    fields.cellHeight = 40000;
    testing::writeFile(tall / "font.bin", FontWriter()
                                              .block("WID1", testing::widthBlockBody({{0, 8}, {0, 8}}))
                                              .block("GLY1", testing::glyphBlockBody(fields, Bytes(32)))
                                              .block("MAP1", testing::linearMapBody(65, 66))
                                              .bytes());
    const auto refused = runProgram({"-n", "--bmfont", "glyphs.fnt", "--atlas", "font.bin"}, tall.path());
    EXPECT_EQ(refused.exitStatus, 1);
    // Only the end of standard error is compared, so notes printed before the refusal do not
    // matter. The refusal itself must be the last line.
    EXPECT_TRUE(refused.standardError.ends_with(
        "fontsheet: the stacked sheets are 80000 pixels tall, more than the 65535 a descriptor's coordinates "
        "hold; glyphs.fnt not written (without --atlas each sheet is a page of its own)\n"))
        << refused.standardError;
    EXPECT_FALSE(fs::exists(tall / "glyphs.fnt"));
    EXPECT_FALSE(fs::exists(tall / "glyphs_0.png"));
    EXPECT_EQ(runProgram({"-n", "--bmfont", "glyphs.fnt", "font.bin"}, tall.path()).exitStatus, 0);
}

// The binary form's fields are narrower than the text form's numbers.
TEST(BmfontExportEndToEnd, ABinaryDescriptorTheFormCannotHoldIsRefused) {
    // One sheet with one cell. The height of 40000 is fine for the text form, as the previous test
    // shows, but exceeds 32767, so this case fails for the binary form alone.
    testing::GlyphBlockFields tall = testing::glyphSheetFields(1, 8, 40000, 0, 1, 1);
    tall.cellHeight = 40000;
    // With last glyph 10 and one cell a sheet there are eleven pages, 0 to 10. glyphs_0.png has 12
    // characters and glyphs_10.png has 13, so the names differ in length. Ten sheets would still
    // have names of one length.
    const struct {
        std::string name;
        testing::GlyphBlockFields fields;
        std::string problem;  // empty: written with --atlas
    } cases[] = {
        {"eleven sheets", testing::glyphSheetFields(1, 8, 8, 10),
         "the binary form holds page names of one length only, and glyphs_0.png and glyphs_10.png differ"},
        {"cells 40000 pixels tall", tall,
         "the cells are 40000 pixels tall, more than the 32767 the binary form's size field holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", FontWriter()
                                                       .block("GLY1", testing::glyphBlockBody(c.fields, Bytes(64)))
                                                       .block("MAP1", testing::linearMapBody(65, 75))
                                                       .bytes());
        const auto run = runProgram({"-n", "--bmfont", "glyphs.fnt", "--form", "binary", "font.bin"}, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(run.standardError.ends_with("fontsheet: " + c.problem + "; glyphs.fnt not written\n"))
            << run.standardError;
        // The refusal has to come before any output: neither the descriptor nor the first page may
        // exist.
        EXPECT_FALSE(fs::exists(directory / "glyphs.fnt"));
        EXPECT_FALSE(fs::exists(directory / "glyphs_0.png"));
    }
    // One atlas page has one name.
    const TemporaryDirectory directory;
    // This reuses the first case's fields, so the eleven sheets must stay first in the array.
    // Stacked they are 11 x 8 = 88 pixels tall, well within the coordinates' range.
    testing::writeFile(directory / "font.bin", FontWriter()
                                                   .block("GLY1", testing::glyphBlockBody(cases[0].fields, Bytes(64)))
                                                   .block("MAP1", testing::linearMapBody(65, 75))
                                                   .bytes());
    EXPECT_EQ(runProgram({"-n", "--bmfont", "glyphs.fnt", "--form", "binary", "--atlas", "font.bin"}, directory.path())
                  .exitStatus,
              0);
}

// Readers refuse a whole descriptor for one rectangle that leaves its page:
// such characters are left out and counted in one note.
TEST(BmfontExportEndToEnd, CharactersWhoseRectangleLeavesItsPageAreLeftOutWithANote) {
    // Cells 65535 pixels tall on a sheet as tall: glyph 40000 lies beyond
    // 2^31 - 1 pixels, glyph 3 below the sheet, glyph 0 on it.
    testing::GlyphBlockFields tall = testing::glyphSheetFields(1, 8, 65535, 40000, 1, 65535);
    // All glyphs share one sheet, since it has 65535 rows of cells. Glyph 40000 starts at 40000 x
    // 65535 = 2621400000, which a signed 32-bit number cannot hold; wrapped round, it could pass
    // for a position on the page. Glyph 3 starts at 196605. Glyph 0 ends at exactly 65535, so a
    // rectangle that touches the foot is still inside.
    tall.cellHeight = 65535;
    // Cells of 4 x 6 in a grid of 2 x 2 on 8 x 8 sheets: the second row of
    // cells reaches past the sheet's foot; glyph 1's width entry past its
    // right edge.
    testing::GlyphBlockFields low = testing::glyphSheetFields(1, 8, 8, 3, 2, 2);
    // Glyph 1 starts at x = 4 + 1 and is 4 wide, so it ends at 9 on a sheet of 8. Glyphs 2 and 3
    // start at y = 6 and end at 12. Glyph 0 alone fits, hence three characters left out.
    low.cellWidth = 4;
    low.cellHeight = 6;
    const struct {
        std::string name;
        testing::GlyphBlockFields fields;
        std::vector<testing::OffsetWidth> widths;
        std::vector<testing::CodeGlyphPair> map;
        std::string note;
        std::string characters;
    } cases[] = {
        {"tall cells",
         tall,
         {{0, 8}, {0, 8}, {0, 8}, {1, 5}},
         {{5, 40000}, {6, 3}, {7, 0}},
         "fontsheet: glyphs.fnt leaves out 2 characters whose rectangles are not inside their pages\n",
         "chars count=1\nchar id=7 x=0 y=0 width=8 height=65535 xoffset=0 yoffset=0 xadvance=8 page=0 chnl=15\n"},
        {"a row past the foot",
         low,
         {{0, 4}, {1, 4}, {0, 4}, {0, 4}},
         {{65, 0}, {66, 1}, {67, 2}, {68, 3}},
         "fontsheet: glyphs.fnt leaves out 3 characters whose rectangles are not inside their pages\n",
         "chars count=1\nchar id=65 x=0 y=0 width=4 height=6 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", FontWriter()
                                                       .block("WID1", testing::widthBlockBody(c.widths))
                                                       .block("GLY1", testing::glyphBlockBody(c.fields, Bytes(32)))
                                                       .block("MAP1", testing::sparseMapBody(0, 100, c.map))
                                                       .bytes());
        const auto run = runProgram({"-n", "--bmfont", "glyphs.fnt", "font.bin"}, directory.path());
        // Leaving characters out is not a failure as long as one remains; with none left the
        // export is refused, as a later test checks.
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(run.standardError.ends_with(c.note)) << run.standardError;
        const std::string descriptor = textOf(testing::readFile(directory / "glyphs.fnt"));
        // The descriptor must end with the count and the one character line, so the count is that
        // of the characters written and no left-out character follows.
        EXPECT_TRUE(descriptor.ends_with("\n" + c.characters)) << descriptor;
    }
}

FontWriter oneSheetFont() {
    // The chain starts from a temporary that ends with this statement. Returning by value keeps
    // its content for the caller, and std::move lets that content be moved instead of copied. The
    // font has one character, A, with offset 1 and width 6 on a sheet whose pixels are all 7; the
    // tests below rely on these numbers.
    return std::move(
        FontWriter()
            .block("WID1", testing::widthBlockBody({{1, 6}}))
            .block("GLY1", testing::glyphBlockBodyFromRaster(testing::glyphSheetFields(1, 8, 8, 0), Bytes(64, 7)))
            .block("MAP1", testing::linearMapBody(65, 65)));
}

TEST(BmfontDescriptor, StringsTheFormatCannotQuoteLoseTheCharactersThatBreakIt) {
    // Each byte that breaks the quoting becomes one '_': the quote, '=', tab, newline, 0x7f and
    // NUL. Spaces, commas and UTF-8 bytes stay. The NUL is appended separately because a string
    // built from a literal would stop at it.
    const struct {
        std::string text;
        bool quotable;
        std::string quotableText;
    } cases[] = {
        {"plain", true, "plain"}, {"two words, \xc3\xa9t\xc3\xa9", true, "two words, \xc3\xa9t\xc3\xa9"},
        {"", true, ""},           {"say \"hi\"", false, "say _hi_"},
        {"a=b", false, "a_b"},    {std::string("tab\tnew\nline\x7f") + '\0', false, "tab_new_line__"},
    };
    for (const auto& c : cases) {
        // The two functions have to agree: a text is quotable in exactly those rows where
        // quotableText leaves it as it is.
        EXPECT_EQ(isQuotable(c.text), c.quotable) << c.text;
        EXPECT_EQ(quotableText(c.text), c.quotableText) << c.text;
    }
}

TEST(BmfontExportEndToEnd, TheFaceIsTheFontsNameWithoutItsExtensionMadeQuotable) {
    const TemporaryDirectory directory;
    testing::writeFile(directory / "my font=1.bin", oneSheetFont().bytes());
    const auto run = runProgram({"-n", "--bmfont", "glyphs.fnt", "my font=1.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const std::string descriptor = textOf(testing::readFile(directory / "glyphs.fnt"));
    // rfind with position 0 can match only at the start, so this tests a prefix. The space in the
    // name is kept and '=' becomes '_'.
    EXPECT_EQ(descriptor.rfind("info face=\"my font_1\" size=8 ", 0), 0u) << descriptor;
    EXPECT_NE(descriptor.find("\nchar id=65 x=1 y=0 width=6 height=8 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n"),
              std::string::npos)
        << descriptor;
}

TEST(BmfontDescriptor, XmlTextLosesControlCharactersAndBytesOutsideWellFormedUtf8) {
    // Every byte of a malformed sequence gives its own '_', so the length in bytes is unchanged.
    // The overlong C0 80 gives two, the surrogate ED A0 80 three, F4 90 80 80 (one past U+10FFFF)
    // four, and a sequence cut off after E2 82 two. Well-formed sequences of two, three and four
    // bytes pass untouched.
    const struct {
        std::string text;
        std::string xmlText;
    } cases[] = {
        {"plain & <marked> \"up\" 'here'", "plain & <marked> \"up\" 'here'"},  // escaped when written
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {std::string("tab\tnew\nline\x7f") + '\0', "tab_new_line__"},
        {"stray \x80 continuation", "stray _ continuation"},
        {"overlong \xc0\x80 and \xe0\x80\x80", "overlong __ and ___"},
        {"surrogate \xed\xa0\x80", "surrogate ___"},
        {"past U+10FFFF \xf4\x90\x80\x80 \xf5", "past U+10FFFF ____ _"},
        {"cut short \xe2\x82", "cut short __"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xmlText(c.text), c.xmlText) << c.text;
        // isXmlText must hold exactly when xmlText has nothing to replace, so the expected value
        // is derived from the row and not listed.
        EXPECT_EQ(isXmlText(c.text), c.text == c.xmlText) << c.text;
    }
}

// The XML form holds what the text form holds, the five markup characters
// escaped; --codes unicode says the ids are Unicode.
TEST(BmfontExportEndToEnd, TheXmlFormEscapesMarkupAndTellsUnicodeCodes) {
    // Windows file names hold no '<', '>' or '"': there the face (the font's
    // file name) holds the other two markup characters.
    const bool windowsNames = testing::programIsEmulated();
    // The two forms treat one name differently. XML escapes all five markup characters and loses
    // none, while the text form has no escapes: it keeps '&', '<', '>' and the apostrophe as they
    // are and turns only the double quote into '_'. The Windows name has no double quote, so its
    // text face is unchanged.
    const std::string fontName = windowsNames ? "a&b'e.bin" : "a&b<c>\"d'e.bin";
    const std::string xmlFace = windowsNames ? "a&amp;b&apos;e" : "a&amp;b&lt;c&gt;&quot;d&apos;e";
    const std::string textFace = windowsNames ? "a&b'e" : "a&b<c>_d'e";
    const TemporaryDirectory directory;
    testing::writeFile(directory / fontName, oneSheetFont().bytes());
    // The upper-case extension must select the XML form too. The '&' in the descriptor's name goes
    // on into the page's name.
    const auto run = runProgram({"-n", "--codes", "unicode", "--bmfont", "x&y.XML", fontName}, directory.path());
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    // The whole file is compared, so the order of attributes, the indentation and the last newline
    // count. The page is x&amp;y_0.png in the XML but x&y_0.png on disk, as the pixel check after
    // this shows.
    EXPECT_EQ(textOf(testing::readFile(directory / "x&y.XML")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<font>\n"
              "  <info face=\"" +
                  xmlFace +
                  "\" size=\"8\" bold=\"0\" italic=\"0\" charset=\"\" "
                  "unicode=\"1\" stretchH=\"100\" smooth=\"0\" aa=\"1\" padding=\"0,0,0,0\" spacing=\"0,0\"/>\n"
                  "  <common lineHeight=\"8\" base=\"8\" scaleW=\"8\" scaleH=\"8\" pages=\"1\" packed=\"0\"/>\n"
                  "  <pages>\n"
                  "    <page id=\"0\" file=\"x&amp;y_0.png\"/>\n"
                  "  </pages>\n"
                  "  <chars count=\"1\">\n"
                  "    <char id=\"65\" x=\"1\" y=\"0\" width=\"6\" height=\"8\" xoffset=\"0\" yoffset=\"0\" "
                  "xadvance=\"6\" page=\"0\" chnl=\"15\"/>\n"
                  "  </chars>\n"
                  "</font>\n");
    EXPECT_EQ(decodePng(directory / "x&y_0.png").pixels, Bytes(64, 7));

    // The text form must report the same option as unicode=1.
    const auto text = runProgram({"-n", "--codes", "unicode", "--bmfont", "glyphs.fnt", fontName}, directory.path());
    EXPECT_EQ(text.exitStatus, 0) << text.standardError;
    EXPECT_EQ(
        textOf(testing::readFile(directory / "glyphs.fnt"))
            .rfind("info face=\"" + textFace + "\" size=8 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 ", 0),
        0u);
}

struct FailureCase {
    std::string name;
    Bytes font;
    // The whole command line after the program's name. It decides the output's name, which is not
    // glyphs.fnt in every case.
    std::vector<std::string> arguments;
    std::string errorLine;  // see hasLine
};

// Whether `text` holds `line` as a whole line; "..." in `line` stands for
// any text (the system's reason for a failure).
bool hasLine(const std::string& text, const std::string& line) {
    // Only the first "..." is a gap. Without one, find gives npos and `start` is the whole line.
    const std::size_t gap = line.find("...");
    const std::string start = line.substr(0, gap);
    const std::string end = gap == std::string::npos ? "" : line.substr(gap + 3);
    // A last line without a newline is still compared, because substr stops at the text's end.
    // After a final newline `at` equals the size and the loop ends, so no empty line is made up;
    // an empty text holds no line at all.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find('\n', at);
        const std::string candidate = text.substr(at, next - at);
        // The size check keeps start and end from sharing characters: "ab...bc" must not match
        // "abc", which starts with "ab" and ends with "bc" but is shorter than the two together.
        const bool fits = gap == std::string::npos ? candidate == line
                                                   : candidate.size() >= start.size() + end.size() &&
                                                         candidate.starts_with(start) && candidate.ends_with(end);
        if (fits) return true;
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return false;
}

TEST(BmfontExportEndToEnd, AnExportTheFontCannotGiveFailsAndKeepsTheEarlierDescriptor) {
    const Bytes noSheets = FontWriter().block("MAP1", testing::linearMapBody(65, 65)).bytes();
    // Glyphs 0 to 1024 with one 1 x 1 cell a sheet give 1025 sheets, one more than the limit. The
    // font has no maps either, yet the error expected is the one about the pages.
    const Bytes manySheets =
        FontWriter()
            .block("GLY1", testing::glyphBlockBodyFromRaster(testing::glyphSheetFields(1, 1, 1, 1024), Bytes(1025, 3)))
            .bytes();
    // Cells 51 pixels tall on sheets of 32: no rectangle lies on its page.
    testing::GlyphBlockFields tallCells = testing::glyphSheetFields(1, 8, 32, 0);
    // The only cell runs from y = 0 to 51 on a sheet of 32, so its character is left out and none
    // remains.
    tallCells.cellHeight = 51;
    const Bytes noCharacterInside = FontWriter()
                                        .block("GLY1", testing::glyphBlockBodyFromRaster(tallCells, Bytes(8 * 32, 1)))
                                        .block("MAP1", testing::linearMapBody(65, 65))
                                        .bytes();
    // The sheet itself is valid here; the export fails only because nothing maps a code to its
    // glyph.
    const Bytes noMaps =
        FontWriter()
            .block("GLY1", testing::glyphBlockBodyFromRaster(testing::glyphSheetFields(1, 8, 8, 0), Bytes(64, 1)))
            .bytes();
    const std::string noCharacters =
        "fontsheet: no character the maps give lies inside its page, and readers refuse a descriptor without "
        "characters; glyphs.fnt not written";
    // The XML case builds its message by cutting noCharacters at its last "glyphs.fnt" and
    // appending the other name, so a change to the shared wording reaches all three cases.
    const FailureCase cases[] = {
        {"no character inside its page", noCharacterInside, {"-n", "--bmfont", "glyphs.fnt", "font.bin"}, noCharacters},
        {"no maps", noMaps, {"-n", "--bmfont", "glyphs.fnt", "font.bin"}, noCharacters},
        {"no maps, XML",
         noMaps,
         {"-n", "--bmfont", "glyphs.xml", "font.bin"},
         noCharacters.substr(0, noCharacters.rfind("glyphs.fnt")) + "glyphs.xml not written"},
        {"no glyph sheets",
         noSheets,
         {"-n", "--bmfont", "glyphs.fnt", "font.bin"},
         "fontsheet: no glyph sheets of a supported format to write to glyphs.fnt"},
        {"1025 pages",
         manySheets,
         {"-n", "--bmfont", "glyphs.fnt", "font.bin"},
         "fontsheet: the glyph block has 1025 sheets, more than the 1024 pages a bitmap font is written with; "
         "glyphs.fnt not written"},
        {"'=' in the pages' names",
         oneSheetFont().bytes(),
         {"-n", "--bmfont", "a=b.fnt", "font.bin"},
         "fontsheet: the pages of a=b.fnt would have names with a quote, '=' or control character, which a "
         "descriptor cannot hold"},
        {"bytes that are not UTF-8 in the pages' names, XML",
         oneSheetFont().bytes(),
         {"-n", "--bmfont", "a\xff.xml", "font.bin"},
         "fontsheet: the pages of a\xff.xml would have names with a control character or bytes that are not "
         "UTF-8, which XML cannot hold"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A Windows command line is text: bytes that are not UTF-8 reach the
        // program as '?', which a file name cannot hold.
        if (testing::programIsEmulated() && c.name.find("not UTF-8") != std::string::npos) continue;
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", c.font);
        // Stands for the result of an earlier export. It must come through with the same bytes, so
        // a failing run may neither empty nor replace it.
        testing::writeFile(directory / "glyphs.fnt", bytesOf("earlier descriptor"));
        const auto run = runProgram(c.arguments, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        // The error may stand among other lines, such as notes, but must be a whole line of its
        // own.
        EXPECT_TRUE(hasLine(run.standardError, c.errorLine)) << run.standardError;
        EXPECT_EQ(testing::readFile(directory / "glyphs.fnt"), bytesOf("earlier descriptor"));
        // Only the page whose place a directory takes was ever begun.
        if (c.name != "a directory in a page's place") {
            EXPECT_FALSE(fs::exists(directory / "glyphs_0.png"));
        }
        // Some cases export under other names, such as a=b.fnt or glyphs.xml, for which the
        // untouched glyphs.fnt proves little. Walking the directory also catches a descriptor,
        // page or temporary file left under a name nobody thought of.
        for (const auto& entry : fs::directory_iterator(directory.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "font.bin" || name == "glyphs.fnt" || name == "out.dds" || name == "glyphs_0.png")
                << name;
        }
    }
}

}  // namespace
}  // namespace fontsheet
