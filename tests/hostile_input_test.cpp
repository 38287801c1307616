// The program on hostile font files: every run must finish in time with status
// 0 and the whole report, raise no sanitizer report, and keep its memory and
// "out.dds" in proportion to the file's size.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"
#include "support/whole_run.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using testing::appendBigEndian16;
using testing::appendBigEndian32;
using testing::appendBytes;
using testing::Bytes;
using testing::FontWriter;
using testing::glyphBlockBody;
using testing::GlyphBlockFields;
using testing::glyphSheetFields;
using testing::mapBlockBody;
using testing::widthBlockBodyOfBytes;

constexpr std::uint64_t memoryAllowance = 64ull << 20;
constexpr std::uint64_t outputAllowance = 16ull << 20;
constexpr std::uint64_t sizeMultiple = 4;
// Every width entry is printed, in at most 11 bytes, and the width blocks of
// a run print at most 65536 entries plus one per byte of the file.
constexpr std::uint64_t reportAllowance = 1ull << 20;
constexpr std::uint64_t reportSizeMultiple = 16;
// Generous, so that a sanitized or emulated program is not taken for a hanging
// one; a program that runs away still ends here.
constexpr auto hangLimit = std::chrono::seconds(30);

bool holdsSanitizerReport(std::string_view text) {
    for (std::string_view marker :
         {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"}) {
        if (text.find(marker) != std::string_view::npos) return true;
    }
    return false;
}

bool endsWithGlyphReport(const std::string& report) {
    // The last three lines: "Index of A: ...", "Index of A: ...", "(...".
    if (report.empty() || report.back() != '\n') return false;
    std::vector<std::string_view> lines;
    std::size_t end = report.size() - 1;
    while (lines.size() < 3 && end != std::string::npos && end > 0) {
        const std::size_t start = report.rfind('\n', end - 1);
        const std::size_t first = start == std::string::npos ? 0 : start + 1;
        lines.emplace_back(report.data() + first, end - first);
        if (start == std::string::npos) break;
        end = start;
    }
    return lines.size() == 3 && lines[0].substr(0, 1) == "(" && lines[1].substr(0, 12) == "Index of A: " &&
           lines[2].substr(0, 12) == "Index of A: ";
}

// Where a run happens: a process of its own, whose memory is measured and
// whose time is limited, or this process, through the same run sequence and
// far faster, for the many files that only vary where they are cut.
enum class RunPlace { process, testProcess };

testing::ProgramRun runOnFontFile(RunPlace place, const std::vector<std::string>& arguments,
                                  const std::filesystem::path& directory) {
    if (place == RunPlace::process) return testing::runProgram(arguments, directory, hangLimit);
    const testing::WorkingDirectoryScope scope(directory);
    std::vector<std::string> commandLine{"fontsheet"};
    // Inside the tests the viewer is never opened nor a key waited for.
    if (arguments.front() != "-n") commandLine.push_back("-n");
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    const testing::WholeRun whole = testing::runInProcess(commandLine);
    testing::ProgramRun run;
    run.exitStatus = whole.status;
    run.standardOutput = whole.report;
    run.standardError = whole.errors;
    return run;
}

bool measuresMemory(RunPlace place) { return place == RunPlace::process && testing::peakMemoryIsMeasured(); }

void expectWellBehavedCheck(RunPlace place, const Bytes& font, const std::string& label,
                            const testing::ProgramRun& plain);

void expectWellBehavedRun(const Bytes& font, const std::string& label, RunPlace place = RunPlace::process) {
    const testing::TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", font);
    const testing::ProgramRun run = runOnFontFile(place, {"font.bin"}, directory.path());
    const std::uint64_t fileSize = font.size();

    EXPECT_EQ(run.exitStatus, 0) << label << ": failed, crashed or did not finish";
    EXPECT_EQ(run.standardOutput.rfind("reading font.bin\n", 0), 0u) << label;
    EXPECT_TRUE(endsWithGlyphReport(run.standardOutput)) << label << ": the report does not end with the glyph report";
    EXPECT_FALSE(holdsSanitizerReport(run.standardError)) << label << ":\n" << run.standardError;
    EXPECT_LE(run.standardOutput.size(), reportAllowance + reportSizeMultiple * fileSize)
        << label << ": a report of " << run.standardOutput.size() << " bytes for a file of " << fileSize;
    if (measuresMemory(place)) {
        EXPECT_LT(run.peakMemoryBytes, memoryAllowance + sizeMultiple * fileSize)
            << label << ": peak memory of " << run.peakMemoryBytes << " bytes for a file of " << fileSize;
    }
    std::error_code absent;
    const std::uint64_t outputSize = std::filesystem::file_size(directory / "out.dds", absent);
    if (!absent) {
        EXPECT_LE(outputSize, outputAllowance + sizeMultiple * fileSize)
            << label << ": out.dds of " << outputSize << " bytes for a file of " << fileSize;
    }
    expectWellBehavedCheck(place, font, label, run);
}

// The same input checked: the report stays the same byte for byte, the check
// ends with its count line, and its findings and memory stay within the
// same bounds.
void expectWellBehavedCheck(RunPlace place, const Bytes& font, const std::string& label,
                            const testing::ProgramRun& plain) {
    const testing::TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", font);
    const testing::ProgramRun run = runOnFontFile(place, {"-n", "--check", "font.bin"}, directory.path());
    const std::uint64_t fileSize = font.size();
    EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 3) << label << ": status " << run.exitStatus;
    EXPECT_EQ(run.standardOutput, plain.standardOutput) << label;
    EXPECT_FALSE(holdsSanitizerReport(run.standardError)) << label << ":\n" << run.standardError;
    const std::size_t countLine = run.standardError.rfind("font.bin: ");
    EXPECT_TRUE(countLine == 0 || (countLine != std::string::npos && run.standardError[countLine - 1] == '\n'))
        << label << ": " << run.standardError;
    if (countLine != std::string::npos) {
        const std::string last = run.standardError.substr(countLine);
        EXPECT_NE(last.find(" warning"), std::string::npos) << label << ": " << last;
        EXPECT_NE(last.find(" note"), std::string::npos) << label << ": " << last;
    }
    EXPECT_LE(run.standardError.size(), reportAllowance + reportSizeMultiple * fileSize + plain.standardError.size())
        << label << ": findings of " << run.standardError.size() << " bytes for a file of " << fileSize;
    if (measuresMemory(place)) {
        EXPECT_LT(run.peakMemoryBytes, memoryAllowance + sizeMultiple * fileSize)
            << label << ": peak memory of " << run.peakMemoryBytes << " bytes for a file of " << fileSize;
    }
}

