#include "driver/block_walker.hpp"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "common/diagnostics.hpp"
#include "common/report_stream.hpp"
#include "common/run_status.hpp"
#include "common/stream_reading.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "maps/map_block_reader.hpp"
#include "metrics/glyph_report.hpp"
#include "metrics/width_block_reader.hpp"

namespace fontsheet {
namespace {

using BlockReader = void (*)(std::istream&);

struct DispatchEntry {
    std::array<char, 4> tag;
    BlockReader reader;  // nullptr: reported and passed over
};

constexpr DispatchEntry dispatchTable[] = {
    {{'I', 'N', 'F', '1'}, nullptr},
    {{'W', 'I', 'D', '1'}, readWidthBlock},
    {{'G', 'L', 'Y', '1'}, readGlyphBlock},
    {{'M', 'A', 'P', '1'}, readMapBlock},
};

const DispatchEntry* entryFor(const char (&tag)[4]) {
    for (const DispatchEntry& entry : dispatchTable) {
        if (std::memcmp(entry.tag.data(), tag, 4) == 0) return &entry;
    }
    return nullptr;
}

std::string_view printableTag(const char (&tag)[4]) {
    const void* zero = std::memchr(tag, 0, 4);
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - tag) : 4;
    return {tag, length};
}

void seekTo(std::istream& font, std::int64_t position) {
    font.clear();
    font.seekg(static_cast<std::streamoff>(position), std::ios::beg);
}

}  // namespace

std::size_t walkBlocks(std::istream& font) {
    std::size_t knownBlocks = 0;
    std::int64_t blockStart = fileHeaderSize;
    for (;;) {
        seekTo(font, blockStart);
        BlockHeader header{};
        if (readUpTo(font, &header, sizeof header) < sizeof header) break;
        const std::uint32_t blockSize = header.blockSize.value();

        seekTo(font, blockStart);
        printText("Read ");
        printText(printableTag(header.tag));
        endLine();
        if (const DispatchEntry* entry = entryFor(header.tag)) {
            ++knownBlocks;
            if (entry->reader != nullptr) entry->reader(font);
        }

        // A size below 8 would overlap or repeat this header, one past the
        // signed 32-bit range would seek backwards: either way the next block
        // can't be found.
        if (blockSize < sizeof(BlockHeader) || blockSize > largestBlockSize) {
            printDiagnostic("block at offset " + std::to_string(blockStart) + " has invalid size " +
                            std::to_string(blockSize) + "; stopping");
            break;
        }
        blockStart += blockSize;
    }
    printGlyphReport();
    return knownBlocks;
}

void resetRunState() {
    resetReportState();
    resetGlyphLayout();
    resetCodeMapRegistry();
    resetMapBlockReader();
    resetWidthTable();
    resetRunStatus();
}

}  // namespace fontsheet
