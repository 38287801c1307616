// Whole runs of the program on complete fonts: how the report's base carries
// from block to block, and the closing "Index of A: " lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::glyphBlockBody;
using testing::GlyphBlockFields;
using testing::linearMapBody;
using testing::OffsetWidth;
using testing::runOnFont;
using testing::sparseMapBody;
using testing::tableMapBody;
using testing::TemporaryDirectory;
using testing::widthBlockBody;

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// Four glyphs of 8 x 8 pixels in 8-bit intensity, two to a sheet of 16 x 8.
Bytes smallGlyphBlock() {
    // Two sheets of 16 x 8 pixels at one byte each need exactly these 256 payload bytes; a change
    // of the grid or the sheet size has to change them too.
    GlyphBlockFields fields;
    fields.lastGlyph = 3;
    fields.unknownField = 0x12;
    fields.textureFormat = 1;
    fields.glyphsPerRow = 2;
    fields.rowsPerSheet = 1;
    fields.sheetWidth = 16;
    fields.sheetHeight = 8;
    return glyphBlockBody(fields, Bytes(256, 0x80));
}
// These numbers are in hexadecimal: 10x8 is the sheet of 16 x 8 pixels. The count is lastGlyph +
// 1.
const std::string smallGlyphLines =
    "Read GLY1\nunknown gly header field: 12, count 4\n2x1 tiles per texture, 10x8 texture size\n";

// 512 glyphs of 24 x 28 pixels, ten by eight to a sheet, in a format the
// program does not convert.
Bytes unsupportedGlyphBlock(std::uint16_t cellWidth = 24, std::uint16_t glyphsPerRow = 10,
                            std::uint16_t rowsPerSheet = 8) {
    // The highest index, not the count: 0x1ff means 512 glyphs, which the report shows as 200.
    GlyphBlockFields fields;
    fields.lastGlyph = 0x1ff;
    fields.cellWidth = cellWidth;
    fields.cellHeight = 28;
    fields.unknownField = 0x12;
    fields.textureFormat = 6;
    fields.glyphsPerRow = glyphsPerRow;
    fields.rowsPerSheet = rowsPerSheet;
    fields.sheetWidth = 512;
    fields.sheetHeight = 512;
    return glyphBlockBody(fields, {});
}
// Fits only the default arguments, ax8 being 10 x 8 cells; the runs with another grid spell out
// their own lines.
const std::string unsupportedGlyphLines =
    "Read GLY1\nunknown gly header field: 12, count 200\nax8 tiles per texture, 200x200 texture size\n\n"
    "UNSUPPORTED FORMAT \n";

// One run and what it must print. standardOutput leaves out the opening line, which
// expectGoldenRun puts in front; standardError is compared whole.
struct GoldenRun {
    const char* what;
    Bytes font;
    std::string standardOutput;
    std::string standardError;
};

// Exit status 0 is required for the damaged fonts below too: a note on standard error does not
// make a run fail. The checks go on after a mismatch, so one run can show several, marked with its
// label.
void expectGoldenRun(const GoldenRun& golden) {
    const TemporaryDirectory directory;
    const auto run = runOnFont(golden.font, directory);
    EXPECT_EQ(run.exitStatus, 0) << golden.what;
    EXPECT_EQ(run.standardOutput, "reading font.bin\n" + golden.standardOutput) << golden.what;
    EXPECT_EQ(run.standardError, golden.standardError) << golden.what;
}

// The line after a width listing holds the sums of the widths, of widths plus offsets and of
// widths minus offsets: the widths give 36 and the offsets 6, hence 36 42 30. The next line is 20
// times these in hexadecimal, 720 being 2d0. A is glyph 3, which at two to a sheet is cell 1 of
// sheet 1; the cell starts at x 8, so offset 3 and width 6 span x 11 to 17.
TEST(FontReportEndToEnd, AFontWithAllFourKindsOfBlockInTheUsualOrder) {
    expectGoldenRun({"information, widths, glyphs, map",
                     FontWriter()
                         .block("INF1", Bytes(16, 0))
                         .block("WID1", widthBlockBody({{0, 10}, {1, 12}, {2, 8}, {3, 6}}))
                         .block("GLY1", smallGlyphBlock())
                         .block("MAP1", tableMapBody(65, 66, {3, 1}))
                         .bytes(),
                     "Read INF1\n"
                     "Read WID1\n( 0, 10) ( 1, 12) ( 2,  8) ( 3,  6) \n36 42 30\n\n2d0 348 258\n" +
                         smallGlyphLines +
                         "Read MAP1\nmap method 2 range 41 to 42, count 2\n"
                         "Index of A: 3\nIndex of A: 3 1 1\n(11, 0) (17, 8)\n",
                     ""});
}

