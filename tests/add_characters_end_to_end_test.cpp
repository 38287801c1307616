// Giving a font new characters (--add): from a TrueType font, and from
// descriptors as other generators write them. The grown font walks cleanly,
// keeps every old glyph's pixels, width entry and code, and shows each new
// glyph's source pixels where the source's layout puts them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sheets/pixel_image.hpp"
#include "png/png_file.hpp"
#include "support/foreign_descriptor.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/sample_fonts.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ProgramRun;
using testing::runProgram;
using testing::TemporaryDirectory;

const fs::path dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Eighteen letters, nine capitals and their nine small forms; the counts of 18 and 113 below rest
// on this number.
const std::string polish = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż";

// The char lines of an exported text descriptor, by code: x, y, width, page.
struct ExportedChar {
    int x = 0, y = 0, width = 0, page = 0;
};
// Looks for "char id=", which the "chars count=" line does not match, and reads one line up to its
// newline at a time. A code listed twice keeps its last line.
std::map<std::uint32_t, ExportedChar> exportedChars(const fs::path& descriptor) {
    const Bytes bytes = testing::readFile(descriptor);
    std::map<std::uint32_t, ExportedChar> chars;
    std::string text(bytes.begin(), bytes.end());
    std::size_t at = 0;
    auto field = [](const std::string& line, const std::string& name) {
        // The space before the name and the equals sign after it make it match whole: " x=" does
        // not find xoffset. The number starts name.size() + 2 past the match, 7 for "width", and
        // stoi stops at the first character that is no digit. The name must be in the line.
        const std::size_t found = line.find(" " + name + "=");
        return std::stoi(line.substr(found + name.size() + 2));
    };
    while ((at = text.find("char id=", at)) != std::string::npos) {
        // The text is taken from "id=" on, 5 characters past the match, so a space is put in front
        // of it; without that, field would not find the id the way it finds the other names.
        std::string line(1, ' ');
        line += text.substr(at + 5, text.find('\n', at) - at - 5);
        chars[static_cast<std::uint32_t>(field(line, "id"))] = {field(line, "x"), field(line, "y"),
                                                                field(line, "width"), field(line, "page")};
        // Steps over the 8 characters of "char id=", or the next search would find the same line
        // for ever.
        at += 8;
    }
    return chars;
}

// Takes what stands between the first ", count " (8 characters) and the end of that line. The
// report gives the number in hexadecimal, so 113 = 7 * 16 + 1 reads "71". A report without these
// words gives an empty string, which fails the callers' comparisons.
std::string glyphCountOf(const std::string& report) {
    const std::size_t at = report.find(", count ");
    return at == std::string::npos ? std::string{} : report.substr(at + 8, report.find('\n', at) - at - 8);
}

// Where the optional tools are required, a missing font is also recorded as a failure, so such a
// run cannot pass by skipping the test.
bool haveDejaVu() {
    if (fs::exists(dejaVuSans)) return true;
    if (testing::optionalToolsRequired()) ADD_FAILURE() << dejaVuSans << " is missing (fonts-dejavu-core)";
    return false;
}

