// Real consumers of the bitmap-font export: the format's common parsers on
// Node.js (parse-bmfont-ascii for the text form, parse-bmfont-xml for the
// XML form) read the descriptor of every sample font and of fonts that
// engines find hard (codes above 127, cells larger than their sheet, no
// maps), check it as engines do on loading, render a line of text from the
// pages, and the line must hold the glyphs' own pixels at the rectangles the
// report's locator gives. Without Node.js or the consumer's packages (npm ci
// in tests/bmfont_consumer) the test is skipped, except under CI (CI set in
// the environment).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/font_contents.hpp"
#include "metrics/glyph_locator.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/sample_fonts.hpp"
#include "support/state_after_walk.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::DecodedPng;
using testing::FontWriter;
using testing::TemporaryDirectory;

const fs::path consumerDirectory = FONTSHEET_BMFONT_CONSUMER_DIRECTORY;

// Why the consumer cannot run here; empty when it can.
std::string consumerMissing() {
    const TemporaryDirectory directory;
    const auto node = testing::runCommand({"node", "--version"}, directory.path());
    if (node.exitStatus != 0) return "Node.js is not installed";
    for (const char* package : {"parse-bmfont-ascii", "parse-bmfont-xml", "@xmldom/xmldom", "pngjs"}) {
        if (!fs::exists(consumerDirectory / "node_modules" / package / "package.json"))
            return std::string(package) + " is not installed (npm ci in tests/bmfont_consumer)";
    }
    return {};
}

// The RGBA of a pixel of a decoded PNG of any colour type.
Bytes rgbaAt(const DecodedPng& png, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * static_cast<std::size_t>(png.width) + x) * png.channels;
    const auto c = [&](int channel) { return png.pixels[at + static_cast<std::size_t>(channel)]; };
    switch (png.channels) {
    case 1:
        return {c(0), c(0), c(0), 255};
    case 2:
        return {c(0), c(0), c(0), c(1)};
    case 3:
        return {c(0), c(1), c(2), 255};
    default:
        return {c(0), c(1), c(2), c(3)};
    }
}

struct ConsumerCase {
    std::string name;
    Bytes font;
    std::vector<std::string> options;  // beyond -n, -o and --bmfont
    std::vector<std::uint16_t> line;  // the codes rendered; empty: the export is refused
    std::string consumerRefusal;  // what the consumer says when it refuses the descriptor
};

