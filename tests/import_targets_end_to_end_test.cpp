// Where an import's new font goes and what it reads: a new font written to a
// stream or the null device, a font read from a FIFO, many runs writing one
// new font at once, and outputs that would replace the pages the import
// reads.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ProgramRun;
using testing::readFile;
using testing::runProgram;
using testing::TemporaryDirectory;
using testing::writeFile;

std::string describe(const ProgramRun& run) {
    return "status " + std::to_string(run.exitStatus) + " signal " + std::to_string(run.exitSignal) + "\nstdout:\n" +
           run.standardOutput.substr(0, 2000) + "\nstderr:\n" + run.standardError;
}

// Two I8 sheets of 16 x 8 pixels, two cells of 8 x 8 on each: glyphs 0 to 3
// for the codes 65 to 68.
Bytes smallFont() {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 16, 8, 3, 2, 1);
    return testing::FontWriter()
        .block("WID1", testing::widthBlockBody({{0, 8}, {1, 6}, {2, 5}, {0, 7}}))
        .block("GLY1", testing::glyphBlockBodyFromRaster(fields, testing::randomRaster(TextureFormat::I8, 16, 16, 9)))
        .block("MAP1", testing::linearMapBody(65, 68))
        .bytes();
}

const std::string exportedA = "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0 chnl=15";
const std::string editedA = "char id=65 x=1 y=0 width=5 height=8 xoffset=0 yoffset=0 xadvance=5 page=0 chnl=15";

// font.fsh, its export c/f.fnt with the pages c/f_0.png and c/f_1.png;
// c/edited.fnt, the same with a narrower A; c/grown.fnt, the same with a
// new code (a new glyph, drawn as glyph 1); c/sheets.png, the stacked sheets
// with their last pixel another grey.
void prepareImport(const TemporaryDirectory& directory) {
    writeFile(directory / "font.fsh", smallFont());
    const ProgramRun exported =
        runProgram({"-n", "--bmfont", "c/f.fnt", "-o", "c/sheets.png", "font.fsh"}, directory.path());
    ASSERT_EQ(exported.exitStatus, 0) << describe(exported);
    const Bytes descriptor = readFile(directory / "c/f.fnt");
    std::string text(descriptor.begin(), descriptor.end());
    const std::size_t at = text.find(exportedA);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, exportedA.size(), editedA);
    writeFile(directory / "c/edited.fnt", Bytes(text.begin(), text.end()));

    text = std::string(descriptor.begin(), descriptor.end());
    const std::size_t count = text.find("chars count=4");
    ASSERT_NE(count, std::string::npos) << text;
    text.replace(count, 13, "chars count=5");
    text += "char id=70 x=9 y=0 width=6 height=8 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n";
    writeFile(directory / "c/grown.fnt", Bytes(text.begin(), text.end()));

    ASSERT_TRUE(testing::invertLastChannelOfPng(directory / "c/sheets.png"));
}

// What a run gives besides its exit status.
struct Written {
    ProgramRun run;
    Bytes newFont;
    Bytes image;
};

// The report from its second line on: the first names the new font.
std::string afterFirstLine(const std::string& report) { return report.substr(report.find('\n') + 1); }