// Every sample grows by the Polish letters: 113 glyphs, a clean check, every
// old glyph's pixels and codes as they were, and an unedited round trip
// through the export gives the same bytes.
TEST(AddCharactersEndToEnd, EverySampleGrowsByTheLettersOfATrueTypeFont) {
    if (!haveDejaVu()) GTEST_SKIP() << "DejaVu Sans is not installed";
    for (const fs::path& sample : testing::sampleFonts()) {
        SCOPED_TRACE(sample.filename().string());
        // A fresh directory for each sample, so that files left by one sample cannot stand in for
        // those the next one fails to write.
        TemporaryDirectory directory;
        const ProgramRun added = runProgram({"-n", "--add", dejaVuSans.string(), "--chars", polish, "--write",
                                             "pl.fsh", sample.string()},
                                            directory.path());
        ASSERT_EQ(added.exitStatus, 0) << added.standardError;
        // 95 glyphs and the 18 letters make 113, which is 71 in hexadecimal.
        EXPECT_EQ(glyphCountOf(added.standardOutput), "71");  // 113
        EXPECT_NE(added.standardError.find("pl.fsh written: 18 glyphs added (1 sheet more)"), std::string::npos)
            << added.standardError;

        const ProgramRun check = runProgram({"-n", "--check", "pl.fsh"}, directory.path());
        EXPECT_EQ(check.exitStatus, 0) << check.standardError;
        EXPECT_NE(check.standardError.find(" 0 warnings"), std::string::npos) << check.standardError;

        ASSERT_EQ(runProgram({"-n", "--bmfont", "old/f.fnt", sample.string()}, directory.path()).exitStatus, 0);
        ASSERT_EQ(runProgram({"-n", "--bmfont", "new/f.fnt", "pl.fsh"}, directory.path()).exitStatus, 0);
        const auto before = exportedChars(directory / "old/f.fnt");
        const auto after = exportedChars(directory / "new/f.fnt");
        // With 18 more codes in all and each old code found below, exactly 18 codes are new. The
        // check of count comes before at(), which would throw for an absent code.
        ASSERT_EQ(after.size(), before.size() + 18);
        for (const auto& [code, place] : before) {
            ASSERT_EQ(after.count(code), 1u);
            EXPECT_EQ(after.at(code).x, place.x);
            EXPECT_EQ(after.at(code).width, place.width);
            EXPECT_EQ(after.at(code).page, place.page);
        }
        // The old sheets are pages 0 to 2; the one sheet added for the letters is page 3, looked
        // at further down.
        for (int page = 0; page < 3; ++page) {
            const std::string name = "/f_" + std::to_string(page) + ".png";
            const testing::DecodedPng oldPage = testing::decodePng(directory / ("old" + name), 4);
            const testing::DecodedPng newPage = testing::decodePng(directory / ("new" + name), 4);
            // The offsets below are worked out from the old page's width and used in both pages,
            // so the widths have to agree first.
            ASSERT_EQ(oldPage.width, newPage.width);
            // Only the free cells of the last sheet may change.
            for (const auto& [code, place] : before) {
                if (place.page != page) continue;
                // Covers the 20 rows of the cell, but only the columns the glyph's width entry
                // shows.
                for (int y = place.y; y < place.y + 20; ++y)
                    for (int x = place.x; x < place.x + place.width; ++x)
                        for (int c = 0; c < 4; ++c) {
                            // Both pages are decoded to four bytes a pixel. At a page width of 64,
                            // x = 3, y = 2, c = 1 lies at (2 * 64 + 3) * 4 + 1 = 525.
                            const std::size_t i = (static_cast<std::size_t>(y) * oldPage.width + x) * 4 + c;
                            ASSERT_EQ(oldPage.pixels[i], newPage.pixels[i]) << "code " << code;
                        }
            }
        }
        // Each new letter shows ink inside its width entry.
        const testing::DecodedPng lastPage = testing::decodePng(directory / "new/f_3.png", 4);
        for (const auto& [code, place] : after) {
            // Letters placed in free cells of an earlier page are passed over, since only the
            // added page is decoded here.
            if (before.count(code) != 0 || place.page != 3) continue;
            int ink = 0;
            for (int y = place.y; y < place.y + 20; ++y)
                for (int x = place.x; x < place.x + place.width; ++x) {
                    const std::size_t i = (static_cast<std::size_t>(y) * lastPage.width + x) * 4;
                    // The page's top left pixel stands for the empty ground, so that corner has to
                    // be free of ink. A pixel counts once when its first channel or its alpha
                    // differs from the corner's, which works for opaque pages and for transparent
                    // ones.
                    const std::size_t ground = 0;
                    ink += lastPage.pixels[i] != lastPage.pixels[ground] || lastPage.pixels[i + 3] != lastPage.pixels[3];
                }
            // At least five pixels have to differ, so an empty cell, or one with a stray dot,
            // fails.
            EXPECT_GT(ink, 4) << "code " << code;
        }

        ASSERT_EQ(runProgram({"-n", "--import", "new/f.fnt", "--write", "again.fsh", "pl.fsh"}, directory.path())
                      .exitStatus,
                  0);
        EXPECT_EQ(testing::readFile(directory / "again.fsh"), testing::readFile(directory / "pl.fsh"));

        // Adding the same letters again keeps them all and adds nothing.
        const ProgramRun again = runProgram({"-n", "--add", dejaVuSans.string(), "--chars", polish, "--write",
                                             "pl2.fsh", "pl.fsh"},
                                            directory.path());
        EXPECT_NE(again.standardError.find("kept 18 characters the font already has; --replace redraws them"),
                  std::string::npos)
            << again.standardError;
        EXPECT_EQ(testing::readFile(directory / "pl2.fsh"), testing::readFile(directory / "pl.fsh"));
    }
}

