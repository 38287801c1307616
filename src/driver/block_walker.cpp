/*
 * Walks a font file block by block, starting behind the file header. blockAt finds a block,
 * readBlock picks the reader by its kind, and the block's size leads to the next one. The walk
 * ends when blockAt finds nothing more or a size is invalid; the glyph report follows in both
 * cases.
 */
#include "driver/block_walker.hpp"

#include <cstring>
#include <string>
#include <string_view>

#include "common/diagnostics.hpp"
#include "common/failure.hpp"
#include "common/font_model.hpp"
#include "common/report_stream.hpp"
#include "common/run_context.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "maps/map_block_reader.hpp"
#include "metrics/glyph_report.hpp"
#include "metrics/width_block_reader.hpp"

namespace fontsheet {
namespace {

std::string_view printableTag(const char (&tag)[4]) {
    // Four non-zero characters leave no room for a terminator, hence the bounded search; 'A', 'B',
    // 0, 0 gives length 2. The view points into the caller's tag.
    const void* zero = std::memchr(tag, 0, 4);
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - tag) : 4;
    return {tag, length};
}

void readBlock(std::istream& font, const BlockPlace& block, FontContents& contents, SheetSinks sinks) {
    switch (blockKindOf(block)) {
    case BlockKind::glyphs:
        readGlyphBlock(font, contents, sinks);
        break;
    case BlockKind::widths:
        readWidthBlock(font, contents);
        break;
    case BlockKind::maps:
        readMapBlock(font, contents);
        break;
    // Counted as known by walkBlocks, though nothing is read from it here.
    case BlockKind::information:
    case BlockKind::unknown:
        break;
    }
}

}  // namespace

std::size_t walkBlocks(std::istream& font, FontContents& contents, SheetSinks sinks) {
    std::size_t knownBlocks = 0;
    std::int64_t blockStart = fileHeaderSize;
    while (const std::optional<BlockPlace> block = blockAt(font, blockStart)) {
        printText("Read ");
        printFontText(printableTag(block->tag));
        endLine();
        if (blockKindOf(*block) != BlockKind::unknown) ++knownBlocks;
        readBlock(font, *block, contents, sinks);

        // Tested after the reading, so a block of invalid size still reaches its reader; only the
        // step to the next block is refused.
        if (!block->sizeValid()) {
            tell(fontNote("block at " + offsetText(static_cast<std::uint64_t>(blockStart)) + " has invalid size " +
                          std::to_string(block->size) + "; stopping"));
            break;
        }
        // Sizes count from the block's own start: from 32, a size of 48 leads to 80.
        blockStart += block->size;
    }
    printGlyphReport(contents);
    return knownBlocks;
}

}  // namespace fontsheet
