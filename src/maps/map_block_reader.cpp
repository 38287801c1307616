#include "maps/map_block_reader.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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

// Entry bytes the map blocks of this run have read. Blocks may overlap, each
// reading on over the blocks behind it, so together they may read at most
// this share of the file; the entries beyond are not read or stored.
std::uint64_t entryBytesRead = 0;
constexpr std::uint64_t entryShareOfFile = 2;

// The complete entries among the first `allowed` of the next `count`, in
// file order; the file may end before them, or inside one. `allowed` is what
// is left of the run's allowance.
template <typename Entry>
std::vector<Entry> readEntries(std::istream& font, std::uint32_t count, std::uint32_t& allowed) {
    const auto [remaining, fileSize] = streamExtent(font);
    const std::uint64_t limit = entryShareOfFile * fileSize;
    const std::uint64_t left = limit > entryBytesRead ? (limit - entryBytesRead) / sizeof(Entry) : 0;
    allowed = left < count ? static_cast<std::uint32_t>(left) : count;
    const std::uint64_t available = remaining / sizeof(Entry);
    std::vector<Entry> entries(allowed < available ? allowed : static_cast<std::size_t>(available));
    const std::size_t got = readUpTo(font, entries.data(), entries.size() * sizeof(Entry));
    entries.resize(got / sizeof(Entry));
    entryBytesRead += entries.size() * sizeof(Entry);
    return entries;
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

void resetMapBlockReader() { entryBytesRead = 0; }

void readMapBlock(std::istream& font) {
    const std::string prefix = "map block at offset " + std::to_string(static_cast<std::int64_t>(font.tellg())) + ": ";
    MapBlockHeader header{};
    const std::size_t headerRead = readUpTo(font, &header, sizeof header);
    printMapLine(header);
    if (headerRead < sizeof header) {
        printDiagnostic(prefix + "the file ends " + std::to_string(headerRead) +
                        " bytes into the 16-byte header; the rest is taken as zero");
    }
    const auto reportShortEntries = [&](std::size_t complete, std::uint32_t allowed, std::uint32_t count) {
        if (complete < allowed) {
            printDiagnostic(prefix + "the file ends after " + std::to_string(complete) + " of " +
                            std::to_string(count) + " entries; the rest are not stored");
        } else if (allowed < count) {
            printDiagnostic(prefix + "the map blocks of this file have read twice its size in entries; the last " +
                            std::to_string(count - allowed) + " of " + std::to_string(count) +
                            " entries are not read");
        }
    };
    std::uint32_t allowed = 0;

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
            const std::vector<TableEntry> entries = readEntries<TableEntry>(font, entryCount, allowed);
            reportShortEntries(entries.size(), allowed, entryCount);
            // Entry i belongs to the smaller code plus i; entries past the
            // last code are read and dropped. Only codes no earlier map
            // answers are filled in: no lookup could reach the others, and a
            // file repeating overlapping blocks would make every one of them
            // cost again.
            const auto smallerCode = static_cast<std::uint16_t>(table->firstCode());
            const auto largerCode = static_cast<std::uint16_t>(table->lastCode());
            for (const std::uint16_t code : codeMapRegistry.unansweredCodesIn(smallerCode, largerCode)) {
                const auto position = static_cast<std::size_t>(code - smallerCode);
                if (position >= entries.size()) break;
                table->setEntry(static_cast<std::int32_t>(position), entries[position].glyph.value());
            }
            codeMapRegistry.addMap(std::move(table));
            break;
        }
        case sparseMapMethod: {
            auto sparse = std::make_unique<SparseCodeMap>(first, last);
            const std::vector<SparseEntry> entries = readEntries<SparseEntry>(font, entryCount, allowed);
            reportShortEntries(entries.size(), allowed, entryCount);
            for (const SparseEntry& entry : entries) {
                // A pair outside the range, or for a code an earlier map
                // answers, can never be looked up.
                const std::uint16_t code = entry.code.value();
                if (!sparse->inRange(code) || codeMapRegistry.isAnswered(code)) continue;
                sparse->setGlyphIndex(code, entry.glyph.value());
            }
            codeMapRegistry.addMap(std::move(sparse));
            break;
        }
        default:
            break;  // the line above is the block's only trace
    }
}

}  // namespace fontsheet