// A glyph of a few grey levels the IA4 sample holds exactly, with a
// transparent surround: its rectangle is `width` x `height`.
std::vector<std::uint8_t> glyphPixels(int width, int height, int seed) {
    // Zeros make every pixel transparent, and the loop leaves the border and the pixels where (x +
    // y + seed) % 3 is 0 that way. Drawn pixels have an alpha of at least 17 * 8 = 136, so an
    // alpha of 0 in the result marks an undrawn pixel, which the tests rely on when they compare.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if ((x + y + seed) % 3 == 0 || x == 0 || y == 0 || x == width - 1 || y == height - 1) continue;
            // A multiple of 17 repeats one 4-bit value in both halves of the byte (17 * 5 = 85 =
            // 0x55), so IA4's 4 bits of grey and 4 of alpha lose nothing. With seed 7, the pixel x
            // = 2, y = 1 gets (14 + 3 + 7) % 11 = 2, so a grey of 17 * (5 + 2) = 119, and an alpha
            // of 17 * (8 + 9 % 8) = 153.
            const auto level = static_cast<std::uint8_t>(17 * (5 + (x * 7 + y * 3 + seed) % 11));
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = p[1] = p[2] = level;
            p[3] = static_cast<std::uint8_t>(17 * (8 + (x + seed) % 8));
        }
    return rgba;
}

