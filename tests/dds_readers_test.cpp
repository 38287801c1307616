// Independent DDS readers decode "out.dds" and must see the image the font
// held. A reader that is not installed skips its test, except under CI
// (CI set in the environment), where every reader must be present.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/glyph_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::nameOf;
using testing::TemporaryDirectory;

// The macro is a string literal, so the compiler joins it with the script's name into one path.
const char* const checkScript = FONTSHEET_TEST_SCRIPTS "/dds_reader_check.py";
const char* const pngCheckScript = FONTSHEET_TEST_SCRIPTS "/png_reader_check.py";

// Gives the command's exit status, or -1 when the shell could not be started or did not exit
// normally. A run ended by a signal is thus not mistaken for status 0.
int runShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Asks the shell to look the name up without running the program; only the status counts, so both
// streams are discarded.
bool commandExists(const std::string& name) { return runShell("command -v " + quoted(name) + " >/dev/null 2>&1") == 0; }

// Debian's own programs first: a PATH may put other programs of the same name ahead.
std::string findProgram(const std::string& debianPath, const std::string& name) {
    if (fs::exists(debianPath)) return debianPath;
    return commandExists(name) ? name : "";
}

// Empty when there is no interpreter. The reader functions test for that first, because the check
// scripts cannot run without it.
std::string python() { return findProgram("/usr/bin/python3", "python3"); }

// Describes one external decoder. The functions below fill it in and decide whether the tool can
// run here; checkReader acts on the result.
struct Reader {
    std::string name;
    std::vector<TextureFormat> formats;  // what it reads (see README, "Texture formats and viewers")
    std::string missing;  // why it cannot run here; empty when it can
    // Passed to the script as its last argument, and left out when empty. Only ImageMagick uses
    // it, to hand over the convert program that was found.
    std::string extraArgument;
};

Reader imageMagick() {
    Reader reader{
        "imagemagick",
        {TextureFormat::I4, TextureFormat::I8, TextureFormat::RGB565, TextureFormat::RGB5A3, TextureFormat::CMPR},
        "",
        ""};
    reader.extraArgument = findProgram("/usr/bin/convert", "convert");
    if (reader.extraArgument.empty()) reader.missing = "ImageMagick's convert is not installed";
    // Checked last, so when both programs are missing the message names python3; either reason is
    // enough to stop the reader.
    if (python().empty()) reader.missing = "python3 is not installed";
    return reader;
}

Reader pillow() {
    Reader reader{
        "pillow",
        {TextureFormat::I4, TextureFormat::I8, TextureFormat::IA8, TextureFormat::RGB5A3, TextureFormat::CMPR},
        "",
        ""};
    // The import is tried only once an interpreter is known, and with the same one that will run
    // the check script: another python3 might have other packages.
    if (python().empty())
        reader.missing = "python3 is not installed";
    else if (runShell(quoted(python()) + " -c 'import PIL.Image' >/dev/null 2>&1") != 0)
        reader.missing = "Pillow is not installed";
    return reader;
}

Reader nvdecompress() {
    Reader reader{"nvdecompress", {TextureFormat::RGB565, TextureFormat::RGB5A3, TextureFormat::CMPR}, "", ""};
    if (!commandExists("nvdecompress")) reader.missing = "nvdecompress is not installed";
    if (python().empty()) reader.missing = "python3 is not installed";
    return reader;
}

// One sheet's size and the number of sheets; the image has them stacked, so its height is
// sheetHeight times sheets.
struct Geometry {
    std::uint16_t width, sheetHeight;
    std::uint32_t sheets;
};

// Odd sizes where the format allows them; CMPR at sizes whose payload holds every block.
std::vector<Geometry> geometriesFor(TextureFormat format) {
    // CMPR stores blocks of 4 x 4 pixels. The first size stacks to 16 x 16, a whole number of
    // blocks; the second, 6 x 6, ends inside a block and still needs 2 x 2 of them. The other
    // formats get 13 x 10, a multiple of four in neither direction.
    if (format == TextureFormat::CMPR) return {{16, 8, 2}, {6, 6, 1}};
    return {{13, 5, 2}};
}

