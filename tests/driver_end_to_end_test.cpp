/*
 * Checks how the program walks through the blocks of a font and what it says about input that is
 * damaged, foreign or incomplete. Each test builds a file with FontWriter, runs the program on it
 * and compares the streams as whole texts. The report on standard output runs from the "reading"
 * line through one "Read" line per block, in file order, to the closing glyph report. Remarks go
 * to standard error and leave the status at 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/font_writer.hpp"
#include "support/map_blocks.hpp"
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
    // The three bytes after the last block are too few for another block, and the walk has to end
    // there without a further line or message.
    testing::writeFile(directory / "first.bin",
                       FontWriter().block("INF1", Bytes(8, 0)).block("XYZ1").raw({1, 2, 3}).bytes());
    // Has a tag of its own, so reading this file by mistake would show up as "Read SEC1".
    testing::writeFile(directory / "second.bin", FontWriter().block("SEC1").bytes());
    const auto run = runProgram({"first.bin", "second.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, std::string("reading first.bin\nRead INF1\nRead XYZ1\n") + unmappedGlyphReport);
    EXPECT_EQ(run.standardError,
              "fontsheet: only one font file is read; ignoring 'second.bin'\n" + testing::noCharacterMapNote);
}

TEST(DriverEndToEnd, AFileOfOnlyTheFileHeaderStillEndsWithTheGlyphReport) {
    const TemporaryDirectory directory;
    const auto run = runOnFont(FontWriter().bytes(), directory);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, std::string("reading font.bin\n") + unmappedGlyphReport);
}

// The 3 is written as the block's size in place of its real one. It is smaller than the block's
// own 8-byte header, so the next block cannot be located. BAD1 is still reported, as its tag is
// read before the size is judged, but NEXT must not appear. The offset is the 32-byte file header
// plus the 8 bytes of the empty INF1: 40, or 0x28.
TEST(DriverEndToEnd, AnInvalidBlockSizeStopsTheWalkWithADiagnostic) {
    const TemporaryDirectory directory;
    const auto run =
        runOnFont(FontWriter().block("INF1").block("BAD1", Bytes(8, 0), 3).block("NEXT").bytes(), directory);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, std::string("reading font.bin\nRead INF1\nRead BAD1\n") + unmappedGlyphReport);
    EXPECT_EQ(run.standardError,
              "fontsheet: block at offset 40 (0x28) has invalid size 3; stopping\n" + testing::noCharacterMapNote);
}

// Input that is no font, or a font without a character map, keeps its report
// and status 0; standard error says once what it lacks.
TEST(DriverEndToEnd, StandardErrorTellsWhenTheFileHoldsNoKnownBlockOrNoCharacterMap) {
    const std::string noFont = "fontsheet: 'font.bin' holds no INF1, WID1, GLY1 or MAP1 block: is it a font file?\n";
    // The walk starts after the 32-byte file header, where this text reads "tes ", hence the line
    // "Read tes " in the table. The next four bytes, "name", are taken as the block's size, far
    // more than the 4096 bytes of the file, so no second block follows.
    Bytes program = testing::bytesOf(
        "\x7f"
        "ELF program, not a font: its bytes name no block this program knows");
    program.resize(4096, 0x90);
    // One kind of incomplete input, with the lines its blocks add to the report and the single
    // remark expected on standard error.
    struct LackCase {
        const char* what;
        std::string arguments;  // the font's path, or "-" for the font on standard input
        Bytes font;
        std::string blockLines;
        std::string standardError;
    };
    // The two remarks exclude each other: a file without any known block gets the question whether
    // it is a font, and the note on the missing map is kept for files that do hold one.
    const LackCase cases[] = {
        {"an empty file", "font.bin", {}, "", noFont},
        {"only a file header", "font.bin", FontWriter().bytes(), "", noFont},
        {"blocks of unknown tags", "font.bin", FontWriter().block("XYZ1").block("ABCD").bytes(),
         "Read XYZ1\nRead ABCD\n", noFont},
        {"a program", "font.bin", program, "Read tes \n", noFont},
        {"nothing on standard input",
         "-",
         {},
         "",
         "fontsheet: standard input holds no INF1, WID1, GLY1 or MAP1 "
         "block: is it a font file?\n"},
        {"no map block", "font.bin", FontWriter().block("INF1").bytes(), "Read INF1\n", testing::noCharacterMapNote},
        {"a map block of a method that builds no map", "font.bin",
         FontWriter().block("MAP1", testing::mapBlockBody(1, 32, 126, 0)).bytes(),
         "Read MAP1\nmap method 1 range 32 to 126, count 0\n", testing::noCharacterMapNote},
    };
    for (const LackCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryDirectory directory;
        testing::ProgramRunOptions options;
        // For "-" no file is created, so the bytes can reach the program only through standard
        // input. It is set even when empty, which is the case of an open input that holds nothing.
        if (c.arguments == "-") {
            options.standardInput = c.font;
        } else {
            testing::writeFile(directory / "font.bin", c.font);
        }
        const auto run = runProgram({c.arguments}, directory.path(), options);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardOutput, "reading " + c.arguments + "\n" + c.blockLines + unmappedGlyphReport);
        EXPECT_EQ(run.standardError, c.standardError);
    }
    // A map that answers: nothing to tell.
    const TemporaryDirectory directory;
    // The map covers codes 32 to 126 in order, so code 65 gives glyph 65 - 32 = 33. The note on
    // the missing map is gone, and what remains is the lack of a glyph block to place that glyph
    // on.
    const auto run = runOnFont(FontWriter().block("MAP1", testing::linearMapBody(32, 126)).bytes(), directory);
    EXPECT_EQ(run.standardError,
              "fontsheet: glyph 33 of code 65 has no place on a sheet: the glyph layout has no "
              "cells (no glyph block, or 0 glyphs per row or rows per sheet)\n");
}

}  // namespace
}  // namespace fontsheet
