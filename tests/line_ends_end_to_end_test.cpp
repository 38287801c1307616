#include <gtest/gtest.h>

#include <string>

#include "support/font_writer.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::runOnFont;
using testing::TemporaryDirectory;
using testing::unmappedGlyphReport;

// Every build writes "\n" alone at the end of a line, on standard output and
// on standard error, so one set of expected bytes serves all platforms
// (Windows would otherwise write "\r\n").
TEST(LineEndsEndToEnd, ReportAndDiagnosticsEndTheirLinesInALineFeedAlone) {
    const TemporaryDirectory directory;
    const auto run = runOnFont(FontWriter().block("INF1", Bytes(4, '\n')).block("BAD1", {}, 0).bytes(), directory);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput.find('\r'), std::string::npos);
    EXPECT_EQ(run.standardError.find('\r'), std::string::npos);
    EXPECT_EQ(run.standardOutput, std::string("reading font.bin\nRead INF1\nRead BAD1\n") + unmappedGlyphReport);
    EXPECT_EQ(run.standardError,
              "fontsheet: block at offset 44 (0x2c) has invalid size 0; stopping\n" + testing::noCharacterMapNote);
}

}  // namespace
}  // namespace fontsheet