Bytes patternBytes(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 151 + 7);
    return bytes;
}

// The codes of every supported format, as the header's 16-bit field holds them.
constexpr auto supportedFormats = [] {
    std::array<std::uint16_t, std::size(testing::allTextureFormats)> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = testing::codeOf(testing::allTextureFormats[i]);
    return codes;
}();

// A file holding one block of each known tag, with 40 bytes of other data
// behind, so that a reader running past its block finds something to read.
Bytes bodyOf(std::string_view tag) {
    if (tag == "WID1") return widthBlockBodyOfBytes(0, 9, patternBytes(20));
    if (tag == "MAP1") return mapBlockBody(2, 60, 70, 11, patternBytes(22));
    if (tag == "GLY1") return glyphBlockBody(glyphSheetFields(1, 8, 8, 0), patternBytes(64));
    return patternBytes(16);
}

TEST(HostileInputEndToEnd, BlockSizesBelowEightOrBeyondTheSignedRange) {
    for (const std::string_view tag : {"INF1", "WID1", "GLY1", "MAP1"}) {
        for (std::uint32_t size :
             {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0x80000000u, 0x80000001u, 0xfffffff8u, 0xffffffffu}) {
            const Bytes font = FontWriter().block(tag, bodyOf(tag), size).block("INF1").raw(patternBytes(40)).bytes();
            expectWellBehavedRun(font, std::string(tag) + " of block size " + std::to_string(size));
        }
    }
}

