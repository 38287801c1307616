#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.hpp"
#include "support/dds_expectations.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;

struct WholeRun {
    int status = -1;
    std::string report;
    std::string errors;
    Bytes image;
};

// One run of the program inside this process, as from the command line,
// with the run state reset before and after it as between two processes.
WholeRun runInProcess(std::vector<std::string> arguments) {
    WholeRun run;
    // As the program does at its start; done before the capture, so that the
    // first run in the process does not take standard error away from it.
    std::ios::sync_with_stdio(false);
    {
        testing::ReportCapture report;
        testing::ErrorCapture errors;
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        run.status = runFontsheet(static_cast<int>(arguments.size()), argv.data());
        run.report = report.text();
        run.errors = errors.text();
    }
    if (std::filesystem::exists("out.dds")) run.image = testing::readFile("out.dds");
    return run;
}

// Blocks that take all of their allowances: width blocks that read as many
// entries as the file allows, glyph blocks whose payloads the file does not
// hold, map blocks that read the same entries over and over.
Bytes fontTakingEveryAllowance() {
    const Bytes raster(64, 0x5a);
    FontWriter writer;
    // Payloads of 4 MiB that the file does not hold: four fit the allowance.
    for (int i = 0; i < 5; ++i)
        writer.block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 2048, 2048, 0), {}));
    writer.block("GLY1", testing::glyphBlockBodyFromRaster(testing::glyphSheetFields(1, 8, 8, 0), raster));
    // Each block's entries are the bytes of the blocks behind it.
    for (int i = 0; i < 3; ++i) writer.block("WID1", testing::widthBlockBodyOfBytes(0, 65535));
    for (int i = 0; i < 12; ++i) writer.block("MAP1", testing::tableMapBody(100, 65535, {}, 65535));
    writer.block("MAP1", testing::linearMapBody(60, 70));
    return writer.bytes();
}

TEST(RunContext, TwoWholeRunsInOneProcessGiveTheSameResults) {
    const testing::TemporaryDirectory directory;
    const testing::WorkingDirectoryScope scope(directory.path());
    testing::writeFile("font.fsh", fontTakingEveryAllowance());

    const WholeRun first = runInProcess({"fontsheet", "--no-view", "font.fsh"});
    std::filesystem::remove("out.dds");
    const WholeRun second = runInProcess({"fontsheet", "--no-view", "font.fsh"});
    EXPECT_EQ(first.status, 0);
    EXPECT_NE(first.report.find("Index of A: 5\n"), std::string::npos)
        << first.report.substr(first.report.size() - 200);
    EXPECT_NE(first.errors.find("as many as its size allows"), std::string::npos) << first.errors;
    EXPECT_NE(first.errors.find("have read twice its size in entries"), std::string::npos) << first.errors;
    EXPECT_NE(first.errors.find("payload of"), std::string::npos) << first.errors;
    EXPECT_FALSE(first.image.empty());
    EXPECT_EQ(second.status, first.status);
    EXPECT_EQ(second.report, first.report);
    EXPECT_EQ(second.errors, first.errors);
    EXPECT_EQ(second.image, first.image);
}

// A run protects its font from being replaced by its outputs; a walk after it
// in the same process, which opens no font, may replace the file.
TEST(RunContext, TheFontOfOneRunIsNotProtectedInTheNext) {
    const testing::TemporaryDirectory directory;
    const testing::WorkingDirectoryScope scope(directory.path());
    const Bytes raster(64, 0x5a);
    const Bytes font =
        FontWriter()
            .block("GLY1", testing::glyphBlockBodyFromRaster(testing::glyphSheetFields(1, 8, 8, 0), raster))
            .bytes();
    testing::writeFile("out.dds", font);

    const WholeRun readingTheImageName = runInProcess({"fontsheet", "--no-view", "out.dds"});
    EXPECT_EQ(readingTheImageName.status, 1);
    EXPECT_NE(readingTheImageName.errors.find("out.dds is the font being read"), std::string::npos)
        << readingTheImageName.errors;
    EXPECT_EQ(readingTheImageName.image, font);

    testing::walkInMemory(font);
    EXPECT_EQ(testing::readFile("out.dds"), testing::expectedDdsFile(TextureFormat::I8, 8, 8, raster));
}

}  // namespace
}  // namespace fontsheet
