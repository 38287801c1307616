/*
 * Builds small fonts in memory, walks them, and compares both the printed report and the stored
 * widths with worked-out results. A font writer assembles the blocks, the walk returns the report
 * as text, and a callback variant also hands over the walked contents so that the width table can
 * be inspected. Two things carry over from one width block to the next: the number base of the
 * printed values and the entries appended to the table. Several cases therefore put more than one
 * block in a font, and their order matters. The last test drives the table directly, without a
 * font.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "metrics/width_table.hpp"
#include "support/font_writer.hpp"
#include "support/report_capture.hpp"
#include "support/state_after_walk.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::OffsetWidth;
using testing::unmappedGlyphReport;
using testing::walkInMemory;
using testing::widthBlockBody;

// A width block with an empty range: only switches the report to hexadecimal.
const Bytes switchToHexBlock = widthBlockBody(1, 0, {});
// No entries give an empty line and zero sums. The second line of sums is printed in hexadecimal
// and the base stays that way, so whatever width block follows prints its entries and first sums
// in hexadecimal too.
const std::string switchToHexLines = "Read WID1\n\n0 0 0\n\n0 0 0\n";

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// One width block body and the exact text expected for it, without the "Read WID1" line, which the
// loops put in front.
struct WidthReportCase {
    const char* what;
    // Puts the empty-range block first, so that the same body can be checked in both number bases.
    bool afterHexadecimal;
    Bytes body;
    std::string blockReport;  // the reader's lines
};

// The three sums are the widths, widths plus offsets, and widths minus offsets; the second line
// repeats them times 20 in hexadecimal. For (0, 10) (1, 12) (2, 8) that is 30, 33 and 27, then
// 600, 660 and 540, printed as 258 294 21c. Negative results appear in hexadecimal as 32-bit two's
// complement: -7 as fffffff9, and -7 * 20 = -140 as ffffff74. Each sixth entry ends its line and
// each 36th adds an empty line.
TEST(WidthBlockReader, PrintsEntriesSixToALineWithTheirSums) {
    const std::string sixEntries = repeated("( 1,  2) ", 6) + "\n";
    const WidthReportCase cases[] = {
        {"worked example", false, widthBlockBody({{0, 10}, {1, 12}, {2, 8}}),
         "( 0, 10) ( 1, 12) ( 2,  8) \n30 33 27\n\n258 294 21c\n"},
        {"worked example in hexadecimal", true, widthBlockBody({{0, 10}, {1, 12}, {2, 8}}),
         "( 0,  a) ( 1,  c) ( 2,  8) \n1e 21 1b\n\n258 294 21c\n"},
        {"reversed range: no entries", false, widthBlockBody(5, 4, {{9, 9}}), "\n0 0 0\n\n0 0 0\n"},
        {"one entry", false, widthBlockBody(7, 7, {{3, 4}}), "( 3,  4) \n4 7 1\n\n50 8c 14\n"},
        {"six entries", false, widthBlockBody(std::vector<OffsetWidth>(6, {1, 2})),
         sixEntries + "\n12 18 6\n\nf0 168 78\n"},
        {"36 entries", false, widthBlockBody(std::vector<OffsetWidth>(36, {1, 2})),
         repeated(sixEntries, 6) + "\n\n72 108 36\n\n5a0 870 2d0\n"},
        {"37 entries", false, widthBlockBody(std::vector<OffsetWidth>(37, {1, 2})),
         repeated(sixEntries, 6) + "\n( 1,  2) \n74 111 37\n\n5c8 8ac 2e4\n"},
        {"negative third sum", false, widthBlockBody({{10, 2}, {3, 4}}),
         "(10,  2) ( 3,  4) \n6 19 -7\n\n78 17c ffffff74\n"},
        {"negative third sum in hexadecimal", true, widthBlockBody({{10, 2}, {3, 4}}),
         "( a,  2) ( 3,  4) \n6 13 fffffff9\n\n78 17c ffffff74\n"},
        {"width 255", false, widthBlockBody({{0, 255}}), "( 0, 255) \n255 255 255\n\n13ec 13ec 13ec\n"},
        {"width 255 in hexadecimal", true, widthBlockBody({{255, 255}}), "(ff, ff) \nff 1fe 0\n\n13ec 27d8 0\n"},
    };
    for (const WidthReportCase& widthCase : cases) {
        FontWriter font;
        std::string expected = "Read WID1\n" + widthCase.blockReport;
        if (widthCase.afterHexadecimal) {
            // This block has to come before the one under test, since the base changes only for
            // what is printed after it.
            font.block("WID1", switchToHexBlock);
            expected = switchToHexLines + expected;
        }
        font.block("WID1", widthCase.body);
        EXPECT_EQ(walkInMemory(font.bytes()), expected + unmappedGlyphReport) << widthCase.what;
    }
}

// Entries are stored by arrival, not by the indices a block claims: the second block says 100 to
// 101, yet its entries land at positions 5 and 6. It also prints in hexadecimal, because the first
// block's sums left that base set: width 20 shows as 14.
TEST(WidthBlockReader, BlocksAppendInFileOrderWithTheirOwnCountsAndSums) {
    // Five entries in the first block, so a shared count would break the
    // second block's line after its first entry.
    const Bytes font = FontWriter()
                           .block("WID1", widthBlockBody(5, 9, std::vector<OffsetWidth>(5, {1, 1})))
                           .block("INF1")
                           .block("WID1", widthBlockBody(100, 101, {{2, 20}, {3, 30}}))
                           .bytes();
    std::vector<WidthEntry> entries;
    std::uint64_t size = 0;
    const std::string report = testing::walkInMemoryThen(font, [&](const FontContents& walked) {
        size = walked.widthTable.size();
        // Goes one position past the seven expected entries, so a stray eighth one would change
        // the count.
        for (std::uint16_t position = 0; position < 8; ++position) {
            if (const auto entry = walked.widthTable.entryAt(position)) entries.push_back(*entry);
        }
    });
    EXPECT_EQ(report, "Read WID1\n" + repeated("( 1,  1) ", 5) + "\n5 10 0\n\n64 c8 0\nRead INF1\nRead WID1\n" +
                          "( 2, 14) ( 3, 1e) \n32 37 2d\n\n3e8 44c 384\n" + unmappedGlyphReport);
    EXPECT_EQ(size, 7u);
    // Has to stop the test on a mismatch, because the lines below index into the vector.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].leftOffset, 1);
    EXPECT_EQ(entries[4].width, 1);
    EXPECT_EQ(entries[5].leftOffset, 2);
    EXPECT_EQ(entries[5].width, 20);
    EXPECT_EQ(entries[6].width, 30);
}

// Entry i holds the low byte of i as offset and the high byte as width, so each of the 65536 pairs
// occurs once and position 65535 must give (255, 255).
TEST(WidthBlockReader, TheFullIndexRangeReadsAll65536Entries) {
    std::vector<OffsetWidth> entries(65536);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
    std::uint64_t size = 0;
    WidthEntry last{};
    const std::string report = testing::walkInMemoryThen(
        FontWriter().block("WID1", widthBlockBody(entries)).bytes(), [&](const FontContents& walked) {
            size = walked.widthTable.size();
            // A missing entry becomes a zero one, which then fails the checks for 255 below.
            last = walked.widthTable.entryAt(65535).value_or(WidthEntry{});
        });
    EXPECT_EQ(size, 65536u);
    EXPECT_EQ(last.leftOffset, 255);
    EXPECT_EQ(last.width, 255);
    // 65536 / 6 full lines, one more for the rest, 65536 / 36 empty lines, then the sums.
    const auto lines = static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n'));
    // In order: the "Read WID1" line, the full lines of six, the line with the remaining 4
    // entries, the empty lines after each 36, three lines for the sums, and three for the glyph
    // report at the end.
    EXPECT_EQ(lines, 1 + 10922 + 1 + 1820 + 3 + 3);
    // Widths sum to 256 * (0 + ... + 255), offsets likewise.
    EXPECT_NE(report.find("\n8355840 16711680 0\n\n9f60000 13ec0000 0\n"), std::string::npos);
}

// The claimed index range decides how many entries are read, not the block's size. The bytes of
// "INF1" are 73, 78, 70 and 49, so the widths add up to 2 + 78 + 49 + 0 = 129 and the offsets to
// 144, giving 273 and -15.
TEST(WidthBlockReader, EntriesPastTheBlockComeFromTheBytesBehindIt) {
    // Four entries claimed, one held: the next block's header "INF1" gives two
    // more and its size field the last; that block is still found.
    const Bytes font = FontWriter().block("WID1", widthBlockBody(0, 3, {{1, 2}})).block("INF1", Bytes(4, 0)).bytes();
    EXPECT_EQ(walkInMemory(font),
              "Read WID1\n( 1,  2) (73, 78) (70, 49) ( 0,  0) \n129 273 -15\n\na14 1554 fffffed4\n"
              "Read INF1\n" +
                  std::string(unmappedGlyphReport));
}

// Offset and width each keep their own last value once the bytes run out. With 3, 7, 9 behind the
// indices 0 to 3, the second entry gets offset 9 but still width 7, and the remaining two repeat
// (9, 7). A value that was never read counts as 0.
TEST(WidthBlockReader, AFileEndingInsideTheBlockRepeatsTheLastBytesRead) {
    // Each width block here is the file's last: the file ends where its bytes do.
    const WidthReportCase cases[] = {
        {"cut inside the second entry",
         false,
         {0, 0, 0, 3, 3, 7, 9},
         "( 3,  7) ( 9,  7) ( 9,  7) ( 9,  7) \n28 58 -2\n\n230 488 ffffffd8\n"},
        {"cut before the first width",
         false,
         {0, 0, 0, 2, 5},
         "( 5,  0) ( 5,  0) ( 5,  0) \n0 15 -15\n\n0 12c fffffed4\n"},
        {"no entry byte at all", false, {0, 0, 0, 1}, "( 0,  0) ( 0,  0) \n0 0 0\n\n0 0 0\n"},
        {"cut inside the last index, which reads as 0", false, {0, 2, 0}, "\n0 0 0\n\n0 0 0\n"},
        {"nothing behind the block header: indices 0 to 0", false, {}, "( 0,  0) \n0 0 0\n\n0 0 0\n"},
    };
    for (const WidthReportCase& widthCase : cases) {
        const Bytes font = FontWriter().block("WID1", widthCase.body).bytes();
        EXPECT_EQ(walkInMemory(font), "Read WID1\n" + widthCase.blockReport + unmappedGlyphReport) << widthCase.what;
    }
}

TEST(WidthBlockReader, OverlappingBlocksTogetherPrintOneEntryPerFileByteBeyondOneFullTable) {
    // 300 blocks of 12 bytes, each claiming indices 0 to 65535 and reading on
    // over the ones behind it. The first prints all 65536 entries, the second
    // as many as the file has bytes, the rest none; every block still
    // prints its sums.
    FontWriter writer;
    // The body holds just the two indices, 4 bytes, and the size given for the block is 12, so the
    // next block starts right behind it although the claimed entries run on over it.
    for (int block = 0; block < 300; ++block) writer.block("WID1", widthBlockBody(0, 65535, {}), 12);
    const Bytes font = writer.bytes();
    std::uint64_t size = 0;
    const std::string report =
        testing::walkInMemoryThen(font, [&](const FontContents& walked) { size = walked.widthTable.size(); });
    // The limit is shared by all the blocks: one full table plus one entry per byte of the file.
    EXPECT_EQ(size, 65536u + font.size());
    std::size_t blocks = 0, entries = 0;
    for (std::size_t at = report.find("Read WID1\n"); at != std::string::npos; at = report.find("Read WID1\n", at + 1))
        ++blocks;
    // Cuts off the glyph report, so that only text printed for the width blocks is searched for
    // entries.
    const std::string widthLines = report.substr(0, report.find("Index of A: "));
    // Every printed entry ends in a closing bracket and a space, so counting these pairs counts
    // the entries, which must equal the number the table reports.
    for (std::size_t at = widthLines.find(") "); at != std::string::npos; at = widthLines.find(") ", at + 1)) ++entries;
    EXPECT_EQ(blocks, 300u);
    EXPECT_EQ(entries, size);
    // The third block onwards: no entries, zero sums.
    EXPECT_NE(report.find("Read WID1\n\n0 0 0\n\n0 0 0\nRead WID1\n"), std::string::npos);
}

// The 100 entries past index 65535 raise the size but must not disturb the kept ones. The last of
// them is (99, 0), so position 65535 would no longer read (255, 255) if late entries replaced the
// final slot.
TEST(WidthTable, KeepsTheEntriesOfEveryGlyphIndexAndCountsTheRest) {
    WidthTable table;
    EXPECT_FALSE(table.entryAt(0).has_value());
    for (std::uint32_t i = 0; i < 65536 + 100; ++i)
        table.append({static_cast<std::uint16_t>(i % 256), static_cast<std::uint16_t>(i / 256 % 256)});
    EXPECT_EQ(table.size(), 65636u);
    ASSERT_TRUE(table.entryAt(65535).has_value());
    EXPECT_EQ(table.entryAt(65535)->leftOffset, 255);
    EXPECT_EQ(table.entryAt(65535)->width, 255);
    EXPECT_EQ(table.entryAt(256)->width, 1);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_FALSE(table.entryAt(0).has_value());
}

}  // namespace
}  // namespace fontsheet
