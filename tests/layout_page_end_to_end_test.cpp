// --html: the layout page's data object, read back with a JSON parser, holds
// every cell's glyph, codes, width entry and rectangle as the report's
// locator gives them and the sheets as PNG data equal to the -o PNG; nothing
// in it can end its script element or reach the network; and a page the
// font cannot give fails like every output.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
using nlohmann::json;
using testing::Bytes;
using testing::FontWriter;
using testing::runProgram;
using testing::TemporaryDirectory;

// RGB5A3 sheets of 12 x 8 pixels with cells of 4 x 4 in a grid of 3 x 2:
// glyphs 0 to 7, six on the first sheet, two on the second. Codes 65 to 67
// show glyphs 0 to 2 and code 90 glyph 7 (a sparse map that also sends 91
// to glyph 40, which the block does not hold); widths for glyphs 0 to 5.
Bytes pageFont(std::uint16_t textureFormat = 5) {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(textureFormat, 12, 8, 7, 3, 2);
    fields.cellWidth = 4;
    fields.cellHeight = 4;
    return FontWriter()
        .block("WID1", testing::widthBlockBody({{0, 3}, {1, 2}, {0, 4}, {0, 0}, {2, 2}, {1, 1}}))
        .block("GLY1",
               testing::glyphBlockBodyFromRaster(fields, testing::randomRaster(TextureFormat::RGB5A3, 12, 16, 3)))
        .block("MAP1", testing::linearMapBody(65, 67))
        .block("MAP1", testing::sparseMapBody(90, 91, {{90, 7}, {91, 40}}))
        .bytes();
}

std::string textOf(const fs::path& path) {
    const Bytes bytes = testing::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// The text of the page's data element.
std::string dataText(const std::string& page) {
    const std::string opening = "<script type=\"application/json\" id=\"font-data\">";
    const std::size_t start = page.find(opening);
    if (start == std::string::npos) return {};
    const std::size_t end = page.find("</script>", start);
    return page.substr(start + opening.size(), end - start - opening.size());
}

Bytes base64Decoded(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') break;
        group = group << 6 | static_cast<std::uint32_t>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(group >> bits));
        }
    }
    return bytes;
}

