// --import and --write: export a font, edit its pages and descriptor, import
// them, and the new font holds exactly the edits and nothing else; unedited,
// it is the font byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "png/png_file.hpp"
#include "sheets/pixel_image.hpp"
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
using testing::FontWriter;
using testing::ProgramRun;
using testing::readFile;
using testing::runProgram;
using testing::TemporaryDirectory;
using testing::writeFile;

// Both paths are macros set by the build. Commands here run with a temporary directory as their
// working directory, so these paths have to be absolute: a relative one would be looked up inside
// that directory.
const fs::path samplesDirectory = FONTSHEET_SAMPLES_DIRECTORY;
const std::string editScript = std::string(FONTSHEET_TEST_SCRIPTS) + "/edit_pages.py";

// Copying by iterator range keeps zero bytes, so a binary font survives the trip. The width test
// depends on that when it searches a complete font for its first MAP1 tag.
std::string textOf(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
Bytes bytesOfText(const std::string& text) { return {text.begin(), text.end()}; }

// The report is cut to its first 2000 characters because a font's listing can be long, while
// standard error stays whole, as the messages under test are there. A shorter output is taken as
// it is, since substr stops at the end.
std::string describe(const ProgramRun& run) {
    return "status " + std::to_string(run.exitStatus) + "\nstdout:\n" + run.standardOutput.substr(0, 2000) +
           "\nstderr:\n" + run.standardError;
}

// pillowInstalled and editPage both ask here, so the interpreter that is probed for Pillow is the
// one that later runs the script. Giving either its own choice could make the probe pass and the
// edits fail.
std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

bool pillowInstalled() {
    // The static runs the probe on the first call and keeps its answer for the rest of the
    // process. A Python that cannot import the module exits with a nonzero status, which makes the
    // tests that need Pillow skip themselves.
    static const bool installed =
        testing::runCommand({python(), "-c", "import PIL.Image"}, fs::current_path()).exitStatus == 0;
    return installed;
}

// The arguments are the script's action followed by what it needs, with page paths relative to
// `directory`. The run is handed back unchecked, so the caller has to look at the exit status: one
// test accepts a second value besides 0.
ProgramRun editPage(const fs::path& directory, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {python(), editScript};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing::runCommand(command, directory);
}

// Sheets of 24 x 20 pixels, cells of 8 x 10 in a grid of 3 x 2, glyphs 0 to
// 9 on two sheets; the widths in two blocks; codes by a linear, a table and a
// sparse map; an INF1 and an unknown block copied as they are.
struct BuiltFont {
    // A label for SCOPED_TRACE, so that a failure inside the shared round-trip helper tells which
    // font it was.
    std::string what;
    // Holds the layout alone. builtFont makes pixels, widths and maps from it when a test asks,
    // which lets one layout serve with different seeds.
    testing::GlyphBlockFields fields;
};

// The fields must describe at least glyphs 0 to 9, because the maps below name glyphs up to 9. The
// two-way split of the widths also needs two or more glyphs: with one, `half - 1` would wrap to
// 65535. The map blocks come last, and the width test counts on it when it compares all bytes
// before the first of them.
Bytes builtFont(const testing::GlyphBlockFields& fields, std::uint32_t seed) {
    const std::uint32_t sheets = testing::sheetCountOf(fields);
    // The raster is one image with the sheets stacked, so its height is that of a sheet times
    // their count: ten glyphs at six a sheet take two sheets, which makes 24 x 20 into 24 x 40.
    const Bytes raster = testing::randomRaster(static_cast<TextureFormat>(fields.textureFormat), fields.sheetWidth,
                                               fields.sheetHeight * sheets, seed);
    std::vector<testing::OffsetWidth> widths;
    for (std::uint32_t glyph = 0; glyph <= fields.lastGlyph; ++glyph) {
        const auto left = static_cast<std::uint8_t>(glyph % 3);
        // Offset and width together stay within the cell, so each glyph has a rectangle the import
        // can place. In cells 8 wide, glyph 4 gets offset 1 and width 7, glyph 7 offset 1 and
        // width 6. The most taken off is 3 (glyph 5: offset 2, one more for the odd index), so a
        // cell narrower than 3 pixels would wrap the unsigned width.
        widths.push_back({left, static_cast<std::uint8_t>(fields.cellWidth - left - glyph % 2)});
    }
    // Ten widths split into glyphs 0 to 4 and 5 to 9. With an odd count the second block takes the
    // extra one: 4097 widths give 2048 and 2049.
    const std::size_t half = widths.size() / 2;
    // The linear map counts from glyph 0, so codes 65 to 70 give glyphs 0 to 5, and the table
    // gives 48 to 50 the glyphs 7 to 9. Code 97 in the sparse map is a second way to glyph 2,
    // which 67 reaches too; several tests edit such a shared glyph. Code 66 stands in both the
    // linear and the sparse map, with different glyphs.
    return FontWriter()
        .block("INF1", testing::bytesOf("font information the program never reads"))
        .block("WID1", testing::widthBlockBody(0, static_cast<std::uint16_t>(half - 1),
                                               {widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(half)}))
        .block("XYZ1", {1, 2, 3, 4, 5})
        .block("WID1",
               testing::widthBlockBody(static_cast<std::uint16_t>(half), static_cast<std::uint16_t>(widths.size() - 1),
                                       {widths.begin() + static_cast<std::ptrdiff_t>(half), widths.end()}))
        .block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster))
        .block("MAP1", testing::linearMapBody(65, 70))
        .block("MAP1", testing::tableMapBody(48, 50, {7, 8, 9}))
        .block("MAP1", testing::sparseMapBody(0, 65535, {{97, 2}, {66, 9}}))
        .bytes();
}

// Takes the size of a cell and derives how many fit: 24 / 8 gives 3 columns and 20 / 10 gives 2
// rows, with any remainder left unused at the right and bottom. The last glyph is fixed at 9, so a
// caller that wants more glyphs has to set lastGlyph afterwards, as tallFields does.
testing::GlyphBlockFields gridFields(TextureFormat format, std::uint16_t sheetWidth, std::uint16_t sheetHeight,
                                     std::uint16_t cellWidth, std::uint16_t cellHeight) {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(testing::codeOf(format), sheetWidth, sheetHeight, 9,
                                                                 static_cast<std::uint16_t>(sheetWidth / cellWidth),
                                                                 static_cast<std::uint16_t>(sheetHeight / cellHeight));
    // Set after the call, because the helper above is told the numbers of columns and rows but not
    // the size of a cell.
    fields.cellWidth = cellWidth;
    fields.cellHeight = cellHeight;
    return fields;
}

testing::GlyphBlockFields tallFields() {
    testing::GlyphBlockFields fields = gridFields(TextureFormat::I8, 64, 4096, 8, 8);
    // A sheet of 64 x 4096 holds 8 x 512 = 4096 cells of 8 x 8. Glyph 4096 is the 4097th glyph, so
    // it needs a second sheet; one less and the font would have a single sheet, without the seam
    // that the band test edits.
    fields.lastGlyph = 4096;
    return fields;
}

std::vector<BuiltFont> builtFonts() {
    std::vector<BuiltFont> fonts;
    // The same sheet is used for each format. Its height of 20 is no multiple of 8, so the formats
    // with tiles 8 rows high, such as I4 and CMPR, end in a row of tiles that is half used.
    for (const TextureFormat format : testing::allTextureFormats) {
        fonts.push_back(
            {"format " + std::to_string(testing::codeOf(format)) + " at 24 x 20", gridFields(format, 24, 20, 8, 10)});
    }
    // Edge tiles: an odd width cut through I4's bytes, CMPR tiles the payload
    // holds only in part.
    fonts.push_back({"I4 at 15 x 8", gridFields(TextureFormat::I4, 15, 8, 5, 4)});
    fonts.push_back({"CMPR at 12 x 8", gridFields(TextureFormat::CMPR, 12, 8, 4, 4)});
    // Sheets the import encodes in several bands: two sheets of I8, and CMPR
    // whose last band holds a part of a tile row.
    fonts.push_back({"I8 on two sheets of 64 x 4096", tallFields()});
    // CMPR tiles are 8 x 8 pixels, so 2052 rows make 256 whole tile rows and 4 rows of another,
    // and 60 columns make 7 tiles and half of an eighth.
    fonts.push_back({"CMPR at 60 x 2052", gridFields(TextureFormat::CMPR, 60, 2052, 6, 6)});
    return fonts;
}

// Returns the paths of the .fsh files directly in the directory, without going into
// subdirectories. An empty directory gives an empty list, with which the loops over it run no
// case; a directory that does not exist throws.
std::vector<fs::path> samples() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(samplesDirectory)) {
        if (entry.path().extension() == ".fsh") found.push_back(entry.path());
    }
    // The order of a directory iterator is unspecified. Sorting makes the cases run in the same
    // order on each machine.
    std::sort(found.begin(), found.end());
    return found;
}

