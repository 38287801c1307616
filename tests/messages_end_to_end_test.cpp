// Messages that tell the user what went wrong where a bare failure would
// leave them guessing: arguments given in each other's places, and one form
// for a place in the font on standard error and in the check's findings.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::runProgram;
using testing::TemporaryDirectory;

Bytes smallFont() {
    return FontWriter()
        .block("WID1", testing::widthBlockBody({{1, 6}}))
        .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 8, 8, 0), Bytes(64, 0x80)))
        .block("MAP1", testing::linearMapBody(65, 65))
        .bytes();
}

// The font and the import's file swapped, or either in the other's place,
// are told by what the files hold, whatever their names; nothing is written.
TEST(MessagesEndToEnd, AnImportWithTheFontAndItsEditsSwappedSaysWhichLooksLikeWhat) {
    const std::string order =
        ": the font to edit goes last, its edited descriptor or sheets after --import; "
        "q.fsh not written";
    struct Case {
        std::vector<std::string> arguments;  // after "-n"
        std::string message;  // "" for an import that goes through
    } const cases[] = {
        {{"--import", "font.fsh", "--write", "q.fsh", "edit.fnt"},
         "edit.fnt looks like a bitmap-font descriptor and the import file font.fsh like a font file" + order},
        {{"--import", "edit.fnt", "--write", "q.fsh", "edit.fnt"},
         "edit.fnt looks like a bitmap-font descriptor, not a font file" + order},
        {{"--import", "sheets.png", "--write", "q.fsh", "sheets.png"},
         "sheets.png looks like a PNG image, not a font file" + order},
        {{"--import", "font.fsh", "--write", "q.fsh", "sheets.dds"},
         "sheets.dds looks like a DDS image and the import file font.fsh like a font file" + order},
        {{"--import", "copy.fsh", "--write", "q.fsh", "font.fsh"},
         "the import file copy.fsh looks like a font file, not a bitmap-font descriptor or a PNG of the sheets" +
             order},
        // Named as the other kind, the files still speak for themselves.
        {{"--import", "descriptor.fsh", "--write", "q.fsh", "font.fnt.bak"}, ""},
        {{"--import", "edit.fnt", "--write", "q.fsh", "font.fsh"}, ""},
    };
    for (const Case& c : cases) {
        std::string commandLine;
        for (const std::string& argument : c.arguments) commandLine += " " + argument;
        SCOPED_TRACE(commandLine);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.fsh", smallFont());
        ASSERT_EQ(
            runProgram({"-n", "--bmfont", "edit.fnt", "-o", "sheets.png", "font.fsh"}, directory.path()).exitStatus, 0);
        ASSERT_EQ(runProgram({"-n", "-o", "sheets.dds", "font.fsh"}, directory.path()).exitStatus, 0);
        fs::copy_file(directory / "font.fsh", directory / "copy.fsh");
        fs::copy_file(directory / "font.fsh", directory / "font.fnt.bak");
        fs::copy_file(directory / "edit.fnt", directory / "descriptor.fsh");
        std::vector<std::string> arguments = {"-n"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const testing::ProgramRun run = runProgram(arguments, directory.path());
        if (c.message.empty()) {
            EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            EXPECT_TRUE(fs::exists(directory / "q.fsh"));
            continue;
        }
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, "fontsheet: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(directory / "q.fsh"));
    }
}

// A block cut short is named in the same words by its reader's diagnostic
// and by the check's finding.
TEST(MessagesEndToEnd, OneBlockIsNamedByOneOffsetFormOnStandardErrorAndInTheCheck) {
    Bytes font = FontWriter()
                     .block("WID1", testing::widthBlockBody({{1, 6}}))
                     .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 8, 8, 0), Bytes(64, 0x80)))
                     .bytes();
    font.resize(font.size() - 16);  // the glyph block, at 46, loses the end of its payload
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", font);
    const testing::ProgramRun run = runProgram({"-n", "--check", "font.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_NE(run.standardError.find("fontsheet: glyph block at offset 46 (0x2e): "), std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("\nfont.bin: warning: GLY1 block at offset 46 (0x2e): "), std::string::npos)
        << run.standardError;
}

}  // namespace
}  // namespace fontsheet
