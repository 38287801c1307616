// Names beyond ASCII, as users of most languages give them: the font, the
// outputs and the import are the files of those names on every system, and
// the report, the descriptor and the messages show them as given (UTF-8).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_runner.hpp"
#include "support/sample_fonts.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::runProgram;
using testing::TemporaryDirectory;

fs::path utf8(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

TEST(NonAsciiNamesEndToEnd, FontOutputsAndImportAreTheFilesNamed) {
    const fs::path sample = testing::sampleFonts().front();
    TemporaryDirectory directory;
    fs::copy_file(sample, directory / utf8("Łódź café.fsh"));
    fs::copy_file(sample, directory / "plain.fsh");

    const ProgramRun plain = runProgram({"-n", "-o", "plain.png", "plain.fsh"}, directory.path());
    ASSERT_EQ(plain.exitStatus, 0) << plain.standardError;
    const ProgramRun named =
        runProgram({"-n", "-o", "żółw.png", "--bmfont", "księga.fnt", "Łódź café.fsh"}, directory.path());
    ASSERT_EQ(named.exitStatus, 0) << named.standardError;
    EXPECT_EQ(named.standardOutput.rfind("reading Łódź café.fsh\n", 0), 0u) << named.standardOutput;
    EXPECT_EQ(testing::readFile(directory / utf8("żółw.png")), testing::readFile(directory / "plain.png"));
    const testing::Bytes descriptor = testing::readFile(directory / utf8("księga.fnt"));
    const std::string text(descriptor.begin(), descriptor.end());
    EXPECT_NE(text.find("face=\"Łódź café\""), std::string::npos) << text;
    EXPECT_NE(text.find("file=\"księga_0.png\""), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(directory / utf8("księga_0.png")));

    // Imported unedited, the new font is the font.
    const ProgramRun imported =
        runProgram({"-n", "--import", "księga.fnt", "--write", "nowa ćma.fsh", "Łódź café.fsh"}, directory.path());
    ASSERT_EQ(imported.exitStatus, 0) << imported.standardError;
    EXPECT_NE(imported.standardError.find("nowa ćma.fsh written"), std::string::npos) << imported.standardError;
    EXPECT_EQ(testing::readFile(directory / utf8("nowa ćma.fsh")), testing::readFile(sample));
}

}  // namespace
}  // namespace fontsheet
