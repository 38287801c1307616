// --bmfont: the descriptor places every mapped character where the closing
// report would, the pages are the sheets, and a failed export keeps the
// earlier descriptor whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/bmfont_descriptor.hpp"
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
using testing::decodePng;
using testing::DecodedPng;
using testing::FontWriter;
using testing::runProgram;
using testing::TemporaryDirectory;

std::string textOf(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// I8 sheets of 12 x 10 pixels, a grid of 3 x 2 cells of 4 x 5 pixels, glyphs
// 0 to 13 on three sheets; width entries for glyphs 0 to 11 only.
testing::GlyphBlockFields threeSheetFields() {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 12, 10, 13, 3, 2);
    fields.cellWidth = 4;
    fields.cellHeight = 5;
    return fields;
}

Bytes threeSheetRaster() {
    Bytes raster(12 * 30);
    for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i % 251);
    return raster;
}

// Codes 65 to 70 by a linear map (glyphs 0 to 5), 48 to 51 by a table (7, 12,
// 20 beyond the last glyph, and 51's position never written: 0), 66 again
// and 97 and 1000 by a sparse map; a map block of method 1 adds nothing.
Bytes threeSheetFont() {
    const std::vector<testing::OffsetWidth> widths = {{0, 4}, {1, 2}, {0, 3}, {2, 1}, {0, 0}, {1, 3},
                                                      {0, 4}, {1, 1}, {0, 2}, {3, 1}, {0, 4}, {1, 2}};
    return FontWriter()
        .block("WID1", testing::widthBlockBody(widths))
        .block("GLY1", testing::glyphBlockBodyFromRaster(threeSheetFields(), threeSheetRaster()))
        .block("MAP1", testing::linearMapBody(65, 70))
        .block("MAP1", testing::tableMapBody(48, 51, {7, 12, 20}))
        .block("MAP1", testing::mapBlockBody(1, 0, 65535, 0))
        .block("MAP1", testing::sparseMapBody(0, 65535, {{1000, 13}, {97, 9}, {66, 11}}))
        .bytes();
}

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
    const auto plainRun = testing::runOnFont(threeSheetFont(), plain);
    ASSERT_EQ(plainRun.exitStatus, 0) << plainRun.standardError;

    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", threeSheetFont());
    const auto run = runProgram({"-n", "--bmfont", "glyphs.fnt", "font.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0);
    // The report and "out.dds" are those of a run without the option.
    EXPECT_EQ(run.standardOutput, plainRun.standardOutput);
    EXPECT_NE(run.standardOutput.find("Index of A: 0\nIndex of A: 0 0 0\n(0, 0) (4, 5)\n"), std::string::npos);
    EXPECT_EQ(testing::readFile(directory / "out.dds"), testing::readFile(plain / "out.dds"));
    EXPECT_EQ(run.standardError,
              "fontsheet: glyphs.fnt gives 2 characters width and advance 0: their glyphs have no width entry\n");
    EXPECT_EQ(textOf(testing::readFile(directory / "glyphs.fnt")), threeSheetDescriptor);
    EXPECT_FALSE(fs::exists(directory / "glyphs_3.png"));
}

TEST(BmfontExportEndToEnd, PagesAreTheSheetsOfThePngOutput) {
    const TextureFormat formats[] = {TextureFormat::I4,     TextureFormat::I8,     TextureFormat::IA4,
                                     TextureFormat::IA8,    TextureFormat::RGB565, TextureFormat::RGB5A3,
                                     TextureFormat::CMPR};
    std::uint32_t seed = 40;
    for (const TextureFormat format : formats) {
        SCOPED_TRACE(static_cast<int>(format));
        // Three sheets of 8 x 8: CMPR's tiles fill them exactly.
        testing::GlyphBlockFields fields = testing::glyphSheetFields(static_cast<std::uint16_t>(format), 8, 8, 2);
        const Bytes raster = testing::randomRaster(format, 8, 24, seed++);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin",
                           FontWriter().block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster)).bytes());
        fs::create_directory(directory / "pages");
        const auto run =
            runProgram({"-n", "-o", "sheets.png", "--bmfont", "pages/font.fnt", "font.bin"}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const DecodedPng sheets = decodePng(directory / "sheets.png");
        ASSERT_EQ(sheets.height, 24);
        const std::size_t pageBytes = sheets.pixels.size() / 3;
        for (int page = 0; page < 3; ++page) {
            const DecodedPng decoded = decodePng(directory / "pages" / ("font_" + std::to_string(page) + ".png"));
            EXPECT_EQ(decoded.width, 8);
            EXPECT_EQ(decoded.height, 8);
            EXPECT_EQ(decoded.channels, sheets.channels);
            EXPECT_EQ(decoded.pixels, Bytes(sheets.pixels.begin() + static_cast<std::ptrdiff_t>(page * pageBytes),
                                            sheets.pixels.begin() + static_cast<std::ptrdiff_t>((page + 1) * pageBytes)));
        }
        EXPECT_FALSE(fs::exists(directory / "pages" / "font_3.png"));
        const std::string descriptor = textOf(testing::readFile(directory / "pages" / "font.fnt"));
        EXPECT_NE(descriptor.find("\npage id=2 file=\"font_2.png\"\nchars count=0\n"), std::string::npos) << descriptor;
    }
}