// Descriptors as three other generators write them (padding and spacing,
// negative offsets, kerning lines) grow the IA4 sample; each new glyph's
// cell shows the source's pixels where its layout puts them.
TEST(AddCharactersEndToEnd, DescriptorsOfOtherToolsInEveryFormGrowASample) {
    const fs::path sample = fs::path(FONTSHEET_SAMPLES_DIRECTORY) / "ia4.fsh";
    struct Placed {
        std::uint32_t code;
        int width, height, xoffset, yoffset, xadvance;
    };
    // The second glyph starts 2 columns left of the pen and is 10 wide with an advance of 8, so a
    // width entry cannot show all of it. The third starts 1 column right of the pen. Heights and
    // yoffsets differ too, so a layout mixed up between glyphs shows in the pixels.
    const Placed glyphs[] = {{0x104, 9, 14, 0, 3, 9}, {0x141, 10, 12, -2, 4, 8}, {0x17b, 8, 15, 1, 1, 9}};
    for (const auto form : {testing::ForeignForm::text, testing::ForeignForm::xml, testing::ForeignForm::binary}) {
        SCOPED_TRACE(testing::foreignFormName(form));
        TemporaryDirectory directory;
        fs::create_directories(directory / "other");
        testing::ForeignDescriptor foreign;
        foreign.base = 15;
        foreign.scaleH = 32;
        foreign.padding[0] = foreign.padding[1] = foreign.padding[2] = foreign.padding[3] = 1;
        foreign.spacing[0] = foreign.spacing[1] = 2;
        foreign.pages = {"page0.png"};
        PixelImage page{64, 32, 4, std::vector<std::uint8_t>(64 * 32 * 4, 0)};
        int x = 0;
        for (const Placed& g : glyphs) {
            // The code is the seed, so each glyph has its own pattern and the checks below can
            // make the same pixels again instead of keeping them.
            const std::vector<std::uint8_t> pixels = glyphPixels(g.width, g.height, static_cast<int>(g.code));
            // Rows lie g.width * 4 bytes apart in the glyph but 64 * 4 apart in the page, so each
            // row is copied by itself.
            for (int row = 0; row < g.height; ++row)
                std::copy_n(pixels.begin() + row * g.width * 4, g.width * 4, page.pixels.begin() + (row * 64 + x) * 4);
            foreign.characters.push_back(
                {g.code, x, 0, g.width, g.height, g.xoffset, g.yoffset, g.xadvance, 0, 15});
            // The glyphs stand side by side with the 2 columns of spacing between them: x is 0,
            // then 0 + 9 + 2 = 11, then 11 + 10 + 2 = 23. The last one covers columns 23 to 30,
            // well inside the page's 64.
            x += g.width + 2;
        }
        // One pair is enough to bring up the message about kerning checked below.
        foreign.kernings = {{0x104, 0x141, -1}};
        // The result is true when writing failed; going on without the page would only make the
        // run below fail with a less clear message.
        ASSERT_FALSE(writePngFile(directory / "other/page0.png", page, 0, page.height));
        const std::string bytes = testing::foreignDescriptorBytes(foreign, form);
        testing::writeFile(directory / "other/foreign.fnt", Bytes(bytes.begin(), bytes.end()));

        const ProgramRun added = runProgram(
            {"-n", "--add", "other/foreign.fnt", "--write", "pl.fsh", sample.string()}, directory.path());
        ASSERT_EQ(added.exitStatus, 0) << added.standardError;
        EXPECT_NE(added.standardError.find("1 kerning pair read and left out"), std::string::npos)
            << added.standardError;
        // This is 0x141 with its xoffset of -2. Its column 0 is transparent border, but column 1
        // has ink and falls at -1.
        EXPECT_NE(added.standardError.find("1 character has ink left of the pen"), std::string::npos)
            << added.standardError;
        EXPECT_EQ(runProgram({"-n", "--check", "pl.fsh"}, directory.path()).exitStatus, 0);
        ASSERT_EQ(runProgram({"-n", "--bmfont", "new/f.fnt", "pl.fsh"}, directory.path()).exitStatus, 0);
        const auto after = exportedChars(directory / "new/f.fnt");
        constexpr int baseline = 14;  // the IA4 sample's, as measured
        for (const Placed& g : glyphs) {
            SCOPED_TRACE(g.code);
            ASSERT_EQ(after.count(g.code), 1u);
            const ExportedChar& place = after.at(g.code);
            // The width entry follows the advance and not the drawn width: it is 8 for 0x141,
            // whose rectangle is 10 wide.
            EXPECT_EQ(place.width, g.xadvance);
            const testing::DecodedPng shown =
                testing::decodePng(directory / ("new/f_" + std::to_string(place.page) + ".png"), 4);
            const std::vector<std::uint8_t> pixels = glyphPixels(g.width, g.height, static_cast<int>(g.code));
            for (int row = 0; row < g.height; ++row)
                for (int column = 0; column < g.width; ++column) {
                    const int penX = g.xoffset + column;
                    // For 0x141, columns 0 and 1 give -2 and -1 and are skipped, while columns 2
                    // to 9 give 0 to 7 and fill its 8 columns.
                    if (penX < 0 || penX >= g.xadvance) continue;  // not shown by a width entry
                    // The source counts rows from the top of its line with its base at 15, while
                    // the font's baseline is 14, so each row moves by 14 - 15 = -1. Row 0 of
                    // 0x104, with a yoffset of 3, lands on cell row 2. The highest glyph, 0x17b
                    // with a yoffset of 1, starts on cell row 0, so no row falls above the cell.
                    const int cellY = baseline - foreign.base + g.yoffset + row;
                    const std::uint8_t* want = pixels.data() + (row * g.width + column) * 4;
                    const std::size_t at =
                        (static_cast<std::size_t>(place.y + cellY) * shown.width + place.x + penX) * 4;
                    // The colour under an alpha of 0 cannot be seen, so only the alpha has to
                    // match; every drawn pixel has to match in all four channels.
                    if (want[3] == 0) {
                        EXPECT_EQ(shown.pixels[at + 3], 0);
                        continue;
                    }
                    for (int c = 0; c < 4; ++c) ASSERT_EQ(shown.pixels[at + c], want[c]) << row << "," << column;
                }
        }
    }
}

