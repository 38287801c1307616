/*
 * Walks a font's blocks from behind the file header and keeps the place of each, plus a few header
 * fields of glyph, width and map blocks. parseFont seeks to a block, reads at most 32 bytes,
 * chooses the record by the tag and steps on by the block's own size field. The walk ends where
 * fewer than 8 bytes are left or at a size it cannot step over.
 */
#pragma once
// Temporary: the subset of the font model the rewrite reads, until the
// shared parse layer is in place.

#include <cstring>
#include <istream>
#include <variant>
#include <vector>

#include "common/stream_reading.hpp"
#include "driver/block_walker.hpp"
#include "glyphs/glyph_block_header.hpp"
#include "maps/map_block_reader.hpp"
#include "metrics/width_block_reader.hpp"

namespace fontsheet {

struct ReadAllowances {};

struct StoredWidthEntry {
    std::uint8_t leftOffset;
    std::uint8_t width;
};

struct BlockPlace {
    std::int64_t offset = 0;
    char tag[4] = {};
    std::uint32_t size = 0;
    // A size of 0 would keep the walk at the same offset for ever, and one below the header's size
    // would step into the block itself.
    bool sizeValid() const { return size >= sizeof(BlockHeader) && size <= largestBlockSize; }
};

struct GlyphBlockRecord {
    GlyphLayout layout{};
    std::uint64_t payloadOffset = 0;
    std::uint64_t bytesBehindHeader = 0;
};
struct WidthBlockRecord {
    std::vector<StoredWidthEntry> entries;
};
struct MapBlockRecord {
    std::uint16_t mapMethod = 0;
};
struct BlockRecord {
    BlockPlace place;
    std::variant<std::monostate, GlyphBlockRecord, WidthBlockRecord, MapBlockRecord> body;
};
struct FontModel {
    std::vector<BlockRecord> blocks;
    bool stoppedAtInvalidSize = false;
};

inline FontModel parseFont(std::istream& font, ReadAllowances&) {
    FontModel model;
    font.clear();
    font.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(font.tellg());
    std::int64_t offset = fileHeaderSize;
    while (true) {
        // A short read leaves the stream failed, and a failed stream does not seek, so the state
        // is cleared first.
        font.clear();
        font.seekg(offset);
        std::uint8_t bytes[32] = {};
        const std::size_t got = readUpTo(font, bytes, sizeof bytes);
        if (got < 8) break;
        BlockRecord block;
        block.place.offset = offset;
        std::memcpy(block.place.tag, bytes, 4);
        block.place.size = readBigEndian32(bytes + 4);
        if (std::memcmp(bytes, "GLY1", 4) == 0) {
            GlyphBlockHeader header;
            std::memcpy(&header, bytes, 32);
            GlyphBlockRecord record;
            record.layout = toHostOrder(header);
            record.payloadOffset = static_cast<std::uint64_t>(offset) + 32;
            record.bytesBehindHeader = fileSize > record.payloadOffset ? fileSize - record.payloadOffset : 0;
            block.body = record;
        } else if (std::memcmp(bytes, "WID1", 4) == 0) {
            WidthBlockRecord record;
            const unsigned first = readBigEndian16(bytes + 8), last = readBigEndian16(bytes + 10);
            // The entries are counted, not read: first 32 and last 126 give 95 zeroed ones.
            if (last >= first) record.entries.resize(last - first + 1);
            block.body = record;
        } else if (std::memcmp(bytes, "MAP1", 4) == 0) {
            block.body = MapBlockRecord{readBigEndian16(bytes + 8)};
        }
        // A block with an invalid size is recorded before the walk stops, so it is the last in the
        // list.
        model.blocks.push_back(block);
        if (!block.place.sizeValid()) {
            model.stoppedAtInvalidSize = true;
            break;
        }
        offset += block.place.size;
    }
    return model;
}

}  // namespace fontsheet
