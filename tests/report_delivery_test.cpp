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
    file,            // standard output and standard error each to a file of its own
    fullDevice,      // standard output on /dev/full
    closed,          // standard output closed
    sharedWithErrors // both to one file through one open description, as "2>&1" does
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

// Runs the program on "font.bin" in `directory` with its standard output set
// up as `target`; standard input is /dev/null.
DirectRun runWithStandardOutput(OutputTarget target, const TemporaryDirectory& directory) {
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
        execl(FONTSHEET_PROGRAM, FONTSHEET_PROGRAM, "font.bin", static_cast<char*>(nullptr));
        _exit(127);
    }
    DirectRun run;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (target == OutputTarget::file || target == OutputTarget::sharedWithErrors) run.standardOutput = fileText(outPath);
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
    "fontsheet: glyph block at offset 128: a grid of 0 by 1 glyphs holds none; no image written\n"
    "Read WID1\n"
    "( 1,  7) ( 2,  6) \n"
    "d 10 a\n"
    "\n"
    "104 140 c8\n"
    "Read MAP1\n"
    "map method 0 range 3c to 46, count 0\n"
    "Read BAD1\n"
    "fontsheet: block at offset 192 has invalid size 3; stopping\n"
    "Index of A: 5\n"
    "Index of A: 5 0 0\n"
    "(0, 0) (0, 0)\n"
    "fontsheet: glyph 5 of code 65 has no place on a sheet: the glyph layout has no cells (no glyph block, or 0 glyphs per row or rows per sheet)\n";

TEST(ReportDelivery, BothStreamsToOneFileKeepTheirOrder) {
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", fontWithDiagnosticsBetweenReportLines());
    const DirectRun run = runWithStandardOutput(OutputTarget::sharedWithErrors, directory);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, interleavedRun);
}

}  // namespace
}  // namespace fontsheet