// Exports with --bmfont and `options` (or -o for a stacked PNG), imports
// again unedited, and the new font is the old one; the run's report is the
// new font's.
void expectUneditedRoundTrip(const Bytes& font, const std::string& source,
                             const std::vector<std::string>& options = {}) {
    SCOPED_TRACE(source);
    // A fresh directory for each call, so that a new.fsh or a page left by an earlier round cannot
    // pass for the output of this one.
    TemporaryDirectory directory;
    writeFile(directory / "font.fsh", font);
    // The name's ending picks the export option: a stacked PNG is written with -o, a descriptor
    // with its pages by --bmfont. The import below needs no such choice, since --import takes
    // either.
    const bool stacked = source.ends_with(".png");
    std::vector<std::string> arguments = {"-n", stacked ? "-o" : "--bmfont", source};
    // The extra options go to the export alone. The import is not told of them, so it has to find
    // out the form, the atlas and the alpha-ink pages from the files themselves.
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("font.fsh");
    const ProgramRun exported = runProgram(arguments, directory.path());
    // A failed ASSERT returns from this helper but not from the test that called it, so the
    // remaining fonts still get their turn.
    ASSERT_EQ(exported.exitStatus, 0) << describe(exported);
    const ProgramRun imported =
        runProgram({"-n", "--import", source, "--write", "new.fsh", "font.fsh"}, directory.path());
    ASSERT_EQ(imported.exitStatus, 0) << describe(imported);
    EXPECT_EQ(readFile(directory / "new.fsh"), font) << "new.fsh differs from the font";
    // An import reports on the font it has written, so a plain run over new.fsh must print the
    // very same text.
    const ProgramRun plain = runProgram({"-n", "new.fsh"}, directory.path());
    EXPECT_EQ(imported.standardOutput, plain.standardOutput);
    // "0 of" shows that no tile was encoded again. Equal bytes alone would not prove it, because
    // encoding a tile anew can happen to give the old bytes.
    EXPECT_NE(imported.standardError.find("new.fsh written: 0 of "), std::string::npos) << imported.standardError;
    // This fragment belongs to the note on a changed length, which must be absent when old and new
    // font are equally long.
    EXPECT_EQ(imported.standardError.find("bytes, the font"), std::string::npos) << imported.standardError;
}

// What a font may hold that a descriptor shows otherwise or not at all: width
// entries that leave their cells or their page, cells wider than a third of
// the sheet (they overlap), a code mapped beyond the last glyph, glyphs
// without a width entry, a width block that reads on into the block behind
// it, and bytes behind the last block.
Bytes hardFont() {
    testing::GlyphBlockFields fields = gridFields(TextureFormat::IA8, 24, 20, 10, 10);
    // With three glyphs a row and the two rows gridFields worked out, a sheet holds 6 glyphs.
    // Twelve glyphs therefore fill two sheets, which is why the raster below is 24 x 40.
    fields.lastGlyph = 11;
    fields.glyphsPerRow = 3;  // 30 pixels of cells on a row of 24
    const Bytes raster = testing::randomRaster(TextureFormat::IA8, 24, 40, 11);
    // Written by hand because the range and the entries disagree: the header promises glyphs 0 to
    // 9 but entries follow for 0 to 7. Those of glyphs 8 and 9 are read from the bytes behind the
    // block, and glyphs 10 and 11 are outside the range altogether.
    Bytes widths;
    testing::appendBigEndian16(widths, 0);
    testing::appendBigEndian16(widths, 9);  // 10 entries, the block holds 8
    // Each pair is offset and width in a cell 10 wide on a page 24 wide. Glyph 0 ends at 6 + 7 =
    // 13 and glyph 6 at 2 + 12 = 14, both past their cell; glyph 1 starts at 200, past the page.
    // Three entries have width 0 or fill the cell exactly, which are the limits of what fits.
    for (const auto& [left, width] :
         std::vector<testing::OffsetWidth>{{6, 7}, {200, 20}, {0, 10}, {3, 3}, {9, 0}, {0, 0}, {2, 12}, {1, 1}}) {
        widths.push_back(left);
        widths.push_back(width);
    }
    // Code 300 names glyph 50, while the last glyph is 11. The linear map gives codes 32 to 50 the
    // glyphs 0 to 18, so 44 to 50 pass the last glyph as well. Codes 38 and 69 both lead to glyph
    // 6, and 40 to glyph 8, which later tests use. The three raw bytes behind the last block have
    // to be carried over too.
    return FontWriter()
        .block("WID1", widths)
        .block("XYZ1", {9, 8, 7, 6})
        .block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster))
        .block("MAP1",
               testing::sparseMapBody(0, 65535, {{300, 50}, {65, 1}, {66, 0}, {67, 2}, {68, 10}, {69, 6}, {70, 4}}))
        .block("MAP1", testing::linearMapBody(32, 50))
        .raw({1, 2, 3})
        .bytes();
}

// Each built font is tried as descriptor with separate pages and as stacked PNG, since the two
// reach the sheets by different files. The samples go through the descriptor alone.
TEST(ImportEndToEnd, AnUneditedExportComesBackByteForByte) {
    {
        SCOPED_TRACE("a font with odd widths, cells and maps");
        expectUneditedRoundTrip(hardFont(), "work/font.fnt");
        expectUneditedRoundTrip(hardFont(), "work/sheets.png");
    }
    {
        SCOPED_TRACE("empty glyphs on the sheets' right edge, their corner moved inside the page");
        expectUneditedRoundTrip(testing::emptyGlyphsOnTheEdgeFont(), "work/font.fnt");
    }
    for (const BuiltFont& built : builtFonts()) {
        SCOPED_TRACE(built.what);
        // Built once and used for both round trips, so a difference between their outcomes comes
        // from the form of the export and not from the font.
        const Bytes font = builtFont(built.fields, 7);
        expectUneditedRoundTrip(font, "work/font.fnt");
        expectUneditedRoundTrip(font, "work/sheets.png");
    }
    for (const fs::path& sample : samples()) {
        SCOPED_TRACE(sample.filename().string());
        expectUneditedRoundTrip(readFile(sample), "work/" + sample.stem().string() + ".fnt");
    }
}

// The other forms of the export (--form, --atlas, --alpha-ink and their
// combinations) come back as the text form does. Kept out of the end-to-end
// cases that the Windows build runs under an emulator, where each of these
// hundreds of runs costs seconds: the forms differ in no code of the system's
// own, which those cases cover.
TEST(ImportForms, EveryFormOfTheExportComesBackByteForByte) {
    // The order matters: the last entry, which combines all the options, is picked by its index at
    // the end of the test. A form added or removed before it shifts that index. The XML entry has
    // no --form option; it differs in the ending of its name.
    const struct {
        std::string name;  // of the descriptor, in work/
        std::vector<std::string> options;
    } forms[] = {
        {"font.fnt", {"--atlas"}},
        {"font.fnt", {"--form", "binary"}},
        {"font.fnt", {"--alpha-ink"}},
        {"font.xml", {"--atlas", "--alpha-ink"}},
        {"font.fnt", {"--form", "binary", "--atlas", "--alpha-ink"}},
    };
    std::vector<std::pair<std::string, Bytes>> fonts = {
        {"a font with odd widths, cells and maps", hardFont()},
        {"empty glyphs on the sheets' right edge", testing::emptyGlyphsOnTheEdgeFont()}};
    // The samples are read into memory once here and then go through every form, each time written
    // to a new directory by the helper.
    for (const fs::path& sample : samples()) fonts.emplace_back(sample.filename().string(), readFile(sample));
    for (const auto& [what, font] : fonts) {
        SCOPED_TRACE(what);
        for (const auto& form : forms) expectUneditedRoundTrip(font, "work/" + form.name, form.options);
    }
    // Every format's edge tiles, in all the forms at once.
    for (const BuiltFont& built : builtFonts()) {
        // Built fonts get one form each, the one with every option set, while the fonts above go
        // through all five.
        SCOPED_TRACE(built.what);
        expectUneditedRoundTrip(builtFont(built.fields, 7), "work/font.fnt", forms[4].options);
    }
}

// The search goes on behind the end of each match, so overlapping matches count once: "aa" in
// "aaa" gives 1. `part` must not be empty, or the position would never advance and the loop would
// not end.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The first read of an import tells nothing the new font's walk tells again:
// a note on the font appears once, whether the import succeeds or fails.
TEST(ImportEndToEnd, ANoteOnTheFontIsToldOnce) {
    const testing::GlyphBlockFields fields = gridFields(TextureFormat::I8, 24, 20, 8, 10);
    // The range 0 to 9 promises 10 entries of 2 bytes, 20 bytes in all, but only 6 bytes follow:
    // the entries of glyphs 0, 1 and 2. Those are the two numbers in the note the test looks for.
    Bytes widths;
    testing::appendBigEndian16(widths, 0);
    testing::appendBigEndian16(widths, 9);  // 10 entries; the file ends after 3
    for (const std::uint8_t byte : {0, 8, 1, 7, 2, 6}) widths.push_back(byte);
    // The width block must stay the last one. With another block behind it the missing entries
    // would be read from there, and the note on the file's end would not come up.
    const Bytes font = FontWriter()
                           .block("GLY1", testing::glyphBlockBodyFromRaster(
                                              fields, testing::randomRaster(TextureFormat::I8, 24, 40, 5)))
                           .block("MAP1", testing::linearMapBody(65, 70))
                           .block("WID1", widths)
                           .bytes();
    const std::string note = "the file ends 6 bytes into 20 bytes of entries";
    TemporaryDirectory directory;
    writeFile(directory / "font.fsh", font);
    const ProgramRun exported = runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path());
    ASSERT_EQ(exported.exitStatus, 0) << describe(exported);
    // The export sets the measure: the note belongs to reading the font and appears once in a run
    // that imports nothing.
    EXPECT_EQ(occurrences(exported.standardError, note), 1u) << exported.standardError;

    struct ImportCase {
        std::string what;
        std::string source;
        int status;
    };
    // The order of the cases counts, because both run in one directory and write the same name.
    // The first leaves a new.fsh, and the second, which fails, must leave that file alone.
    for (const ImportCase& imported :
         std::vector<ImportCase>{{"unedited", "work/font.fnt", 0}, {"a missing descriptor", "work/none.fnt", 1}}) {
        SCOPED_TRACE(imported.what);
        const ProgramRun run =
            runProgram({"-n", "--import", imported.source, "--write", "new.fsh", "font.fsh"}, directory.path());
        // The failing case runs the same search afterwards, as a note printed by the first read
        // could get lost or doubled on the way to the error.
        EXPECT_EQ(run.exitStatus, imported.status) << describe(run);
        EXPECT_EQ(occurrences(run.standardError, note), 1u) << run.standardError;
    }
    // The failed import left the new font of the first as it was.
    EXPECT_EQ(readFile(directory / "new.fsh"), font);
}