// Width entries are numbered in the order they are read: the first block fills 0 and 1, the second
// 2 and 3, whatever the 7 and 8 passed for it. So glyph 2 has offset 3 and width 17, and in cell
// 2, with its left edge at 2 x 24 = 48, it spans x 51 to 68.
TEST(FontReportEndToEnd, TheBaseCarriesFromBlockToBlock) {
    // A map before the glyph block prints in decimal, the one after in
    // hexadecimal; widths after the glyph block print in hexadecimal from the
    // first entry on; the first of two maps covering A answers.
    expectGoldenRun({"map, glyphs, map, widths, widths",
                     FontWriter()
                         .block("MAP1", tableMapBody(64, 66, {5, 2, 9}))
                         .block("GLY1", unsupportedGlyphBlock())
                         .block("MAP1", linearMapBody(32, 126, 5))
                         .block("WID1", widthBlockBody({{1, 10}, {2, 12}}))
                         .block("WID1", widthBlockBody(7, 8, {{3, 17}, {0, 255}}))
                         .bytes(),
                     "Read MAP1\nmap method 2 range 64 to 66, count 3\n" + unsupportedGlyphLines +
                         "Read MAP1\nmap method 0 range 20 to 7e, count 5\n"
                         "Read WID1\n( 1,  a) ( 2,  c) \n16 19 13\n\n1b8 1f4 17c\n"
                         "Read WID1\n( 3, 11) ( 0, ff) \n110 113 10d\n\n1540 157c 1504\n"
                         "Index of A: 2\nIndex of A: 2 0 2\n(51, 0) (68, 28)\n",
                     ""});

    // Widths before any other block print in decimal, and their block leaves
    // the base in hexadecimal for the map behind the glyph block.
    std::vector<OffsetWidth> widths(93, {1, 1});
    // The entries before it have the indexes 0 to 92, so this one belongs to glyph 93. At 80 cells
    // a sheet that is cell 13 of sheet 1, column 3 and row 1: x runs from 3 x 24 + 2 = 74 to 91, y
    // from 28 to 56.
    widths.push_back({2, 17});
    const std::string sixEntries = repeated("( 1,  1) ", 6) + "\n";
    // An empty line follows six lines of six, so the 94 entries print as 2 groups of 36, 3 full
    // lines and a last line of 4.
    const std::string thirtySixEntries = repeated(sixEntries, 6) + "\n";
    // The widths add up to 93 + 17 = 110 and the offsets to 95, hence 110 205 15; 20 times these
    // are 2200, 4100 and 300, or 898, 1004 and 12c.
    expectGoldenRun({"widths, glyphs, map: glyph 93 on the second sheet",
                     FontWriter()
                         .block("WID1", widthBlockBody(widths))
                         .block("GLY1", unsupportedGlyphBlock())
                         .block("MAP1", tableMapBody(65, 65, {93}))
                         .bytes(),
                     "Read WID1\n" + repeated(thirtySixEntries, 2) + repeated(sixEntries, 3) +
                         "( 1,  1) ( 1,  1) ( 1,  1) ( 2, 17) \n110 205 15\n\n898 1004 12c\n" + unsupportedGlyphLines +
                         "Read MAP1\nmap method 2 range 41 to 41, count 1\n"
                         "Index of A: 93\nIndex of A: 93 1 13\n(74, 28) (91, 56)\n",
                     ""});
}

