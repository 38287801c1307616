// A game engine draws the bitmap-font export: LÖVE (Debian's love) loads
// the descriptors in a folder with tests/love's main.lua and draws a line of
// text with each through SDL's offscreen video driver, one start for all
// fonts; every line must hold exactly the glyphs' pixels at the rectangles
// the report's locator gives (with --alpha-ink white, the grey as alpha). Without love the test is skipped, except
// under CI (FONTSHEET_CI), where it fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/drawn_line.hpp"
#include "support/font_writer.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/sample_fonts.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::DecodedPng;
using testing::TemporaryDirectory;

const fs::path loveScripts = FONTSHEET_LOVE_TEST_DIRECTORY;

struct DrawnFont {
    std::string name;  // the files' stem in the folder
    Bytes font;
    std::vector<std::string> options;  // beyond -n, -o and --bmfont
    std::string text;  // UTF-8
    testing::InkKind ink = testing::InkKind::asSheets;
    std::vector<std::uint16_t> codes = {};  // of `text`, when it is not ASCII
};

std::vector<DrawnFont> drawnFonts() {
    std::vector<DrawnFont> fonts;
    for (const fs::path& sample : testing::sampleFonts())
        fonts.push_back({sample.stem().string(), testing::readFile(sample), {}, "Hello, World! 0123"});
    // LÖVE refuses a whole font for one empty rectangle whose corner lies on
    // its page's edge.
    fonts.push_back({"edge", testing::emptyGlyphsOnTheEdgeFont(), {}, "ABCD"});
    // Grey sheets as alpha ink draw as text, white with the grey as alpha,
    // not as grey boxes; one atlas as the pages.
    for (const char* grey : {"i4", "i8"}) {
        const fs::path sample = fs::path(FONTSHEET_SAMPLES_DIRECTORY) / (std::string(grey) + ".fsh");
        fonts.push_back({std::string(grey) + "_ink",
                         testing::readFile(sample),
                         {"--alpha-ink"},
                         "Hello, World! 0123",
                         testing::InkKind::alphaInk});
        fonts.push_back({std::string(grey) + "_atlas",
                         testing::readFile(sample),
                         {"--alpha-ink", "--atlas"},
                         "Hello, World! 0123",
                         testing::InkKind::alphaInk});
    }
    // A sample grown by new letters (--add) draws them where its cells have them.
    const fs::path dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (fs::exists(dejaVuSans)) {
        const TemporaryDirectory grown;
        const auto added =
            testing::runProgram({"-n", "--add", dejaVuSans.string(), "--chars", "ĄĆĘŁŃÓŚŹŻąćęłńóśźż", "--write",
                                 "pl.fsh", (fs::path(FONTSHEET_SAMPLES_DIRECTORY) / "ia4.fsh").string()},
                                grown.path());
        if (added.exitStatus == 0)
            fonts.push_back({"pl",
                             testing::readFile(grown / "pl.fsh"),
                             {"--codes", "unicode"},
                             "Zażółć gęślą jaźń ŁÓDŹ",
                             testing::InkKind::asSheets,
                             {'Z',   'a', 0x17c, 0xf3, 0x142, 0x107, ' ', 'g',   0x119, 0x15b, 'l',
                              0x105, ' ', 'j',   'a',  0x17a, 0x144, ' ', 0x141, 0xd3,  'D',   0x179}});
    }
    return fonts;
}

TEST(LoveConsumer, LoveDrawsEveryExportAsItsGlyphs) {
    const TemporaryDirectory directory;
    if (testing::runCommand({"love", "--version"}, directory.path()).exitStatus != 0) {
        if (testing::optionalToolsRequired()) FAIL() << "love is not installed (CI must install it)";
        GTEST_SKIP() << "love is not installed";
    }
    for (const char* script : {"main.lua", "conf.lua"}) fs::copy_file(loveScripts / script, directory / script);
    const std::vector<DrawnFont> fonts = drawnFonts();
    std::string jobs;
    for (const DrawnFont& drawn : fonts) {
        testing::writeFile(directory / (drawn.name + ".fsh"), drawn.font);
        std::vector<std::string> arguments = {"-n", "-o", drawn.name + ".png", "--bmfont", drawn.name + ".fnt"};
        arguments.insert(arguments.end(), drawn.options.begin(), drawn.options.end());
        arguments.push_back(drawn.name + ".fsh");
        const auto run = testing::runProgram(arguments, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << drawn.name << ": " << run.standardError;
        jobs += drawn.name + ".fnt\t" + drawn.text + "\t" + drawn.name + "_line.png\n";
    }
    testing::writeFile(directory / "jobs.txt", Bytes(jobs.begin(), jobs.end()));
    testing::ProgramRunOptions options;
    options.timeLimit = std::chrono::seconds(60);
    const auto love =
        testing::runCommand({"env", "SDL_VIDEODRIVER=offscreen", "XDG_DATA_HOME=" + directory.path().string(), "love",
                             directory.path().string(), "jobs.txt"},
                            directory.path(), options);
    ASSERT_EQ(love.exitStatus, 0) << love.standardOutput << love.standardError;
    std::string said;
    for (const DrawnFont& drawn : fonts) said += "drawn " + drawn.name + ".fnt\n";
    ASSERT_EQ(love.standardOutput, said);
    for (const DrawnFont& drawn : fonts) {
        SCOPED_TRACE(drawn.name);
        const DecodedPng expected = testing::expectedLine(
            drawn.font,
            drawn.codes.empty() ? std::vector<std::uint16_t>(drawn.text.begin(), drawn.text.end()) : drawn.codes,
            testing::decodePng(directory / (drawn.name + ".png")), drawn.ink);
        EXPECT_EQ(testing::lineDifference(expected, testing::decodePng(directory / (drawn.name + "_line.png"))), "");
    }
}

}  // namespace
}  // namespace fontsheet
