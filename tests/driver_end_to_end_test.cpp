#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/font_writer.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::runOnFont;
using testing::runProgram;
using testing::TemporaryDirectory;
using testing::unmappedGlyphReport;

TEST(DriverEndToEnd, ReportsTheBlocksOfTheFirstPathOnly) {
    const TemporaryDirectory directory;
    testing::writeFile(directory / "first.bin", FontWriter().block("INF1", Bytes(8, 0)).block("XYZ1").raw({1, 2, 3}).bytes());
    testing::writeFile(directory / "second.bin", FontWriter().block("SEC1").bytes());
    const auto run = runProgram({"first.bin", "second.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, std::string("reading first.bin\nRead INF1\nRead XYZ1\n") + unmappedGlyphReport);
    EXPECT_EQ(run.standardError, "fontsheet: only one font file is read; ignoring 'second.bin'\n");
}

TEST(DriverEndToEnd, AFileOfOnlyTheFileHeaderStillEndsWithTheGlyphReport) {
    const TemporaryDirectory directory;
    const auto run = runOnFont(FontWriter().bytes(), directory);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, std::string("reading font.bin\n") + unmappedGlyphReport);
}

TEST(DriverEndToEnd, AnInvalidBlockSizeStopsTheWalkWithADiagnostic) {
    const TemporaryDirectory directory;
    const auto run = runOnFont(FontWriter().block("INF1").block("BAD1", Bytes(8, 0), 3).block("NEXT").bytes(), directory);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, std::string("reading font.bin\nRead INF1\nRead BAD1\n") + unmappedGlyphReport);
    EXPECT_EQ(run.standardError, "fontsheet: block at offset 40 has invalid size 3; stopping\n");
}

}  // namespace
}  // namespace fontsheet