// Left in hexadecimal, the index would read ffffffff, so the closing lines depend on the base
// being set back first. Without a glyph, the sheet, the cell and the rectangle are reported as
// zeros.
TEST(FontReportEndToEnd, AnUnmappedLetterAPrintsMinusOneInDecimalAfterHexadecimalBlocks) {
    // The maps miss 65 in different ways: the linear range ends at 64, the pairs name 66 and 200,
    // the method 1 block spans 65 but has a count of 0, and the last one covers just 65 with
    // method 7, which yields no index.
    expectGoldenRun({"maps that miss code 65",
                     FontWriter()
                         .block("GLY1", smallGlyphBlock())
                         .block("MAP1", linearMapBody(0, 64))
                         .block("MAP1", sparseMapBody(0, 100, {{66, 1}, {200, 2}}))
                         .block("MAP1", testing::mapBlockBody(1, 0, 100, 0))
                         .block("MAP1", testing::mapBlockBody(7, 65, 65, 1, {0, 1}))
                         .bytes(),
                     smallGlyphLines + "Read MAP1\nmap method 0 range 0 to 40, count 0\n"
                                       "Read MAP1\nmap method 3 range 0 to 64, count 2\n"
                                       "Read MAP1\nmap method 1 range 0 to 64, count 0\n"
                                       "Read MAP1\nmap method 7 range 41 to 41, count 1\n"
                                       "Index of A: -1\nIndex of A: -1 0 0\n(0, 0) (0, 0)\n",
                     ""});
}

// A linear map from 32 makes A the glyph 65 - 32 = 33. The index is reported in each run; what
// cannot be worked out is printed as 0, and a diagnostic gives the reason.
TEST(FontReportEndToEnd, AGlyphThatCannotBePlacedInFullIsReportedWithWhatIsKnown) {
    // In the third run glyph 33 is in column 3 and row 3, so its cell starts at (72, 84); without
    // a width entry both x values are 72, while y still spans 28 pixels. In the last run the cells
    // are 65535 wide and the glyph is in column 65534: its left edge, 4294770690, is already past
    // the limit.
    const GoldenRun runs[] = {
        {"a map but no glyph block: only the index", FontWriter().block("MAP1", linearMapBody(32, 126)).bytes(),
         "Read MAP1\nmap method 0 range 32 to 126, count 0\nIndex of A: 33\nIndex of A: 33 0 0\n(0, 0) (0, 0)\n",
         "fontsheet: glyph 33 of code 65 has no place on a sheet: the glyph layout has no cells (no glyph block, or 0 "
         "glyphs per row or rows per sheet)\n"},
        {"a grid of no rows: only the index",
         FontWriter().block("GLY1", unsupportedGlyphBlock(24, 10, 0)).block("MAP1", linearMapBody(32, 126)).bytes(),
         "Read GLY1\nunknown gly header field: 12, count 200\nax0 tiles per texture, 200x200 texture size\n\n"
         "UNSUPPORTED FORMAT \nRead MAP1\nmap method 0 range 20 to 7e, count 0\n"
         "Index of A: 33\nIndex of A: 33 0 0\n(0, 0) (0, 0)\n",
         "fontsheet: glyph 33 of code 65 has no place on a sheet: the glyph layout has no cells (no glyph block, or 0 "
         "glyphs per row or rows per sheet)\n"},
        {"too few widths: offset and width 0",
         FontWriter()
             .block("WID1", widthBlockBody({{1, 2}, {3, 4}}))
             .block("GLY1", unsupportedGlyphBlock())
             .block("MAP1", linearMapBody(32, 126))
             .bytes(),
         "Read WID1\n( 1,  2) ( 3,  4) \n6 10 2\n\n78 c8 28\n" + unsupportedGlyphLines +
             "Read MAP1\nmap method 0 range 20 to 7e, count 0\nIndex of A: 33\nIndex of A: 33 0 33\n(72, 84) (72, "
             "112)\n",
         "fontsheet: glyph 33 of code 65 has no width entry (the width table holds 2); its left offset and width are "
         "taken as 0\n"},
        {"a right edge past 2^31 - 1: the rectangle is refused",
         FontWriter()
             .block("GLY1", unsupportedGlyphBlock(65535, 65535, 1))
             .block("MAP1", tableMapBody(65, 65, {65534}))
             .bytes(),
         "Read GLY1\nunknown gly header field: 12, count 200\nffffx1 tiles per texture, 200x200 texture size\n\n"
         "UNSUPPORTED FORMAT \nRead MAP1\nmap method 2 range 41 to 41, count 1\n"
         "Index of A: 65534\nIndex of A: 65534 0 65534\n(0, 0) (0, 0)\n",
         "fontsheet: glyph 65534 of code 65 has no width entry (the width table holds 0); its left offset and width "
         "are taken as 0\nfontsheet: glyph 65534 of code 65 lies beyond 2147483647 pixels on its sheet; its rectangle "
         "is reported as 0\n"},
    };
    for (const GoldenRun& golden : runs) expectGoldenRun(golden);
}