struct Grid {
    std::uint16_t glyphsPerRow, rowsPerSheet;
};

void expectWellBehavedGlyphBlock(std::uint16_t format, std::uint16_t sheetWidth, std::uint16_t sheetHeight,
                                 std::uint32_t lastGlyph, Grid grid) {
    expectWellBehavedRun(FontWriter()
                             .block("GLY1", glyphBlockBody(glyphSheetFields(format, sheetWidth, sheetHeight, lastGlyph,
                                                                            grid.glyphsPerRow, grid.rowsPerSheet),
                                                           patternBytes(64)))
                             .bytes(),
                         "format " + std::to_string(format) + ", sheets of " + std::to_string(sheetWidth) + " x " +
                             std::to_string(sheetHeight) + ", grid " + std::to_string(grid.glyphsPerRow) + " x " +
                             std::to_string(grid.rowsPerSheet) + ", last glyph " + std::to_string(lastGlyph));
}

TEST(HostileInputEndToEnd, GlyphHeadersWithZeroGrids) {
    for (const std::uint16_t format : supportedFormats) {
        for (const Grid grid : {Grid{0, 0}, Grid{0, 16}, Grid{16, 0}}) {
            for (const std::uint32_t lastGlyph : {0u, 1u, 255u, 0xfffffffeu, 0xffffffffu}) {
                expectWellBehavedGlyphBlock(format, 8, 8, lastGlyph, grid);
            }
        }
    }
}

TEST(HostileInputEndToEnd, GlyphHeadersWithTheLargestGlyphCounts) {
    for (const std::uint16_t format : supportedFormats) {
        for (const Grid grid : {Grid{1, 1}, Grid{16, 16}, Grid{65535, 65535}}) {
            for (const std::uint32_t lastGlyph : {0xfffffffeu, 0xffffffffu}) {
                expectWellBehavedGlyphBlock(format, 8, 8, lastGlyph, grid);
            }
        }
    }
}

TEST(HostileInputEndToEnd, GlyphHeadersWithHugeSheetsAndManySheets) {
    for (const std::uint16_t format : supportedFormats) {
        for (const std::uint32_t lastGlyph : {0u, 15u, 65535u, 0x7fffffffu, 0xfffffffeu}) {
            expectWellBehavedGlyphBlock(format, 65535, 65535, lastGlyph, Grid{1, 1});
        }
        expectWellBehavedGlyphBlock(format, 65535, 1, 40000, Grid{1, 1});
        expectWellBehavedGlyphBlock(format, 0, 65535, 32766, Grid{1, 1});
        // Payloads just inside and just beyond 16 MiB with almost nothing of them in the file.
        for (const std::uint16_t sheetHeight : {2047, 2048, 2056}) {
            expectWellBehavedGlyphBlock(format, 4096, sheetHeight, 0, Grid{1, 1});
        }
    }
}

TEST(HostileInputEndToEnd, MapAndWidthBlocksClaimingMoreEntriesThanTheFileHolds) {
    for (const std::uint16_t method : {0, 1, 2, 3, 7}) {
        for (const std::uint16_t lastCode : {0, 65535}) {
            expectWellBehavedRun(FontWriter().block("MAP1", mapBlockBody(method, 0, lastCode, 65535)).bytes(),
                                 "map method " + std::to_string(method) + " to " + std::to_string(lastCode) +
                                     " with 65535 entries in a tiny file");
        }
    }
    expectWellBehavedRun(FontWriter().block("MAP1", mapBlockBody(2, 65535, 0, 65535, patternBytes(10))).bytes(),
                         "table map over a reversed full range");
    expectWellBehavedRun(FontWriter().block("WID1", widthBlockBodyOfBytes(0, 65535)).bytes(),
                         "widths 0 to 65535 in a tiny file");
    expectWellBehavedRun(FontWriter()
                             .block("WID1", widthBlockBodyOfBytes(0, 65535), 12)
                             .block("WID1", widthBlockBodyOfBytes(0, 65535), 12)
                             .bytes(),
                         "two width blocks 0 to 65535 in a tiny file");
    expectWellBehavedRun(FontWriter().block("WID1", widthBlockBodyOfBytes(65535, 0)).bytes(), "widths 65535 down to 0");
}

