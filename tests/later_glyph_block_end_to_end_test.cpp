// A glyph block of an unsupported format after the one that gave the sheets:
// the report places code 65 with the last block's layout, every output that
// shows sheets places the characters with the layout of the block that gave
// them, and what the export writes the import takes back into that block.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::ProgramRun;
using testing::runProgram;
using testing::TemporaryDirectory;

// I8 sheets of 8 x 8 pixels holding two cells of 4 x 8 side by side, glyphs
// 0 to 3 on two sheets, each glyph's ink filling its width rectangle.
testing::GlyphBlockFields twoPerRowFields() {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 8, 8, 3, 2, 1);
    fields.cellWidth = 4;
    fields.cellHeight = 8;
    return fields;
}

const std::vector<testing::OffsetWidth> glyphWidths = {{0, 3}, {1, 3}, {0, 4}, {1, 2}};

Bytes twoPerRowRaster() {
    Bytes raster(8 * 16, 0);
    for (std::uint32_t glyph = 0; glyph < 4; ++glyph) {
        const std::uint32_t left = glyph % 2 * 4 + glyphWidths[glyph].first;
        for (std::uint32_t y = 1; y < 7; ++y)
            for (std::uint32_t x = left; x < left + glyphWidths[glyph].second; ++x)
                raster[(glyph / 2 * 8 + y) * 8 + x] = static_cast<std::uint8_t>(0x80 + 0x20 * glyph);
    }
    return raster;
}

FontWriter fontWithSheets() {
    return std::move(FontWriter()
                         .block("WID1", testing::widthBlockBody(glyphWidths))
                         .block("GLY1", testing::glyphBlockBodyFromRaster(twoPerRowFields(), twoPerRowRaster()))
                         .block("MAP1", testing::linearMapBody(65, 68)));
}

// The same glyph count on another grid: one cell of 16 x 24 a sheet.
Bytes laterUnsupportedBlock() {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(6, 16, 24, 3, 1, 1);
    fields.cellWidth = 16;
    fields.cellHeight = 24;
    return testing::glyphBlockBody(fields, {});
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string describe(const ProgramRun& run) { return run.standardOutput + run.standardError; }

TEST(LaterGlyphBlockEndToEnd, EveryOutputKeepsTheLayoutOfTheBlockWhoseSheetsItShows) {
    const TemporaryDirectory alone, followed;
    testing::writeFile(alone / "font.bin", fontWithSheets().bytes());
    testing::writeFile(followed / "font.bin", fontWithSheets().block("GLY1", laterUnsupportedBlock()).bytes());
    const std::vector<std::string> outputs = {"glyphs.fnt", "glyphs.xml", "layout.png", "page.html", "sheets.png"};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-n", "--bmfont", "glyphs.fnt", "--layout", "layout.png", "--html", "page.html",
                                   "-o", "sheets.dds", "font.bin"},
          std::vector<std::string>{"-n", "--bmfont", "glyphs.xml", "-o", "sheets.png", "font.bin"}}) {
        const ProgramRun first = runProgram(arguments, alone.path());
        const ProgramRun second = runProgram(arguments, followed.path());
        ASSERT_EQ(first.exitStatus, 0) << describe(first);
        ASSERT_EQ(second.exitStatus, 0) << describe(second);
        EXPECT_EQ(second.standardError, first.standardError);
    }
    for (const char* name : {"glyphs.fnt", "glyphs_0.png", "glyphs_1.png", "glyphs.xml", "layout.png", "page.html",
                             "sheets.png", "sheets.dds"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(alone / name));
        EXPECT_EQ(testing::readFile(followed / name), testing::readFile(alone / name));
    }
    // Every character is in the descriptor, with the height of its own cells.
    const Bytes descriptor = testing::readFile(alone / "glyphs.fnt");
    const std::string text(descriptor.begin(), descriptor.end());
    EXPECT_NE(text.find(" lineHeight=8 base=8 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nchar id=66 x=5 y=0 width=3 height=8 xoffset=0 yoffset=0 xadvance=3 page=0 chnl=15\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nchar id=68 x=5 y=0 width=2 height=8 xoffset=0 yoffset=0 xadvance=2 page=1 chnl=15\n"),
              std::string::npos)
        << text;
}