// The font's own descriptor with a char line for a code the font lacks,
// drawn in the last sheet's free cell, grows the font as --add does, the
// other edits written as an import writes them.
TEST(AddCharactersEndToEnd, AnImportedCharLineForANewCodeAddsAGlyph) {
    const fs::path sample = fs::path(FONTSHEET_SAMPLES_DIRECTORY) / "ia4.fsh";
    TemporaryDirectory directory;
    ASSERT_EQ(runProgram({"-n", "--bmfont", "work/f.fnt", sample.string()}, directory.path()).exitStatus, 0);
    testing::DecodedPng page = testing::decodePng(directory / "work/f_2.png", 4);
    // The drawing is as high as a whole cell, 20 rows, and is put at x = 114, y = 60 of page 2.
    // The char line appended below names this same rectangle, so position and size have to be
    // changed in both places together.
    const std::vector<std::uint8_t> drawn = glyphPixels(9, 20, 7);
    for (int y = 0; y < 20; ++y)
        std::copy_n(drawn.begin() + y * 9 * 4, 9 * 4, page.pixels.begin() + ((60 + y) * page.width + 114) * 4);
    PixelImage edited{static_cast<std::uint32_t>(page.width), static_cast<std::uint32_t>(page.height), 4,
                      page.pixels};
    ASSERT_FALSE(writePngFile(directory / "work/f_2.png", edited, 0, edited.height));
    Bytes descriptor = testing::readFile(directory / "work/f.fnt");
    std::string text(descriptor.begin(), descriptor.end());
    // 14 is the length of "chars count=95", and the new text is just as long. Should the export
    // ever count other than 95 characters, find gives npos and replace throws, which fails the
    // test here.
    text.replace(text.find("chars count=95"), 14, "chars count=96");
    // 260 is 0x104. Offsets of 0 and an advance equal to the width make the drawing fill its width
    // entry with no shift, so it can be compared pixel by pixel below.
    text += "char id=260 x=114 y=60 width=9 height=20 xoffset=0 yoffset=0 xadvance=9 page=2 chnl=15\n";
    testing::writeFile(directory / "work/f.fnt", Bytes(text.begin(), text.end()));

    const ProgramRun run =
        runProgram({"-n", "--import", "work/f.fnt", "--write", "new.fsh", sample.string()}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(glyphCountOf(run.standardOutput), "60");  // 96
    EXPECT_NE(run.standardError.find("new.fsh written: 1 glyph added"), std::string::npos) << run.standardError;
    EXPECT_EQ(runProgram({"-n", "--check", "new.fsh"}, directory.path()).exitStatus, 0);
    ASSERT_EQ(runProgram({"-n", "--bmfont", "again/f.fnt", "new.fsh"}, directory.path()).exitStatus, 0);
    const auto chars = exportedChars(directory / "again/f.fnt");
    ASSERT_EQ(chars.count(260), 1u);
    // The glyph has to stay in the cell it was drawn in and not move to another free one; the
    // pixels are then read back at that same place.
    EXPECT_EQ(chars.at(260).x, 114);
    EXPECT_EQ(chars.at(260).width, 9);
    EXPECT_EQ(chars.at(260).page, 2);
    const testing::DecodedPng shown = testing::decodePng(directory / "again/f_2.png", 4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 9; ++x) {
            const std::uint8_t* want = drawn.data() + (y * 9 + x) * 4;
            const std::uint8_t* got = shown.pixels.data() + ((60 + y) * shown.width + 114 + x) * 4;
            if (want[3] == 0) {
                EXPECT_EQ(got[3], 0);
                continue;
            }
            for (int c = 0; c < 4; ++c) ASSERT_EQ(got[c], want[c]) << x << "," << y;
        }
}

// Another tool's text descriptor "f.fnt" of one letter, Ł, on a white page "p.png".
void writeOneLetterDescriptor(const fs::path& directory) {
    testing::ForeignDescriptor foreign;
    foreign.pages = {"p.png"};
    foreign.scaleW = foreign.scaleH = 16;
    // The letter is a solid block of 4 by 6 pixels in the page's corner, since the page is opaque
    // white all over, with a yoffset of 8 and an advance of 5.
    foreign.characters = {{0x141, 0, 0, 4, 6, 0, 8, 5, 0, 15}};
    PixelImage page{16, 16, 4, std::vector<std::uint8_t>(16 * 16 * 4, 255)};
    // A fatal failure here returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to end their test as well.
    ASSERT_FALSE(writePngFile(directory / "p.png", page, 0, page.height));
    const std::string bytes = testing::foreignDescriptorBytes(foreign, testing::ForeignForm::text);
    testing::writeFile(directory / "f.fnt", Bytes(bytes.begin(), bytes.end()));
}

// The baseline new glyphs stand on is the bitmap-font export's base: the
// measured one in the run that adds them, --baseline's when given, and a
// descriptor with it imports unedited into the same bytes.
TEST(AddCharactersEndToEnd, TheBaselineIsTheExportsBase) {
    const std::string sample = (fs::path(FONTSHEET_SAMPLES_DIRECTORY) / "ia4.fsh").string();
    TemporaryDirectory directory;
    ASSERT_NO_FATAL_FAILURE(writeOneLetterDescriptor(directory.path()));
    struct BaseCase {
        std::vector<std::string> arguments;
        std::string base;
    };
    // The first two runs add a letter and export at once, the last two only export. The measured
    // 14 is expected only when a letter is added without --baseline; with neither option the base
    // is 20. The space that ends each text keeps "base=14 " from matching a longer number such as
    // 140.
    const BaseCase cases[] = {
        {{"--add", "f.fnt", "--write", "pl.fsh", "--bmfont", "out/g.fnt", sample}, "base=14 "},
        {{"--add", "f.fnt", "--baseline", "15", "--write", "pl.fsh", "--bmfont", "out/g.fnt", sample}, "base=15 "},
        {{"--baseline", "12", "--bmfont", "out/g.fnt", sample}, "base=12 "},
        {{"--bmfont", "out/g.fnt", sample}, "base=20 "},
    };
    // The cases share one directory, and each run writes out/g.fnt and again.fsh over those of the
    // case before.
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(c.base);
        std::vector<std::string> arguments = {"-n"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runProgram(arguments, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const Bytes written = testing::readFile(directory / "out/g.fnt");
        EXPECT_NE(std::string(written.begin(), written.end()).find(c.base), std::string::npos);
        // The lists with --add hold 7 or 9 arguments and the others 5 or 3, so more than 5 means
        // that the run wrote pl.fsh and that the descriptor describes this font and not the
        // sample. A new case has to keep to this.
        const std::string font = c.arguments.size() > 5 ? "pl.fsh" : sample;
        ASSERT_EQ(runProgram({"-n", "--import", "out/g.fnt", "--write", "again.fsh", font}, directory.path()).exitStatus,
                  0);
        // A name that starts with a slash is the sample's full path and is used as it is; pl.fsh
        // is looked up in the test's directory.
        EXPECT_EQ(testing::readFile(directory / "again.fsh"), testing::readFile(font.front() == '/' ? fs::path(font)
                                                                                               : directory / font));
    }
}

// The copied file header: a 32-bit field that held the old file's length,
// or its block count, holds the new font's; any other field stays.
TEST(AddCharactersEndToEnd, HeaderFieldsOfTheLengthAndTheBlockCountFollowTheGrowth) {
    TemporaryDirectory directory;
    Bytes font = testing::readFile(fs::path(FONTSHEET_SAMPLES_DIRECTORY) / "ia4.fsh");
    // Stores the high byte first: i = 0 shifts by 24 and i = 3 by 0, so 4 becomes 00 00 00 04.
    const auto put32 = [](Bytes& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    // Bytes are widened to 32 unsigned bits before they are shifted; as a signed int, a byte of
    // 0x80 or more shifted by 24 would run into the sign bit. The bytes 00 00 01 2c give 256 + 44
    // = 300.
    const auto get32 = [](const Bytes& bytes, std::size_t at) {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    // Three fields are planted before the run: the old length, the old block count, and a value
    // equal to neither, which shows that fields are picked by what they hold and not all
    // rewritten.
    put32(font, 8, static_cast<std::uint32_t>(font.size()));
    put32(font, 12, 4);  // INF1, WID1, GLY1, MAP1
    put32(font, 16, 0x12345678);
    testing::writeFile(directory / "font.fsh", font);
    ASSERT_NO_FATAL_FAILURE(writeOneLetterDescriptor(directory.path()));

    const ProgramRun run = runProgram({"-n", "--add", "f.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    const Bytes grown = testing::readFile(directory / "new.fsh");
    EXPECT_EQ(get32(grown, 8), grown.size());
    EXPECT_EQ(get32(grown, 12), 5u);  // the new code's map block
    EXPECT_EQ(get32(grown, 16), 0x12345678u);
    EXPECT_NE(run.standardError.find("the file header's field at offset 8 held the font's length, " +
                                     std::to_string(font.size()) + "; it holds the new font's, " +
                                     std::to_string(grown.size())),
              std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("the file header's field at offset 12 held the font's block count, 4; it holds "
                                     "the new font's, 5"),
              std::string::npos)
        << run.standardError;
    // Apart from the header and the grown blocks, the old bytes come first unchanged.
    EXPECT_TRUE(std::equal(font.begin() + 32, font.begin() + 64, grown.begin() + 32));
}

// What cannot be added is refused with the reason, status 1 and nothing written.
TEST(AddCharactersEndToEnd, WhatDoesNotFitIsRefusedAndNothingIsWritten) {
    const fs::path sample = fs::path(FONTSHEET_SAMPLES_DIRECTORY) / "ia4.fsh";
    const bool dejaVu = fs::exists(dejaVuSans);
    struct Refusal {
        std::string name;
        std::vector<std::string> arguments;
        // 1 where the addition itself is refused, 2 where the options are.
        int status;
        std::string message;
        // Cases that use DejaVu Sans are left out one by one when it is not installed, so the
        // others still run.
        bool needsDejaVu = false;
    };
    const std::string font = dejaVuSans.string();
    const Refusal cases[] = {
        {"a character the font lacks", {"--add", font, "--chars", "Ab\xe4\xb8\x80"}, 1,
         "has no glyph for U+4E00 '\xe4\xb8\x80'", true},
        {"a code above U+FFFF", {"--add", font, "--chars", "\xf0\x9f\x98\x80"}, 1,
         "the font's character codes are 16-bit, so U+01F600", true},
        {"glyphs taller than the cell", {"--add", font, "--chars", "\xc4\x84", "--size", "40"}, 1,
         "1 character does not fit the font's cells: U+0104 '\xc4\x84' is", true},
        {"no characters named", {"--add", font}, 1, "--chars TEXT or --chars @FILE names the characters", true},
        {"text that is not UTF-8", {"--add", font, "--chars", "\xff"}, 1, "--chars: the text is not UTF-8 at byte 0",
         true},
        {"a file of text that is not UTF-8", {"--add", font, "--chars", "@latin1.txt"}, 1,
         "--chars: the text is not UTF-8 at byte 3", true},
        {"a font FreeType cannot read", {"--add", "broken.ttf", "--chars", "A"}, 1, "cannot read the font broken.ttf: "},
        {"neither a descriptor nor a font", {"--add", "picture.bmp"}, 1,
         "picture.bmp is neither a bitmap-font descriptor nor a TrueType or OpenType font"},
        {"a descriptor's repeated id", {"--add", "twice.fnt"}, 1, "twice.fnt:5: char id=65 repeats the id of line 4"},
        {"no --write", {"--add", "twice.fnt"}, 2, "option --add needs --write NEWFONT"},
        {"--chars without --add", {"--chars", "A", "--write", "new.fsh"}, 2, "option --chars needs --add SOURCE"},
        {"a bad ink", {"--add", "twice.fnt", "--ink", "12345g"}, 2, "option --ink needs a colour of six hexadecimal"},
    };
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        if (refusal.needsDejaVu && !dejaVu) continue;
        // A Windows command line is text: bytes that are not UTF-8 cannot reach the program.
        if (testing::programIsEmulated() && refusal.name == "text that is not UTF-8") continue;
        // A new directory for each case, so a new.fsh found at the end can only come from this
        // run.
        TemporaryDirectory directory;
        // 0xe9 at index 3 opens a three-byte UTF-8 sequence and nothing follows it, hence the
        // "byte 3" in the expected message.
        testing::writeFile(directory / "latin1.txt", Bytes{'A', 'b', 'c', 0xe9});
        // 0, 1, 0, 0 is the version number that opens a TrueType file, so this is taken for a font
        // and fails only when FreeType reads it, unlike picture.bmp, which is refused for its
        // kind.
        testing::writeFile(directory / "broken.ttf", Bytes{0, 1, 0, 0, 9, 9, 9, 9});
        testing::writeFile(directory / "picture.bmp", Bytes{'B', 'M', 0, 0, 1, 2});
        const std::string twice = "info face=x size=20\ncommon lineHeight=20 base=16 scaleW=8 scaleH=8 pages=1\n"
                                  "page id=0 file=p.png\nchar id=65 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 "
                                  "xadvance=1 page=0\nchar id=65 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 "
                                  "xadvance=1 page=0\n";
        testing::writeFile(directory / "twice.fnt", Bytes(twice.begin(), twice.end()));
        std::vector<std::string> arguments = {"-n"};
        arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
        // Cases of status 2 bring their own full lists, as a missing --write is itself one of
        // them. The bad ink gets --write all the same, or the run could be refused for lacking it
        // and the ink would go untested.
        if (refusal.status == 1 || refusal.name == "a bad ink") arguments.insert(arguments.end(), {"--write", "new.fsh"});
        arguments.push_back(sample.string());
        const ProgramRun run = runProgram(arguments, directory.path());
        EXPECT_EQ(run.exitStatus, refusal.status) << run.standardError;
        EXPECT_NE(run.standardError.find(refusal.message), std::string::npos) << run.standardError;
        EXPECT_FALSE(fs::exists(directory / "new.fsh"));
    }
}

}  // namespace
}  // namespace fontsheet