// The descriptor's char lines, without the lines before them.
std::set<std::string> charLinesOf(const std::string& descriptor) {
    // A set compares the lines without regard to their order. The width test needs this: it puts
    // code 200 behind the first char line, whereas a new export may list it elsewhere.
    std::set<std::string> lines;
    std::istringstream in(descriptor);
    for (std::string line; std::getline(in, line);) {
        // The blank after the word keeps out the "chars count=" line, which starts with the same
        // four letters.
        if (line.starts_with("char ")) lines.insert(line);
    }
    return lines;
}

// Replaces the first match and leaves later ones. When nothing matches, the failure is recorded
// with the text that was sought and the text comes back unchanged, so the caller goes on with an
// edit missing; the recorded failure is what explains the errors that follow.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Edits go through the complete circle: export, edit, import, export again. The second export must
// show the edited char lines, and a comparison of bytes then shows that nothing before the maps
// changed but one width entry.
TEST(ImportEndToEnd, WidthsAndCodesEditedInTheDescriptorAreTheNewFonts) {
    TemporaryDirectory directory;
    const Bytes font = builtFont(gridFields(TextureFormat::I8, 24, 20, 8, 10), 3);
    writeFile(directory / "font.fsh", font);
    ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
    const std::string exported = textOf(readFile(directory / "work/font.fnt"));
    const ProgramRun before = runProgram({"-n", "font.fsh"}, directory.path());
    // The starting point: A is glyph 0 on sheet 0, column 0, row 0, with its rectangle from (0, 0)
    // to (8, 10). Without this check the later "Index of A: 7" would not prove a change.
    ASSERT_NE(before.standardOutput.find("Index of A: 0 0 0\n(0, 0) (8, 10)\n"), std::string::npos)
        << before.standardOutput;

    // Glyph 4 (code 69) narrower by 3 and 1 to the right; A moved to glyph 7
    // (sheet 1, column 1, row 0); code 200 added as a second code of glyph 3;
    // code 97 (a second code of glyph 2) removed.
    std::string edited = exported;
    // Glyph 4's cell starts at x=8, so the line turns offset 1 and width 7 into offset 2 and width
    // 4. The xadvance of 5 is deliberately not the width: the font cannot hold it, and the note on
    // that is checked below.
    edited = replaced(edited, "char id=69 x=9 y=10 width=7 height=10 xoffset=0 yoffset=0 xadvance=7",
                      "char id=69 x=10 y=10 width=4 height=10 xoffset=0 yoffset=0 xadvance=5");
    // This field is on the descriptor's first line, which is the line number the note on bold
    // gives.
    edited = replaced(edited, " bold=0 ", " bold=1 ");
    // Glyph 7 is on sheet 1, where its cell starts at x=8. The rectangle given here is exactly
    // glyph 7's own, offset 1 and width 6, so the edit changes a map and no width entry. That
    // keeps the count of changed entries below at 1.
    edited = replaced(edited, "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=8 page=0",
                      "char id=65 x=9 y=0 width=6 height=10 xoffset=0 yoffset=0 xadvance=6 page=1");
    // The line goes together with its newline, so no blank line stays behind. One line is removed
    // here and one is added next, so the "chars count=" line is still right without an edit.
    edited =
        replaced(edited, "char id=97 x=18 y=0 width=6 height=10 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n", "");
    edited = replaced(edited, "chnl=15\n",
                      "chnl=15\nchar id=200 x=0 y=10 width=7 height=10 xoffset=0 yoffset=0 "
                      "xadvance=7 page=0 chnl=15\n");
    writeFile(directory / "work/font.fnt", bytesOfText(edited));

    const ProgramRun imported =
        runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
    ASSERT_EQ(imported.exitStatus, 0) << describe(imported);
    // The report of the new font must follow the edit: glyph 7 is on sheet 1 in column 1 and row
    // 0, and its rectangle reaches from 9 to 9 + 6 = 15.
    EXPECT_NE(imported.standardOutput.find("Index of A: 7\nIndex of A: 7 1 1\n(9, 0) (15, 10)\n"), std::string::npos)
        << imported.standardOutput;
    // Glyph 4's new width entry as the report lists it: offset 2, width 4.
    EXPECT_NE(imported.standardOutput.find("( 2,  4)"), std::string::npos) << imported.standardOutput;
    EXPECT_NE(imported.standardError.find("1 width entry changed, the map blocks replaced"), std::string::npos)
        << imported.standardError;
    // What the font has no field for is told, never dropped silently.
    EXPECT_NE(imported.standardError.find("fontsheet: work/font.fnt:1: bold=1 has no place in the font; ignored\n"),
              std::string::npos)
        << imported.standardError;
    EXPECT_NE(imported.standardError.find("fontsheet: work/font.fnt: 1 changed char line gives xadvance other than its "
                                          "width (first on line 14); the font has no field for it (a glyph is drawn "
                                          "at its rectangle and advances by its width), so it is ignored\n"),
              std::string::npos)
        << imported.standardError;

    // Exported to another directory, so that the edited descriptor in work/ stays as it is for
    // comparison.
    ASSERT_EQ(runProgram({"-n", "--bmfont", "again/font.fnt", "new.fsh"}, directory.path()).exitStatus, 0);
    const std::string again = textOf(readFile(directory / "again/font.fnt"));
    // The ignored xadvance comes back as the width, 4, so the expected text is brought in line
    // with it before the comparison.
    edited = replaced(edited, "xadvance=5", "xadvance=4");
    EXPECT_EQ(charLinesOf(again), charLinesOf(edited));
    // The glyph sheets and every other block but the maps are as they were.
    const Bytes newFont = readFile(directory / "new.fsh");
    // The maps are the last blocks builtFont writes, so all bytes before the first MAP1 tag have
    // to keep their places whatever length the new maps have.
    const std::size_t mapsStart = textOf(font).find("MAP1");
    ASSERT_LE(mapsStart, newFont.size());
    Bytes expectedStart(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(mapsStart));
    Bytes newStart(newFont.begin(), newFont.begin() + static_cast<std::ptrdiff_t>(mapsStart));
    EXPECT_NE(expectedStart, newStart);  // one width entry
    // Both bytes of glyph 4's entry change, from (1, 7) to (2, 4), and nothing else does, so
    // exactly 2 bytes differ. A changed tile or header field would raise the count.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < mapsStart; ++i) differing += expectedStart[i] != newStart[i];
    EXPECT_EQ(differing, 2u);
    // A new length is told: programs may keep lengths in the copied file header.
    const std::string lengthNote = "; it is " + std::to_string(newFont.size()) + " bytes, the font " +
                                   std::to_string(font.size()) + " (its 32-byte file header is copied as it was";
    // The two conditions are compared with each other: the note must be there exactly when the
    // lengths differ. The test thus does not depend on how long the new map blocks turn out.
    EXPECT_EQ(imported.standardError.find(lengthNote) != std::string::npos, newFont.size() != font.size())
        << imported.standardError;
}