std::vector<std::uint16_t> codesOf(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

std::string utf8Of(const std::vector<std::uint16_t>& codes) {
    std::string text;
    for (const std::uint16_t code : codes) {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xc0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            text += static_cast<char>(0xe0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
            text += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    return text;
}

Bytes countingRaster(std::size_t size) {
    Bytes raster(size);
    for (std::size_t i = 0; i < size; ++i) raster[i] = static_cast<std::uint8_t>(i % 251);
    return raster;
}

// I8 sheets of 16 x 8, cells of 4 x 8 in a row of 4, glyphs 0 to 5 on two
// sheets; A, é and € on both sheets.
Bytes codesAbove127Font() {
    return FontWriter()
        .block("WID1", testing::widthBlockBody({{0, 4}, {1, 3}, {0, 4}, {0, 4}, {0, 4}, {0, 2}}))
        .block("GLY1",
               testing::glyphBlockBodyFromRaster(testing::glyphSheetFields(1, 16, 8, 5, 4, 1), countingRaster(16 * 16)))
        .block("MAP1", testing::sparseMapBody(0, 65535, {{65, 0}, {0xe9, 1}, {0x20ac, 5}}))
        .bytes();
}

// Cells of 4 x 6 in a grid of 2 x 2 on an 8 x 8 sheet: the second row of
// cells reaches past the sheet's foot.
Bytes cellsPastTheSheetFont(std::uint16_t cellHeight) {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 8, 8, 3, 2, 2);
    fields.cellWidth = 4;
    fields.cellHeight = cellHeight;
    return FontWriter()
        .block("WID1", testing::widthBlockBody({{0, 4}, {0, 4}, {0, 4}, {0, 4}}))
        .block("GLY1", testing::glyphBlockBodyFromRaster(fields, countingRaster(64)))
        .block("MAP1", testing::linearMapBody(65, 68))
        .bytes();
}

std::vector<ConsumerCase> consumerCases() {
    std::vector<ConsumerCase> cases;
    for (const fs::path& sample : testing::sampleFonts())
        cases.push_back({sample.filename().string(), testing::readFile(sample), {}, codesOf("Hello, World! 0123"), {}});
    const std::vector<std::uint16_t> accented = {'A', 0xe9, 0x20ac};
    cases.push_back({"codes above 127, Unicode", codesAbove127Font(), {"--codes", "unicode"}, accented, {}});
    cases.push_back({"codes above 127, the font's own",
                     codesAbove127Font(),
                     {},
                     accented,
                     "character id 233 above 127, and unicode=0"});
    cases.push_back({"a row of cells past the sheet's foot", cellsPastTheSheetFont(6), {}, codesOf("AB"), {}});
    cases.push_back({"cells taller than the sheet", cellsPastTheSheetFont(9), {}, {}, {}});
    cases.push_back({"no maps",
                     FontWriter()
                         .block("GLY1", testing::glyphBlockBodyFromRaster(testing::glyphSheetFields(1, 8, 8, 0),
                                                                          countingRaster(64)))
                         .bytes(),
                     {},
                     {},
                     {}});
    return cases;
}

// Renders `line` with the consumer and compares it with the sheets' pixels
// at the rectangles the locator gives.
void expectRenderedFromTheGlyphs(const ConsumerCase& c, const TemporaryDirectory& directory,
                                 const std::string& descriptor) {
    std::vector<GlyphCell> cells;
    std::uint32_t sheetHeight = 0;
    testing::walkInMemoryThen(c.font, [&](const FontContents& font) {
        for (const std::uint16_t code : c.line) cells.push_back(locateGlyph(code, font, font.lastGrid()));
        sheetHeight = font.glyphLayout.sheetHeight;
    });
    const auto render = testing::runCommand(
        {"node", (consumerDirectory / "render_line.js").string(), descriptor, "line.png", utf8Of(c.line)},
        directory.path());
    if (!c.consumerRefusal.empty()) {
        EXPECT_EQ(render.exitStatus, 1);
        EXPECT_EQ(render.standardError, "render_line: " + c.consumerRefusal + "\n");
        return;
    }
    ASSERT_EQ(render.exitStatus, 0) << render.standardError;

    const DecodedPng sheets = testing::decodePng(directory / "sheets.png");
    const DecodedPng rendered = testing::decodePng(directory / "line.png");
    ASSERT_EQ(rendered.channels, 4);
    std::int32_t width = 0;
    for (const GlyphCell& cell : cells) width += cell.right - cell.left;
    ASSERT_EQ(rendered.width, width);
    ASSERT_EQ(rendered.height, static_cast<int>(cells.front().bottom - cells.front().top));
    std::uint32_t pen = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const GlyphCell& cell = cells[i];
        ASSERT_GE(cell.index, 0) << "code " << c.line[i] << " is not mapped";
        const std::uint32_t sheetTop = static_cast<std::uint32_t>(cell.sheet) * sheetHeight;
        for (std::int32_t y = 0; y < cell.bottom - cell.top; ++y) {
            for (std::int32_t x = 0; x < cell.right - cell.left; ++x) {
                ASSERT_EQ(rgbaAt(rendered, pen + static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)),
                          rgbaAt(sheets, static_cast<std::uint32_t>(cell.left + x),
                                 sheetTop + static_cast<std::uint32_t>(cell.top + y)))
                    << "code " << c.line[i] << " at " << x << ", " << y;
            }
        }
        pen += static_cast<std::uint32_t>(cell.right - cell.left);
    }
}

TEST(BmfontConsumer, TheCommonParsersLoadEveryDescriptorOrTheExportIsRefused) {
    if (const std::string missing = consumerMissing(); !missing.empty()) {
        if (testing::optionalToolsRequired()) FAIL() << missing << " (CI must install it)";
        GTEST_SKIP() << missing;
    }
    const std::vector<ConsumerCase> cases = consumerCases();
    ASSERT_GT(cases.size(), 5u) << "no sample fonts";
    for (const ConsumerCase& c : cases) {
        for (const std::string descriptor : {"font.fnt", "font.xml"}) {
            SCOPED_TRACE(c.name + ", " + descriptor);
            const TemporaryDirectory directory;
            testing::writeFile(directory / "font.fsh", c.font);
            std::vector<std::string> arguments = {"-n", "-o", "sheets.png", "--bmfont", descriptor};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.push_back("font.fsh");
            const auto run = testing::runProgram(arguments, directory.path());
            if (c.line.empty()) {  // a descriptor no consumer could load is not written
                EXPECT_EQ(run.exitStatus, 1);
                EXPECT_FALSE(fs::exists(directory / descriptor));
                EXPECT_FALSE(fs::exists(directory / "font_0.png"));
                continue;
            }
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
            expectRenderedFromTheGlyphs(c, directory, descriptor);
        }
    }
}

}  // namespace
}  // namespace fontsheet
