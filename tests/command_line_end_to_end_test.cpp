/*
 * Runs the fontsheet program in temporary directories and compares its exit status, its two output
 * streams and the files it leaves with literal expectations. Most tests are tables: a row holds
 * arguments and the expected result, and one loop plays the rows. Fonts are written into the
 * directory before the run, because the arguments name them relative to it. Status 2 stands for a
 * usage error, and status 1 for a font that is missing or cannot be opened or for a requested
 * output the font cannot give. Tests that need a real opener or a shell around the program skip
 * themselves when FONTSHEET_UNDER_TEST is set.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fontsheet_version.hpp"
#include "support/dds_expectations.hpp"
#include "support/fake_opener.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::runProgram;
using testing::TemporaryDirectory;
using testing::unmappedGlyphReport;

// Without a newline, find gives npos and substr takes the whole text, so an empty stream yields ""
// and can be compared with an empty expectation.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Kept without its newline, so it can be compared with a first line as it is; the tests that
// compare whole streams add the "\n" themselves.
const std::string usage = "Usage: fontsheet [OPTIONS] FONTFILE";
// Standard output for a font.bin whose single block is INF1. The first line repeats the path as it
// was typed, which is why the row for -odd.bin spells out its own report.
const std::string plainReport = "reading font.bin\nRead INF1\n" + std::string(unmappedGlyphReport);
// The font of these runs holds no character map; standard error says so.
const std::string noMapLine = firstLine(testing::noCharacterMapNote);

// One row of the table: the arguments and what the run must answer. For standard error only the
// first line is held here; the loop checks what follows it when the status is 2.
struct CommandLineCase {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string standardOutput;  // exact, or its first line when `outputFirstLineOnly`
    std::string firstErrorLine;  // "" for no standard error at all
    // Defaulted so that only the help rows need to set it: their output goes on after the usage
    // line, and HelpNamesEveryOptionAndExitStatus looks at the rest.
    bool outputFirstLineOnly = false;
};

// All rows share one directory, so a row added here should not create files: a leftover could
// change what a later row sees.
TEST(CommandLineEndToEnd, OptionsErrorsAndStatuses) {
    // Some rows fix how arguments bind. In "-n -o font.bin" the option takes font.bin as its
    // value, so no font is left and the status is 1, not 2. "--bogus --help" fails on the unknown
    // option, while "font.bin --help" still prints the help. "same.png" and "./same.png" count as
    // one file although they are spelt differently. After "--" a word such as "-n" is a file name,
    // so it shows up among the ignored fonts.
    const CommandLineCase cases[] = {
        {{}, 1, "", usage},
        {{"no-such-font.bin"}, 1, "", "fontsheet: cannot open 'no-such-font.bin': No such file or directory"},
        {{"."}, 1, "", "fontsheet: cannot open '.': Is a directory"},
        {{"--bogus"}, 2, "", "fontsheet: unknown option '--bogus'"},
        {{"font.bin", "-x"}, 2, "", "fontsheet: unknown option '-x'"},
        {{"--bogus=3", "font.bin"}, 2, "", "fontsheet: unknown option '--bogus=3'"},
        {{"-o"}, 2, "", "fontsheet: option --output needs a file name"},
        {{"font.bin", "--layout"}, 2, "", "fontsheet: option --layout needs a file name"},
        {{"--bmfont", "", "font.bin"}, 2, "", "fontsheet: option --bmfont needs a file name, not an empty one"},
        {{"--codes", "ascii", "font.bin"}, 2, "", "fontsheet: option --codes takes font or unicode, not 'ascii'"},
        {{"font.bin", "--codes"}, 2, "", "fontsheet: option --codes needs font or unicode"},
        {{"--codes", "unicode", "font.bin"}, 0, plainReport, noMapLine},
        {{"-o", "same.png", "--layout", "./same.png", "font.bin"},
         2,
         "",
         "fontsheet: options -o and --layout name the same file 'same.png'"},
        {{"--layout-scale", "4", "font.bin"}, 2, "", "fontsheet: option --layout-scale needs --layout FILE"},
        {{"--atlas", "font.bin"}, 2, "", "fontsheet: option --atlas needs --bmfont FILE"},
        {{"--form", "binary", "font.bin"}, 2, "", "fontsheet: option --form needs --bmfont FILE"},
        {{"--bmfont", "f.fnt", "--form", "json", "font.bin"},
         2,
         "",
         "fontsheet: option --form takes text, xml or binary, not 'json'"},
        {{"--bmfont", "f.XML", "--form", "binary", "font.bin"},
         2,
         "",
         "fontsheet: option --form binary: 'f.XML' names an XML document; the binary form takes a name ending in .fnt"},
        {{"font.bin", "--bmfont", "f.fnt", "--form"}, 2, "", "fontsheet: option --form needs text, xml or binary"},
        {{"--layout", "l.png", "--layout-scale", "0", "font.bin"},
         2,
         "",
         "fontsheet: option --layout-scale needs a whole number from 1 to 64, not '0'"},
        {{"--layout", "l.png", "--layout-scale=65", "font.bin"},
         2,
         "",
         "fontsheet: option --layout-scale needs a whole number from 1 to 64, not '65'"},
        {{"--layout", "l.png", "--layout-scale", "x2", "font.bin"},
         2,
         "",
         "fontsheet: option --layout-scale needs a whole number from 1 to 64, not 'x2'"},
        {{"font.bin", "--layout", "l.png", "--layout-scale"}, 2, "", "fontsheet: option --layout-scale needs a number"},
        {{"-n", "-o", "font.bin"}, 1, "", "fontsheet: no font file was given after '-o font.bin'"},
        {{"--layout=font.bin"}, 1, "", "fontsheet: no font file was given after '--layout=font.bin'"},
        {{"-h"}, 0, usage, "", true},
        {{"font.bin", "--help"}, 0, usage, "", true},
        {{"--bogus", "--help"}, 2, "", "fontsheet: unknown option '--bogus'"},
        {{"-V"}, 0, std::string("fontsheet ") + programVersion + "\n", ""},
        {{"--version", "font.bin"}, 0, std::string("fontsheet ") + programVersion + "\n", ""},
        {{"font.bin"}, 0, plainReport, noMapLine},
        {{"-n", "font.bin"}, 0, plainReport, noMapLine},
        {{"font.bin", "--no-view"}, 0, plainReport, noMapLine},
        {{"font.bin", "second.bin", "third"},
         0,
         plainReport,
         "fontsheet: only one font file is read; ignoring 'second.bin' 'third'"},
        {{"--", "-odd.bin"}, 0, "reading -odd.bin\nRead INF1\n" + std::string(unmappedGlyphReport), noMapLine},
        {{"-n", "--", "font.bin", "-n"}, 0, plainReport, "fontsheet: only one font file is read; ignoring '-n'"},
    };
    const TemporaryDirectory directory;
    // A lone INF1 block gives the program neither glyph sheets nor a character map, so a
    // successful run writes no image and notes the missing map.
    const Bytes font = FontWriter().block("INF1").bytes();
    testing::writeFile(directory / "font.bin", font);
    // The leading dash makes this name look like an option; the row that reads it has to put "--"
    // in front.
    testing::writeFile(directory / "-odd.bin", font);
    for (const CommandLineCase& expected : cases) {
        std::string commandLine;
        // The brackets keep argument borders visible in a failure message: an empty argument shows
        // as [] instead of vanishing.
        for (const std::string& argument : expected.arguments) commandLine += " [" + argument + "]";
        SCOPED_TRACE("fontsheet" + commandLine);
        const auto run = runProgram(expected.arguments, directory.path());
        EXPECT_EQ(run.exitStatus, expected.exitStatus);
        // Only one side is shortened: with outputFirstLineOnly the actual output is cut, and the
        // row already holds a single line.
        EXPECT_EQ(expected.outputFirstLineOnly ? firstLine(run.standardOutput) : run.standardOutput,
                  expected.standardOutput);
        // The full stream is printed on failure, since the compared line alone may not explain
        // what went wrong.
        EXPECT_EQ(firstLine(run.standardError), expected.firstErrorLine) << run.standardError;
        // A usage error ends with the usage line, so the user sees how to call.
        if (expected.exitStatus == 2) {
            // What follows the first newline must be the usage line and nothing more, so the
            // message itself has to fit on one line. If there were no newline, npos + 1 wraps to 0
            // and the whole text is compared, which fails the check without throwing.
            EXPECT_EQ(run.standardError.substr(run.standardError.find('\n') + 1), usage + "\n");
        }
        // Neither a refused command line nor a font without glyph sheets may leave the default
        // image behind.
        EXPECT_FALSE(fs::exists(directory / "out.dds"));
    }
}

// Every output option refuses a name whose extension promises another format,
// in one form of message, before anything is written; a name with an
// extension it writes (in any case), with one no format claims, or with none
// is taken.
TEST(CommandLineEndToEnd, OutputNamesThatPromiseAnotherFormatAreAUsageError) {
    // The second half of each refusal is the same for all names given to one option, so a row adds
    // just the option, the name and what its extension stands for.
    const std::string outputTakes =
        "but --output writes a DDS image, or a PNG one; it takes a name ending in .dds or .png";
    const std::string bmfontTakes =
        "but --bmfont writes a bitmap-font descriptor, or its XML form; it takes a name ending in .fnt or .xml";
    const std::string layoutTakes = "but --layout writes a PNG picture; it takes a name ending in .png";
    const std::string htmlTakes = "but --html writes an HTML page; it takes a name ending in .html or .htm";
    const std::string writeTakes =
        "but --write writes a font file; it takes a name ending in the font's own extension, "
        "such as .fsh";
    // The rows hold only the options under test; the loop puts "-n" before them and the font after
    // them.
    struct Case {
        std::vector<std::string> options;
        std::string problem;  // "" for a name the option takes
    } const cases[] = {
        {{"-o", "sheet.jpg"}, "option --output: 'sheet.jpg' names a JPEG image, " + outputTakes},
        {{"--output=scans/sheet.TIFF"}, "option --output: 'scans/sheet.TIFF' names a TIFF image, " + outputTakes},
        {{"-o", "sheet.webp"}, "option --output: 'sheet.webp' names a WebP image, " + outputTakes},
        {{"-o", "sheet.fnt"}, "option --output: 'sheet.fnt' names a bitmap-font descriptor, " + outputTakes},
        {{"--bmfont", "x.png"}, "option --bmfont: 'x.png' names a PNG image, " + bmfontTakes},
        {{"--bmfont", "out.dds"}, "option --bmfont: 'out.dds' names a DDS image, " + bmfontTakes},
        {{"--bmfont", "x.html"}, "option --bmfont: 'x.html' names an HTML page, " + bmfontTakes},
        {{"--layout", "l.dds"}, "option --layout: 'l.dds' names a DDS image, " + layoutTakes},
        {{"--layout", "l.json"}, "option --layout: 'l.json' names a JSON document, " + layoutTakes},
        {{"--html", "x.png"}, "option --html: 'x.png' names a PNG image, " + htmlTakes},
        {{"--html", "x.xml"}, "option --html: 'x.xml' names an XML document, " + htmlTakes},
        {{"--import", "edit.png", "--write", "q.fnt"},
         "option --write: 'q.fnt' names a bitmap-font descriptor, " + writeTakes},
        {{"--import", "edit.png", "--write", "q.dds"}, "option --write: 'q.dds' names a DDS image, " + writeTakes},
        {{"-o", "sheet.DDS"}, ""},
        {{"-o", "Sheet.Png"}, ""},
        {{"-o", "sheets.bak"}, ""},
        {{"-o", "sheets"}, ""},
        {{"--bmfont", "f.XML"}, ""},
        {{"--bmfont", "f.txt"}, ""},
        {{"--layout", "L.PNG"}, ""},
        {{"--html", "p.HTM"}, ""},
        {{"--html", "p"}, ""},
        {{"--import", "edit.png", "--write", "new.fsh"}, ""},
        {{"--import", "edit.png", "--write", "new"}, ""},
    };
    // This font has something for each option to write: an 8 x 8 sheet with 64 bytes of pixels and
    // a map for the single code 65. A failure on an accepted name therefore comes from the name
    // and not from a lack of content.
    const Bytes font = testing::FontWriter()
                           .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 8, 8, 0), Bytes(64, 7)))
                           .block("MAP1", testing::linearMapBody(65, 65))
                           .bytes();
    for (const Case& c : cases) {
        std::string commandLine;
        for (const std::string& option : c.options) commandLine += " " + option;
        SCOPED_TRACE(commandLine);
        // A fresh directory for each row, because the accepted rows write files and the refused
        // ones count directory entries.
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", font);
        // Makes the edit.png that the --import rows read. It runs for the other rows too, so the
        // entry count below is the same for all refusals. A failure here ends the test, as the
        // later checks would mean nothing.
        ASSERT_EQ(runProgram({"-n", "-o", "edit.png", "font.bin"}, directory.path()).exitStatus, 0);
        // "-n" keeps the run from opening a viewer on what it writes.
        std::vector<std::string> arguments = {"-n"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("font.bin");
        const auto run = runProgram(arguments, directory.path());
        // For a name that is taken, status 0 is the whole expectation; the contents of the files
        // are not looked at here.
        if (c.problem.empty()) {
            EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            continue;
        }
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.standardOutput, "");
        // The whole stream is compared, so a second message before or after the refusal would fail
        // the row.
        EXPECT_EQ(run.standardError, "fontsheet: " + c.problem + "\n" + usage + "\n");
        // The two entries are font.bin and edit.png. A third would mean that something was written
        // before the refusal, for example the folder "scans" of the scans/sheet.TIFF row. The
        // default-constructed iterator is the end of the range.
        EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 2);
    }
}

TEST(CommandLineEndToEnd, HelpNamesEveryOptionAndExitStatus) {
    const TemporaryDirectory directory;
    const auto run = runProgram({"--help"}, directory.path());
    // The digits are searched with the newline and the spaces around them, so they match only as
    // entries at the start of a line and not as a 0, 1 or 2 inside other text.
    for (const char* text :
         {"-o, --output FILE", "-n, --no-view", "--bmfont FILE", "--codes KIND", "--layout FILE", "--layout-scale N",
          "-h, --help", "-V, --version", "Exit status:", "\n  0  ", "\n  1  ", "\n  2  "}) {
        EXPECT_NE(run.standardOutput.find(text), std::string::npos) << text;
    }
    // Help that was asked for goes to standard output alone, so it can be piped into a pager.
    EXPECT_EQ(run.standardError, "");
}

// Without a font file the usage is followed by where to read more.
TEST(CommandLineEndToEnd, WithoutAFontFileTheUsagePointsToTheHelp) {
    const TemporaryDirectory directory;
    // The whole of standard error is compared here, whereas the first table looks only at its
    // first line for status 1.
    const std::string usageAndHelp = usage + "\nTry 'fontsheet --help'\n";
    // In the second row -o takes the font's path as its value. The message repeats the arguments,
    // so the user can see where the font went; with no arguments at all there is nothing to repeat
    // and the usage comes first.
    const std::pair<std::vector<std::string>, std::string> runs[] = {
        {{}, usageAndHelp},
        {{"-n", "-o", "samples/i4.fsh"},
         "fontsheet: no font file was given after '-o samples/i4.fsh'\n" + usageAndHelp},
        {{"-n"}, "fontsheet: no font file was given after '-n'\n" + usageAndHelp},
    };
    for (const auto& [arguments, standardError] : runs) {
        const auto run = runProgram(arguments, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, standardError);
    }
}

// Glyphs 0 to 5 at three a sheet fill two sheets, and stacked they give the 12 x 16 raster used
// below. The fields come back by value, so a test can spoil its own copy without touching
// another's.
testing::GlyphBlockFields rgb565Sheets() {
    return testing::glyphSheetFields(4, 12, 8, 5, 3, 1);  // two sheets of 12 x 8
}

TEST(CommandLineEndToEnd, OutputOptionWritesTheDdsImageElsewhereAndLeavesOutDdsAlone) {
    const auto fields = rgb565Sheets();
    // The height of 16 is both sheets of 8 on top of each other. The fixed seed gives the same
    // pixels on each run, so the expected file can be built from the same raster.
    const Bytes raster = testing::randomRaster(TextureFormat::RGB565, 12, 16, 7);
    const Bytes font = FontWriter().block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster)).bytes();
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", font);
    // A marker at the default path: if a run wrote there in spite of -o, the check after the loop
    // would find these bytes changed.
    testing::writeFile(directory / "out.dds", testing::bytesOf("earlier image"));
    // The folder "sheets" does not exist yet: the run makes it.
    const std::pair<std::vector<std::string>, std::string> runs[] = {
        {{"-o", "sheets/a.dds", "font.bin"}, "sheets/a.dds"},
        {{"font.bin", "--output=sheets/b.PNG.bin"}, "sheets/b.PNG.bin"},  // only a name ending in .png is a PNG
    };
    // Both rows use the same directory, so the first has to create "sheets" and the second finds
    // it already there.
    for (const auto& [arguments, image] : runs) {
        const auto run = runProgram(arguments, directory.path());
        EXPECT_EQ(run.exitStatus, 0);
        // The font has no map block, so this note is expected; comparing the whole stream shows
        // that nothing else was reported.
        EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
        // Compares the complete file, header and pixels. For b.PNG.bin this also shows that a
        // ".PNG" in the middle of the name does not change the format.
        EXPECT_EQ(testing::readFile(directory / image),
                  testing::expectedDdsFile(TextureFormat::RGB565, 12, 16, raster));
    }
    EXPECT_EQ(testing::readFile(directory / "out.dds"), testing::bytesOf("earlier image"));
}

// A missing image is an error only when it was asked for by name: with -o these fonts give status
// 1, and without it the same fonts give status 0.
TEST(CommandLineEndToEnd, AnOutputTheFontCannotGiveFailsAndKeepsThePreviousFile) {
    // No glyph block, an unsupported format, a grid without cells.
    auto unsupported = rgb565Sheets();
    unsupported.textureFormat = 6;
    auto noGrid = rgb565Sheets();
    // With no glyphs in a row a sheet has no cells, so no glyph can be placed although the format
    // itself is supported.
    noGrid.glyphsPerRow = 0;
    // The two glyph blocks carry no pixel data: the format or the grid in their fields is what has
    // to get them refused.
    const Bytes fonts[] = {
        FontWriter().block("INF1").bytes(),
        FontWriter().block("GLY1", testing::glyphBlockBody(unsupported, {})).bytes(),
        FontWriter().block("GLY1", testing::glyphBlockBody(noGrid, {})).bytes(),
    };
    for (const Bytes& font : fonts) {
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", font);
        testing::writeFile(directory / "sheets.dds", testing::bytesOf("earlier image"));
        const auto run = runProgram({"-o", "sheets.dds", "font.bin"}, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        // Searched for instead of compared whole, because standard error also carries other notes
        // on these fonts, such as the missing character map.
        EXPECT_NE(
            run.standardError.find(
                "fontsheet: no glyph sheets of a supported format to write to sheets.dds; it is left as it was\n"),
            std::string::npos)
            << run.standardError;
        // The earlier file must survive byte for byte, so the output may not be opened for writing
        // before it is known that there is an image.
        EXPECT_EQ(testing::readFile(directory / "sheets.dds"), testing::bytesOf("earlier image"));
        // The same fonts in the default run: what the font held never fails it.
        EXPECT_EQ(runProgram({"font.bin"}, directory.path()).exitStatus, 0);
    }
}

}  // namespace
}  // namespace fontsheet

namespace fontsheet {
namespace {

// The viewer shows only an image this run wrote: never a stale image of
// another font, a missing file or a directory.
TEST(CommandLineEndToEnd, TheViewerOpensOnlyAnImageThisRunWrote) {
    if (std::getenv("FONTSHEET_UNDER_TEST") != nullptr) GTEST_SKIP() << "the emulated build opens with its interpreter";
    auto noGrid = rgb565Sheets();
    noGrid.glyphsPerRow = 0;
    // The one font of this test that yields an image; the other two give the program nothing to
    // write, each for a different reason.
    const Bytes withSheets =
        FontWriter()
            .block("GLY1", testing::glyphBlockBodyFromRaster(rgb565Sheets(),
                                                             testing::randomRaster(TextureFormat::RGB565, 12, 16, 3)))
            .bytes();
    const Bytes noSheets = FontWriter().block("INF1").bytes();
    const Bytes refusedSheets = FontWriter().block("GLY1", testing::glyphBlockBody(noGrid, {})).bytes();
    struct ViewerCase {
        const char* name;
        // Points to one of the three fonts above, which outlive the table, so rows can share a
        // font without copying its bytes.
        const Bytes* font;
        std::vector<std::string> arguments;
        bool outDdsIsADirectory;
        std::string opened;  // the opener's "count first-argument" line; "" when it must not run
    };
    // The first character of `opened` picks the check: "" means the opener must stay unused, a
    // leading '/' means the recorded line must end with this text, and anything else must match
    // exactly. The directory's path differs from run to run, so the rows with -o can give only the
    // end of the line.
    const ViewerCase cases[] = {
        {"written", &withSheets, {"font.bin"}, false, "1 out.dds\n"},
        {"no glyph block, stale out.dds", &noSheets, {"font.bin"}, false, ""},
        {"refused sheet, stale out.dds", &refusedSheets, {"font.bin"}, false, ""},
        {"out.dds a directory", &withSheets, {"font.bin"}, true, ""},
        {"-n", &withSheets, {"-n", "font.bin"}, false, ""},
        {"-o png", &withSheets, {"-o", "sheets.png", "font.bin"}, false, "/sheets.png\n"},
        {"-o dds", &withSheets, {"font.bin", "-o", "sheets.dds"}, false, "/sheets.dds\n"},
        {"-o without sheets", &noSheets, {"-o", "sheets.png", "font.bin"}, false, ""},
    };
    const testing::FakeOpener opener;
    testing::ProgramRunOptions options;
    // All rows get the same display, so that only the font, the arguments and the state of out.dds
    // differ between them.
    options.display = ":0";
    for (const ViewerCase& expected : cases) {
        SCOPED_TRACE(expected.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", *expected.font);
        // A directory in this place keeps the image from being written under that name. In the
        // other rows a stale file lies there, which a program that only asked whether out.dds
        // exists would wrongly show.
        if (expected.outDdsIsADirectory) {
            fs::create_directory(directory / "out.dds");
        } else {
            testing::writeFile(directory / "out.dds", testing::bytesOf("stale image of another font"));
        }
        // One opener serves all rows; without this, the record of an earlier row would count as a
        // run in this one.
        opener.forget();
        runProgram(expected.arguments, directory.path(), options);
        if (expected.opened.empty()) {
            EXPECT_FALSE(opener.wasRun()) << opener.file("arguments");
        } else if (!opener.waitUntilRun()) {
            ADD_FAILURE() << "the opener did not run";
        } else if (expected.opened[0] == '/') {
            // A name the user gave is handed over whole and absolute, so no
            // opener takes it for an option or a URL.
            const std::string arguments = opener.file("arguments");
            // rfind with start 0 can match only at the beginning, so this asks for exactly one
            // argument and an absolute path. For "-o sheets.png" the line looks like "1
            // /some/folder/sheets.png", and the next check compares its end.
            EXPECT_EQ(arguments.rfind("1 /", 0), 0u) << arguments;
            EXPECT_TRUE(arguments.ends_with(expected.opened)) << arguments;
        } else {
            EXPECT_EQ(opener.file("arguments"), expected.opened);
            // The run ignores SIGXFSZ for its own writes; the opener must not inherit that.
            const std::string ignored = opener.file("ignored-signals");
            // The text after the colon is a hexadecimal mask in which signal n has bit n - 1;
            // stoull skips the blanks before it. Where SIGXFSZ is 25, bit 24 is tested, so a mask
            // of 1000000 would mean that the opener still ignores the signal.
            const auto mask = std::stoull(ignored.substr(ignored.find(':') + 1), nullptr, 16);
            EXPECT_EQ((mask >> (SIGXFSZ - 1)) & 1, 0u) << ignored;
        }
    }
}

}  // namespace
}  // namespace fontsheet

namespace fontsheet {
namespace {

// "-" with standard input closed is no font at all, not an empty one.
TEST(CommandLineEndToEnd, AFontFromAClosedStandardInputCannotBeOpened) {
    if (std::getenv("FONTSHEET_UNDER_TEST") != nullptr) GTEST_SKIP() << "needs a POSIX shell around the program";
    const TemporaryDirectory directory;
    // "<&-" closes standard input for the program. The final echo saves the program's status in a
    // file and succeeds itself, so the shell returns 0 even though the program fails; a result
    // other than 0 in the next line means that the shell setup broke. The three files land in the
    // temporary directory because of the cd.
    const std::string command =
        "cd '" + directory.path().string() + "' && '" FONTSHEET_PROGRAM "' - <&- >stdout 2>stderr; echo $? >status";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto text = [&](const char* name) {
        const Bytes bytes = testing::readFile(directory / name);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(text("status"), "1\n");
    // Not even the "reading -" line may appear, since the input could not be opened.
    EXPECT_EQ(text("stdout"), "");
    EXPECT_EQ(text("stderr"), "fontsheet: cannot open '-': standard input is closed\n");
}

}  // namespace
}  // namespace fontsheet