// An atlas page holds the sheets one below the other: a rectangle's sheet is
// where its top lies, and it must stay on that sheet.
TEST(ImportEndToEnd, AnAtlasMapsItsRectanglesBackOntoTheirSheets) {
    TemporaryDirectory directory;
    writeFile(directory / "font.fsh", builtFont(gridFields(TextureFormat::I8, 24, 20, 8, 10), 3));
    ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "--atlas", "font.fsh"}, directory.path()).exitStatus, 0);
    const std::string exported = textOf(readFile(directory / "work/font.fnt"));
    const std::string lineOfA = "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=8 page=0";
    const struct {
        std::string to;
        std::string expected;  // in the report, or the failure
    } cases[] = {
        // Glyph 7: sheet 1, column 1, row 0.
        {"char id=65 x=9 y=20 width=6 height=10 xoffset=0 yoffset=0 xadvance=6 page=0",
         "Index of A: 7\nIndex of A: 7 1 1\n(9, 0) (15, 10)\n"},
        {"char id=65 x=9 y=15 width=6 height=10 xoffset=0 yoffset=0 xadvance=6 page=0",
         "fontsheet: work/font.fnt:8: char id=65 x=9 y=15 width=6 height=10: expected a rectangle inside one sheet "
         "of the atlas (2 sheets of 24 by 20 pixels, stacked); new.fsh not written\n"},
        {"char id=65 x=9 y=35 width=6 height=10 xoffset=0 yoffset=0 xadvance=6 page=0",
         "fontsheet: work/font.fnt:8: char id=65 x=9 y=35 width=6 height=10: expected a rectangle inside its page "
         "of 24 by 40 pixels; new.fsh not written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // Each case starts from the untouched export, so the edits do not add up.
        writeFile(directory / "work/font.fnt", bytesOfText(replaced(exported, lineOfA, c.to)));
        // An earlier case may have written this file, and the check at the end of the loop would
        // take it for the output of a refused import.
        fs::remove(directory / "new.fsh");
        const ProgramRun imported =
            runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
        // The start of the expected text decides the rest: an error message means status 1, a
        // search in standard error and no new font; anything else is looked for in the report.
        const bool refused = c.expected.starts_with("fontsheet: ");
        EXPECT_EQ(imported.exitStatus, refused ? 1 : 0) << describe(imported);
        EXPECT_NE((refused ? imported.standardError : imported.standardOutput).find(c.expected), std::string::npos)
            << describe(imported);
        EXPECT_EQ(fs::exists(directory / "new.fsh"), !refused);
    }
}