TEST(HostileInputEndToEnd, ManyTinyOverlappingBlocksEachClaimingHugeContents) {
    // Blocks of 16 bytes whose headers ask for full-range tables and the most
    // entries, each reading on over all the blocks behind it.
    for (const std::uint16_t method : {0, 2, 3}) {
        FontWriter writer;
        for (int block = 0; block < 2048; ++block) writer.block("MAP1", mapBlockBody(method, 0, 65535, 65535));
        expectWellBehavedRun(writer.bytes(), "2048 map blocks of method " + std::to_string(method));
    }
    {
        // Width blocks of 8 bytes: each one's index range is the next block's
        // tag, 0 to 65535, and its entries are the blocks behind it.
        FontWriter writer;
        for (int pair = 0; pair < 32; ++pair) {
            writer.block("WID1", {}, 8).block(std::string("\0\0\xff\xff", 4), {}, 8);
        }
        expectWellBehavedRun(writer.bytes(), "32 overlapping width blocks of 65536 entries each");
    }
    for (const std::uint16_t format : supportedFormats) {
        FontWriter writer;
        for (int block = 0; block < 64; ++block) {
            writer.block("GLY1", glyphBlockBody(glyphSheetFields(format, 65535, 65535, 0xfffffffeu), {}), 32);
        }
        expectWellBehavedRun(writer.bytes(), "64 glyph blocks of huge sheets, format " + std::to_string(format));
    }
}

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Blocks of one kind, each reading on over all the blocks behind it, share
// one allowance: what they take together stays a share of the file's size.
TEST(HostileInputEndToEnd, OverlappingBlocksOfEachKindShareOneAllowance) {
    struct Case {
        std::string kind;
        Bytes font;
        std::string blockLine;  // the report line of every block
        std::size_t blocks;
        std::string firstRefusal;  // a whole line on standard error
        std::size_t reportBytesBelow;
        std::uint64_t ddsSize;  // 0: no image
    };
    std::vector<Case> cases;
    {
        // 64 glyph blocks of 32 bytes, each asking for a 16 MiB payload that
        // the file does not hold: the first one's image is written, the
        // others are refused instead of writing 16 MiB each.
        FontWriter writer;
        for (int block = 0; block < 64; ++block)
            writer.block("GLY1", glyphBlockBody(glyphSheetFields(1, 4096, 4095, 0), {}), 32);
        cases.push_back({"glyphs", writer.bytes(), "Read GLY1\n", 64,
                         "fontsheet: glyph block at offset 64 (0x40): payload of 16777216 bytes after 16777216 taken by "
                         "earlier glyph blocks exceeds the 16781376 this file allows; no image written",
                         64 * 200, 128u + 4096u * 4096u});
    }
    {
        // 256 map blocks of 16 bytes, each asking for 65535 pairs. Together
        // they read twice the file's size in entries; the later blocks read
        // none.
        FontWriter writer;
        for (int block = 0; block < 256; ++block) writer.block("MAP1", mapBlockBody(3, 0, 65535, 65535));
        cases.push_back({"maps", writer.bytes(), "map method 3 range 0 to 65535, count 65535\n", 256,
                         "fontsheet: map block at offset 4080 (0xff0): the map blocks of this file have read twice its size "
                         "in entries; the last 65535 of 65535 entries are not read",
                         256 * 60, 0});
    }
    {
        // 4000 width blocks of 12 bytes, each claiming the full index range:
        // every entry is printed, so together they print no more than the
        // file's size allows, eleven bytes an entry at the most and a few
        // lines a block.
        FontWriter writer;
        for (int block = 0; block < 4000; ++block) writer.block("WID1", widthBlockBodyOfBytes(0, 65535), 12);
        const std::size_t size = writer.size();
        cases.push_back({"widths", writer.bytes(), "Read WID1\n", 4000,
                         "fontsheet: width block at offset 80 (0x50): the width blocks of this file have printed 113568 "
                         "entries, as many as its size allows; the last 65536 of 65536 entries are not read",
                         11 * (65536 + size) + 40 * 4000, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        expectWellBehavedRun(c.font, std::to_string(c.blocks) + " overlapping blocks of " + c.kind);
        const testing::TemporaryDirectory directory;
        const testing::ProgramRun run = testing::runOnFont(c.font, directory);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(occurrences(run.standardOutput, c.blockLine), c.blocks);
        EXPECT_LT(run.standardOutput.size(), c.reportBytesBelow);
        EXPECT_NE(run.standardError.find(c.firstRefusal + "\n"), std::string::npos)
            << run.standardError.substr(0, 2000);
        if (c.kind == "glyphs") {
            EXPECT_EQ(occurrences(run.standardError, "no image written"), c.blocks - 1);
        }
        if (c.ddsSize != 0) {
            EXPECT_EQ(std::filesystem::file_size(directory / "out.dds"), c.ddsSize);
        } else {
            EXPECT_FALSE(std::filesystem::exists(directory / "out.dds"));
        }
    }
}

// Under an emulator every run costs far more: there the cut files take every
// third length only.
std::size_t lengthStride() {
    const char* override = std::getenv("FONTSHEET_UNDER_TEST");
    return override != nullptr && *override != '\0' ? 3 : 1;
}

void expectWellBehavedWhenCut(const std::string& name, const Bytes& font, RunPlace place = RunPlace::process) {
    for (std::size_t length = 32; length < font.size(); length += length < 72 ? lengthStride() : 37) {
        expectWellBehavedRun(Bytes(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(length)),
                             name + " cut to " + std::to_string(length) + " bytes", place);
    }
}

TEST(HostileInputEndToEnd, WidthAndMapBlocksCutShortInsideTheirHeadersAndEntries) {
    expectWellBehavedWhenCut("widths",
                             FontWriter().block("WID1", widthBlockBodyOfBytes(0, 9, patternBytes(20))).bytes());
    expectWellBehavedWhenCut("table map",
                             FontWriter().block("MAP1", mapBlockBody(2, 60, 70, 11, patternBytes(22))).bytes());
    expectWellBehavedWhenCut("sparse map",
                             FontWriter().block("MAP1", mapBlockBody(3, 0, 200, 5, patternBytes(20))).bytes());
    expectWellBehavedWhenCut("linear map", FontWriter().block("MAP1", mapBlockBody(0, 32, 126, 0)).bytes());
}

// Every cut runs inside the test process; a cut in the header and one in the
// payload of each format also run as processes, whose memory is measured.
TEST(HostileInputEndToEnd, GlyphBlocksCutShortInsideTheirHeadersAndPayloads) {
    for (const std::uint16_t format : supportedFormats) {
        const std::string name = "glyphs of format " + std::to_string(format);
        const Bytes font = FontWriter()
                               .block("GLY1", glyphBlockBody(glyphSheetFields(format, 16, 16, 3, 2, 2),
                                                             patternBytes(512)))
                               .bytes();
        expectWellBehavedWhenCut(name, font, RunPlace::testProcess);
        for (const std::size_t length : {std::size_t{56}, font.size() - 200}) {
            expectWellBehavedRun(Bytes(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(length)),
                                 name + " cut to " + std::to_string(length) + " bytes, in a process of its own");
        }
    }
}

TEST(HostileInputEndToEnd, FilesOfZeroToFortyBytes) {
    const Bytes blocky = FontWriter().block("GLY1", glyphBlockBody(glyphSheetFields(0, 8, 8, 0), {})).bytes();
    const Bytes widths = FontWriter().block("WID1", widthBlockBodyOfBytes(0, 65535)).bytes();
    for (std::size_t length = 0; length <= 40; length += lengthStride()) {
        expectWellBehavedRun(Bytes(length, 0), std::to_string(length) + " zero bytes");
        expectWellBehavedRun(Bytes(length, 0xff), std::to_string(length) + " bytes of 0xff");
        expectWellBehavedRun(
            Bytes(blocky.begin(), blocky.begin() + static_cast<std::ptrdiff_t>(std::min(length, blocky.size()))),
            "a glyph block cut to " + std::to_string(length) + " bytes");
        expectWellBehavedRun(
            Bytes(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(std::min(length, widths.size()))),
            "a width block cut to " + std::to_string(length) + " bytes");
    }
}

TEST(HostileInputEndToEnd, RandomBytesWithAndWithoutKnownTags) {
    std::mt19937 random(20261220);
    const std::string_view tags[] = {"INF1", "WID1", "GLY1", "MAP1"};
    for (int file = 0; file < 40; ++file) {
        Bytes font(32 + random() % 4096);
        for (std::uint8_t& byte : font) byte = static_cast<std::uint8_t>(random());
        if (file % 2 == 1) {
            // Plant known tags with small sizes so that the readers see the noise.
            for (std::size_t at = 32; at + 8 <= font.size(); at += 8 + random() % 64) {
                const std::string_view tag = tags[random() % 4];
                std::copy(tag.begin(), tag.end(), font.begin() + static_cast<std::ptrdiff_t>(at));
                const std::uint32_t size = 8 + random() % 64;
                Bytes sizeBytes;
                appendBigEndian32(sizeBytes, size);
                std::copy(sizeBytes.begin(), sizeBytes.end(), font.begin() + static_cast<std::ptrdiff_t>(at + 4));
                at += size - 8;
            }
        }
        expectWellBehavedRun(font, "random file " + std::to_string(file));
    }
}

#if defined(FONTSHEET_HOSTILE_DIRECTORY)
TEST(HostileInputEndToEnd, EveryKeptRegressionFileRunsCleanly) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(FONTSHEET_HOSTILE_DIRECTORY)) {
        if (entry.is_regular_file() && entry.path().extension() == ".fsh") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) expectWellBehavedRun(testing::readFile(path), path.filename().string());
}
#endif

