#include "maps/map_block_reader.hpp"

#include <cstddef>
#include <memory>

#include "common/report_stream.hpp"
#include "common/stream_reading.hpp"
#include "maps/code_map.hpp"

namespace fontsheet {
namespace {

struct TableEntry {
    BigEndian16 glyph;
};
static_assert(sizeof(TableEntry) == 2);

struct SparseEntry {
    BigEndian16 code;
    BigEndian16 glyph;
};
static_assert(sizeof(SparseEntry) == 4);

// Hands the complete entries among the next `count` to `store`, in file
// order, reading a chunk at a time and stopping at the end of the file.
template <typename Entry, typename Store>
void forEachEntry(std::istream& font, std::uint32_t count, Store store) {
    constexpr std::uint32_t chunkEntries = 4096;
    Entry chunk[chunkEntries];
    std::uint32_t position = 0;
    while (position < count) {
        const std::uint32_t wanted = count - position < chunkEntries ? count - position : chunkEntries;
        const std::size_t complete = readUpTo(font, chunk, wanted * sizeof(Entry)) / sizeof(Entry);
        for (std::size_t i = 0; i < complete; ++i) store(position + static_cast<std::uint32_t>(i), chunk[i]);
        if (complete < wanted) return;
        position += wanted;
    }
}

void printMapLine(const MapBlockHeader& header) {
    printText("map method ");
    printUnsigned(header.mapMethod.value());
    printText(" range ");
    printUnsigned(header.firstCode.value());
    printText(" to ");
    printUnsigned(header.lastCode.value());
    printText(", count ");
    printUnsigned(header.entryCount.value());
    endLine();
}

}  // namespace

void readMapBlock(std::istream& font) {
    MapBlockHeader header{};
    readUpTo(font, &header, sizeof header);
    printMapLine(header);

    const std::uint16_t first = header.firstCode.value();
    const std::uint16_t last = header.lastCode.value();
    const std::uint32_t entryCount = header.entryCount.value();
    switch (header.mapMethod.value()) {
        case linearMapMethod:
            codeMapRegistry.addMap(std::make_unique<LinearCodeMap>(first, last));
            break;
        case tableMapMethod: {
            auto table = std::make_unique<TableCodeMap>(first, last);
            // Entries past the table's last position are read and dropped.
            forEachEntry<TableEntry>(font, entryCount, [&](std::uint32_t position, const TableEntry& entry) {
                table->setEntry(static_cast<std::int32_t>(position), entry.glyph.value());
            });
            codeMapRegistry.addMap(std::move(table));
            break;
        }
        case sparseMapMethod: {
            auto sparse = std::make_unique<SparseCodeMap>(first, last);
            forEachEntry<SparseEntry>(font, entryCount, [&](std::uint32_t, const SparseEntry& entry) {
                sparse->setGlyphIndex(entry.code.value(), entry.glyph.value());
            });
            codeMapRegistry.addMap(std::move(sparse));
            break;
        }
        default:
            break;  // the line above is the block's only trace
    }
}

}  // namespace fontsheet
