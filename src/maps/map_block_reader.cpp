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

// The complete entries among the next `count`, in file order; the file may
// end before them, or inside one.
template <typename Entry>
std::vector<Entry> readEntries(std::istream& font, std::uint32_t count) {
    const std::uint64_t available = bytesRemaining(font) / sizeof(Entry);
    std::vector<Entry> entries(count < available ? count : static_cast<std::size_t>(available));
    const std::size_t got = readUpTo(font, entries.data(), entries.size() * sizeof(Entry));
    entries.resize(got / sizeof(Entry));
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

void readMapBlock(std::istream& font) {
    const std::string prefix = "map block at offset " + std::to_string(static_cast<std::int64_t>(font.tellg())) + ": ";
    MapBlockHeader header{};
    const std::size_t headerRead = readUpTo(font, &header, sizeof header);
    printMapLine(header);
    if (headerRead < sizeof header) {
        printDiagnostic(prefix + "the file ends " + std::to_string(headerRead) +
                        " bytes into the 16-byte header; the rest is taken as zero");
    }
    const auto reportShortEntries = [&](std::size_t complete, std::uint32_t count) {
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
            const std::vector<TableEntry> entries = readEntries<TableEntry>(font, entryCount);
            reportShortEntries(entries.size(), entryCount);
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
            const std::vector<SparseEntry> entries = readEntries<SparseEntry>(font, entryCount);
            reportShortEntries(entries.size(), entryCount);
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