// A font of 2 GiB that is mostly a hole in a sparse file: the check walks its
// blocks by their sizes as the run does, so it reads no more of it and needs
// no more memory than the plain run.
TEST(HostileInputEndToEnd, ACheckOverAHugeSparseFontReadsOnlyItsBlocks) {
    const testing::TemporaryDirectory directory;
    constexpr std::uint32_t holeSize = 2147483640;
    const Bytes blocks = FontWriter()
                             .block("WID1", testing::widthBlockBody({{0, 8}}))
                             .block("GLY1", glyphBlockBody(glyphSheetFields(1, 8, 8, 0), patternBytes(64)))
                             .block("MAP1", testing::linearMapBody(65, 65))
                             .bytes();
    Bytes font = FontWriter().block("INF1", {}, holeSize).bytes();
    const std::filesystem::path path = directory / "font.bin";
    testing::writeFile(path, font);
    std::filesystem::resize_file(path, std::uint64_t{32} + holeSize);
    {
        std::ofstream tail(path, std::ios::binary | std::ios::app);
        tail.write(reinterpret_cast<const char*>(blocks.data()) + 32, static_cast<std::streamsize>(blocks.size() - 32));
    }
    const auto run = testing::runProgram({"-n", "--check", "font.bin"}, directory.path(), hangLimit);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "font.bin: 0 warnings, 0 notes\n");
    if (testing::peakMemoryIsMeasured()) {
        EXPECT_LT(run.peakMemoryBytes, memoryAllowance) << "peak memory of " << run.peakMemoryBytes << " bytes";
    }
}

}  // namespace
}  // namespace fontsheet