TEST(LayoutPageEndToEnd, TheDataHoldsEveryCellAsTheLocatorPlacesItAndTheSheetsAsThePngHasThem) {
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", pageFont());
    const auto run = runProgram({"-n", "--html", "page.html", "-o", "sheets.png", "font.bin"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    const std::string page = textOf(directory / "page.html");
    const json data = json::parse(dataText(page));

    EXPECT_EQ(data["font"], "font.bin");
    EXPECT_EQ(data["checked"], false);
    EXPECT_EQ(data["findings"], json::array());
    EXPECT_EQ(data["layout"], json({{"format", "RGB5A3"},
                                    {"lastGlyph", 7},
                                    {"cellWidth", 4},
                                    {"cellHeight", 4},
                                    {"glyphsPerRow", 3},
                                    {"rowsPerSheet", 2},
                                    {"sheetWidth", 12},
                                    {"sheetHeight", 8},
                                    {"sheetCount", 2}}));
    // The first map wins code 65 to 67, the sparse map 90 and 91.
    EXPECT_EQ(data["codes"], json::parse("[[65,0],[66,1],[67,2],[90,7],[91,40]]"));
    // Glyph by glyph: sheet, column, row, width entry, rectangle (the
    // locator's: cell x + offset to that + width, the cell's full height), codes.
    const json glyphs = json::parse(R"([
        {"index":0,"sheet":0,"column":0,"row":0,"width":[0,3],"rectangle":[0,0,3,4],"codes":[65]},
        {"index":1,"sheet":0,"column":1,"row":0,"width":[1,2],"rectangle":[5,0,7,4],"codes":[66]},
        {"index":2,"sheet":0,"column":2,"row":0,"width":[0,4],"rectangle":[8,0,12,4],"codes":[67]},
        {"index":3,"sheet":0,"column":0,"row":1,"width":[0,0],"rectangle":[0,4,0,8],"codes":[]},
        {"index":4,"sheet":0,"column":1,"row":1,"width":[2,2],"rectangle":[6,4,8,8],"codes":[]},
        {"index":5,"sheet":0,"column":2,"row":1,"width":[1,1],"rectangle":[9,4,10,8],"codes":[]},
        {"index":6,"sheet":1,"column":0,"row":0,"width":null,"rectangle":[0,0,0,4],"codes":[]},
        {"index":7,"sheet":1,"column":1,"row":0,"width":null,"rectangle":[4,0,4,4],"codes":[90]}])");
    EXPECT_EQ(data["glyphs"], glyphs) << data["glyphs"].dump();

    // Each sheet is a PNG of its rows of the -o PNG.
    const testing::DecodedPng whole = testing::decodePng(directory / "sheets.png");
    ASSERT_EQ(data["sheets"].size(), 2u);
    for (std::size_t sheet = 0; sheet < 2; ++sheet) {
        const std::string source = data["sheets"][sheet];
        const std::string prefix = "data:image/png;base64,";
        ASSERT_EQ(source.rfind(prefix, 0), 0u);
        testing::writeFile(directory / "sheet.png", base64Decoded(source.substr(prefix.size())));
        const testing::DecodedPng part = testing::decodePng(directory / "sheet.png");
        ASSERT_EQ(part.width, 12);
        ASSERT_EQ(part.height, 8);
        ASSERT_EQ(part.channels, whole.channels);
        const std::size_t rowBytes = std::size_t{12} * static_cast<std::size_t>(part.channels);
        EXPECT_TRUE(std::equal(part.pixels.begin(), part.pixels.end(), whole.pixels.begin() + sheet * 8 * rowBytes));
    }
    // No script, style or picture from anywhere but the page itself.
    // (The one address in it names the SVG namespace, which loads nothing.)
    std::string addresses = page;
    const std::string svgNamespace = "\"http://www.w3.org/2000/svg\"";
    ASSERT_NE(addresses.find(svgNamespace), std::string::npos);
    addresses.erase(addresses.find(svgNamespace), svgNamespace.size());
    EXPECT_EQ(addresses.find("://"), std::string::npos);
    EXPECT_EQ(addresses.find("src=\"h"), std::string::npos);
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

TEST(LayoutPageEndToEnd, AFontNameCannotEndTheDataOrBreakIt) {
    if (const char* other = std::getenv("FONTSHEET_UNDER_TEST"); other != nullptr && *other != '\0')
        GTEST_SKIP() << "Windows file names hold neither < and > nor bytes that are not UTF-8";
    const TemporaryDirectory directory;
    // A name that would end the script element (a folder "<!--<script><"
    // holding "script>.fsh"), and one that is no UTF-8.
    fs::create_directory(directory / "<!--<script><");
    for (const std::string& name : {std::string("<!--<script></script>.fsh"), std::string("bad\xff\xfe name.fsh")}) {
        SCOPED_TRACE(name);
        testing::writeFile(directory.path() / name, pageFont());
        const auto run = runProgram({"-n", "--html", "page.html", name}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const std::string data = dataText(textOf(directory / "page.html"));
        EXPECT_EQ(data.find('<'), std::string::npos);
        const json parsed = json::parse(data);
        EXPECT_EQ(parsed["glyphs"].size(), 8u);
        if (name[0] == '<') {
            EXPECT_EQ(parsed["font"], name);
        }
    }
}

TEST(LayoutPageEndToEnd, APageTheFontCannotGiveFailsAndLeavesTheTarget) {
    // 1025 sheets of 1 x 1 pixel, one glyph each.
    testing::GlyphBlockFields manySheets = testing::glyphSheetFields(1, 1, 1, 1024, 1, 1);
    manySheets.cellWidth = 1;
    manySheets.cellHeight = 1;
    struct {
        std::string name;
        Bytes font;
        std::string errorStart;
    } const cases[] = {
        {"no glyph sheets", FontWriter().block("MAP1", testing::linearMapBody(65, 65)).bytes(),
         "fontsheet: no glyph sheets of a supported format to write to page.html"},
        {"too many sheets", FontWriter().block("GLY1", testing::glyphBlockBody(manySheets, Bytes(8 * 1028, 0))).bytes(),
         "fontsheet: the glyph block has 1025 sheets, more than the 1024 a layout page shows; page.html not written"},
        // A later block of an unsupported format leaves the earlier block's
        // sheets, which come with that block's own layout.
        {"the sheets of an earlier block",
         FontWriter()
             .block("GLY1", testing::glyphBlockBody(manySheets, Bytes(8 * 1028, 0)))
             .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(6, 8, 8, 0), {}))
             .bytes(),
         "fontsheet: the glyph block has 1025 sheets, more than the 1024 a layout page shows; page.html not written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", c.font);
        testing::writeFile(directory / "page.html", testing::bytesOf("earlier"));
        const auto run = runProgram({"-n", "--html", "page.html", "font.bin"}, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.standardError.find(c.errorStart), std::string::npos) << run.standardError;
        EXPECT_EQ(testing::readFile(directory / "page.html"), testing::bytesOf("earlier"));
    }
}

}  // namespace
}  // namespace fontsheet