// Glyph 40000 of a grid whose cells are 65535 pixels tall lies beyond 2^31 - 1
// pixels; glyph 3 does not.
TEST(BmfontExportEndToEnd, CharactersWithoutAPlaceAreLeftOutWithANote) {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 8, 4, 40000, 1, 65535);
    fields.cellWidth = 8;
    fields.cellHeight = 65535;
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin",
                       FontWriter()
                           .block("WID1", testing::widthBlockBody({{0, 8}, {0, 8}, {0, 8}, {1, 5}}))
                           .block("GLY1", testing::glyphBlockBody(fields, Bytes(32)))
                           .block("MAP1", testing::sparseMapBody(0, 100, {{5, 40000}, {6, 3}}))
                           .bytes());
    const auto run = runProgram({"-n", "--bmfont", "tall.fnt", "font.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "fontsheet: tall.fnt leaves out 1 character whose glyph has no place on the sheets "
                                 "(beyond 2147483647 pixels)\n");
    const std::string descriptor = textOf(testing::readFile(directory / "tall.fnt"));
    EXPECT_NE(descriptor.find("\nchars count=1\n"
                              "char id=6 x=1 y=196605 width=5 height=65535 xoffset=0 yoffset=0 xadvance=5 page=0 "
                              "chnl=15\n"),
              std::string::npos)
        << descriptor;
}

FontWriter oneSheetFont() {
    return std::move(
        FontWriter()
            .block("WID1", testing::widthBlockBody({{1, 6}}))
            .block("GLY1", testing::glyphBlockBodyFromRaster(testing::glyphSheetFields(1, 8, 4, 0), Bytes(32, 7)))
            .block("MAP1", testing::linearMapBody(65, 65)));
}

TEST(BmfontDescriptor, StringsTheFormatCannotQuoteLoseTheCharactersThatBreakIt) {
    const struct {
        std::string text;
        bool quotable;
        std::string quotableText;
    } cases[] = {
        {"plain", true, "plain"},
        {"two words, \xc3\xa9t\xc3\xa9", true, "two words, \xc3\xa9t\xc3\xa9"},
        {"", true, ""},
        {"say \"hi\"", false, "say _hi_"},
        {"a=b", false, "a_b"},
        {std::string("tab\tnew\nline\x7f") + '\0', false, "tab_new_line__"},
    };
    for (const auto& c : cases) {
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
    EXPECT_EQ(descriptor.rfind("info face=\"my font_1\" size=8 ", 0), 0u) << descriptor;
    EXPECT_NE(descriptor.find("\nchar id=65 x=1 y=0 width=6 height=8 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n"),
              std::string::npos)
        << descriptor;
}

struct FailureCase {
    std::string name;
    Bytes font;
    std::vector<std::string> arguments;
    std::string errorLine;  // see hasLine
};

// Whether `text` holds `line` as a whole line; "..." in `line` stands for
// any text (the system's reason for a failure).
bool hasLine(const std::string& text, const std::string& line) {
    const std::size_t gap = line.find("...");
    const std::string start = line.substr(0, gap);
    const std::string end = gap == std::string::npos ? "" : line.substr(gap + 3);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find('\n', at);
        const std::string candidate = text.substr(at, next - at);
        const bool fits = gap == std::string::npos
                              ? candidate == line
                              : candidate.size() >= start.size() + end.size() && candidate.starts_with(start) &&
                                    candidate.ends_with(end);
        if (fits) return true;
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return false;
}

TEST(BmfontExportEndToEnd, AnExportTheFontCannotGiveFailsAndKeepsTheEarlierDescriptor) {
    const Bytes noSheets = FontWriter().block("MAP1", testing::linearMapBody(65, 65)).bytes();
    // A later glyph block of an unsupported format replaces the layout, not the sheets.
    const Bytes staleSheets =
        oneSheetFont().block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(9, 8, 4, 0), {})).bytes();
    const Bytes manySheets = FontWriter()
                                 .block("GLY1", testing::glyphBlockBodyFromRaster(
                                                    testing::glyphSheetFields(1, 1, 1, 1024), Bytes(1025, 3)))
                                 .bytes();
    const FailureCase cases[] = {
        {"no glyph sheets", noSheets, {"-n", "--bmfont", "glyphs.fnt", "font.bin"},
         "fontsheet: no glyph sheets of a supported format to write to glyphs.fnt"},
        {"stale sheets", staleSheets, {"-n", "--bmfont", "glyphs.fnt", "font.bin"},
         "fontsheet: the last glyph block gave no sheets, and the sheets of an earlier one do not follow its layout; "
         "glyphs.fnt not written"},
        {"1025 pages", manySheets, {"-n", "--bmfont", "glyphs.fnt", "font.bin"},
         "fontsheet: the glyph block has 1025 sheets, more than the 1024 pages a bitmap font is written with; "
         "glyphs.fnt not written"},
        {"'=' in the pages' names", oneSheetFont().bytes(), {"-n", "--bmfont", "a=b.fnt", "font.bin"},
         "fontsheet: the pages of a=b.fnt would have names with a quote, '=' or control character, which a "
         "descriptor cannot hold"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", c.font);
        testing::writeFile(directory / "glyphs.fnt", bytesOf("earlier descriptor"));
        const auto run = runProgram(c.arguments, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(hasLine(run.standardError, c.errorLine)) << run.standardError;
        EXPECT_EQ(testing::readFile(directory / "glyphs.fnt"), bytesOf("earlier descriptor"));
        for (const auto& entry : fs::directory_iterator(directory.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "font.bin" || name == "glyphs.fnt" || name == "out.dds" || name == "glyphs_0.png")
                << name;
        }
    }
}

}  // namespace
}  // namespace fontsheet
