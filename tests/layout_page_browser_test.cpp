// The layout page in a real browser: Debian's Chromium, driven headless by
// puppeteer-core (pinned in tests/browser/package-lock.json), loads the page
// of every sample font and of fonts built here, points at cells, searches,
// walks the findings and shrinks to a phone's window
// (tests/browser/check_pages.js). Without Node.js, Chromium or the pinned
// packages (npm ci in tests/browser) the test is skipped, except under CI
// (CI set in the environment), where it fails.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/font_contents.hpp"
#include "metrics/glyph_locator.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/sample_fonts.hpp"
#include "support/state_after_walk.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Bytes;
using testing::FontWriter;
using testing::TemporaryDirectory;

const fs::path browserDirectory = FONTSHEET_BROWSER_TEST_DIRECTORY;

fs::path chromiumPath() {
    const char* chosen = std::getenv("FONTSHEET_CHROMIUM");
    return chosen != nullptr ? fs::path(chosen) : fs::path("/usr/bin/chromium");
}

// Why the browser test cannot run here; empty when it can.
std::string browserMissing() {
    const TemporaryDirectory directory;
    if (testing::runCommand({"node", "--version"}, directory.path()).exitStatus != 0) return "Node.js is not installed";
    if (!fs::exists(chromiumPath())) return chromiumPath().string() + " is missing (apt-get install chromium)";
    if (!fs::exists(browserDirectory / "node_modules" / "puppeteer-core" / "package.json"))
        return "puppeteer-core is not installed (npm ci in tests/browser)";
    return {};
}

// "(left, top) (right, bottom)", as the report prints it.
std::string rectangleText(const GlyphCell& cell) {
    std::ostringstream text;
    text << '(' << cell.left << ", " << cell.top << ") (" << cell.right << ", " << cell.bottom << ')';
    return text.str();
}

// The report's A, as the page must show it.
json letterA(const Bytes& font) {
    json a = nullptr;
    testing::walkInMemoryThen(font, [&](const FontContents& walked) {
        const GlyphCell cell = locateGlyph(65, walked, walked.lastGrid());
        if (cell.index < 0) return;
        a = {{"glyph", cell.index},
             {"sheet", cell.sheet},
             {"column", cell.column},
             {"row", cell.row},
             {"rectangle", rectangleText(cell)},
             {"lastListed", walked.glyphLayout.lastGlyph}};
    });
    return a;
}

// The findings --check printed for `font`, without the font's name: the
// page must list the same.
json findingsOf(const testing::ProgramRun& run, const std::string& font) {
    json findings = json::array();
    std::istringstream lines(run.standardError);
    const std::string prefix = font + ": ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix + "warning: ", 0) == 0 || line.rfind(prefix + "note: ", 0) == 0)
            findings.push_back(line.substr(prefix.size()));
    }
    return findings;
}

TEST(LayoutPageBrowser, EverySamplesPageLoadsCleanlyShowsTheReportsAAndAFontsFindings) {
    if (const std::string missing = browserMissing(); !missing.empty()) {
        if (testing::optionalToolsRequired()) FAIL() << missing << " (CI must install it)";
        GTEST_SKIP() << missing;
    }
    const TemporaryDirectory directory;
    json expectations = json::array();
    const std::vector<fs::path> samples = testing::sampleFonts();
    ASSERT_FALSE(samples.empty());
    fs::create_directory(directory / "samples");
    for (const fs::path& sample : samples) {
        const std::string page = sample.stem().string() + ".html";
        // Named as from the repository's root, as the page shows it.
        const std::string name = "samples/" + sample.filename().string();
        fs::copy_file(sample, directory / name);
        const auto run = testing::runProgram({"-n", "--check", "--html", page, name}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << sample << ": " << run.standardError;
        json expected = {
            {"page", page}, {"a", letterA(testing::readFile(sample))}, {"findings", findingsOf(run, name)}};
        EXPECT_FALSE(expected["a"].is_null()) << sample;
        // The README's picture of the page.
        if (const char* screenshot = std::getenv("FONTSHEET_PAGE_SCREENSHOT");
            screenshot != nullptr && sample.stem() == "rgb565")
            expected["screenshot"] = fs::absolute(screenshot).string();
        expectations.push_back(expected);
    }
    // A font built with known findings: its page lists them as --check prints
    // them, and choosing one marks the cells concerned. I8 sheets of 24 x 8,
    // cells of 8 x 4, glyphs 0 to 5; glyph 1's ink (columns 3 and 4) leaves
    // its width rectangle (column 4), and glyph 5 has ink but no code.
    {
        testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 24, 8, 5, 3, 2);
        fields.cellWidth = 8;
        fields.cellHeight = 4;
        Bytes raster(24 * 8, 0);
        for (std::uint32_t glyph = 0; glyph < 6; ++glyph)
            for (std::uint32_t y = glyph / 3 * 4; y < glyph / 3 * 4 + 4; ++y)
                for (const std::uint32_t column : {3u, 4u}) raster[y * 24 + glyph % 3 * 8 + column] = 255;
        std::vector<testing::OffsetWidth> widths(6, {1, 6});
        widths[1] = {4, 1};
        const Bytes font = FontWriter()
                               .block("WID1", testing::widthBlockBody(widths))
                               .block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster))
                               .block("MAP1", testing::linearMapBody(65, 69))
                               .bytes();
        testing::writeFile(directory / "findings.bin", font);
        const auto run =
            testing::runProgram({"-n", "--check", "--html", "findings.html", "findings.bin"}, directory.path());
        ASSERT_EQ(run.exitStatus, 3) << run.standardError;
        const json findings = findingsOf(run, "findings.bin");
        ASSERT_EQ(findings.size(), 2u) << run.standardError;
        expectations.push_back({{"page", "findings.html"},
                                {"a", letterA(font)},
                                {"findings", findings},
                                {"findingGlyphs", {{"0", {1}}, {"1", {5}}}}});
    }
    testing::writeFile(directory / "expectations.json", testing::bytesOf(expectations.dump(2)));
    testing::ProgramRunOptions options;
    options.timeLimit = std::chrono::seconds(100);
    const auto check = testing::runCommand(
        {"node", (browserDirectory / "check_pages.js").string(), "expectations.json"}, directory.path(), options);
    EXPECT_EQ(check.exitStatus, 0) << check.standardOutput << check.standardError;
}

}  // namespace
}  // namespace fontsheet
