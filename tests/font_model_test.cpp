/*
 * Builds small fonts in memory, parses them and checks the block records that come out against the
 * bytes that went in. FontWriter lays down the blocks, modelOf wraps the bytes in a stream and
 * parses them, and a test then looks at a block's place and at the variant body picked for it.
 * Fonts from the hostile directory also go through the full walk, and the model must agree with it
 * on the number of blocks, the width entries and the last glyph layout. The remaining tests cover
 * big-endian fields, which must survive a round trip, and a budget that grows with the file's
 * size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <variant>

#include "common/big_endian.hpp"
#include "common/font_contents.hpp"
#include "common/font_model.hpp"
#include "metrics/width_table.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/state_after_walk.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;

std::istringstream streamOf(const Bytes& font) {
    return std::istringstream(std::string(font.begin(), font.end()), std::ios::in | std::ios::binary);
}

// The stream and the allowances end with this call, so one parse cannot use up what another may
// read, and the model has to stand without its stream.
FontModel modelOf(const Bytes& font) {
    std::istringstream in = streamOf(font);
    ReadAllowances allowances;
    return parseFont(in, allowances);
}

TEST(BigEndianFields, StoreIsTheInverseOfLoad) {
    // All 16-bit values are tried. The first byte is checked by itself because a load and a store
    // that both swapped the bytes would still be inverse to each other.
    for (std::uint32_t value = 0; value <= 0xffff; ++value) {
        std::uint8_t bytes[2];
        writeBigEndian16(bytes, static_cast<std::uint16_t>(value));
        ASSERT_EQ(bytes[0], value >> 8);
        ASSERT_EQ(readBigEndian16(bytes), value);
    }
    // The 32-bit values are picked: both ends of the range, the top bit alone, and 0x12345678,
    // whose four bytes differ, so that it must start with 0x12 and end with 0x78.
    for (const std::uint32_t value : {0u, 1u, 0x12345678u, 0x80000000u, 0xfffffffeu, 0xffffffffu}) {
        std::uint8_t bytes[4];
        writeBigEndian32(bytes, value);
        EXPECT_EQ(bytes[0], value >> 24);
        EXPECT_EQ(bytes[3], value & 0xff);
        EXPECT_EQ(readBigEndian32(bytes), value);
    }
}

TEST(BigEndianFields, AGlyphHeaderGoesToHostOrderAndBackUnchanged) {
    GlyphBlockHeader stored{};
    // The step 37 is odd, so the bytes 1, 38, 75 and so on do not repeat within the header; a
    // field dropped or exchanged on the way shows in the comparison.
    for (std::size_t i = 0; i < sizeof stored; ++i)
        reinterpret_cast<std::uint8_t*>(&stored)[i] = static_cast<std::uint8_t>(i * 37 + 1);
    const GlyphLayout layout = toHostOrder(stored);
    EXPECT_EQ(layout.blockSize, readBigEndian32(stored.blockSize.bytes));
    EXPECT_EQ(layout.tailField, readBigEndian16(stored.tailField.bytes));
    const GlyphBlockHeader again = toFileOrder(layout);
    EXPECT_EQ(std::memcmp(&again, &stored, sizeof stored), 0);
}

TEST(FontModel, GivesEveryBlocksPlaceFieldsAndEntries) {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 8, 8, 0);
    // This value has no other source in the font, so finding it in the layout shows that the field
    // is carried through as stored.
    fields.unknownField = 0xabcd;
    const Bytes font = FontWriter()
                           .block("INF1", Bytes(4, 0))
                           .block("WID1", testing::widthBlockBody(3, 4, {{1, 7}, {2, 9}}))
                           .block("GLY1", testing::glyphBlockBody(fields, Bytes(64, 5)))
                           .block("MAP1", testing::tableMapBody(65, 67, {10, 11, 12}))
                           .block("MAP1", testing::sparseMapBody(0, 100, {{65, 3}, {90, 4}}))
                           .block("XYZ1")
                           .bytes();
    const FontModel model = modelOf(font);
    ASSERT_EQ(model.blocks.size(), 6u);
    EXPECT_FALSE(model.stoppedAtInvalidSize);

    // The first block starts at 32. Each offset is the one before plus that block's whole size:
    // INF1 has 8 bytes of tag and size and 4 of body, so 32 + 12 = 44; GLY1 has a header of 32 and
    // 64 bytes of pixels, so 60 + 96 = 156. Nothing is padded: the second map starts at 178.
    const std::int64_t offsets[] = {32, 44, 60, 156, 178, 202};
    const char* const tags[] = {"INF1", "WID1", "GLY1", "MAP1", "MAP1", "XYZ1"};
    for (std::size_t i = 0; i < model.blocks.size(); ++i) {
        const BlockPlace& place = model.blocks[i].place;
        EXPECT_EQ(place.offset, offsets[i]) << i;
        EXPECT_EQ(std::string(place.tag, 4), tags[i]) << i;
        // The last block has no successor, so its size must reach exactly to the end of the file.
        const std::int64_t next = i + 1 < model.blocks.size() ? offsets[i + 1] : static_cast<std::int64_t>(font.size());
        EXPECT_EQ(place.size, next - offsets[i]) << i;
    }
    // INF1 and XYZ1 get a place but no decoded body, even though INF1 has four bytes of it.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(model.blocks[0].body));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(model.blocks[5].body));

    const auto& widths = std::get<WidthBlockRecord>(model.blocks[1].body);
    EXPECT_EQ(widths.firstIndex, 3);
    EXPECT_EQ(widths.lastIndex, 4);
    EXPECT_EQ(widths.entryCount, 2u);
    ASSERT_EQ(widths.entries.size(), 2u);
    EXPECT_EQ(widths.entries[1].leftOffset, 2);
    EXPECT_EQ(widths.entries[1].width, 9);

    const auto& glyphs = std::get<GlyphBlockRecord>(model.blocks[2].body);
    EXPECT_EQ(glyphs.headerBytesRead, 32u);
    EXPECT_EQ(glyphs.layout.unknownField, 0xabcdu);
    EXPECT_EQ(glyphs.layout.sheetWidth, 8);
    // The block starts at 60 and its header takes 32 bytes, so the pixels start at 92. The count
    // behind the header runs to the end of the file and so includes the blocks that follow, not
    // just these 64 bytes.
    EXPECT_EQ(glyphs.payloadOffset, 92u);
    EXPECT_EQ(glyphs.bytesBehindHeader, font.size() - 92);
    EXPECT_EQ(glyphs.fileSize, font.size());

    const auto& table = std::get<MapBlockRecord>(model.blocks[3].body);
    EXPECT_EQ(table.mapMethod, tableMapMethod);
    EXPECT_EQ(table.firstCode, 65);
    EXPECT_EQ(table.tableGlyphs, (std::vector<std::uint16_t>{10, 11, 12}));
    const auto& sparse = std::get<MapBlockRecord>(model.blocks[4].body);
    ASSERT_EQ(sparse.sparsePairs.size(), 2u);
    EXPECT_EQ(sparse.sparsePairs[1].code, 90);
    EXPECT_EQ(sparse.sparsePairs[1].glyph, 4);
}

TEST(FontModel, BlocksCutShortKeepTheReadersAllowances) {
    // The width entries stop inside the second entry: its missing byte
    // repeats the byte before it in the entry before.
    const FontModel cut = modelOf(FontWriter().block("WID1", testing::widthBlockBodyOfBytes(0, 3, {4, 5, 6})).bytes());
    // Indexes 0 to 3 ask for four entries but only three bytes are there. Entry 0 is (4, 5); entry
    // 1 has its left offset 6 and takes the width 5 from entry 0. The entries behind them are
    // still made, and the last has the left offset 6 too.
    const auto& widths = std::get<WidthBlockRecord>(cut.blocks.at(0).body);
    EXPECT_EQ(widths.entryBytesInFile, 3u);
    ASSERT_EQ(widths.entries.size(), 4u);
    EXPECT_EQ(widths.entries[1].width, 5);
    EXPECT_EQ(widths.entries[3].leftOffset, 6);

    // A map header cut short reads as zeros behind what the file holds.
    const FontModel shortMap = modelOf(FontWriter().raw(testing::bytesOf("MAP1")).raw({0, 0, 0, 40, 0, 2, 0}).bytes());
    // The file ends after 4 bytes of tag, 4 of size, 2 of method and the first byte of the first
    // code: 11 in all. The method is therefore read in full.
    const auto& map = std::get<MapBlockRecord>(shortMap.blocks.at(0).body);
    EXPECT_EQ(map.headerBytesRead, 11u);
    EXPECT_EQ(map.mapMethod, 2);
    EXPECT_EQ(map.firstCode, 0);
    EXPECT_TRUE(map.tableGlyphs.empty());

    // A size below 8 ends the walk after the block.
    const FontModel stopped = modelOf(FontWriter().block("INF1", {}, 3).block("NEXT").bytes());
    // The block with the invalid size 3 is itself kept; NEXT is not reached.
    EXPECT_EQ(stopped.blocks.size(), 1u);
    EXPECT_TRUE(stopped.stoppedAtInvalidSize);
}

// The model reads what the readers read, also on files built to exhaust
// their allowances.
TEST(FontModel, ReadsWhatTheReadersReadOnHostileFiles) {
    for (const auto& entry : std::filesystem::directory_iterator(FONTSHEET_HOSTILE_DIRECTORY)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".fsh") continue;
        const Bytes font = testing::readFile(entry.path());
        const FontModel model = modelOf(font);
        std::uint64_t widthEntries = 0;
        // Starts as zeros, as the walked layout does, so a font without a glyph block compares
        // equal. With several, the last one counts.
        GlyphLayout lastLayout{};
        for (const BlockRecord& block : model.blocks) {
            // Summed over all width blocks, because the walk gives one table for the whole font.
            if (const auto* widths = std::get_if<WidthBlockRecord>(&block.body)) widthEntries += widths->entries.size();
            if (const auto* glyphs = std::get_if<GlyphBlockRecord>(&block.body)) lastLayout = glyphs->layout;
        }
        const testing::TemporaryDirectory directory;
        // The walk runs inside the temporary directory. The scope is declared after the directory
        // and so ends before it.
        const testing::WorkingDirectoryScope scope(directory.path());
        std::uint64_t walkedEntries = 0;
        GlyphLayout walkedLayout{};
        const std::string report = testing::walkInMemoryThen(font, [&](const FontContents& walked) {
            walkedEntries = walked.widthTable.size();
            walkedLayout = walked.glyphLayout;
        });
        std::size_t readLines = 0;
        // The report has one such line for each block. The first search goes without a newline so
        // that a match at the very start is found; later ones must begin a line.
        for (std::size_t at = report.find("Read "); at != std::string::npos; at = report.find("\nRead ", at + 1))
            ++readLines;
        EXPECT_EQ(model.blocks.size(), readLines) << entry.path();
        EXPECT_EQ(widthEntries, walkedEntries) << entry.path();
        EXPECT_EQ(std::memcmp(&lastLayout, &walkedLayout, sizeof lastLayout), 0) << entry.path();
    }
}

}  // namespace
}  // namespace fontsheet

namespace fontsheet {
namespace {

TEST(FileShareBudget, AllowsItsShareOfTheFileAndWhatIsLeftOfIt) {
    // The limit is twice the file's size plus 10, so a file of 100 bytes allows 210. Items of 4
    // bytes then fit 52 times, with 2 bytes left unused, while a request for 7 is granted as it
    // stands.
    FileShareBudget budget(2, 10);
    EXPECT_EQ(budget.limitFor(100), 210u);
    EXPECT_TRUE(budget.fits(210, 100));
    EXPECT_FALSE(budget.fits(211, 100));
    EXPECT_EQ(budget.itemsAllowed(1000, 4, 100), 52u);  // whole items only
    EXPECT_EQ(budget.itemsAllowed(7, 4, 100), 7u);
    // What is taken counts against later requests: 210 - 200 leaves 10, enough for two items of 4
    // bytes.
    budget.take(200);
    EXPECT_EQ(budget.taken(), 200u);
    EXPECT_EQ(budget.leftFor(100), 10u);
    EXPECT_TRUE(budget.fits(10, 100));
    EXPECT_FALSE(budget.fits(11, 100));
    EXPECT_EQ(budget.itemsAllowed(1000, 4, 100), 2u);
    budget.take(20);  // beyond the limit: nothing is left, not a wrapped-round amount
    EXPECT_EQ(budget.leftFor(100), 0u);
    EXPECT_EQ(budget.itemsAllowed(5, 1, 100), 0u);
    EXPECT_FALSE(budget.fits(1, 100));
}

}  // namespace
}  // namespace fontsheet
