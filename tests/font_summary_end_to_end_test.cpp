// --info: the summary in place of the report, golden for a sample and for
// small fonts that reach every kind of value, and with the other options.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::runProgram;
using testing::TemporaryDirectory;

TEST(FontSummaryEndToEnd, TheSamplesSummaryStatesWhatItsReportLeavesOut) {
    const TemporaryDirectory directory;
    // The font is copied so that the summary names it without a directory and the directory holds
    // nothing else, which the count at the end relies on.
    fs::copy_file(fs::path(FONTSHEET_SAMPLES_DIRECTORY) / "rgb565.fsh", directory / "rgb565.fsh");
    const testing::ProgramRun run = runProgram({"--info", "rgb565.fsh"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    // The grid of 8 by 4 puts 32 glyphs on a sheet, and 95 glyphs need three. A is 0x41 - 0x20 =
    // 33, the second cell of sheet 1. That cell starts at x = 16, so the rectangle from 19 to 29
    // begins 3 pixels into it and is 10 wide.
    EXPECT_EQ(run.standardOutput,
              "font: rgb565.fsh\n"
              "format: RGB565\n"
              "cell: 16 x 20\n"
              "grid: 8 x 4\n"
              "sheets: 3\n"
              "sheet size: 128 x 80\n"
              "glyphs: 95\n"
              "widths: 95 entries, 4 to 14 pixels wide\n"
              "maps: 1\n"
              "map: linear, codes 0x20 to 0x7e\n"
              "codes: 95 in 1 range: 0x20 to 0x7e\n"
              "A: glyph 33, sheet 1, (19, 0) (29, 20)\n");
    // Asked for a summary, the run writes no image and shows none.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
}

TEST(FontSummaryEndToEnd, SmallFontsGiveEveryKindOfValue) {
    // Every other code from 0x100 on: 20 ranges of one code each.
    std::vector<testing::CodeGlyphPair> scattered;
    // The gaps keep the codes from joining into longer ranges, and all of them share glyph 2, so
    // 20 codes add no glyph to the count.
    for (std::uint16_t code = 0x100; code < 0x128; code += 2) scattered.push_back({code, 2});
    // In the first case the linear and the table map give two codes each and the sparse map 20, so
    // 24 codes in 22 ranges; 16 ranges are listed and 6 only counted. The map with method 1 adds
    // no codes. A is glyph 0, whose width entry (1, 6) puts it from x = 1 to 7. The other two
    // cases show what stands in for a value that the font does not give or that its grid cannot
    // hold.
    struct Case {
        const char* name;
        Bytes font;
        std::string summary;  // after the "font:" line
    } const cases[] = {
        {"maps of every method, more code ranges than are listed",
         FontWriter()
             .block("WID1", testing::widthBlockBody({{1, 6}, {0, 8}, {2, 3}}))
             .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 16, 8, 2, 2, 1), Bytes(256, 0x80)))
             .block("MAP1", testing::linearMapBody(0x41, 0x42))
             .block("MAP1", testing::sparseMapBody(0x100, 0x200, scattered))
             .block("MAP1", testing::mapBlockBody(1, 0x300, 0x310, 0))
             .block("MAP1", testing::tableMapBody(0x61, 0x62, {2, 0}))
             .bytes(),
         "format: I8\n"
         "cell: 8 x 8\n"
         "grid: 2 x 1\n"
         "sheets: 2\n"
         "sheet size: 16 x 8\n"
         "glyphs: 3\n"
         "widths: 3 entries, 3 to 8 pixels wide\n"
         "maps: 4\n"
         "map: linear, codes 0x41 to 0x42\n"
         "map: sparse, codes 0x100 to 0x200, 20 pairs\n"
         "map: method 1, builds no map\n"
         "map: table, codes 0x61 to 0x62, 2 entries\n"
         "codes: 24 in 22 ranges: 0x41 to 0x42, 0x61 to 0x62, 0x100, 0x102, 0x104, 0x106, 0x108, 0x10a, 0x10c, "
         "0x10e, 0x110, 0x112, 0x114, 0x116, 0x118, 0x11a and 6 more\n"
         "A: glyph 0, sheet 0, (1, 0) (7, 8)\n"},
        {"no block the program knows", FontWriter().block("INF1").bytes(),
         "format: none\n"
         "cell: none\n"
         "grid: none\n"
         "sheets: none\n"
         "sheet size: none\n"
         "glyphs: none\n"
         "widths: none\n"
         "maps: 0\n"
         "codes: none\n"
         "A: none\n"},
        {"an unsupported format on a grid without cells",
         FontWriter()
             .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(7, 8, 8, 0, 0, 1), Bytes(64, 0)))
             .block("MAP1", testing::linearMapBody(0x41, 0x41))
             .bytes(),
         "format: unsupported (code 7)\n"
         "cell: 8 x 8\n"
         "grid: 0 x 1\n"
         "sheets: none: a grid of 0 by 1 glyphs holds none\n"
         "sheet size: 8 x 8\n"
         "glyphs: 1\n"
         "widths: none\n"
         "maps: 1\n"
         "map: linear, codes 0x41 to 0x41\n"
         "codes: 1 in 1 range: 0x41\n"
         "A: glyph 0, no cell on the sheets\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", c.font);
        const testing::ProgramRun run = runProgram({"--info", "font.bin"}, directory.path());
        // A summary is a success for all the cases, including the font with an unsupported format
        // and the one without a known block.
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        // The whole output is compared, so an additional line fails as well. The font line is put
        // in front here because the file name is the same for all cases.
        EXPECT_EQ(run.standardOutput, "font: font.bin\n" + c.summary);
    }
}

// With other options the summary still replaces the report: the outputs,
// the check's findings and the diagnostics are those of the run without it.
TEST(FontSummaryEndToEnd, OtherOptionsWorkAsWithoutIt) {
    // Random pixels give the image content that a blank or misplaced sheet would not match.
    const Bytes font =
        FontWriter()
            .block("WID1", testing::widthBlockBody({{1, 2}}))
            .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 8, 8, 0), testing::randomBytes(64, 3)))
            .block("MAP1", testing::linearMapBody(0x41, 0x41))
            .bytes();
    // The two runs get directories of their own but the same relative names. Their messages can
    // then be compared as they are, and the second image cannot be one left by the first run.
    const TemporaryDirectory plain;
    testing::writeFile(plain / "font.bin", font);
    const auto without = runProgram({"-n", "--check", "-o", "sheets.png", "font.bin"}, plain.path());
    // Status 3 is asserted before the comparison, so that the second run is held against one in
    // which the check really had something to report.
    ASSERT_EQ(without.exitStatus, 3) << without.standardError;
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", font);
    const auto with = runProgram({"-n", "--info", "--check", "-o", "sheets.png", "font.bin"}, directory.path());
    EXPECT_EQ(with.exitStatus, 3);
    EXPECT_EQ(with.standardError, without.standardError);
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // output begins. The rest is left open, since the findings of the check are printed too.
    EXPECT_EQ(with.standardOutput.rfind("font: font.bin\nformat: I8\n", 0), 0u) << with.standardOutput;
    // The files are compared byte for byte, not only by their pixels.
    EXPECT_EQ(testing::readFile(directory / "sheets.png"), testing::readFile(plain / "sheets.png"));
}

}  // namespace
}  // namespace fontsheet
