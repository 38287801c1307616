/*
 * Walks the blocks of a font stream and turns each into a record in host byte order. blockAt reads
 * a block's tag and size and steps back, so that the parser picked by blockKindOf reads the whole
 * header from its first byte. The width and map parsers draw on allowances that last for the whole
 * walk, so what a block may read depends on the blocks before it. The next block is found from the
 * size in the header, not from where a parser left the stream.
 */
#include "common/font_model.hpp"

#include <cstring>

#include "files/stream_reading.hpp"

namespace fontsheet {
namespace {

void seekTo(std::istream& font, std::int64_t position) {
    // An earlier read that met the end of the file may have left the stream failed, and seekg does
    // nothing on a failed stream.
    font.clear();
    font.seekg(static_cast<std::streamoff>(position), std::ios::beg);
}

// The complete entries among the first `allowed` of the next `count`, in
// file order; the file may end before them, or inside one.
template <typename Entry>
std::vector<Entry> readEntries(std::istream& font, std::uint32_t count, FileShareBudget& budget,
                               std::uint32_t& allowed) {
    const auto [remaining, fileSize] = streamExtent(font);
    allowed = static_cast<std::uint32_t>(budget.itemsAllowed(count, sizeof(Entry), fileSize));
    const std::uint64_t available = remaining / sizeof(Entry);
    // The smaller of the allowance and what the file still holds sets the size, so a large count
    // in a header cannot by itself claim memory. With entries of 4 bytes, a count of 100, an
    // allowance of 60 and 90 bytes left, 22 entries are read.
    std::vector<Entry> entries(allowed < available ? allowed : static_cast<std::size_t>(available));
    const std::size_t got = readUpTo(font, entries.data(), entries.size() * sizeof(Entry));
    entries.resize(got / sizeof(Entry));
    // Only whole entries that were read are charged, so a block cut short leaves the rest of the
    // budget to later blocks.
    budget.take(entries.size() * sizeof(Entry));
    return entries;
}

// A block's fixed header; bytes beyond the end of the file stay zero.
template <typename Header>
Header readHeader(std::istream& font, std::size_t& bytesRead) {
    Header header{};
    bytesRead = readUpTo(font, &header, sizeof header);
    return header;
}

}  // namespace

GlyphLayout toHostOrder(const GlyphBlockHeader& header) {
    GlyphLayout layout{};
    std::memcpy(layout.tag, header.tag, sizeof layout.tag);
    layout.blockSize = header.blockSize.value();
    layout.lastGlyph = header.lastGlyph.value();
    layout.cellWidth = header.cellWidth.value();
    layout.cellHeight = header.cellHeight.value();
    layout.unknownField = header.unknownField.value();
    layout.textureFormat = header.textureFormat.value();
    layout.glyphsPerRow = header.glyphsPerRow.value();
    layout.rowsPerSheet = header.rowsPerSheet.value();
    layout.sheetWidth = header.sheetWidth.value();
    layout.sheetHeight = header.sheetHeight.value();
    layout.tailField = header.tailField.value();
    return layout;
}

// The inverse of toHostOrder. A field handled there but left out here would be written as zero.
GlyphBlockHeader toFileOrder(const GlyphLayout& layout) {
    GlyphBlockHeader header{};
    std::memcpy(header.tag, layout.tag, sizeof header.tag);
    header.blockSize.set(layout.blockSize);
    header.lastGlyph.set(layout.lastGlyph);
    header.cellWidth.set(layout.cellWidth);
    header.cellHeight.set(layout.cellHeight);
    header.unknownField.set(layout.unknownField);
    header.textureFormat.set(layout.textureFormat);
    header.glyphsPerRow.set(layout.glyphsPerRow);
    header.rowsPerSheet.set(layout.rowsPerSheet);
    header.sheetWidth.set(layout.sheetWidth);
    header.sheetHeight.set(layout.sheetHeight);
    header.tailField.set(layout.tailField);
    return header;
}

std::optional<BlockPlace> blockAt(std::istream& font, std::int64_t offset) {
    seekTo(font, offset);
    BlockHeader header{};
    if (readUpTo(font, &header, sizeof header) < sizeof header) return std::nullopt;
    seekTo(font, offset);
    BlockPlace place;
    place.offset = offset;
    std::memcpy(place.tag, header.tag, sizeof place.tag);
    place.size = header.blockSize.value();
    return place;
}

BlockKind blockKindOf(const BlockPlace& block) {
    struct KnownTag {
        char tag[4];
        BlockKind kind;
    };
    static constexpr KnownTag knownTags[] = {
        {{'I', 'N', 'F', '1'}, BlockKind::information},
        {{'G', 'L', 'Y', '1'}, BlockKind::glyphs},
        {{'W', 'I', 'D', '1'}, BlockKind::widths},
        {{'M', 'A', 'P', '1'}, BlockKind::maps},
    };
    for (const KnownTag& known : knownTags) {
        if (std::memcmp(known.tag, block.tag, 4) == 0) return known.kind;
    }
    return BlockKind::unknown;
}

GlyphBlockRecord parseGlyphBlock(std::istream& font) {
    GlyphBlockRecord record;
    // Taken before the header is read, since the payload offset counts from the block's start. It
    // stays start plus header size even when the file ends inside the header.
    const std::int64_t blockOffset = static_cast<std::int64_t>(font.tellg());
    const auto header = readHeader<GlyphBlockHeader>(font, record.headerBytesRead);
    record.layout = toHostOrder(header);
    record.payloadOffset = static_cast<std::uint64_t>(blockOffset) + sizeof header;
    // Measured behind the header, so what remains is the payload and all that follows it. The
    // payload itself is neither read nor charged here.
    const StreamExtent extent = streamExtent(font);
    record.bytesBehindHeader = extent.remaining;
    record.fileSize = extent.size;
    return record;
}

WidthBlockRecord parseWidthBlock(std::istream& font, ReadAllowances& allowances) {
    WidthBlockRecord record;
    const auto header = readHeader<WidthBlockHeader>(font, record.headerBytesRead);
    record.firstIndex = header.firstIndex.value();
    record.lastIndex = header.lastIndex.value();
    // Both ends count, and the sum is made in 32 bits: 0 to 65535 gives 65536 entries, which 16
    // bits could not hold. A reversed range keeps the count at 0.
    if (record.lastIndex >= record.firstIndex)
        record.entryCount = std::uint32_t{record.lastIndex} - record.firstIndex + 1u;

    const std::uint64_t fileSize = streamExtent(font).size;
    const auto allowed = static_cast<std::uint32_t>(
        allowances.widthEntries.itemsAllowed(record.entryCount, sizeof(StoredWidthEntry), fileSize));
    // Unlike in readEntries, the whole grant is charged before reading, because entries missing
    // from the file are still filled in and kept.
    allowances.widthEntries.take(std::uint64_t{allowed} * sizeof(StoredWidthEntry));
    record.entries.resize(allowed);
    auto* const bytes = reinterpret_cast<std::uint8_t*>(record.entries.data());
    const std::size_t entryBytes = record.entries.size() * sizeof(StoredWidthEntry);
    const std::size_t got = readUpTo(font, bytes, entryBytes);
    record.entryBytesInFile = got;
    // Must run upwards, as a filled byte can be the source of a later one. With entries of 2 bytes
    // and 5 bytes read, byte 5 copies byte 3, byte 6 copies byte 4, and byte 7 copies the byte 5
    // just filled.
    for (std::size_t i = got; i < entryBytes; ++i)
        bytes[i] = i >= sizeof(StoredWidthEntry) ? bytes[i - sizeof(StoredWidthEntry)] : 0;
    return record;
}

MapBlockRecord parseMapBlock(std::istream& font, ReadAllowances& allowances) {
    MapBlockRecord record;
    const auto header = readHeader<MapBlockHeader>(font, record.headerBytesRead);
    record.mapMethod = header.mapMethod.value();
    record.firstCode = header.firstCode.value();
    record.lastCode = header.lastCode.value();
    record.entryCount = header.entryCount.value();
    // Both methods draw on the same map allowance. Any other method leaves both lists empty and
    // entriesAllowed at 0, and takes nothing from it.
    if (record.mapMethod == tableMapMethod) {
        const auto entries =
            readEntries<MapTableEntry>(font, record.entryCount, allowances.mapEntries, record.entriesAllowed);
        record.tableGlyphs.reserve(entries.size());
        for (const MapTableEntry& entry : entries) record.tableGlyphs.push_back(entry.glyph.value());
    } else if (record.mapMethod == sparseMapMethod) {
        const auto entries =
            readEntries<MapSparseEntry>(font, record.entryCount, allowances.mapEntries, record.entriesAllowed);
        record.sparsePairs.reserve(entries.size());
        for (const MapSparseEntry& entry : entries)
            record.sparsePairs.push_back({entry.code.value(), entry.glyph.value()});
    }
    return record;
}

FontModel parseFont(std::istream& font, ReadAllowances& allowances) {
    FontModel model;
    std::int64_t blockStart = fileHeaderSize;
    while (const std::optional<BlockPlace> place = blockAt(font, blockStart)) {
        // Added before the size is checked, so a block whose size ends the walk is still parsed
        // and stands last in the model.
        BlockRecord& block = model.blocks.emplace_back();
        block.place = *place;
        switch (blockKindOf(*place)) {
        case BlockKind::glyphs:
            block.body = parseGlyphBlock(font);
            break;
        case BlockKind::widths:
            block.body = parseWidthBlock(font, allowances);
            break;
        case BlockKind::maps:
            block.body = parseMapBlock(font, allowances);
            break;
        case BlockKind::information:
        case BlockKind::unknown:
            break;
        }
        if (!place->sizeValid()) {
            model.stoppedAtInvalidSize = true;
            break;
        }
        // A valid size is at least 8, so the start moves forward each time and the walk comes to
        // an end. A block of size 48 at offset 32 puts the next one at 80.
        blockStart += place->size;
    }
    return model;
}

}  // namespace fontsheet