// The report is the last glyph block's: code 65 placed on its grid of one
// 16 x 24 cell a sheet.
TEST(LaterGlyphBlockEndToEnd, TheReportPlacesCodeAWithTheLastLayout) {
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", fontWithSheets().block("GLY1", laterUnsupportedBlock()).bytes());
    const ProgramRun run = runProgram({"-n", "font.bin"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << describe(run);
    const std::string closing = "Index of A: 0\nIndex of A: 0 0 0\n(0, 0) (3, 24)\n";
    ASSERT_GE(run.standardOutput.size(), closing.size());
    EXPECT_EQ(run.standardOutput.substr(run.standardOutput.size() - closing.size()), closing);
}

// The check looks at the ink of the sheets it has, in their own block's
// cells: it finds what it finds without the later block, and adds only what
// that block itself does wrong.
TEST(LaterGlyphBlockEndToEnd, TheCheckJudgesTheSheetsByTheirOwnBlock) {
    const TemporaryDirectory alone, followed;
    // Glyph 1's ink reaches a column beyond its width entry.
    std::vector<testing::OffsetWidth> widths = glyphWidths;
    widths[1].second = 2;
    const auto font = [&] {
        return std::move(FontWriter()
                             .block("WID1", testing::widthBlockBody(widths))
                             .block("GLY1", testing::glyphBlockBodyFromRaster(twoPerRowFields(), twoPerRowRaster()))
                             .block("MAP1", testing::linearMapBody(65, 68)));
    };
    testing::writeFile(alone / "font.bin", font().bytes());
    testing::writeFile(followed / "font.bin", font().block("GLY1", laterUnsupportedBlock()).bytes());
    const ProgramRun first = runProgram({"-n", "--check", "font.bin"}, alone.path());
    const ProgramRun second = runProgram({"-n", "--check", "font.bin"}, followed.path());
    EXPECT_EQ(first.exitStatus, 3) << describe(first);
    EXPECT_EQ(second.exitStatus, 3) << describe(second);
    const std::vector<std::string> firstLines = linesOf(first.standardError);
    const std::vector<std::string> secondLines = linesOf(second.standardError);
    ASSERT_EQ(firstLines.size(), 2u) << first.standardError;
    EXPECT_NE(firstLines[0].find("glyph 1 (code 0x42 (66)): ink in columns 1 to 3"), std::string::npos)
        << first.standardError;
    EXPECT_EQ(firstLines.back(), "font.bin: 1 warning, 0 notes");
    // The ink finding, and the later block's own two warnings.
    ASSERT_EQ(secondLines.size(), 4u) << second.standardError;
    EXPECT_NE(std::find(secondLines.begin(), secondLines.end(), firstLines[0]), secondLines.end())
        << second.standardError;
    EXPECT_EQ(secondLines.back(), "font.bin: 3 warnings, 0 notes");
}

// What the export of such a font writes, the import takes back unedited into
// the block whose sheets it showed: the new font is the font, byte for byte.
TEST(LaterGlyphBlockEndToEnd, TheImportTakesTheExportBackIntoTheBlockItShowed) {
    const TemporaryDirectory directory;
    const Bytes font = fontWithSheets().block("GLY1", laterUnsupportedBlock()).bytes();
    testing::writeFile(directory / "font.bin", font);
    for (const std::string source : {"glyphs.fnt", "sheets.png"}) {
        SCOPED_TRACE(source);
        const bool png = source == "sheets.png";
        const ProgramRun exported = runProgram(png ? std::vector<std::string>{"-n", "-o", source, "font.bin"}
                                                   : std::vector<std::string>{"-n", "--bmfont", source, "font.bin"},
                                               directory.path());
        ASSERT_EQ(exported.exitStatus, 0) << describe(exported);
        const ProgramRun imported =
            runProgram({"-n", "--import", source, "--write", "new.bin", "font.bin"}, directory.path());
        ASSERT_EQ(imported.exitStatus, 0) << describe(imported);
        EXPECT_EQ(testing::readFile(directory / "new.bin"), font);
    }
}

}  // namespace
}  // namespace fontsheet
