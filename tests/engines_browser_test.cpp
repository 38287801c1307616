// Web game engines draw the bitmap-font export in Debian's Chromium, driven
// headless by puppeteer-core (tests/browser/draw_fonts.js, one browser
// start for all fonts): Phaser 3 from the XML form and PixiJS 7 from the
// text form, each from one atlas (--atlas), for every sample font, and grey
// samples as alpha ink (--alpha-ink), which must draw as white ink. Every
// line must equal, pixel for pixel, a reference drawn from the rectangles
// the report's locator gives. The engines are pinned in
// tests/browser/package-lock.json; without Node.js, Chromium or the pinned
// packages the test is skipped, except under CI, where it fails.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/drawn_line.hpp"
#include "support/program_runner.hpp"
#include "support/sample_fonts.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path browserDirectory = FONTSHEET_BROWSER_TEST_DIRECTORY;

std::string enginesMissing() {
    const testing::TemporaryDirectory directory;
    if (testing::runCommand({"node", "--version"}, directory.path()).exitStatus != 0) return "Node.js is not installed";
    const char* chosen = std::getenv("FONTSHEET_CHROMIUM");
    const fs::path chromium = chosen != nullptr ? fs::path(chosen) : fs::path("/usr/bin/chromium");
    if (!fs::exists(chromium)) return chromium.string() + " is missing (apt-get install chromium)";
    for (const char* package : {"puppeteer-core", "phaser", "pixi.js"}) {
        if (!fs::exists(browserDirectory / "node_modules" / package / "package.json"))
            return std::string(package) + " is not installed (npm ci in tests/browser)";
    }
    return {};
}

TEST(EnginesBrowser, PhaserAndPixiDrawEverySamplesAtlasExactly) {
    if (const std::string missing = enginesMissing(); !missing.empty()) {
        if (testing::optionalToolsRequired()) FAIL() << missing << " (CI must install it)";
        GTEST_SKIP() << missing;
    }
    const testing::TemporaryDirectory directory;
    const std::string ascii = "Hello, World! 0123";
    struct Drawn {
        fs::path font;
        std::string text;  // UTF-8
        std::vector<std::uint16_t> codes;
    };
    std::vector<Drawn> drawn;
    const std::vector<fs::path> samples = testing::sampleFonts();
    ASSERT_FALSE(samples.empty());
    for (const fs::path& sample : samples) drawn.push_back({sample, ascii, {ascii.begin(), ascii.end()}});
    // A sample grown by the Polish letters (--add) draws them where its cells have them.
    const fs::path dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (fs::exists(dejaVuSans)) {
        const auto added = testing::runProgram({"-n", "--add", dejaVuSans.string(), "--chars", "ĄĆĘŁŃÓŚŹŻąćęłńóśźż",
                                                "--write", "pl.fsh",
                                                (fs::path(FONTSHEET_SAMPLES_DIRECTORY) / "ia4.fsh").string()},
                                               directory.path());
        ASSERT_EQ(added.exitStatus, 0) << added.standardError;
        drawn.push_back({directory / "pl.fsh", "Zażółć gęślą jaźń ŁÓDŹ",
                         {'Z', 'a', 0x17c, 0xf3, 0x142, 0x107, ' ', 'g', 0x119, 0x15b, 'l', 0x105, ' ', 'j', 'a', 0x17a,
                          0x144, ' ', 0x141, 0xd3, 'D', 0x179}});
    }
    json jobs = json::array();
    for (const auto& [sample, text, codes] : drawn) {
        const std::string stem = sample.stem().string();
        const testing::Bytes font = testing::readFile(sample);
        json rectangles = json::array();
        for (const testing::StackedRectangle& r : testing::stackedRectangles(font, codes))
            rectangles.push_back({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
        const bool grey = stem == "i4" || stem == "i8";
        for (const bool alphaInk : {false, true}) {
            if (alphaInk && !grey) continue;
            const std::string name = stem + (alphaInk ? "_ink" : "");
            for (const auto& [engine, descriptor] : {std::pair{"phaser", name + ".xml"}, {"pixi", name + ".fnt"}}) {
                std::vector<std::string> arguments = {"-n", "--bmfont", descriptor, "--atlas"};
                if (alphaInk) arguments.push_back("--alpha-ink");
                if (stem == "pl") arguments.insert(arguments.end(), {"--codes", "unicode"});
                arguments.push_back(sample.string());
                const auto run = testing::runProgram(arguments, directory.path());
                ASSERT_EQ(run.exitStatus, 0) << descriptor << ": " << run.standardError;
                jobs.push_back({{"engine", engine},
                                {"descriptor", descriptor},
                                {"page", fs::path(descriptor).stem().string() + "_0.png"},
                                {"text", text},
                                {"rectangles", rectangles},
                                {"whiteInk", alphaInk}});
            }
        }
    }
    testing::writeFile(directory / "jobs.json", testing::bytesOf(jobs.dump(2)));
    testing::ProgramRunOptions options;
    options.timeLimit = std::chrono::seconds(100);
    const auto check = testing::runCommand({"node", (browserDirectory / "draw_fonts.js").string(), "jobs.json"},
                                           directory.path(), options);
    EXPECT_EQ(check.exitStatus, 0) << check.standardOutput << check.standardError;
}

}  // namespace
}  // namespace fontsheet
