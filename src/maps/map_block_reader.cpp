#include "maps/map_block_reader.hpp"

#include <cstddef>
#include <memory>
#include <string>

#include "common/diagnostics.hpp"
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
// Returns how many there were.
template <typename Entry, typename Store>
std::uint32_t forEachEntry(std::istream& font, std::uint32_t count, Store store) {
    constexpr std::uint32_t chunkEntries = 4096;
    Entry chunk[chunkEntries];
    std::uint32_t position = 0;
    while (position < count) {
        const std::uint32_t wanted = count - position < chunkEntries ? count - position : chunkEntries;
        const std::size_t complete = readUpTo(font, chunk, wanted * sizeof(Entry)) / sizeof(Entry);
        for (std::size_t i = 0; i < complete; ++i) store(position + static_cast<std::uint32_t>(i), chunk[i]);
        if (complete < wanted) return position + static_cast<std::uint32_t>(complete);
        position += wanted;
    }
    return count;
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
    const std::string prefix = "map block at offset " + std::to_string(static_cast<std::int64_t>(font.tellg())) + ": ";
    MapBlockHeader header{};
    const std::size_t headerRead = readUpTo(font, &header, sizeof header);
    printMapLine(header);
    if (headerRead < sizeof header) {
        printDiagnostic(prefix + "the file ends " + std::to_string(headerRead) +
                        " bytes into the 16-byte header; the rest is taken as zero");
    }
    const auto reportShortEntries = [&](std::uint32_t complete, std::uint32_t count) {
        if (complete < count) {
            printDiagnostic(prefix + "the file ends after " + std::to_string(complete) + " of " +
                            std::to_string(count) + " entries; the rest are not stored");
        }
    };

    const std::uint16_t first = header.firstCode.value();
    const std::uint16_t last = header.lastCode.value();
    const std::uint32_t entryCount = header.entryCount.value();
    switch (header.mapMethod.value()) {
        case linearMapMethod:
            codeMapRegistry.addMap(std::make_unique<LinearCodeMap>(first, last));
            break;
        case tableMapMethod: {
            auto table = std::make_unique<TableCodeMap>(first, last);
            const auto positions = static_cast<std::uint32_t>(table->positionCount());
            if (entryCount > positions) {
                printDiagnostic(prefix + std::to_string(entryCount) + " entries for a table of " +
                                std::to_string(positions) + " codes; the last " +
                                std::to_string(entryCount - positions) + " are not stored");
            }
            // Entries past the table's last position are read and dropped.
            const std::uint32_t complete =
                forEachEntry<TableEntry>(font, entryCount, [&](std::uint32_t position, const TableEntry& entry) {
                    table->setEntry(static_cast<std::int32_t>(position), entry.glyph.value());
                });
            reportShortEntries(complete, entryCount);
            codeMapRegistry.addMap(std::move(table));
            break;
        }
        case sparseMapMethod: {
            auto sparse = std::make_unique<SparseCodeMap>(first, last);
            const std::uint32_t complete =
                forEachEntry<SparseEntry>(font, entryCount, [&](std::uint32_t, const SparseEntry& entry) {
                    sparse->setGlyphIndex(entry.code.value(), entry.glyph.value());
                });
            reportShortEntries(complete, entryCount);
            codeMapRegistry.addMap(std::move(sparse));
            break;
        }
        default:
            break;  // the line above is the block's only trace
    }
}

}  // namespace fontsheet