// Which image the reader decodes: "out.dds", or the PNG of -o sheets.png,
// which every reader reads in every format.
enum class Output { dds, png };

// For each format and size this builds a font from random pixels, lets the program write the
// image, and has a script compare what the reader decodes with those pixels. It must return void,
// because the FAIL, GTEST_SKIP and ASSERT macros leave it with a plain return.
void checkReader(const Reader& reader, Output output = Output::dds) {
    if (!reader.missing.empty()) {
        if (testing::optionalToolsRequired()) FAIL() << reader.missing << " (CI must install it)";
        GTEST_SKIP() << reader.missing;
    }
    const bool png = output == Output::png;
    // The reader's own list limits only the DDS runs; for PNG all texture formats are tried.
    const std::vector<TextureFormat> formats =
        png ? std::vector<TextureFormat>(std::begin(testing::allTextureFormats), std::end(testing::allTextureFormats))
            : reader.formats;
    // Raised for each image, so sizes and formats get different pixels, yet a failure repeats with
    // the same ones.
    std::uint32_t seed = 1;
    for (TextureFormat format : formats) {
        for (const Geometry& geometry : geometriesFor(format)) {
            testing::GlyphBlockFields fields;
            fields.textureFormat = static_cast<std::uint16_t>(format);
            // As many glyphs as sheets: for two sheets the last glyph is 1.
            fields.lastGlyph = geometry.sheets - 1;
            fields.sheetWidth = geometry.width;
            fields.sheetHeight = geometry.sheetHeight;
            const std::uint32_t height = geometry.sheetHeight * geometry.sheets;
            const Bytes raster = testing::randomRaster(format, geometry.width, height, seed++);

            const TemporaryDirectory directory;
            const Bytes font = FontWriter().block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster)).bytes();
            testing::writeFile(directory / "font.bin", font);
            // The PNG run reads the font.bin written above and needs its own arguments; the DDS
            // run relies on the default output name.
            const auto run = png ? testing::runProgram({"-n", "-o", "sheets.png", "font.bin"}, directory.path())
                                 : testing::runOnFont(font, directory);
            const fs::path image = directory / (png ? "sheets.png" : "out.dds");
            ASSERT_EQ(run.exitStatus, 0);
            ASSERT_TRUE(fs::exists(image));
            // The expected pixels, in a file because the script runs as a process of its own.
            testing::writeFile(directory / "raster.bin", raster);

            const std::string log = (directory / "check.log").string();
            // The order of the arguments is the script's interface: reader, format, width, full
            // height, image, raster and the optional extra. Paths are quoted, since the temporary
            // directory's name is not under this test's control.
            const std::string command =
                quoted(python()) + " " + quoted(png ? pngCheckScript : checkScript) + " " + reader.name + " " +
                nameOf(format) + " " + std::to_string(geometry.width) + " " + std::to_string(height) + " " +
                quoted(image.string()) + " " + quoted((directory / "raster.bin").string()) +
                (reader.extraArgument.empty() ? "" : " " + quoted(reader.extraArgument)) + " >" + quoted(log) + " 2>&1";
            const int status = runShell(command);
            // The script's output is read back so that a failure shows its explanation next to the
            // reader, format and size.
            const Bytes output = testing::readFile(log);
            EXPECT_EQ(status, 0) << reader.name << " " << nameOf(format) << " " << geometry.width << "x" << height
                                 << ": " << std::string(output.begin(), output.end());
        }
    }
}

TEST(DdsReadersEndToEnd, ImageMagickConvertSeesTheFontsPixels) { checkReader(imageMagick()); }
TEST(DdsReadersEndToEnd, PillowSeesTheFontsPixels) { checkReader(pillow()); }
TEST(DdsReadersEndToEnd, NvdecompressSeesTheFontsPixels) { checkReader(nvdecompress()); }
TEST(PngReadersEndToEnd, ImageMagickConvertSeesTheFontsExactPixels) { checkReader(imageMagick(), Output::png); }
TEST(PngReadersEndToEnd, PillowSeesTheFontsExactPixels) { checkReader(pillow(), Output::png); }

}  // namespace
}  // namespace fontsheet
