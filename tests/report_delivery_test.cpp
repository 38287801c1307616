// The report reaches standard output whole and in order, or the run says it
// did not: runs of the real program with standard output on a full device,
// closed, shared with standard error, and on a terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/report_stream.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::TemporaryDirectory;

enum class OutputTarget {
    file,  // standard output and standard error each to a file of its own
    fullDevice,  // standard output on /dev/full
    closed,  // standard output closed
    sharedWithErrors  // both to one file through one open description, as "2>&1" does
};

struct DirectRun {
    int exitStatus = -1;
    std::string standardOutput;  // with sharedWithErrors: both streams
    std::string standardError;
};

std::string fileText(const std::filesystem::path& path) {
    const Bytes bytes = testing::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// Runs the program (on "font.bin" unless told otherwise) in `directory` with its standard output set
// up as `target`; standard input is /dev/null.
DirectRun runWithStandardOutput(OutputTarget target, const TemporaryDirectory& directory,
                                const std::vector<std::string>& arguments = {"font.bin"}) {
    std::vector<std::string> words{FONTSHEET_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string outPath = (directory / "stdout").string();
    const std::string errPath = (directory / "stderr").string();
    const std::string workingDirectory = directory.path().string();
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int out = -1;
        switch (target) {
        case OutputTarget::file:
        case OutputTarget::sharedWithErrors:
            out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case OutputTarget::fullDevice:
            out = open("/dev/full", O_WRONLY);
            break;
        case OutputTarget::closed:
            break;
        }
        if (in < 0 || err < 0 || chdir(workingDirectory.c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(target == OutputTarget::sharedWithErrors ? out : err, STDERR_FILENO);
        if (out < 0) {
            close(STDOUT_FILENO);
        } else {
            dup2(out, STDOUT_FILENO);
        }
        for (const int descriptor : {in, out, err}) {
            if (descriptor > STDERR_FILENO) close(descriptor);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(argv[0], argv.data());
        _exit(127);
    }
    DirectRun run;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (target == OutputTarget::file || target == OutputTarget::sharedWithErrors)
        run.standardOutput = fileText(outPath);
    run.standardError = fileText(errPath);
    return run;
}

// Report lines with diagnostics between them: a glyph block that writes the
// image, one refused for its geometry, a width block, a block of invalid size
// that ends the walk after a map, and a glyph report that finds neither cell
// nor width for the letter the map gives a glyph.
Bytes fontWithDiagnosticsBetweenReportLines() {
    return FontWriter()
        .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 8, 8, 0), Bytes(64, 0x5a)))
        .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 8, 8, 0, 0, 1), {}))
        .block("WID1", testing::widthBlockBody({{1, 7}, {2, 6}}))
        .block("MAP1", testing::linearMapBody(60, 70))
        .block("BAD1", Bytes(8, 0), 3)
        .bytes();
}

// What the program printed before its report was buffered, both streams to
// one file; every diagnostic stands between the report lines it stood between.
constexpr const char* interleavedRun =
    "reading font.bin\n"
    "Read GLY1\n"
    "unknown gly header field: 0, count 1\n"
    "1x1 tiles per texture, 8x8 texture size\n"
    "Read GLY1\n"
    "unknown gly header field: 0, count 1\n"
    "0x1 tiles per texture, 8x8 texture size\n"
    "fontsheet: glyph block at offset 128 (0x80): a grid of 0 by 1 glyphs holds none; no image written\n"
    "Read WID1\n"
    "( 1,  7) ( 2,  6) \n"
    "d 10 a\n"
    "\n"
    "104 140 c8\n"
    "Read MAP1\n"
    "map method 0 range 3c to 46, count 0\n"
    "Read BAD1\n"
    "fontsheet: block at offset 192 (0xc0) has invalid size 3; stopping\n"
    "Index of A: 5\n"
    "Index of A: 5 0 0\n"
    "(0, 0) (0, 0)\n"
    "fontsheet: glyph 5 of code 65 has no place on a sheet: the glyph layout has no cells (no glyph block, or 0 glyphs "
    "per row or rows per sheet)\n";

TEST(ReportDelivery, BothStreamsToOneFileKeepTheirOrder) {
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", fontWithDiagnosticsBetweenReportLines());
    const DirectRun run = runWithStandardOutput(OutputTarget::sharedWithErrors, directory);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, interleavedRun);
}

// A width table long enough that its report fills the buffer many times.
Bytes fontWithALongReport() {
    std::vector<testing::OffsetWidth> entries;
    for (unsigned i = 0; i < 30000; ++i)
        entries.emplace_back(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 3));
    return FontWriter()
        .block("WID1", testing::widthBlockBody(entries))
        .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 8, 8, 0), Bytes(64, 0x21)))
        .bytes();
}

