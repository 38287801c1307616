// A real consumer of the bitmap-font export: the format's common parser on
// Node.js reads the descriptor of every sample font, renders a line of text
// from the pages, and the line must hold the glyphs' own pixels at the
// rectangles the report's locator gives. Without Node.js or the consumer's
// packages (npm ci in tests/bmfont_consumer) the test is skipped, except
// under CI (CI set in the environment).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "glyphs/glyph_layout.hpp"
#include "metrics/glyph_locator.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/state_after_walk.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::DecodedPng;
using testing::TemporaryDirectory;

const fs::path consumerDirectory = FONTSHEET_BMFONT_CONSUMER_DIRECTORY;
const fs::path samplesDirectory = FONTSHEET_SAMPLES_DIRECTORY;
const std::string line = "Hello, World! 0123";

// Why the consumer cannot run here; empty when it can.
std::string consumerMissing() {
    const TemporaryDirectory directory;
    const auto node = testing::runCommand({"node", "--version"}, directory.path());
    if (node.exitStatus != 0) return "Node.js is not installed";
    for (const char* package : {"parse-bmfont-ascii", "pngjs"}) {
        if (!fs::exists(consumerDirectory / "node_modules" / package / "package.json"))
            return std::string(package) + " is not installed (npm ci in tests/bmfont_consumer)";
    }
    return {};
}

std::vector<fs::path> sampleFonts() {
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(samplesDirectory))
        if (entry.path().extension() == ".fsh") samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    return samples;
}

// The RGBA of a pixel of a decoded PNG of any colour type.
Bytes rgbaAt(const DecodedPng& png, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * static_cast<std::size_t>(png.width) + x) * png.channels;
    const auto c = [&](int channel) { return png.pixels[at + static_cast<std::size_t>(channel)]; };
    switch (png.channels) {
    case 1: return {c(0), c(0), c(0), 255};
    case 2: return {c(0), c(0), c(0), c(1)};
    case 3: return {c(0), c(1), c(2), 255};
    default: return {c(0), c(1), c(2), c(3)};
    }
}

TEST(BmfontConsumer, TheCommonParserRendersEverySampleFromTheGlyphsPixels) {
    if (const std::string missing = consumerMissing(); !missing.empty()) {
        if (std::getenv("CI") != nullptr) FAIL() << missing << " (CI must install it)";
        GTEST_SKIP() << missing;
    }
    const std::vector<fs::path> samples = sampleFonts();
    ASSERT_FALSE(samples.empty());
    for (const fs::path& sample : samples) {
        SCOPED_TRACE(sample.filename().string());
        const Bytes font = testing::readFile(sample);
        std::vector<GlyphCell> cells;
        std::uint32_t sheetHeight = 0;
        testing::walkInMemoryThen(font, [&] {
            for (const char letter : line) cells.push_back(locateGlyph(static_cast<std::uint8_t>(letter)));
            sheetHeight = glyphLayout.sheetHeight;
        });

        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.fsh", font);
        const auto run = testing::runProgram({"-n", "-o", "sheets.png", "--bmfont", "font.fnt", "font.fsh"},
                                             directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const auto render = testing::runCommand(
            {"node", (consumerDirectory / "render_line.js").string(), "font.fnt", "line.png", line}, directory.path());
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
            ASSERT_GE(cell.index, 0) << "'" << line[i] << "' is not mapped";
            const std::uint32_t sheetTop = static_cast<std::uint32_t>(cell.sheet) * sheetHeight;
            for (std::int32_t y = 0; y < cell.bottom - cell.top; ++y) {
                for (std::int32_t x = 0; x < cell.right - cell.left; ++x) {
                    ASSERT_EQ(rgbaAt(rendered, pen + static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)),
                              rgbaAt(sheets, static_cast<std::uint32_t>(cell.left + x),
                                     sheetTop + static_cast<std::uint32_t>(cell.top + y)))
                        << "'" << line[i] << "' at " << x << ", " << y;
                }
            }
            pen += static_cast<std::uint32_t>(cell.right - cell.left);
        }
    }
}

}  // namespace
}  // namespace fontsheet