// Alpha-ink pages (--alpha-ink of grey sheets) hold the grey as alpha: an
// edited page's alpha is the new grey, whatever colour an editor gave it.
TEST(ImportEndToEnd, AlphaInkPagesComeBackAsTheirAlpha) {
    TemporaryDirectory directory;
    writeFile(directory / "font.fsh", builtFont(gridFields(TextureFormat::I8, 24, 20, 8, 10), 5));
    // One run writes both the ordinary stacked sheets, kept as old.png to compare with, and the
    // alpha-ink pages that are edited.
    ASSERT_EQ(
        runProgram({"-n", "-o", "old.png", "--bmfont", "work/font.fnt", "--alpha-ink", "font.fsh"}, directory.path())
            .exitStatus,
        0);
    EXPECT_NE(
        textOf(readFile(directory / "work/font.fnt")).find(" packed=0 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n"),
        std::string::npos);
    const testing::DecodedPng page = testing::decodePng(directory / "work/font_0.png");
    // Two channels, the second being the alpha. The loop below steps through the pixels in pairs
    // and relies on it.
    ASSERT_EQ(page.channels, 2);
    // Page 0 inverted, in a colour.
    PixelImage edited{24, 20, 4, {}};
    std::size_t inked = 0;
    for (std::size_t i = 0; i < page.pixels.size(); i += 2) {
        // Inverting the alpha inverts the glyph's grey, because on these pages the alpha carries
        // it. An alpha of 255 becomes 0 and 0 becomes 255.
        const std::uint8_t alpha = static_cast<std::uint8_t>(255 - page.pixels[i + 1]);
        // Counts the pixels that still show ink after the inversion. The note leaves out pixels
        // with alpha 0, whose colour cannot be seen, so the expected number must leave them out as
        // well.
        inked += alpha != 0;
        edited.pixels.insert(edited.pixels.end(), {10, 20, 30, alpha});
    }
    // writePngFile returns an error when it fails and nothing otherwise, so false means written.
    ASSERT_FALSE(writePngFile(directory / "work/font_0.png", edited, 0, 20));
    const ProgramRun imported = runProgram(
        {"-n", "-o", "new.png", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
    ASSERT_EQ(imported.exitStatus, 0) << describe(imported);
    EXPECT_NE(imported.standardError.find("fontsheet: work/font.fnt: " + std::to_string(inked) +
                                          " pixels of the alpha-ink pages with ink are not white; only the alpha of "
                                          "a page's pixel is the glyph's grey, so their colour is ignored\n"),
              std::string::npos)
        << imported.standardError;
    // For ordinary pages a lowered alpha may deserve a note; here the alpha is the content itself
    // and must not be complained about.
    EXPECT_EQ(imported.standardError.find("alpha below 255"), std::string::npos) << imported.standardError;
    const testing::DecodedPng before = testing::decodePng(directory / "old.png");
    const testing::DecodedPng after = testing::decodePng(directory / "new.png");
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    for (std::size_t i = 0; i < after.pixels.size(); ++i) {
        // Grey sheets decode to one byte a pixel, so the first 24 x 20 = 480 bytes are sheet 0,
        // which was edited. The rest is sheet 1, which must be untouched.
        const bool onPage0 = i < 24 * 20;
        ASSERT_EQ(after.pixels[i], onPage0 ? 255 - before.pixels[i] : before.pixels[i]) << "pixel " << i;
    }
}

// Replacing the maps must not lose codes that have no char line. The import has to tell a line
// that was deleted from one that the export never wrote, and this test has both kinds in one font.
TEST(ImportEndToEnd, CodesTheDescriptorDoesNotShowKeepTheirGlyphs) {
    TemporaryDirectory directory;
    writeFile(directory / "font.fsh", hardFont());
    ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
    const std::string exported = textOf(readFile(directory / "work/font.fnt"));
    // A (glyph 1) lies outside its page and code 300 beyond the last glyph:
    // the descriptor leaves both out, and the new font still answers them.
    ASSERT_EQ(exported.find("char id=65 "), std::string::npos);
    ASSERT_EQ(exported.find("char id=300 "), std::string::npos);
    // Code 66 (glyph 0, whose entry leaves its cell) removed; glyph 6,
    // reached by codes 38 and 69, put inside its cell: both lines change.
    std::string edited =
        replaced(exported, "char id=66 x=6 y=0 width=7 height=10 xoffset=0 yoffset=0 xadvance=7 page=0 chnl=15\n", "");
    // Counted from the export and lowered by one, since a line is removed here without another
    // being added and the declared count has to match the lines.
    const std::size_t count = charLinesOf(exported).size();
    edited = replaced(edited, "chars count=" + std::to_string(count) + "\n",
                      "chars count=" + std::to_string(count - 1) + "\n");
    // Both lines must change alike, because they describe the same width entry; two different
    // rectangles for one glyph are refused. The new offset 1 and width 8 end at 9, inside the cell
    // of 10, where the old entry ended at 14.
    for (const char* code : {"38", "69"}) {
        edited = replaced(
            edited, std::string("char id=") + code + " x=2 y=0 width=12 height=10 xoffset=0 yoffset=0 xadvance=12",
            std::string("char id=") + code + " x=1 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=8");
    }
    writeFile(directory / "work/font.fnt", bytesOfText(edited));
    const ProgramRun imported =
        runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
    ASSERT_EQ(imported.exitStatus, 0) << describe(imported);
    // A has no char line before or after the edit, yet the new font still answers it with glyph 1.
    EXPECT_NE(imported.standardOutput.find("Index of A: 1\n"), std::string::npos) << imported.standardOutput;
    EXPECT_NE(imported.standardError.find("1 width entry changed, the map blocks replaced"), std::string::npos)
        << imported.standardError;
    ASSERT_EQ(runProgram({"-n", "--bmfont", "again/font.fnt", "new.fsh"}, directory.path()).exitStatus, 0);
    EXPECT_EQ(charLinesOf(textOf(readFile(directory / "again/font.fnt"))), charLinesOf(edited));
    // The new font, exported and imported again without edits, must come back the same. This shows
    // that the maps the import writes are themselves stable under a further import.
    const ProgramRun again =
        runProgram({"-n", "--import", "again/font.fnt", "--write", "newer.fsh", "new.fsh"}, directory.path());
    EXPECT_EQ(readFile(directory / "newer.fsh"), readFile(directory / "new.fsh")) << describe(again);
}

// Keeps the lines in order and keeps repeated ones, unlike charLinesOf, because its callers count
// lines and rebuild a descriptor from them. The newlines are dropped, and a caller that joins the
// lines puts them back.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Glyph 0's width entry starts at its cell's right edge (x=8 width=0, where
// cell 1 starts); glyph 1's leaves its cell (x=14 width=7 reaches cell 2).
Bytes edgeWidthsFont() {
    const testing::GlyphBlockFields fields = gridFields(TextureFormat::I8, 24, 20, 8, 10);
    return FontWriter()
        .block("WID1", testing::widthBlockBody(
                           0, 9, {{8, 0}, {6, 7}, {0, 8}, {1, 6}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}}))
        .block("GLY1", testing::glyphBlockBodyFromRaster(fields, testing::randomRaster(TextureFormat::I8, 24, 40, 4)))
        .block("MAP1", testing::linearMapBody(65, 70))
        .bytes();
}

// A line whose rectangle is the exported one keeps its glyph whatever the
// fields the font has no place for say, and the note names the fields given.
TEST(ImportEndToEnd, FieldsTheFontHasNoPlaceForMoveNoCode) {
    // x=8 is where glyph 1's cell starts, though the line belongs to glyph 0. If a changed chnl
    // made the import look up the glyph by its position, code 65 would move to glyph 1; the import
    // has to recognise the rectangle as the exported one.
    const std::string edge = "char id=65 x=8 y=0 width=0 height=10 xoffset=0 yoffset=0 xadvance=0 page=0 chnl=15";
    const std::string leaving = "char id=66 x=14 y=0 width=7 height=10 xoffset=0 yoffset=0 xadvance=7 page=0 chnl=15";
    const std::string inside = "char id=68 x=1 y=10 width=6 height=10 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15";
    struct IgnoredCase {
        std::string what;
        std::vector<std::pair<std::string, std::string>> edits;  // line, its new form
        std::string note;
    };
    const std::vector<IgnoredCase> cases = {
        {"chnl of a glyph at its cell's right edge",
         {{edge, replaced(edge, "chnl=15", "chnl=4")}},
         "1 changed char line gives chnl other than 15 (first on line 6); the font has no field for it (a glyph is "
         "drawn at its rectangle and advances by its width), so it is ignored"},
        {"xadvance of a glyph whose width entry leaves its cell",
         {{leaving, replaced(leaving, "xadvance=7", "xadvance=9")}},
         "1 changed char line gives xadvance other than its width (first on line 7); the font has no field for it"},
        {"xoffset and chnl on two lines",
         {{inside, replaced(inside, "xoffset=0", "xoffset=2")}, {edge, replaced(edge, "chnl=15", "chnl=1")}},
         "2 changed char lines give xoffset or chnl other than 0 and 15 (first on line 6); the font has no field for "
         "them (a glyph is drawn at its rectangle and advances by its width), so they are ignored"},
        {"every such field",
         {{inside, replaced(replaced(inside, "xoffset=0 yoffset=0 xadvance=6", "xoffset=1 yoffset=1 xadvance=1"),
                            "chnl=15", "chnl=1")}},
         "1 changed char line gives xoffset, yoffset, xadvance or chnl other than 0, 0, its width and 15 (first on "
         "line 9)"},
    };
    const Bytes font = edgeWidthsFont();
    for (const IgnoredCase& ignored : cases) {
        SCOPED_TRACE(ignored.what);
        TemporaryDirectory directory;
        writeFile(directory / "font.fsh", font);
        ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
        std::string descriptor = textOf(readFile(directory / "work/font.fnt"));
        // With the newline in the search text, each edit matches up to the end of its line and
        // cannot stop at a longer line that starts the same.
        for (const auto& [line, edited] : ignored.edits) descriptor = replaced(descriptor, line + "\n", edited + "\n");
        writeFile(directory / "work/font.fnt", bytesOfText(descriptor));
        const ProgramRun run =
            runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << describe(run);
        // None of these fields has a place in the font, so the result must be the old font byte
        // for byte, maps included.
        EXPECT_EQ(readFile(directory / "new.fsh"), font);
        EXPECT_NE(run.standardError.find("fontsheet: work/font.fnt: " + ignored.note), std::string::npos)
            << run.standardError;
    }
}

// A descriptor exported from another font is told in one line: a note when
// its geometry is this font's, else in the refusal of the geometry.
TEST(ImportEndToEnd, ADescriptorOfAnotherFontIsToldInOneLine) {
    struct OtherCase {
        std::string what;
        Bytes other;  // exported as other.fsh
        int status;
        std::string line;
    };
    // Its name, font.fsh, becomes the face in the descriptor, as other.fsh does for the other
    // font. The face is how the import tells them apart.
    const Bytes font = builtFont(gridFields(TextureFormat::I8, 24, 20, 8, 10), 5);
    // The first font differs in its texture format but has the same sheets and cells, so its pages
    // fit and the import goes on. The second has sheets 32 wide, four cells a row in place of
    // three, and is refused at scaleW, with the remark on the other font inside that same error.
    const std::vector<OtherCase> cases = {
        {"the same geometry", builtFont(gridFields(TextureFormat::IA4, 24, 20, 8, 10), 5), 0,
         "fontsheet: work/other.fnt:1: the descriptor was exported from another font (face=\"other\"; this font's is "
         "\"font\"); its sheet geometry is this font's, so its pages and char lines are imported"},
        {"another geometry", builtFont(gridFields(TextureFormat::I8, 32, 20, 8, 10), 5), 1,
         "fontsheet: work/other.fnt:2: scaleW=32: the font's sheets are 24 pixels wide; the import keeps the font's "
         "sheet geometry (format, sheet size, sheet count, cell grid); the descriptor was exported from another font "
         "(face=\"other\"; this font's is \"font\"); new.fsh not written"},
    };
    for (const OtherCase& other : cases) {
        SCOPED_TRACE(other.what);
        TemporaryDirectory directory;
        writeFile(directory / "font.fsh", font);
        writeFile(directory / "other.fsh", other.other);
        ASSERT_EQ(runProgram({"-n", "--bmfont", "work/other.fnt", "other.fsh"}, directory.path()).exitStatus, 0);
        const ProgramRun run =
            runProgram({"-n", "--import", "work/other.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
        EXPECT_EQ(run.exitStatus, other.status) << describe(run);
        // Counts lines and not matches, since the rule under test is one line for each run, in the
        // note as well as in the refusal.
        std::size_t told = 0;
        for (const std::string& line : linesOf(run.standardError))
            told += line.find("another font") != std::string::npos;
        EXPECT_EQ(told, 1u) << run.standardError;
        EXPECT_NE(run.standardError.find(other.line + "\n"), std::string::npos) << run.standardError;
    }
    // The font's own descriptor, unedited, says nothing of it.
    TemporaryDirectory directory;
    // The counter-check: with a matching face the remark must be missing, or the counts above
    // would also pass for an import that prints it every time.
    writeFile(directory / "font.fsh", font);
    ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
    const ProgramRun run =
        runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
    EXPECT_EQ(run.standardError.find("another font"), std::string::npos) << run.standardError;
}

// A face of many MiB is told cut short in its note, and held once beside
// the descriptor: the import stays within a small multiple of its size.
TEST(ImportEndToEnd, AHugeFaceIsCutInItsNoteAndHeldOnce) {
    TemporaryDirectory directory;
    const Bytes font = builtFont(gridFields(TextureFormat::I8, 24, 20, 8, 10), 5);
    writeFile(directory / "font.fsh", font);
    ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
    // Declared outside the block because the memory limit needs the size after the text itself has
    // been freed.
    std::uint64_t descriptorSize = 0;
    {
        // The shift makes the face 24 MiB long, so a second or third needless copy of it would
        // show clearly in the peak memory.
        const std::string descriptor = replaced(textOf(readFile(directory / "work/font.fnt")), "face=\"font\"",
                                                "face=\"" + std::string(std::size_t{24} << 20, 'f') + "\"");
        writeFile(directory / "work/font.fnt", bytesOfText(descriptor));
        descriptorSize = descriptor.size();
    }  // not held by the test process the program is forked from
    const ProgramRun run =
        runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << describe(run);
    EXPECT_EQ(readFile(directory / "new.fsh"), font);
    // The note shows the first 64 characters of the face and then three dots, however long it is.
    EXPECT_NE(run.standardError.find("fontsheet: work/font.fnt:1: the descriptor was exported from another font "
                                     "(face=\"" +
                                     std::string(64, 'f') +
                                     "...\"; this font's is \"font\"); its sheet geometry is this font's, so its "
                                     "pages and char lines are imported\n"),
              std::string::npos)
        << run.standardError.substr(0, 300);
    if (testing::peakMemoryIsMeasured()) {
        // The limit is what the process already held at the fork, 16 MiB for the program's own
        // needs and three times the descriptor. With a descriptor of 24 MiB that is about 88 MiB
        // above the start. The memory at the fork is added because the child's peak includes it.
        EXPECT_LT(run.peakMemoryBytes, run.residentAtForkBytes + (std::uint64_t{16} << 20) + 3 * descriptorSize);
    }
}

// The descriptor without the line of `code`.
std::string withoutCharLine(const std::string& descriptor, std::uint32_t code) {
    std::string kept;
    std::size_t lines = 0;
    for (const std::string& line : linesOf(descriptor)) {
        // The blank behind the number keeps code 48 from also matching 480 or 4800.
        if (line.starts_with("char id=" + std::to_string(code) + " ")) continue;
        // Counts the char lines that remain; the "chars count=" line is not among them, as its
        // fifth letter is not a blank.
        lines += line.starts_with("char ");
        kept += line + "\n";
    }
    // The descriptor must have a count line. Only the text from there to the end of the line is
    // replaced, so the declared count matches the remaining lines again. Without such a line,
    // replace would throw.
    const std::size_t count = kept.find("chars count=");
    const std::size_t end = kept.find('\n', count);
    return kept.replace(count, end - count, "chars count=" + std::to_string(lines));
}

// A block that reads on into the map block behind it (its size ends it
// before its contents do) reads bytes a new map would change.
TEST(ImportEndToEnd, AMapEditThatWouldChangeWhatAnotherBlockReadsIsRefused) {
    const testing::GlyphBlockFields fields = gridFields(TextureFormat::I8, 24, 20, 8, 10);
    const Bytes glyphs = testing::glyphBlockBodyFromRaster(fields, testing::randomRaster(TextureFormat::I8, 24, 40, 6));
    const Bytes table = testing::tableMapBody(48, 50, {7, 8, 9});
    std::vector<testing::OffsetWidth> widths(10, {1, 6});
    struct OverlapCase {
        std::string what;
        Bytes font;
        std::string message;
    };
    // In the first font the glyph block lacks as many bytes as the following map block has, its
    // 8-byte header included, so that block supplies the last pixels. In the second the width
    // block's size is 12, the 8-byte header and the 4 bytes of its range, so the ten entries it
    // announces are read from the map behind it.
    const std::vector<OverlapCase> cases = {
        {"a glyph block whose last pixels are the map block",
         FontWriter()
             .block("WID1", testing::widthBlockBody(0, 9, widths))
             .block("MAP1", testing::linearMapBody(65, 70))
             .block("GLY1", Bytes(glyphs.begin(), glyphs.end() - static_cast<std::ptrdiff_t>(8 + table.size())))
             .block("MAP1", table)
             .bytes(),
         "reads as pixels"},
        {"a width block whose entries are the map block",
         FontWriter()
             .block("GLY1", glyphs)
             .block("WID1", testing::widthBlockBody(0, 9, {}), 12)
             .block("MAP1", table)
             .block("MAP1", testing::linearMapBody(65, 70))
             .bytes(),
         "reads as width entries"},
    };
    for (const OverlapCase& overlap : cases) {
        SCOPED_TRACE(overlap.what);
        TemporaryDirectory directory;
        writeFile(directory / "font.fsh", overlap.font);
        ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
        const std::string exported = textOf(readFile(directory / "work/font.fnt"));
        // If code 48 had no line, the removal below would change nothing, the import would
        // succeed, and the failure would point at the wrong place.
        ASSERT_NE(exported.find("char id=48 "), std::string::npos) << exported;
        // Removing one code forces the maps to be written anew, which changes the very bytes the
        // other block reads.
        writeFile(directory / "work/font.fnt", bytesOfText(withoutCharLine(exported, 48)));
        const ProgramRun run =
            runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
        EXPECT_EQ(run.exitStatus, 1) << describe(run);
        EXPECT_NE(run.standardError.find(overlap.message), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find("; new.fsh not written\n"), std::string::npos) << run.standardError;
        EXPECT_FALSE(fs::exists(directory / "new.fsh"));
        // Unedited, the font still comes back as it was.
        ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
        const ProgramRun unedited =
            runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
        ASSERT_EQ(unedited.exitStatus, 0) << describe(unedited);
        EXPECT_EQ(readFile(directory / "new.fsh"), overlap.font);
    }
}

// Pixel-level edits made with Pillow come back exactly, wherever the encoding
// holds the pixels; CMPR blocks no exact palette fits come back close.
TEST(ImportEndToEnd, EditsOfARealImageToolComeBack) {
    if (!pillowInstalled()) GTEST_SKIP() << "Pillow is not installed";
    for (const fs::path& sample : samples()) {
        SCOPED_TRACE(sample.filename().string());
        TemporaryDirectory directory;
        fs::copy_file(sample, directory / "font.fsh");
        ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
        // The samples' cells are 16 x 20; page 1 holds a full grid.
        const std::vector<std::vector<std::string>> edits = {
            {"copy", "work/font_1.png", "0", "0", "16", "20", "16", "0"},
            {"draw", "work/font_1.png", "32", "20", "16", "20"},
            {"pixel", "work/font_1.png", "53", "7"},
        };
        // The edits are made one after another on the same page: a cell copied over its right
        // neighbour, a drawing in a cell of the second row, and a single pixel.
        for (const auto& edit : edits) ASSERT_EQ(editPage(directory.path(), edit).exitStatus, 0);
        // Decoded after the last edit and before the import, so this is exactly what the new
        // font's page 1 should show.
        const testing::DecodedPng wanted = testing::decodePng(directory / "work/font_1.png");

        const ProgramRun imported =
            runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
        ASSERT_EQ(imported.exitStatus, 0) << describe(imported);
        ASSERT_EQ(runProgram({"-n", "--bmfont", "again/font.fnt", "new.fsh"}, directory.path()).exitStatus, 0);
        const testing::DecodedPng got = testing::decodePng(directory / "again/font_1.png");
        ASSERT_EQ(got.width, wanted.width);
        ASSERT_EQ(got.channels, wanted.channels);
        ASSERT_EQ(got.pixels.size(), wanted.pixels.size());
        // Pages 0 and 2 were not touched.
        for (const char* page : {"font_0.png", "font_2.png"}) {
            // Compares pixels and not files, so the check does not depend on how the PNG was
            // compressed.
            EXPECT_EQ(testing::decodePng(directory / "again" / page).pixels,
                      testing::decodePng(directory / "work" / page).pixels);
        }
        const bool compressed = sample.stem() == "cmpr";
        if (!compressed) {
            EXPECT_EQ(got.pixels, wanted.pixels);
            continue;
        }
        // CMPR: the 4 x 4 blocks outside the edited boxes are exact, the
        // edited ones close (29.3 dB measured for these edits).
        struct Box {
            int left, top, width, height;
        };
        // The areas the edits write to, in the order of the list above. The copy's source at (0,
        // 0) is missing because it is only read.
        const Box edited[] = {{16, 0, 16, 20}, {32, 20, 16, 20}, {53, 7, 1, 1}};
        // Widens each box to whole 4 x 4 blocks, the unit in which CMPR stores its colours: one
        // changed pixel can change its whole block. The pixel at (53, 7) thus covers columns 52 to
        // 55 and rows 4 to 7.
        auto insideEdits = [&](int x, int y) {
            for (const Box& box : edited) {
                if (x / 4 >= box.left / 4 && x / 4 <= (box.left + box.width - 1) / 4 && y / 4 >= box.top / 4 &&
                    y / 4 <= (box.top + box.height - 1) / 4)
                    return true;
            }
            return false;
        };
        double squaredError = 0;
        std::size_t editedChannels = 0, wrongOutside = 0;
        for (int y = 0; y < got.height; ++y) {
            for (int x = 0; x < got.width; ++x) {
                for (int c = 0; c < got.channels; ++c) {
                    const std::size_t i = (std::size_t(y) * got.width + x) * got.channels + c;
                    const double difference = double(got.pixels[i]) - double(wanted.pixels[i]);
                    if (!insideEdits(x, y)) {
                        wrongOutside += difference != 0;
                        continue;
                    }
                    squaredError += difference * difference;
                    ++editedChannels;
                }
            }
        }
        EXPECT_EQ(wrongOutside, 0u);
        const double meanSquared = squaredError / double(editedChannels);
        // The peak signal-to-noise ratio must exceed 25 dB, which means a mean squared error below
        // about 206. An error of 0 is accepted first, because the quotient would divide by it.
        EXPECT_TRUE(meanSquared == 0 || 10 * std::log10(255.0 * 255.0 / meanSquared) > 25.0) << meanSquared;
    }
}

TEST(ImportEndToEnd, PagesOfAnyPngKindAreRead) {
    if (!pillowInstalled()) GTEST_SKIP() << "Pillow is not installed";
    // ImageMagick is optional. Without it the 16-bit and interlaced pages are left out and the
    // test still covers the palette.
    const bool haveConvert = testing::runCommand({"convert", "-version"}, fs::current_path()).exitStatus == 0;
    for (const char* name : {"i8", "ia8", "rgb565", "rgb5a3"}) {
        SCOPED_TRACE(name);
        TemporaryDirectory directory;
        fs::copy_file(samplesDirectory / (std::string(name) + ".fsh"), directory / "font.fsh");
        ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
        // Page 0 with a palette, page 1 at 16 bits a channel, page 2 interlaced.
        const int paletted = editPage(directory.path(), {"palette", "work/font_0.png"}).exitStatus;
        // The script may also end with status 3, which is accepted; the import must give back the
        // font in either case. Any other status fails the test.
        ASSERT_TRUE(paletted == 0 || paletted == 3);
        if (haveConvert) {
            // The tool writes over its own input, so the descriptor's page names stay valid.
            ASSERT_EQ(
                testing::runCommand({"convert", "work/font_1.png", "-depth", "16", "work/font_1.png"}, directory.path())
                    .exitStatus,
                0);
            ASSERT_EQ(testing::runCommand({"convert", "work/font_2.png", "-interlace", "PNG", "work/font_2.png"},
                                          directory.path())
                          .exitStatus,
                      0);
        }
        const ProgramRun imported =
            runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path());
        ASSERT_EQ(imported.exitStatus, 0) << describe(imported);
        // The edits change how the pixels are stored and not the pixels, so the font must come
        // back byte for byte.
        EXPECT_EQ(readFile(directory / "new.fsh"), readFile(directory / "font.fsh"));
    }
}

// A glyph block whose size field covers only half its payload: the rest is
// read from the bytes behind it, which belong to other blocks.
Bytes shortGlyphBlockFont() {
    const testing::GlyphBlockFields fields = gridFields(TextureFormat::I8, 24, 20, 8, 10);
    const Bytes body = testing::glyphBlockBodyFromRaster(fields, testing::randomRaster(TextureFormat::I8, 24, 40, 2));
    // The size field counts the 8-byte header, the 24 bytes of fields and half of the pixels. Two
    // I8 sheets of 24 x 20 take 960 bytes, so the field says 8 + 24 + 480 = 512 and the block ends
    // exactly behind the first sheet.
    return FontWriter()
        .block("MAP1", testing::linearMapBody(65, 70))
        .block("GLY1", body, static_cast<std::uint32_t>(8 + 24 + (body.size() - 24) / 2))
        .bytes();
}

// The stacked sheets' last pixel made another grey.
void editLastPixel(const fs::path& directory) {
    // The last pixel is on the second sheet. In shortGlyphBlockFont that sheet lies past the
    // block's declared end, so the tile cannot be written back and the import has to refuse it.
    ASSERT_TRUE(testing::invertLastChannelOfPng(directory / "work/sheets.png"));
}

// Pixels edited at the top, across the sheets' seam and at the bottom of
// sheets the import encodes band by band all come back, and only they.
TEST(ImportEndToEnd, EditsInEveryBandComeBack) {
    TemporaryDirectory directory;
    writeFile(directory / "font.fsh", builtFont(tallFields(), 8));
    ASSERT_EQ(runProgram({"-n", "-o", "work/sheets.png", "font.fsh"}, directory.path()).exitStatus, 0);
    const testing::DecodedPng png = testing::decodePng(directory / "work/sheets.png");
    ASSERT_EQ(png.channels, 1);
    PixelImage image;
    image.width = static_cast<std::uint32_t>(png.width);
    image.height = static_cast<std::uint32_t>(png.height);
    image.channels = 1;
    image.pixels = png.pixels;
    // The points are the first pixel, the last row of sheet 0, the first row of sheet 1 and the
    // last pixel. The two at the seam are neighbours in the PNG but on different sheets. XOR with
    // a nonzero value is sure to change each one.
    for (const auto& [x, y] :
         std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {13, 4095}, {14, 4096}, {63, 8191}})
        image.pixels[y * image.width + x] ^= 0x5a;
    ASSERT_FALSE(writePngFile(directory / "work/sheets.png", image, 0, image.height).has_value());

    const ProgramRun imported =
        runProgram({"-n", "--import", "work/sheets.png", "--write", "new.fsh", "font.fsh"}, directory.path());
    ASSERT_EQ(imported.exitStatus, 0) << describe(imported);
    // I8 tiles are 8 x 4 pixels, so 64 x 8192 pixels make 16384 tiles. The four points are in four
    // different tiles, and no other tile may be encoded again.
    EXPECT_NE(imported.standardError.find("new.fsh written: 4 of 16384 tiles encoded anew"), std::string::npos)
        << imported.standardError;
    ASSERT_EQ(runProgram({"-n", "-o", "again.png", "new.fsh"}, directory.path()).exitStatus, 0);
    EXPECT_EQ(testing::decodePng(directory / "again.png").pixels, image.pixels);
}

TEST(ImportEndToEnd, BadInputIsToldAndNothingIsWritten) {
    struct BadCase {
        std::string what;
        std::function<void(const fs::path&)> spoil;  // of the exported work/font.fnt and its pages
        std::vector<std::string> arguments;  // empty: the usual import
        std::string message;
        // Most cases end with 1, for input that is refused; the cases with a wrong command line
        // set 2.
        int status = 1;
        std::optional<Bytes> font = std::nullopt;  // instead of the usual I8 font
    };
    // The returned function runs later, from the table, so it captures both strings by value;
    // references to the parameters would be dangling by then.
    auto editDescriptor = [](const std::string& from, const std::string& to) {
        return [from, to](const fs::path& directory) {
            const fs::path path = directory / "work/font.fnt";
            writeFile(path, bytesOfText(replaced(textOf(readFile(path)), from, to)));
        };
    };
    // Writes over an exported page or creates a new file in work/, as the XML case does. The bytes
    // are captured by value because the function outlives this call.
    auto writePage = [](const std::string& page, Bytes bytes) {
        return [page, bytes](const fs::path& directory) { writeFile(directory / "work" / page, bytes); };
    };
    const std::string importPath = "work/font.fnt";
    const std::vector<BadCase> cases = {
        {"a syntax error",
         editDescriptor("scaleW=24", "scaleW=24x"),
         {},
         "work/font.fnt:2: scaleW=24x in the common line: expected a whole number from 0 to 65535"},
        {"another sheet width",
         editDescriptor("scaleW=24", "scaleW=32"),
         {},
         "work/font.fnt:2: scaleW=32: the font's sheets are 24 pixels wide; the import keeps the font's sheet "
         "geometry"},
        {"another sheet height",
         editDescriptor("scaleH=20", "scaleH=10"),
         {},
         "work/font.fnt:2: scaleH=10: the font's sheets are 20 pixels tall"},
        {"another cell height",
         editDescriptor("lineHeight=10", "lineHeight=12"),
         {},
         "work/font.fnt:2: lineHeight=12: the font's cells are 10 pixels tall"},
        {"a line across two cells",
         editDescriptor("char id=65 x=0 y=0 width=8", "char id=65 x=4 y=0 width=8"),
         {},
         "work/font.fnt:9: char id=65 x=4 y=0 width=8 height=10: expected a rectangle inside one glyph cell"},
        {"a line outside its page",
         editDescriptor("char id=65 x=0 y=0 width=8", "char id=65 x=20 y=0 width=8"),
         {},
         "work/font.fnt:9: char id=65 x=20 y=0 width=8 height=10: expected a rectangle inside its page of 24 by 20 "
         "pixels"},
        {"two rectangles for one glyph",
         editDescriptor("char id=97 x=18 y=0 width=6", "char id=97 x=17 y=0 width=6"),
         {},
         "char id=97 gives glyph 2 a left offset of 1 and a width of 6, but char id=67 on line"},
        {"a page file missing",
         [](const fs::path& d) { fs::remove(d / "work/font_1.png"); },
         {},
         "work/font.fnt:4: page work/font_1.png is missing"},
        {"a page that is no PNG",
         writePage("font_0.png", testing::bytesOf("GIF89a not a png")),
         {},
         "work/font.fnt:3: page work/font_0.png is not a PNG file"},
        {"a page cut short",
         [](const fs::path& d) {
             Bytes page = readFile(d / "work/font_1.png");
             page.resize(page.size() / 2);
             writeFile(d / "work/font_1.png", page);
         },
         {},
         "work/font.fnt:4: page work/font_1.png is cut short"},
        {"a page without its closing chunk",
         [](const fs::path& d) {
             Bytes page = readFile(d / "work/font_1.png");
             // The closing chunk has no data and so takes 12 bytes: 4 each for length, type and
             // CRC. Cutting these leaves the pixels complete, and the page must be refused all the
             // same.
             page.resize(page.size() - 12);  // IEND
             writeFile(d / "work/font_1.png", page);
         },
         {},
         "work/font.fnt:4: page work/font_1.png is cut short: it ends "},
        {"a page whose image data do not match their CRC",
         [](const fs::path& d) {
             Bytes page = readFile(d / "work/font_1.png");
             // With the 12 bytes of the closing chunk at the end of the file, the byte before them
             // is the last one of the preceding chunk's CRC. Flipping one bit there leaves the
             // image data intact, so only a check of the sum can notice.
             page[page.size() - 12 - 1] ^= 1;  // the last IDAT chunk's CRC
             writeFile(d / "work/font_1.png", page);
         },
         {},
         "work/font.fnt:4: page work/font_1.png cannot be decoded: invalid chunk checksum (a damaged PNG)"},
        {"a page of another size",
         [](const fs::path& d) {
             // The stacked PNG has both sheets, 24 x 40, where one page of 24 x 20 is expected.
             // Overwriting has to be allowed because the page already exists.
             fs::copy_file(d / "work/sheets.png", d / "work/font_0.png", fs::copy_options::overwrite_existing);
         },
         {},
         "work/font.fnt:3: page work/font_0.png is 24 by 40 pixels; expected 24 by 20"},
        {"a stacked PNG of one sheet",
         [](const fs::path&) {},
         {"-n", "--import", "work/font_0.png", "--write", "new.fsh", "font.fsh"},
         "cannot import: page work/font_0.png is 24 by 20 pixels; expected 24 by 40 (the stacked sheets: 2 sheets of "
         "24 by 20)"},
        {"the XML form",
         writePage("font.xml", testing::bytesOf("<?xml version=\"1.0\"?>\n<font>\n</font>\n")),
         {"-n", "--import", "work/font.xml", "--write", "new.fsh", "font.fsh"},
         "work/font.xml:4: expected an 'info' element first, found the end of the descriptor"},
        {"the new font is the font",
         [](const fs::path&) {},
         {"-n", "--import", "work/font.fnt", "--write", "font.fsh", "font.fsh"},
         "font.fsh is the font being read; font.fsh not written"},
        {"a width entry the width block does not hold",
         editDescriptor("char id=36 x=19 y=10 width=0 height=10 xoffset=0 yoffset=0 xadvance=0 page=0",
                        "char id=40 x=20 y=0 width=4 height=10 xoffset=0 yoffset=0 xadvance=4 page=1"),
         {},
         "the width entry of glyph 8 lies outside its width block",
         1,
         hardFont()},
        {"a glyph without a width entry",
         editDescriptor("char id=68 x=10 y=10 width=0", "char id=68 x=11 y=10 width=0"),
         {},
         "char id=68: glyph 10 has no width entry to hold its rectangle (the import does not grow the width table)",
         1,
         hardFont()},
        {"edited tiles past the glyph block's end",
         editLastPixel,
         {"-n", "--import", "work/sheets.png", "--write", "new.fsh", "font.fsh"},
         "lie past the end of the glyph block at offset ",
         1,
         shortGlyphBlockFont()},
        {"--import without --write",
         [](const fs::path&) {},
         {"-n", "--import", "work/font.fnt", "font.fsh"},
         "option --import needs --write NEWFONT",
         2},
        {"--write to standard output",
         [](const fs::path&) {},
         {"-n", "--import", "work/font.fnt", "--write", "-", "font.fsh"},
         "option --write needs a file name",
         2},
    };
    for (const BadCase& bad : cases) {
        SCOPED_TRACE(bad.what);
        TemporaryDirectory directory;
        // Cases without a font of their own get the usual one. Two use hardFont: glyph 8's width
        // entry would have to be written into the block behind the width block, and glyph 10 is
        // outside the range 0 to 9 and has no entry at all.
        const Bytes font = bad.font.value_or(builtFont(gridFields(TextureFormat::I8, 24, 20, 8, 10), 5));
        writeFile(directory / "font.fsh", font);
        // One run writes the descriptor with its pages and the stacked PNG, so a case can spoil or
        // import either. The spoiling has to come after it, or the export would overwrite the
        // damage.
        ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "-o", "work/sheets.png", "font.fsh"}, directory.path())
                      .exitStatus,
                  0);
        bad.spoil(directory.path());
        const std::vector<std::string> arguments =
            bad.arguments.empty()
                ? std::vector<std::string>{"-n", "--import", importPath, "--write", "new.fsh", "font.fsh"}
                : bad.arguments;
        const ProgramRun run = runProgram(arguments, directory.path());
        EXPECT_EQ(run.exitStatus, bad.status) << describe(run);
        EXPECT_NE(run.standardError.find(bad.message), std::string::npos) << run.standardError;
        // A refused import prints no report at all, so a script that reads standard output cannot
        // take half a result for a whole one.
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_FALSE(fs::exists(directory / "new.fsh"));
        // The source font must survive every refusal, above all the case that names it as the file
        // to write.
        EXPECT_EQ(readFile(directory / "font.fsh"), font);
        // The new font is first written under a name with ".tmp." in it, so a leftover of that
        // kind would show an error path that does not clean up.
        for (const auto& entry : fs::directory_iterator(directory.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
    }
}

