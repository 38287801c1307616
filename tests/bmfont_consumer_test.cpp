// Real consumers of the bitmap-font export: the format's common parsers on
// Node.js (parse-bmfont-ascii for the text form, parse-bmfont-xml for the
// XML form, parse-bmfont-binary for the binary form, which must give the
// text form's font field for field) read the descriptor of every sample font and of fonts that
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

#include "support/drawn_line.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/sample_fonts.hpp"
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
    for (const char* package :
         {"parse-bmfont-ascii", "parse-bmfont-xml", "parse-bmfont-binary", "@xmldom/xmldom", "pngjs"}) {
        if (!fs::exists(consumerDirectory / "node_modules" / package / "package.json"))
            return std::string(package) + " is not installed (npm ci in tests/bmfont_consumer)";
    }
    return {};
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
    cases.push_back(
        {"empty glyphs on the sheets' right edge", testing::emptyGlyphsOnTheEdgeFont(), {}, codesOf("ABCD"), {}});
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
    const auto render = testing::runCommand(
        {"node", (consumerDirectory / "render_line.js").string(), descriptor, "line.png", utf8Of(c.line)},
        directory.path());
    if (!c.consumerRefusal.empty()) {
        EXPECT_EQ(render.exitStatus, 1);
        EXPECT_EQ(render.standardError, "render_line: " + c.consumerRefusal + "\n");
        return;
    }
    ASSERT_EQ(render.exitStatus, 0) << render.standardError;
    const DecodedPng expected = testing::expectedLine(c.font, c.line, testing::decodePng(directory / "sheets.png"));
    EXPECT_EQ(testing::lineDifference(expected, testing::decodePng(directory / "line.png")), "");
}

TEST(BmfontConsumer, TheCommonParsersLoadEveryDescriptorOrTheExportIsRefused) {
    if (const std::string missing = consumerMissing(); !missing.empty()) {
        if (testing::optionalToolsRequired()) FAIL() << missing << " (CI must install it)";
        GTEST_SKIP() << missing;
    }
    const std::vector<ConsumerCase> cases = consumerCases();
    ASSERT_GT(cases.size(), 5u) << "no sample fonts";
    const struct {
        std::string descriptor;
        std::vector<std::string> options;
    } forms[] = {{"font.fnt", {}}, {"font.xml", {}}, {"binary/font.fnt", {"--form", "binary"}}};
    for (const ConsumerCase& c : cases) {
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.fsh", c.font);
        for (const auto& form : forms) {
            SCOPED_TRACE(c.name + ", " + form.descriptor);
            std::vector<std::string> arguments = {"-n", "-o", "sheets.png", "--bmfont", form.descriptor};
            arguments.insert(arguments.end(), form.options.begin(), form.options.end());
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.push_back("font.fsh");
            const auto run = testing::runProgram(arguments, directory.path());
            if (c.line.empty()) {  // a descriptor no consumer could load is not written
                EXPECT_EQ(run.exitStatus, 1);
                EXPECT_FALSE(fs::exists(directory / form.descriptor));
                EXPECT_FALSE(fs::exists((directory / form.descriptor).parent_path() / "font_0.png"));
                continue;
            }
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
            expectRenderedFromTheGlyphs(c, directory, form.descriptor);
        }
        if (c.line.empty()) continue;
        // The binary form holds the text form's font, field for field.
        SCOPED_TRACE(c.name);
        const auto same = testing::runCommand(
            {"node", (consumerDirectory / "same_fonts.js").string(), "font.fnt", "binary/font.fnt"}, directory.path());
        EXPECT_EQ(same.exitStatus, 0) << same.standardOutput << same.standardError;
    }
}

}  // namespace
}  // namespace fontsheet
