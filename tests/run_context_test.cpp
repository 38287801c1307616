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
#include "support/whole_run.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::runInProcess;
using testing::WholeRun;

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

// Two fonts on other grids, with other widths and maps, the first with a
// later glyph block of an unsupported format.
Bytes firstOfTwoFonts() {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 8, 8, 3, 2, 1);
    fields.cellWidth = 4;
    Bytes raster(8 * 16);
    for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i * 37);
    return FontWriter()
        .block("WID1", testing::widthBlockBody({{0, 3}, {1, 3}, {0, 4}, {1, 2}}))
        .block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster))
        .block("MAP1", testing::linearMapBody(65, 68))
        .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(6, 16, 24, 3), {}))
        .bytes();
}

Bytes secondOfTwoFonts() {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(4, 12, 10, 5, 3, 2);
    fields.cellWidth = 4;
    fields.cellHeight = 5;
    return FontWriter()
        .block("MAP1", testing::tableMapBody(64, 67, {5, 0, 3}))
        .block("WID1", testing::widthBlockBody({{0, 4}, {1, 2}, {0, 3}, {2, 1}, {0, 0}, {1, 3}}))
        .block("GLY1",
               testing::glyphBlockBodyFromRaster(fields, testing::randomRaster(TextureFormat::RGB565, 12, 10, 7)))
        .bytes();
}

// Runs of two different fonts, an export and an import among them, one
// after the other in one process, each give exactly what they give alone.
TEST(RunContext, DifferentFontsInOneProcessEachGiveWhatTheyGiveAlone) {
    const std::vector<std::vector<std::string>> runs = {
        {"--no-view", "--check", "--bmfont", "a.fnt", "--layout", "a.png", "--html", "a.html", "a.fsh"},
        {"--no-view", "--check", "--bmfont", "b.fnt", "-o", "b.png", "b.fsh"},
        {"--no-view", "--import", "b.fnt", "--write", "c.fsh", "-o", "c.dds", "b.fsh"},
        {"--no-view", "--import", "a.fnt", "--write", "d.fsh", "a.fsh"},
    };
    const std::vector<std::string> outputs = {"a.fnt",   "a_0.png", "a_1.png", "a.png", "a.html", "b.fnt",
                                              "b_0.png", "b.png",   "c.fsh",   "c.dds", "d.fsh"};
    const testing::TemporaryDirectory together, alone;
    for (const std::filesystem::path& directory : {together.path(), alone.path()}) {
        testing::writeFile(directory / "a.fsh", firstOfTwoFonts());
        testing::writeFile(directory / "b.fsh", secondOfTwoFonts());
    }
    std::vector<testing::ProgramRun> separate;
    for (const auto& arguments : runs) separate.push_back(testing::runProgram(arguments, alone.path()));
    const testing::WorkingDirectoryScope scope(together.path());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> arguments = runs[i];
        arguments.insert(arguments.begin(), "fontsheet");
        const WholeRun run = runInProcess(arguments);
        EXPECT_EQ(run.status, separate[i].exitStatus);
        EXPECT_EQ(run.report, separate[i].standardOutput);
        EXPECT_EQ(run.errors, separate[i].standardError);
    }
    for (const std::string& name : outputs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(alone / name));
        EXPECT_EQ(testing::readFile(together / name), testing::readFile(alone / name));
    }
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