TEST(ImportEndToEnd, ANewFontThatCannotBeWrittenWholeLeavesNothing) {
    // The limit is set on the started process, which is the emulator when this variable names one.
    if (std::getenv("FONTSHEET_UNDER_TEST") != nullptr)
        GTEST_SKIP() << "the limit would end the emulator, not the program";
    TemporaryDirectory directory;
    const Bytes font = builtFont(gridFields(TextureFormat::RGB565, 24, 20, 8, 10), 5);
    writeFile(directory / "font.fsh", font);
    ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
    fs::remove(directory / "out.dds");
    testing::ProgramRunOptions options;
    // Half the font's size makes the write fail partway. The export above ran without the limit,
    // so its files are complete.
    options.fileSizeLimitBytes = font.size() / 2;
    const ProgramRun run =
        runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", "font.fsh"}, directory.path(), options);
    EXPECT_EQ(run.exitStatus, 1) << describe(run);
    // The error names the temporary file, which shows that the failure came while writing it and
    // before new.fsh itself existed.
    EXPECT_NE(run.standardError.find("bytes to new.fsh.tmp."), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("; new.fsh not written"), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardOutput, "");
    // Besides the font and the exported work directory nothing may remain, neither new.fsh nor the
    // part already written under the temporary name.
    for (const auto& entry : fs::directory_iterator(directory.path()))
        EXPECT_TRUE(entry.path().filename() == "font.fsh" || entry.path().filename() == "work") << entry.path();
}

