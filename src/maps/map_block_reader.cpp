#include "maps/map_block_reader.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/diagnostics.hpp"
#include "common/failure.hpp"
#include "common/font_model.hpp"
#include "common/report_stream.hpp"
#include "maps/code_map.hpp"

namespace fontsheet {
namespace {

void printMapLine(const MapBlockRecord& block) {
    printText("map method ");
    printUnsigned(block.mapMethod);
    printText(" range ");
    printUnsigned(block.firstCode);
    printText(" to ");
    printUnsigned(block.lastCode);
    printText(", count ");
    printUnsigned(block.entryCount);
    endLine();
}

}  // namespace

void readMapBlock(std::istream& font, FontContents& contents) {
    CodeMapRegistry& codeMapRegistry = contents.codeMapRegistry;
    const std::string prefix = "map block at " + offsetText(static_cast<std::uint64_t>(font.tellg())) + ": ";
    const MapBlockRecord block = parseMapBlock(font, contents.allowances);
    printMapLine(block);
    if (block.headerBytesRead < sizeof(MapBlockHeader))
        tell(fontNote(prefix + fileEndsInHeader(block.headerBytesRead, sizeof(MapBlockHeader))));
    const std::uint32_t count = block.entryCount;
    const auto reportShortEntries = [&](std::size_t complete) {
        const std::uint32_t allowed = block.entriesAllowed;
        if (complete < allowed) {
            tell(fontNote(prefix + "the file ends after " + std::to_string(complete) + " of " + std::to_string(count) +
                          " entries; the rest are not stored"));
        } else if (allowed < count) {
            tell(fontNote(prefix + "the map blocks of this file have read twice its size in entries; the last " +
                          std::to_string(count - allowed) + " of " + std::to_string(count) + " entries are not read"));
        }
    };

    switch (block.mapMethod) {
    case linearMapMethod:
        codeMapRegistry.addMap(std::make_unique<LinearCodeMap>(block.firstCode, block.lastCode));
        break;
    case tableMapMethod: {
        auto table = std::make_unique<TableCodeMap>(block.firstCode, block.lastCode);
        const auto positions = static_cast<std::uint32_t>(table->positionCount());
        if (count > positions) {
            tell(fontNote(prefix + std::to_string(count) + " entries for a table of " + std::to_string(positions) +
                          " codes; the last " + std::to_string(count - positions) + " are not stored"));
        }
        const std::vector<std::uint16_t>& glyphs = block.tableGlyphs;
        reportShortEntries(glyphs.size());
        // Entry i belongs to the smaller code plus i; entries past the
        // last code are read and dropped. Only codes no earlier map
        // answers are filled in: no lookup could reach the others, and a
        // file repeating overlapping blocks would make every one of them
        // cost again.
        const auto smallerCode = static_cast<std::uint16_t>(table->firstCode());
        const auto largerCode = static_cast<std::uint16_t>(table->lastCode());
        for (const std::uint16_t code : codeMapRegistry.unansweredCodesIn(smallerCode, largerCode)) {
            const auto position = static_cast<std::size_t>(code - smallerCode);
            if (position >= glyphs.size()) break;
            table->setEntry(static_cast<std::int32_t>(position), glyphs[position]);
        }
        codeMapRegistry.addMap(std::move(table));
        break;
    }
    case sparseMapMethod: {
        auto sparse = std::make_unique<SparseCodeMap>(block.firstCode, block.lastCode);
        reportShortEntries(block.sparsePairs.size());
        for (const MapSparsePair& pair : block.sparsePairs) {
            // A pair outside the range, or for a code an earlier map
            // answers, can never be looked up.
            if (!sparse->inRange(pair.code) || codeMapRegistry.isAnswered(pair.code)) continue;
            sparse->setGlyphIndex(pair.code, pair.glyph);
        }
        codeMapRegistry.addMap(std::move(sparse));
        break;
    }
    default:
        break;  // the line above is the block's only trace
    }
}

}  // namespace fontsheet
