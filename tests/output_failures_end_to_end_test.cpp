// Every output the run writes, failing every way an output can fail: each
// failure ends the run with status 1 and one diagnostic naming the system's
// reason, leaves the previous file as it was and no temporary file behind,
// and the report stays whole. A new output adds a row.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/private_mounts.hpp"
#include "support/program_runner.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::ProgramRun;
using testing::TemporaryDirectory;

struct OutputRow {
    const char* name;
    // Run in the outputs' folder, the font one folder up; the image of a row
    // that is not about it goes there too.
    std::vector<std::string> arguments;
    std::string target;  // the file the failure is made for
    std::string kept;  // the file the diagnostic says is left as it was
    std::string diagnosticPrefix;
    std::set<std::string> mayStay = {};  // files a failed run may leave, each whole
    bool onlyADirectoryInTheWay = false;  // another row of the same output covers the other failures
    // Whether the run still reports the font; the new font's run ends first.
    bool reportKept = true;
    std::string diagnosticEnd = {};  // "; KEPT left as it was\n" unless given
};

const std::string glyphBlockPrefix = "fontsheet: glyph block at offset 46 (0x2e): ";

const OutputRow outputRows[] = {
    {"the default image", {"../font.bin"}, "out.dds", "out.dds", glyphBlockPrefix},
    {"a DDS image named with -o",
     {"-n", "-o", "sheets.dds", "../font.bin"},
     "sheets.dds",
     "sheets.dds",
     glyphBlockPrefix},
    {"a PNG named with -o", {"-n", "-o", "sheets.png", "../font.bin"}, "sheets.png", "sheets.png", "fontsheet: "},
    {"a page of --bmfont",
     {"-n", "-o", "../sheets.dds", "--bmfont", "glyphs.fnt", "../font.bin"},
     "glyphs_0.png",
     "glyphs.fnt",
     "fontsheet: "},
    {"the descriptor of --bmfont",
     {"-n", "-o", "../sheets.dds", "--bmfont", "glyphs.fnt", "../font.bin"},
     "glyphs.fnt",
     "glyphs.fnt",
     "fontsheet: ",
     {"glyphs_0.png"},
     true},
    {"--layout",
     {"-n", "-o", "../sheets.dds", "--layout", "layout.png", "../font.bin"},
     "layout.png",
     "layout.png",
     "fontsheet: "},
    {"--html",
     {"-n", "-o", "../sheets.dds", "--html", "page.html", "../font.bin"},
     "page.html",
     "page.html",
     "fontsheet: "},
    // The edits come from the PNG of the font's own sheets (see editOfTheFont).
    {"--write",
     {"-n", "-o", "../sheets.dds", "--import", "../edit.png", "--write", "new.fsh", "../font.bin"},
     "new.fsh",
     "new.fsh",
     "fontsheet: ",
     {},
     false,
     false,
     "; new.fsh not written\n"},
};

enum class Failure { unwritableFolder, fullDisk, directoryInTheWay };

struct FailureColumn {
    const char* name;
    Failure failure;
};

const FailureColumn failureColumns[] = {
    {"an unwritable folder", Failure::unwritableFolder},
    {"a full disk", Failure::fullDisk},
    {"a directory in the way", Failure::directoryInTheWay},
};

const Bytes earlier = testing::bytesOf("earlier");

// One 128 x 128 RGB565 sheet of noise, with a width and a map: images of
// 32 KiB and more that do not compress, larger than the full disk's room.
Bytes noisyFont() {
    const Bytes payload = testing::randomBytes(128 * 128 * 2, 12345);
    return FontWriter()
        .block("WID1", testing::widthBlockBody({{1, 6}}))
        .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(4, 128, 128, 0), payload))
        .block("MAP1", testing::linearMapBody(65, 65))
        .bytes();
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Runs one row under one failure in `directory`; the outputs' folder ends up
// (or is copied) in directory/"after" for the checks.
ProgramRun runUnder(const OutputRow& row, Failure failure, const TemporaryDirectory& directory) {
    const fs::path place = directory / "place";
    const fs::path after = directory / "after";
    fs::create_directory(place);
    if (failure == Failure::directoryInTheWay) {
        fs::create_directory(place / row.target);
        testing::writeFile(place / row.target / "inside", earlier);
        if (row.kept != row.target) testing::writeFile(place / row.kept, earlier);
        const ProgramRun run = testing::runProgram(row.arguments, place);
        fs::rename(place, after);
        return run;
    }
    if (failure == Failure::unwritableFolder && !testing::privateMountsUnavailable().empty()) {
        // Not root: the folder's permissions are enough.
        testing::writeFile(place / row.kept, earlier);
        fs::permissions(place, fs::perms::owner_read | fs::perms::owner_exec);
        const ProgramRun run = testing::runProgram(row.arguments, place);
        fs::permissions(place, fs::perms::owner_all);
        fs::rename(place, after);
        return run;
    }
    // A file system of its own: two pages, one taken by the previous file.
    std::string setup = "mount -t tmpfs -o size=8k tmpfs place && printf earlier > place/" + quoted(row.kept);
    if (failure == Failure::unwritableFolder) setup += " && mount -o remount,ro place";
    setup += " && cd place";
    return testing::runProgramWithPrivateMounts(setup, row.arguments, directory.path(),
                                                "cd .. && cp -a place/. after/");
}