// The new font's report cannot go to a standard output closed from the
// start, as a plain run's cannot: status 1, the new font written all the same.
TEST(ImportEndToEnd, AClosedStandardOutputStillFailsTheRun) {
    if (std::getenv("FONTSHEET_UNDER_TEST") != nullptr) GTEST_SKIP() << "needs a POSIX shell around the program";
    TemporaryDirectory directory;
    fs::copy_file(samplesDirectory / "i8.fsh", directory / "font.fsh");
    ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", "font.fsh"}, directory.path()).exitStatus, 0);
    // A shell is needed because `>&-` closes standard output before the program starts. The
    // program's exit status goes to a file through echo, which also makes the shell's own status
    // that of echo: the check below that it is 0 says nothing about the import.
    const std::string command = "cd '" + directory.path().string() +
                                "' && '" FONTSHEET_PROGRAM
                                "' -n --import work/font.fnt --write new.fsh font.fsh >&- 2>stderr; echo $? >status";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(textOf(readFile(directory / "status")), "1\n");
    EXPECT_NE(textOf(readFile(directory / "stderr")).find("cannot write the report to standard output"),
              std::string::npos);
    // The font is written in full although the run fails, because only the report could not be
    // delivered.
    EXPECT_EQ(readFile(directory / "new.fsh"), readFile(directory / "font.fsh"));
}

