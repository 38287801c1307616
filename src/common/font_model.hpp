#pragma once
// The font model: a font's bytes turned into records, block by block, with
// the bounds and allowances the block readers apply, and nothing printed.
// The readers parse a block here and then print and record it; whatever else
// needs a font's blocks (writing a font back, checking its layout) reads
// them here too.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <variant>
#include <vector>

#include "common/file_share_budget.hpp"
#include "common/font_records.hpp"
#include "common/format_limits.hpp"

namespace fontsheet {

// What the blocks of one walk may take, kind by kind. The glyph blocks may
// take, all together, twice the file's size plus largestMissingPayload in
// payload; blocks beyond that are refused. Width blocks print every entry
// they read: together they read at most one entry per byte of the file
// (twice its size in entry bytes) plus one full table, so that a single
// block cut short still reads in full.
struct ReadAllowances {
    FileShareBudget glyphPayload{2, largestMissingPayload};
    FileShareBudget mapEntries{2, 0};
    FileShareBudget widthEntries{2, std::uint64_t{widthTablePositions} * sizeof(StoredWidthEntry)};
};

// Where a block lies and what its 8-byte header says.
struct BlockPlace {
    std::int64_t offset = 0;
    char tag[4] = {};
    std::uint32_t size = 0;  // host order, the 8 header bytes included
    // Whether the walk can go on to a block behind this one: a size below 8
    // overlaps or repeats this header, one past the signed 32-bit range
    // would seek backwards.
    bool sizeValid() const { return size >= sizeof(BlockHeader) && size <= largestBlockSize; }
};

// The block whose header starts at `offset`; nothing when the file ends
// before its 8 header bytes. The stream is left at the block's start.
std::optional<BlockPlace> blockAt(std::istream& font, std::int64_t offset);
// The kinds of block by tag, matched over exactly four bytes,
// case-sensitively. Information blocks and unknown tags are passed over.
enum class BlockKind { unknown, information, glyphs, widths, maps };
BlockKind blockKindOf(const BlockPlace& block);

struct GlyphBlockRecord {
    GlyphLayout layout{};  // header bytes beyond the end of the file are zero
    std::size_t headerBytesRead = 0;  // of the 32; fewer when the file ends inside the header
    std::uint64_t payloadOffset = 0;  // file offset of the payload, right behind the header
    std::uint64_t bytesBehindHeader = 0;  // from the payload's start to the end of the file
    std::uint64_t fileSize = 0;
};

struct WidthBlockRecord {
    std::uint16_t firstIndex = 0;
    std::uint16_t lastIndex = 0;
    std::size_t headerBytesRead = 0;  // of the 12
    std::uint32_t entryCount = 0;  // what the header asks for; 0 when lastIndex < firstIndex
    // The entries the run's allowance let the block read, at most
    // entryCount. An entry byte beyond the end of the file repeats the same
    // byte of the entry before (0 for the block's first entry).
    std::vector<StoredWidthEntry> entries;
    std::uint64_t entryBytesInFile = 0;  // of the entries' bytes, those the file held
};

struct MapSparsePair {
    std::uint16_t code;
    std::uint16_t glyph;
};

struct MapBlockRecord {
    std::uint16_t mapMethod = 0;
    std::uint16_t firstCode = 0;
    std::uint16_t lastCode = 0;
    std::uint16_t entryCount = 0;
    std::size_t headerBytesRead = 0;  // of the 16
    // Whole entries within the run's allowance that the file held, in file
    // order: glyphs of a table map, pairs of a sparse map.
    std::vector<std::uint16_t> tableGlyphs;
    std::vector<MapSparsePair> sparsePairs;
    std::uint32_t entriesAllowed = 0;  // of entryCount, what the allowance let the block read
};

// Each parse starts with the stream at the block's first byte (the tag) and
// takes from `allowances`. A glyph block's parse leaves the stream at its
// payload; the others leave it behind what they read.
GlyphBlockRecord parseGlyphBlock(std::istream& font);
WidthBlockRecord parseWidthBlock(std::istream& font, ReadAllowances& allowances);
MapBlockRecord parseMapBlock(std::istream& font, ReadAllowances& allowances);

struct BlockRecord {
    BlockPlace place;
    // Blocks of other tags hold nothing the model reads.
    std::variant<std::monostate, GlyphBlockRecord, WidthBlockRecord, MapBlockRecord> body;
};

struct FontModel {
    std::vector<BlockRecord> blocks;  // in file order, as the walk visits them
    // The walk stopped at the last block's size (below 8 or beyond the signed
    // 32-bit range) rather than at the end of the file.
    bool stoppedAtInvalidSize = false;
};

// Every block of the font, the walk's way: from offset 32, each block
// `size` bytes behind the one before, until a header is cut short.
FontModel parseFont(std::istream& font, ReadAllowances& allowances);

}  // namespace fontsheet