// Offsets count from the start of the file, with the first block at 32, and a block has 8 bytes in
// front of the body given here. A width body of 4 + 2 bytes thus puts the next block at 32 + 14 =
// 46, and a map body of 3 bytes ends 11 bytes into the header.
TEST(FontReportEndToEnd, BlocksCutShortOrOverfullAreReadAsFarAsTheyGoAndNoted) {
    // The widths cut inside their entries announce glyphs 1 to 3, or 6 bytes, but only 4, 5 and 6
    // are there. The second entry borrows the 5 from the first, and the third repeats (6, 5).
    // Widths of 15 and offsets of 16 differ by -1, and 20 times that prints as ffffffec. In the
    // map cut inside its pairs, 65 to 9 is complete and the odd last byte is dropped.
    const GoldenRun runs[] = {
        {"a table with more entries than codes", FontWriter().block("MAP1", tableMapBody(65, 66, {4, 5, 6})).bytes(),
         "Read MAP1\nmap method 2 range 65 to 66, count 3\nIndex of A: 4\nIndex of A: 4 0 0\n(0, 0) (0, 0)\n",
         "fontsheet: map block at offset 32 (0x20): 3 entries for a table of 2 codes; the last 1 are not stored\n"
         "fontsheet: glyph 4 of code 65 has no place on a sheet: the glyph layout has no cells (no glyph block, or 0 "
         "glyphs per row or rows per sheet)\n"},
        {"widths, then a map cut inside its pairs",
         FontWriter()
             .block("WID1", widthBlockBody({{1, 2}}))
             .block("MAP1", testing::mapBlockBody(3, 0, 100, 2, {0, 65, 0, 9, 0}))
             .bytes(),
         "Read WID1\n( 1,  2) \n2 3 1\n\n28 3c 14\nRead MAP1\nmap method 3 range 0 to 64, count 2\n"
         "Index of A: 9\nIndex of A: 9 0 0\n(0, 0) (0, 0)\n",
         "fontsheet: map block at offset 46 (0x2e): the file ends after 1 of 2 entries; the rest are not stored\n"
         "fontsheet: glyph 9 of code 65 has no place on a sheet: the glyph layout has no cells (no glyph block, or 0 "
         "glyphs per row or rows per sheet)\n"},
        {"a map cut inside its header", FontWriter().block("MAP1", {0, 3, 0}).bytes(),
         "Read MAP1\nmap method 3 range 0 to 0, count 0\nIndex of A: -1\nIndex of A: -1 0 0\n(0, 0) (0, 0)\n",
         "fontsheet: map block at offset 32 (0x20): the file ends 11 bytes into the 16-byte header; the rest is taken as "
         "zero\n" +
             testing::noCharacterMapNote},
        {"widths cut inside their entries", FontWriter().block("WID1", {0, 1, 0, 3, 4, 5, 6}).bytes(),
         "Read WID1\n( 4,  5) ( 6,  5) ( 6,  5) \n15 31 -1\n\n12c 26c ffffffec\n"
         "Index of A: -1\nIndex of A: -1 0 0\n(0, 0) (0, 0)\n",
         "fontsheet: width block at offset 32 (0x20): the file ends 3 bytes into 6 bytes of entries; each missing byte "
         "repeats the entry before\n" +
             testing::noCharacterMapNote},
        {"widths cut inside their header", FontWriter().block("WID1", {0}).bytes(),
         "Read WID1\n( 0,  0) \n0 0 0\n\n0 0 0\nIndex of A: -1\nIndex of A: -1 0 0\n(0, 0) (0, 0)\n",
         "fontsheet: width block at offset 32 (0x20): the file ends 9 bytes into the 12-byte header; the rest is taken as "
         "zero\nfontsheet: width block at offset 32 (0x20): the file ends 0 bytes into 2 bytes of entries; each missing "
         "byte repeats the entry before\n" +
             testing::noCharacterMapNote},
    };
    for (const GoldenRun& golden : runs) expectGoldenRun(golden);
}

}  // namespace
}  // namespace fontsheet