TEST(ReportDelivery, AReportThatCannotBeWrittenIsToldAndFailsTheRun) {
    struct FailureCase {
        const char* name;
        OutputTarget target;
        const char* reason;
    };
    const FailureCase cases[] = {
        {"standard output on a full device", OutputTarget::fullDevice, "No space left on device"},
        {"standard output closed", OutputTarget::closed, "Bad file descriptor"},
    };
    const std::pair<const char*, Bytes> fonts[] = {
        {"diagnostics between report lines", fontWithDiagnosticsBetweenReportLines()},
        {"a report of many buffers", fontWithALongReport()},
    };
    for (const auto& [fontName, font] : fonts) {
        const TemporaryDirectory reference;
        testing::writeFile(reference / "font.bin", font);
        const DirectRun delivered = runWithStandardOutput(OutputTarget::file, reference);
        ASSERT_EQ(delivered.exitStatus, 0);
        ASSERT_GT(delivered.standardOutput.size(), 0u);
        const Bytes image = testing::readFile(reference / "out.dds");
        ASSERT_FALSE(image.empty());
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + fontName);
            const TemporaryDirectory directory;
            testing::writeFile(directory / "font.bin", font);
            const DirectRun run = runWithStandardOutput(c.target, directory);
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(
                run.standardError,
                delivered.standardError + "fontsheet: cannot write the report to standard output: " + c.reason + "\n");
            // Neither the image nor the font took the report's place.
            EXPECT_EQ(testing::readFile(directory / "out.dds"), image);
            EXPECT_EQ(testing::readFile(directory / "font.bin"), font);
        }
    }
}

TEST(ReportDelivery, VersionTextThatCannotBeWrittenFailsTheRun) {
    const TemporaryDirectory directory;
    for (const auto& [target, reason] : {std::pair{OutputTarget::fullDevice, "No space left on device"},
                                         std::pair{OutputTarget::closed, "Bad file descriptor"}}) {
        const DirectRun run = runWithStandardOutput(target, directory, {"--version"});
        EXPECT_EQ(run.exitStatus, 1) << reason;
        EXPECT_EQ(run.standardError, std::string("fontsheet: cannot write to standard output: ") + reason + "\n");
    }
}

// In a child process: standard output becomes `target`, one report line is
// ended, and the parent is told through `lineEnded`; the rest of the report
// is written only when the parent says so through `finish`.
[[noreturn]] void endOneLineOn(int target, int lineEnded, int finish) {
    dup2(target, STDOUT_FILENO);
    setReportOutput(nullptr);
    printText("first line");
    endLine();
    printText("rest");
    [[maybe_unused]] ssize_t ignored = write(lineEnded, "e", 1);
    char go = 0;
    ignored = read(finish, &go, 1);
    flushReport();
    _exit(0);
}

TEST(ReportDelivery, EachLineReachesATerminalWhenEndedAndOtherOutputsWhenTheBufferIsWritten) {
    struct LineCase {
        const char* name;
        bool terminal;
        const char* firstSeen;  // what the reader has before the final flush
        const char* allSeen;
    };
    const LineCase cases[] = {
        {"terminal", true, "first line\r\n", "first line\r\nrest"},
        {"pipe", false, "", "first line\nrest"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        int reader = -1;
        int writer = -1;
        if (c.terminal) {
            ASSERT_EQ(openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
        } else {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            reader = ends[0];
            writer = ends[1];
        }
        int lineEnded[2];
        int finish[2];
        ASSERT_EQ(pipe(lineEnded), 0);
        ASSERT_EQ(pipe(finish), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) endOneLineOn(writer, lineEnded[1], finish[0]);
        char ended = 0;
        ASSERT_EQ(read(lineEnded[0], &ended, 1), 1);
        auto readAvailable = [reader](int waitMilliseconds) {
            std::string seen;
            for (;;) {
                pollfd ready{reader, POLLIN, 0};
                if (poll(&ready, 1, waitMilliseconds) <= 0 || (ready.revents & POLLIN) == 0) return seen;
                char bytes[256];
                const ssize_t got = read(reader, bytes, sizeof bytes);
                if (got <= 0) return seen;
                seen.append(bytes, static_cast<std::size_t>(got));
            }
        };
        std::string seen = readAvailable(100);
        EXPECT_EQ(seen, c.firstSeen);
        ASSERT_EQ(write(finish[1], "f", 1), 1);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        seen += readAvailable(100);
        EXPECT_EQ(seen, c.allSeen);
        for (const int descriptor : {reader, writer, lineEnded[0], lineEnded[1], finish[0], finish[1]})
            close(descriptor);
    }
}

}  // namespace
}  // namespace fontsheet