// The stacked sheets of `font` as a PNG, for an import that changes nothing.
Bytes editOfTheFont(const Bytes& font) {
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", font);
    const ProgramRun run = testing::runProgram({"-n", "-o", "edit.png", "font.bin"}, directory.path());
    if (run.exitStatus != 0) throw std::runtime_error("no PNG of the font: " + run.standardError);
    return testing::readFile(directory / "edit.png");
}

TEST(OutputFailuresEndToEnd, EveryOutputFailingEveryWayFailsTheRunAndKeepsThePreviousFile) {
    const Bytes font = noisyFont();
    const Bytes edit = editOfTheFont(font);
    for (const OutputRow& row : outputRows) {
        // The report of a run that fails no output: a failure changes nothing in it.
        const TemporaryDirectory reference;
        fs::create_directory(reference / "place");
        testing::writeFile(reference / "font.bin", font);
        testing::writeFile(reference / "edit.png", edit);
        const ProgramRun success = testing::runProgram(row.arguments, reference / "place");
        ASSERT_EQ(success.exitStatus, 0) << row.name << ": " << success.standardError;
        ASSERT_TRUE(fs::exists(reference / "place" / row.target)) << row.name;

        for (const FailureColumn& column : failureColumns) {
            SCOPED_TRACE(std::string(row.name) + ", " + column.name);
            if (row.onlyADirectoryInTheWay && column.failure != Failure::directoryInTheWay) continue;
            const bool withoutMounts = !testing::privateMountsUnavailable().empty();
            const bool needsMounts =
                column.failure == Failure::fullDisk || (column.failure == Failure::unwritableFolder && geteuid() == 0);
            if (needsMounts && withoutMounts) {
                if (testing::privateMountsRequired()) ADD_FAILURE() << testing::privateMountsUnavailable();
                continue;
            }
            const TemporaryDirectory directory;
            testing::writeFile(directory / "font.bin", font);
            testing::writeFile(directory / "edit.png", edit);
            if (!withoutMounts) fs::create_directory(directory / "after");
            const ProgramRun run = runUnder(row, column.failure, directory);
            const fs::path after = directory / "after";

            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.standardOutput, row.reportKept ? success.standardOutput : std::string());
            const std::string& diagnostic = run.standardError;
            EXPECT_EQ(std::count(diagnostic.begin(), diagnostic.end(), '\n'), 1) << diagnostic;
            const std::string end =
                row.diagnosticEnd.empty() ? "; " + row.kept + " left as it was\n" : row.diagnosticEnd;
            EXPECT_TRUE(diagnostic.ends_with(end)) << diagnostic;
            switch (column.failure) {
            case Failure::unwritableFolder:
                EXPECT_EQ(
                    diagnostic.rfind(row.diagnosticPrefix + "cannot create a temporary file beside " + row.target +
                                         ": " + (withoutMounts ? "Permission denied;" : "Read-only file system;"),
                                     0),
                    0u)
                    << diagnostic;
                break;
            case Failure::fullDisk:
                EXPECT_EQ(diagnostic.rfind(row.diagnosticPrefix + "cannot write ", 0), 0u) << diagnostic;
                EXPECT_NE(diagnostic.find(": No space left on device;"), std::string::npos) << diagnostic;
                break;
            case Failure::directoryInTheWay:
                // The temporary name's random part sits between the two fixed pieces.
                EXPECT_EQ(diagnostic.rfind(row.diagnosticPrefix + "cannot rename " + row.target + ".tmp.", 0), 0u)
                    << diagnostic;
                EXPECT_NE(diagnostic.find(" over " + row.target + ": Is a directory;"), std::string::npos)
                    << diagnostic;
                EXPECT_EQ(testing::readFile(after / row.target / "inside"), earlier);
                break;
            }
            if (row.kept != row.target || column.failure != Failure::directoryInTheWay) {
                EXPECT_EQ(testing::readFile(after / row.kept), earlier);
            }
            for (const auto& entry : fs::directory_iterator(after)) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name == row.kept || name == row.target || row.mayStay.contains(name)) << name;
                if (row.mayStay.contains(name)) {
                    EXPECT_EQ(testing::readFile(entry.path()), testing::readFile(reference / "place" / name)) << name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace fontsheet