TEST(ImportTargetsEndToEnd, ANewFontOnAStreamIsReportedAndImagedAsWritten) {
    if (testing::programIsEmulated()) GTEST_SKIP() << "no FIFOs or process substitution for the emulated program";
    const TemporaryDirectory directory;
    prepareImport(directory);
    const std::vector<std::string> importing = {"-n", "-o", "image.dds", "--import", "c/edited.fnt", "--write"};
    std::vector<std::string> arguments = importing;
    arguments.insert(arguments.end(), {"new.fsh", "font.fsh"});
    const ProgramRun reference = runProgram(arguments, directory.path());
    ASSERT_EQ(reference.exitStatus, 0) << describe(reference);
    const Written expected{reference, readFile(directory / "new.fsh"), readFile(directory / "image.dds")};
    ASSERT_NE(expected.newFont, readFile(directory / "font.fsh"));
    fs::remove(directory / "image.dds");

    {
        SCOPED_TRACE("a FIFO, its reader open before the run");
        ASSERT_EQ(mkfifo((directory / "new.fifo").c_str(), 0600), 0);
        // The new font fits in the pipe's buffer: the reader may read it when the run is over.
        const int reader = open((directory / "new.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        arguments = importing;
        arguments.insert(arguments.end(), {"new.fifo", "font.fsh"});
        const ProgramRun run = runProgram(arguments, directory.path(), std::chrono::seconds(30));
        Bytes got(expected.newFont.size() + 1);
        const ssize_t count = read(reader, got.data(), got.size());
        close(reader);
        got.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        EXPECT_EQ(run.exitStatus, 0) << describe(run);
        EXPECT_EQ(run.standardOutput, "reading new.fifo\n" + afterFirstLine(expected.run.standardOutput));
        EXPECT_EQ(got, expected.newFont);
        EXPECT_EQ(readFile(directory / "image.dds"), expected.image);
        fs::remove(directory / "image.dds");
    }
    {
        SCOPED_TRACE("a process substitution of bash");
        // The run is bounded here too: a program left waiting on its own pipe
        // must not outlive the test.
        const ProgramRun run = testing::runCommand({"bash", "-c",
                                                    "timeout -s KILL 30 \"$0\" -n -o image.dds --import c/edited.fnt "
                                                    "--write >(cat > substituted.fsh) font.fsh; "
                                                    "status=$?; wait $!; exit $status",
                                                    FONTSHEET_PROGRAM},
                                                   directory.path());
        EXPECT_EQ(run.exitStatus, 0) << describe(run);
        EXPECT_EQ(afterFirstLine(run.standardOutput), afterFirstLine(expected.run.standardOutput));
        EXPECT_EQ(readFile(directory / "substituted.fsh"), expected.newFont);
        EXPECT_EQ(readFile(directory / "image.dds"), expected.image);
        fs::remove(directory / "image.dds");
    }
    {
        SCOPED_TRACE("the font read from a FIFO");
        ASSERT_EQ(mkfifo((directory / "font.fifo").c_str(), 0600), 0);
        const Bytes font = readFile(directory / "font.fsh");
        testing::ProgramRunOptions options;
        options.timeLimit = std::chrono::seconds(30);
        // Written once the run opens it for reading; given up after a while if it never does.
        options.whileRunning = [&](pid_t) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            int writer = -1;
            while ((writer = open((directory / "font.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
                   errno == ENXIO && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (writer < 0) return;
            fcntl(writer, F_SETFL, 0);
            EXPECT_EQ(write(writer, font.data(), font.size()), static_cast<ssize_t>(font.size()));
            close(writer);
        };
        arguments = importing;
        arguments.insert(arguments.end(), {"fifo.fsh", "font.fifo"});
        const ProgramRun run = runProgram(arguments, directory.path(), options);
        EXPECT_EQ(run.exitStatus, 0) << describe(run);
        EXPECT_EQ(run.standardOutput, "reading fifo.fsh\n" + afterFirstLine(expected.run.standardOutput));
        EXPECT_EQ(readFile(directory / "fifo.fsh"), expected.newFont);
        EXPECT_EQ(readFile(directory / "image.dds"), expected.image);
        fs::remove(directory / "image.dds");
    }
    {
        SCOPED_TRACE("the null device");
        arguments = importing;
        arguments.insert(arguments.end(), {"/dev/null", "font.fsh"});
        const ProgramRun run = runProgram(arguments, directory.path(), std::chrono::seconds(30));
        EXPECT_EQ(run.exitStatus, 0) << describe(run);
        EXPECT_EQ(run.standardOutput, "reading /dev/null\n" + afterFirstLine(expected.run.standardOutput));
        EXPECT_EQ(readFile(directory / "image.dds"), expected.image);
    }
}

// Each way of making a new font (edits, edits that add a code, characters
// added from a descriptor) gives the run the font it wrote, also through a
// FIFO that cannot be read back.
TEST(ImportTargetsEndToEnd, EveryWayOfMakingANewFontIsWalkedAsWritten) {
    if (testing::programIsEmulated()) GTEST_SKIP() << "no FIFOs for the emulated program";
    const TemporaryDirectory directory;
    prepareImport(directory);
    const std::vector<std::string> ways[] = {
        {"--import", "c/edited.fnt"}, {"--import", "c/grown.fnt"}, {"--add", "c/grown.fnt"}};
    for (const std::vector<std::string>& way : ways) {
        SCOPED_TRACE(way[0] + " " + way[1]);
        auto argumentsFor = [&](const std::string& newFont) {
            std::vector<std::string> arguments = {"-n",   "-o",      "image.dds", way[0],
                                                  way[1], "--write", newFont,     "font.fsh"};
            return arguments;
        };
        const ProgramRun reference = runProgram(argumentsFor("new.fsh"), directory.path());
        ASSERT_EQ(reference.exitStatus, 0) << describe(reference);
        const Bytes newFont = readFile(directory / "new.fsh");
        const Bytes image = readFile(directory / "image.dds");
        ASSERT_NE(newFont, readFile(directory / "font.fsh"));

        fs::remove(directory / "new.fifo");
        ASSERT_EQ(mkfifo((directory / "new.fifo").c_str(), 0600), 0);
        const int reader = open((directory / "new.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const ProgramRun run = runProgram(argumentsFor("new.fifo"), directory.path(), std::chrono::seconds(30));
        Bytes got(newFont.size() + 1);
        const ssize_t count = read(reader, got.data(), got.size());
        close(reader);
        got.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        EXPECT_EQ(run.exitStatus, 0) << describe(run);
        EXPECT_EQ(afterFirstLine(run.standardOutput), afterFirstLine(reference.standardOutput));
        EXPECT_EQ(got, newFont);
        EXPECT_EQ(readFile(directory / "image.dds"), image);
    }
}

// Runs writing one new font at once, each from other edits and to an image
// of its own: each reports and images the font it wrote, whichever run's
// font the name holds by then.
TEST(ImportTargetsEndToEnd, ConcurrentWritersOfOneNewFontEachReportAndImageTheirOwn) {
    const TemporaryDirectory directory;
    prepareImport(directory);
    const std::string sources[] = {"c/edited.fnt", "c/sheets.png"};
    Written expected[2];
    for (int edit = 0; edit < 2; ++edit) {
        const ProgramRun run = runProgram(
            {"-n", "--import", sources[edit], "--write", "new.fsh", "-o", "own.dds", "font.fsh"}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << describe(run);
        expected[edit] = {run, readFile(directory / "new.fsh"), readFile(directory / "own.dds")};
    }
    ASSERT_NE(expected[0].run.standardOutput, expected[1].run.standardOutput);
    ASSERT_NE(expected[0].image, expected[1].image);

    // Under an emulator each run costs far more: fewer of them.
    const int rounds = testing::programIsEmulated() ? 1 : 6;
    const int atOnce = 8;
    for (int round = 0; round < rounds; ++round) {
        std::vector<ProgramRun> runs(atOnce);
        std::vector<std::thread> threads;
        for (int i = 0; i < atOnce; ++i) {
            threads.emplace_back([&, i] {
                runs[i] = runProgram({"-n", "--import", sources[i % 2], "--write", "new.fsh", "-o",
                                      "own" + std::to_string(i) + ".dds", "font.fsh"},
                                     directory.path());
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int i = 0; i < atOnce; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", run " + std::to_string(i));
            ASSERT_EQ(runs[i].exitStatus, 0) << describe(runs[i]);
            EXPECT_EQ(runs[i].standardOutput, expected[i % 2].run.standardOutput);
            EXPECT_EQ(readFile(directory / ("own" + std::to_string(i) + ".dds")), expected[i % 2].image);
        }
        const Bytes last = readFile(directory / "new.fsh");
        EXPECT_TRUE(last == expected[0].newFont || last == expected[1].newFont);
    }
}

std::set<std::string> filesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        names.insert(fs::relative(entry.path(), directory).generic_string());
    return names;
}

// Every page the descriptor names is kept from the outputs as the descriptor
// itself is: a usage error before anything is written. A page may take any
// name the descriptor gives it, that of a new font or an HTML page too.
TEST(ImportTargetsEndToEnd, AnOutputNamingAPageOfTheImportIsAUsageError) {
    const bool emulated = testing::programIsEmulated();
    const auto shown = [emulated](const std::string& page) { return (emulated ? "c\\" : "c/") + page; };
    const struct {
        std::string page1;  // the name the descriptor gives page 1
        std::vector<std::string> outputs;  // besides --import c/f.fnt
        std::string problem;  // "" for a run that goes on
    } cases[] = {
        {"f_1.png",
         {"--write", "new.fsh", "-o", "c/f_1.png"},
         "options -o and --import name the same file '" + shown("f_1.png") + "' (a page --import reads)"},
        {"f_1.png",
         {"--write", "new.fsh", "--layout", "c/./f_0.png"},
         "options --layout and --import name the same file '" + shown("f_0.png") + "' (a page --import reads)"},
        {"new.fsh",
         {"--write", "c/new.fsh"},
         "options --write and --import name the same file '" + shown("new.fsh") + "' (a page --import reads)"},
        {"page.html",
         {"--write", "new.fsh", "--html", "c/page.html"},
         "options --html and --import name the same file '" + shown("page.html") + "' (a page --import reads)"},
        {"f_1.png",
         {"--write", "new.fsh", "--bmfont", "c/f.fnt"},
         "options --bmfont and --import name the same file 'c/f.fnt'"},
        // A page the descriptor does not name is free.
        {"f_1.png", {"--write", "new.fsh", "--layout", "c/f_2.png"}, ""},
    };
    for (const auto& c : cases) {
        std::string commandLine;
        for (const std::string& argument : c.outputs) commandLine += " " + argument;
        SCOPED_TRACE(c.page1 + ":" + commandLine);
        const TemporaryDirectory directory;
        prepareImport(directory);
        if (c.page1 != "f_1.png") {
            fs::rename(directory / "c/f_1.png", directory / "c" / c.page1);
            const Bytes descriptor = readFile(directory / "c/f.fnt");
            std::string text(descriptor.begin(), descriptor.end());
            const std::string named = "file=\"f_1.png\"";
            const std::size_t at = text.find(named);
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, named.size(), "file=\"" + c.page1 + "\"");
            writeFile(directory / "c/f.fnt", Bytes(text.begin(), text.end()));
        }
        const std::set<std::string> before = filesIn(directory.path());
        const Bytes page = readFile(directory / "c" / c.page1);
        std::vector<std::string> arguments = {"-n", "--import", "c/f.fnt"};
        arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
        arguments.push_back("font.fsh");
        const ProgramRun run = runProgram(arguments, directory.path());
        if (c.problem.empty()) {
            EXPECT_EQ(run.exitStatus, 0) << describe(run);
            continue;
        }
        EXPECT_EQ(run.exitStatus, 2) << describe(run);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, "fontsheet: " + c.problem + "\nUsage: fontsheet [OPTIONS] FONTFILE\n");
        EXPECT_EQ(filesIn(directory.path()), before);
        EXPECT_EQ(readFile(directory / "c" / c.page1), page);
    }
}

}  // namespace
}  // namespace fontsheet