// A page whose data inflate to 64 MiB, of which its 24 x 40 pixels need 4
// KiB: only those are inflated, so the import costs less than the data.
TEST(ImportEndToEnd, ADecompressionBombInflatesOnlyItsPixels) {
    if (!pillowInstalled()) GTEST_SKIP() << "Pillow is not installed";
    TemporaryDirectory directory;
    writeFile(directory / "font.fsh", builtFont(gridFields(TextureFormat::RGB5A3, 24, 20, 8, 10), 5));
    ASSERT_EQ(editPage(directory.path(), {"bomb", "sheets.png", "24", "40"}).exitStatus, 0);
    // The file must be small although its data inflate to 64 MiB, or the test would not show that
    // the import stops early.
    EXPECT_LT(fs::file_size(directory / "sheets.png"), 1u << 20);
    const ProgramRun run =
        runProgram({"-n", "--import", "sheets.png", "--write", "new.fsh", "font.fsh"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0) << describe(run);
    // The limit is the size of the inflated data, so a program that inflates them all cannot pass.
    // The 24 x 40 pixels themselves need 3840 bytes at four channels.
    EXPECT_LT(run.peakMemoryBytes, std::uint64_t{64} << 20);
    // Its pixels, transparent black, are the new sheets'.
    ASSERT_EQ(runProgram({"-n", "-o", "again.png", "new.fsh"}, directory.path()).exitStatus, 0);
    // Asks for four channels, so that the alpha is compared too: all bytes 0 means black and fully
    // transparent.
    const testing::DecodedPng again = testing::decodePng(directory / "again.png", 4);
    EXPECT_EQ(again.pixels, Bytes(24 * 40 * 4, 0));
}

}  // namespace
}  // namespace fontsheet

namespace fontsheet {
namespace {

// A page saved without alpha is refused for a font whose sheets hold
// transparency there, and taken for one whose sheets are opaque anyway.
TEST(ImportEndToEnd, APageSavedWithoutAlphaIsRefusedWhereTheSheetsHoldTransparency) {
    struct AlphaCase {
        const char* sample;
        int status;
    };
    // The first two formats can store alpha and their samples do hold some, so dropping it would
    // change the font. RGB565 and I8 store none, so their sheets are opaque and the page loses
    // nothing.
    for (const AlphaCase& alphaCase :
         {AlphaCase{"ia4.fsh", 1}, AlphaCase{"rgb5a3.fsh", 1}, AlphaCase{"rgb565.fsh", 0}, AlphaCase{"i8.fsh", 0}}) {
        SCOPED_TRACE(alphaCase.sample);
        TemporaryDirectory directory;
        // The sample is read where it is and not copied to the temporary directory.
        const std::string sample = (fs::path(FONTSHEET_SAMPLES_DIRECTORY) / alphaCase.sample).string();
        ASSERT_EQ(runProgram({"-n", "--bmfont", "work/font.fnt", sample}, directory.path()).exitStatus, 0);
        // Decoding to three channels drops the alpha, and the page is then written back with those
        // three, as an editor that saves without transparency would do.
        const testing::DecodedPng page = testing::decodePng(directory / "work/font_1.png", 3);
        PixelImage opaque{static_cast<std::uint32_t>(page.width), static_cast<std::uint32_t>(page.height), 3,
                          page.pixels};
        ASSERT_FALSE(writePngFile(directory / "work/font_1.png", opaque, 0, opaque.height));
        const ProgramRun run =
            runProgram({"-n", "--import", "work/font.fnt", "--write", "new.fsh", sample}, directory.path());
        EXPECT_EQ(run.exitStatus, alphaCase.status) << run.standardError;
        if (alphaCase.status == 1) {
            EXPECT_NE(run.standardError.find("work/font.fnt:4: page work/font_1.png has no alpha channel, but the "
                                             "font's sheets hold "),
                      std::string::npos)
                << run.standardError;
            EXPECT_NE(run.standardError.find("save it with its alpha channel"), std::string::npos);
            EXPECT_FALSE(fs::exists(directory / "new.fsh"));
        }
    }
}

}  // namespace
}  // namespace fontsheet
