#include "import/font_rewrite.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/diagnostics.hpp"
#include "common/failure.hpp"
#include "common/font_model.hpp"
#include "export/pixel_conversion.hpp"
#include "files/replacement_file.hpp"
#include "files/stream_reading.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_encoders.hpp"
#include "import/map_builder.hpp"

namespace fontsheet {
namespace {

constexpr std::size_t copyChunkBytes = std::size_t{1} << 20;
// The edited sheets are encoded this many pixels at a time (at least a row
// of tiles).
constexpr std::uint64_t bandPixels = std::uint64_t{1} << 16;

constexpr std::size_t noBlock = SIZE_MAX;

// Bytes of the old font replaced by bytes of the same length.
struct Patch {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t widthGlyph = 0;  // the glyph whose width entry it is
};

// A stretch of the old font left out of the new one, and what takes its place.
struct Replacement {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::vector<std::uint8_t> bytes;
    std::size_t block = noBlock;  // the map block left out; noBlock where blocks are added behind the last
};

// Bytes a block reads past its own end (its size field ends it before what
// its header asks for), which the blocks behind it hold.
struct ReadBeyond {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t blockOffset = 0;
    const char* kind = "";  // "glyph", "width", "map"
    const char* what = "";  // what the block takes them for
};

// Where a block's reading ends: its header and what that asks for, past the
// end of the file too (where the readers take zeros or repeat an entry), as
// bytes added there would be read.
std::uint64_t readEndOf(const BlockRecord& block) {
    const auto offset = static_cast<std::uint64_t>(block.place.offset);
    std::uint64_t end = offset + sizeof(BlockHeader);
    if (const auto* glyphs = std::get_if<GlyphBlockRecord>(&block.body)) {
        end = glyphs->payloadOffset;
        const SheetGeometry geometry = sheetGeometryOf(glyphs->layout);
        const std::int64_t payload = geometry.refusal.empty() ? payloadSizeOf(glyphs->layout.textureFormat,
                                                                              geometry.imageWidth, geometry.imageHeight)
                                                              : -1;
        if (payload > 0) end += static_cast<std::uint64_t>(payload);
    } else if (const auto* widths = std::get_if<WidthBlockRecord>(&block.body)) {
        end = offset + sizeof(WidthBlockHeader) + sizeof(StoredWidthEntry) * std::uint64_t{widths->entries.size()};
    } else if (const auto* map = std::get_if<MapBlockRecord>(&block.body)) {
        end = offset + sizeof(MapBlockHeader) + 2 * std::uint64_t{map->tableGlyphs.size()} +
              sizeof(MapSparsePair) * std::uint64_t{map->sparsePairs.size()};
    }
    return end;
}

bool sameLayout(const GlyphLayout& a, const GlyphLayout& b) {
    return a.lastGlyph == b.lastGlyph && a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight &&
           a.textureFormat == b.textureFormat && a.glyphsPerRow == b.glyphsPerRow && a.rowsPerSheet == b.rowsPerSheet &&
           a.sheetWidth == b.sheetWidth && a.sheetHeight == b.sheetHeight;
}

std::uint64_t blockEnd(const BlockPlace& place, std::uint64_t fileSize) {
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(place.offset) + place.size, fileSize);
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

class FontRewriter {
public:
    FontRewriter(std::istream& font, const ImportEdits& edits, RewriteSummary& summary)
        : font_(font), edits_(edits), summary_(summary) {}

    MaybeFailure plan(const GlyphLayout& layout, const DecodedImageInfo& sheets) {
        font_.clear();
        font_.seekg(0);
        fileSize_ = streamExtent(font_).size;
        ReadAllowances allowances;
        model_ = parseFont(font_, allowances);
        if (MaybeFailure failure = planSheets(layout, sheets)) return failure;
        if (MaybeFailure failure = planWidths()) return failure;
        if (MaybeFailure failure = planMaps()) return failure;
        return checkReadsBeyond();
    }

    MaybeFailure write(const std::filesystem::path& target) {
        ReplacementFile file(target);
        if (MaybeFailure created = file.create()) return created;
        std::setvbuf(file.file(), nullptr, _IONBF, 0);
        std::vector<std::uint8_t> chunk(copyChunkBytes);
        std::uint64_t at = 0;
        std::uint64_t written = 0;
        MaybeFailure failure;
        auto put = [&](const std::uint8_t* bytes, std::size_t count) {
            if (failure || count == 0) return;
            errno = 0;
            if (std::fwrite(bytes, 1, count, file.file()) != count) {
                failure = runFailure("cannot write " + std::to_string(count) + " bytes to " +
                                     file.writtenPath().string() + ": " + systemReason(errno));
            }
            written += count;
        };
        auto copyUpTo = [&](std::uint64_t end) {
            while (!failure && at < end) {
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, chunk.size()));
                font_.clear();
                font_.seekg(static_cast<std::streamoff>(at));
                if (readUpTo(font_, chunk.data(), count) != count) {
                    failure = runFailure("the font could not be read again at " + offsetText(at));
                    return;
                }
                applyPatches(at, std::span(chunk.data(), count));
                put(chunk.data(), count);
                at += count;
            }
        };
        bool payloadDone = false;
        // Copies up to `end`, the payload encoded in its place on the way.
        auto advanceTo = [&](std::uint64_t end) {
            if (!payloadDone && payload_.offset <= end) {
                copyUpTo(payload_.offset);
                payloadDone = true;
                if (failure) return;
                const std::uint64_t writtenBefore = written;
                failure = streamPayload(put);
                if (!failure && written - writtenBefore != payload_.ownedEnd - payload_.offset)
                    failure = runFailure("the glyph block's payload was not written whole");
                at = std::max(at, payload_.ownedEnd);
            }
            copyUpTo(end);
        };
        for (const Replacement& replacement : replacements_) {
            advanceTo(replacement.begin);
            put(replacement.bytes.data(), replacement.bytes.size());
            at = replacement.end;
        }
        advanceTo(fileSize_);
        // A payload behind the end of the file holds nothing to write, but its
        // edits must still be checked.
        if (!payloadDone && !failure) failure = streamPayload(put);
        if (failure) return failure;  // the temporary file goes with `file`
        if (MaybeFailure committed = file.commit()) return committed;
        summary_.oldSize = fileSize_;
        summary_.newSize = written;
        return std::nullopt;
    }

private:
    static MaybeFailure fail(std::string message) { return runFailure(std::move(message)); }

    void applyPatches(std::uint64_t offset, std::span<std::uint8_t> bytes) {
        for (const Patch& patch : patches_) {
            const std::uint64_t begin = std::max(offset, patch.offset);
            const std::uint64_t end = std::min<std::uint64_t>(offset + bytes.size(), patch.offset + patch.bytes.size());
            if (begin >= end) continue;
            std::memcpy(bytes.data() + (begin - offset), patch.bytes.data() + (begin - patch.offset),
                        static_cast<std::size_t>(end - begin));
        }
    }

    MaybeFailure planSheets(const GlyphLayout& layout, const DecodedImageInfo& sheets) {
        const BlockRecord* glyphBlock = nullptr;
        for (const BlockRecord& block : model_.blocks) {
            if (std::holds_alternative<GlyphBlockRecord>(block.body)) glyphBlock = &block;
        }
        if (glyphBlock == nullptr) return fail("the font has no glyph block to import into");
        const auto& record = std::get<GlyphBlockRecord>(glyphBlock->body);
        if (!sameLayout(record.layout, layout)) return fail("the font changed while it was read");
        const std::int64_t payloadSize = payloadSizeOf(sheets.code, sheets.width, sheets.height);
        const TileSize tile = tileSizeOf(sheets.code);
        if (payloadSize < 0 || tile.height == 0 || edits_.width != sheets.width || edits_.height != sheets.height)
            return fail("the glyph block's format cannot be imported into");
        sheets_ = sheets;
        payload_.offset = record.payloadOffset;
        payload_.size = static_cast<std::uint64_t>(payloadSize);
        payload_.inFile = std::min(payload_.size, record.bytesBehindHeader);
        payload_.blockOffset = static_cast<std::uint64_t>(glyphBlock->place.offset);
        payload_.blockEnd = blockEnd(glyphBlock->place, fileSize_);
        payload_.ownedEnd = std::max(payload_.offset, std::min(payload_.offset + payload_.inFile, payload_.blockEnd));
        payload_.tileRowBytes = (std::uint64_t{sheets.width} + tile.width - 1) / tile.width * encodedTileBytes;
        payload_.tileHeight = tile.height;
        summary_.tileCount = (payload_.size + encodedTileBytes - 1) / encodedTileBytes;
        return std::nullopt;
    }

    // Encodes the edited rows band by band over the glyph block's payload,
    // writing the bytes the block holds through `put`: unchanged tiles keep
    // their bytes, and a changed one where the block cannot hold it (past its
    // end, past the file's, or in bytes another block reads) is refused.
    template <typename Put>
    MaybeFailure streamPayload(Put& put) {
        EditedRows rows(edits_);
        const std::uint64_t rowPixels = sheets_.width;
        const std::uint64_t tileRowPixels = rowPixels * payload_.tileHeight;
        const std::uint64_t tileRowsPerBand =
            std::max<std::uint64_t>(1, bandPixels / std::max<std::uint64_t>(1, tileRowPixels));
        std::vector<RgbaPixel> pixels;
        std::vector<std::uint8_t> before, after;
        EncodingLosses losses;
        std::uint64_t lastTile = UINT64_MAX;
        for (std::uint64_t top = 0; top < sheets_.height; top += tileRowsPerBand * payload_.tileHeight) {
            const auto rowCount = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(tileRowsPerBand * payload_.tileHeight, sheets_.height - top));
            const std::uint64_t first = std::min(payload_.size, top / payload_.tileHeight * payload_.tileRowBytes);
            const std::uint64_t last = std::min(payload_.size, first + tileRowsPerBand * payload_.tileRowBytes);
            try {
                pixels.resize(static_cast<std::size_t>(rowPixels * rowCount));
                before.assign(static_cast<std::size_t>(last - first), 0);
            } catch (const std::bad_alloc&) {
                return fail("cannot allocate the memory for a band of " + std::to_string(rowCount) + " rows of " +
                            std::to_string(rowPixels) + " pixels");
            }
            if (MaybeFailure failure = rows.read(pixels, rowCount)) return failure;
            // Bytes past the end of the file are zero, as the walk takes them.
            const std::uint64_t inFile = first < payload_.inFile ? std::min(last, payload_.inFile) - first : 0;
            font_.clear();
            font_.seekg(static_cast<std::streamoff>(payload_.offset + first));
            if (inFile > 0 && readUpTo(font_, before.data(), static_cast<std::size_t>(inFile)) != inFile)
                return fail("the glyph block's payload could not be read again");
            // The part of the band that the block holds is written.
            const auto ownedBytes = static_cast<std::size_t>(std::min(payload_.ownedEnd, payload_.offset + last) -
                                                             std::min(payload_.ownedEnd, payload_.offset + first));
            // A band that shows what the payload shows (an unedited one)
            // keeps its bytes without being encoded.
            const std::vector<RgbaPixel> shown = exportedRgbaPixels(sheets_.code, sheets_.width, rowCount, before);
            if (shown.size() == pixels.size() &&
                std::memcmp(shown.data(), pixels.data(), pixels.size() * sizeof(RgbaPixel)) == 0) {
                put(before.data(), ownedBytes);
                continue;
            }
            after = before;
            if (!encodeImage(sheets_.code, sheets_.width, rowCount, pixels, after, losses))
                return fail("the glyph block's format cannot be imported into");
            for (std::size_t i = 0; i < after.size();) {
                if (after[i] == before[i]) {
                    ++i;
                    continue;
                }
                std::size_t runEnd = i;
                while (runEnd < after.size() && after[runEnd] != before[runEnd]) {
                    if ((first + runEnd) / encodedTileBytes != lastTile) {
                        lastTile = (first + runEnd) / encodedTileBytes;
                        ++summary_.tilesChanged;
                    }
                    ++runEnd;
                }
                const std::uint64_t begin = payload_.offset + first + i;
                const std::uint64_t end = payload_.offset + first + runEnd;
                if (first + runEnd > payload_.inFile || end > payload_.blockEnd) {
                    return fail("the edited tiles at payload byte " + std::to_string(first + i) +
                                " lie past the end of the glyph block at " + offsetText(payload_.blockOffset) +
                                " (its payload reaches beyond the block), where they cannot be written");
                }
                if (const ReadBeyond* read = readMet(begin, end)) {
                    return refusal("writing the edited tiles at " + offsetText(begin), *read,
                                   "the edited pixels cannot be written");
                }
                i = runEnd;
            }
            put(after.data(), ownedBytes);
        }
        if (MaybeFailure failure = rows.finish()) return failure;
        if (losses.unstoredPixels > 0) {
            return fail(counted(losses.unstoredPixels, "changed pixel lies", "changed pixels lie") +
                        " in blocks the glyph block's payload does not hold (its CMPR sheets are not a multiple of "
                        "8 pixels in size); they cannot be stored");
        }
        const bool greyOnly = sheets_.code == static_cast<std::uint8_t>(TextureFormat::I4) ||
                              sheets_.code == static_cast<std::uint8_t>(TextureFormat::I8);
        if (losses.alphaDropped || (greyOnly && rows.anyTranslucent())) {
            summary_.notes.push_back("the pages hold pixels with alpha below 255; the font's " +
                                     std::string(sheets_.code == 0 ? "I4" : "I8") +
                                     " sheets hold no alpha, so it is ignored");
        }
        if (losses.inexactPixels > 0) {
            summary_.notes.push_back(counted(losses.inexactPixels, "edited pixel is", "edited pixels are") +
                                     " stored as the nearest colour the sheets' encoding holds");
        }
        if (losses.approximatedBlocks > 0) {
            summary_.notes.push_back(
                counted(losses.approximatedBlocks, "edited 4x4 block has", "edited 4x4 blocks have") +
                " no exact CMPR palette and " + (losses.approximatedBlocks == 1 ? "is" : "are") + " approximated");
        }
        return std::nullopt;
    }

    MaybeFailure planWidths() {
        if (edits_.widthChanges.empty()) return std::nullopt;
        struct EntryPlace {
            std::uint64_t offset;
            bool writable;
        };
        std::vector<EntryPlace> places;
        for (const BlockRecord& block : model_.blocks) {
            const auto* widths = std::get_if<WidthBlockRecord>(&block.body);
            if (widths == nullptr) continue;
            for (std::size_t j = 0; j < widths->entries.size() && places.size() < characterCodeCount; ++j) {
                const std::uint64_t inBlock = sizeof(WidthBlockHeader) + 2 * std::uint64_t{j};
                const std::uint64_t offset = static_cast<std::uint64_t>(block.place.offset) + inBlock;
                places.push_back({offset, inBlock + 2 <= block.place.size && offset + 2 <= fileSize_});
            }
        }
        for (const WidthEntryChange& change : edits_.widthChanges) {
            if (change.glyph >= places.size() || !places[change.glyph].writable) {
                return fail("the width entry of glyph " + std::to_string(change.glyph) +
                            " lies outside its width block (the block claims more entries than it holds), so it "
                            "cannot be rewritten in place");
            }
            patches_.push_back(Patch{places[change.glyph].offset, {change.leftOffset, change.width}, change.glyph});
            ++summary_.widthEntriesChanged;
        }
        return std::nullopt;
    }

    MaybeFailure planMaps() {
        if (!edits_.mapsChanged) return std::nullopt;
        const std::vector<PlannedMapBlock> planned = planMapBlocks(edits_.answers);
        if (answersOf(planned) != edits_.answers) return fail("the new map blocks do not answer the new map");
        std::vector<std::uint8_t> bytes = mapBlockBytes(planned);
        for (std::size_t index = 0; index < model_.blocks.size(); ++index) {
            const BlockRecord& block = model_.blocks[index];
            const auto* map = std::get_if<MapBlockRecord>(&block.body);
            if (map == nullptr) continue;
            const bool buildsMap = map->mapMethod == linearMapMethod || map->mapMethod == tableMapMethod ||
                                   map->mapMethod == sparseMapMethod;
            if (!buildsMap) continue;  // read and dropped: kept as it is
            if (!block.place.sizeValid())
                return fail("the map block at " + offsetText(static_cast<std::uint64_t>(block.place.offset)) +
                            " has an invalid size, so the maps cannot be replaced");
            const auto begin = static_cast<std::uint64_t>(block.place.offset);
            replacements_.push_back(Replacement{begin, blockEnd(block.place, fileSize_), {}, index});
        }
        if (replacements_.empty()) {
            // No map block yet: the new ones go behind the last block.
            std::uint64_t end = fileHeaderSize;
            for (const BlockRecord& block : model_.blocks)
                end = static_cast<std::uint64_t>(block.place.offset) + block.place.size;
            if (end > fileSize_ || model_.stoppedAtInvalidSize)
                return fail("the font's last block does not end inside the file, so no map block can follow it");
            replacements_.push_back(Replacement{end, end, {}, noBlock});
        }
        replacements_.front().bytes = std::move(bytes);
        summary_.mapsReplaced = true;
        return std::nullopt;
    }

    // A block that reads on into the blocks behind it must read the same
    // bytes in the new font: no patch, map replacement or edited tile may
    // change them.
    MaybeFailure checkReadsBeyond() {
        std::vector<bool> replaced(model_.blocks.size(), false);
        for (const Replacement& replacement : replacements_) {
            if (replacement.block != noBlock) replaced[replacement.block] = true;
        }
        for (std::size_t index = 0; index < model_.blocks.size(); ++index) {
            const BlockRecord& block = model_.blocks[index];
            const auto offset = static_cast<std::uint64_t>(block.place.offset);
            const std::uint64_t ownEnd = offset + block.place.size;
            const std::uint64_t readEnd = readEndOf(block);
            if (replaced[index] || readEnd <= ownEnd) continue;
            const bool glyphs = std::holds_alternative<GlyphBlockRecord>(block.body);
            const bool widths = std::holds_alternative<WidthBlockRecord>(block.body);
            reads_.push_back(ReadBeyond{ownEnd, readEnd, offset,
                                        glyphs   ? "glyph"
                                        : widths ? "width"
                                                 : "map",
                                        glyphs   ? "pixels"
                                        : widths ? "width entries"
                                                 : "map entries"});
        }
        // By start, each with the read reaching farthest among those up to it.
        std::sort(reads_.begin(), reads_.end(),
                  [](const ReadBeyond& a, const ReadBeyond& b) { return a.begin < b.begin; });
        farthest_.resize(reads_.size());
        for (std::size_t i = 0; i < reads_.size(); ++i)
            farthest_[i] = i > 0 && reads_[farthest_[i - 1]].end >= reads_[i].end ? farthest_[i - 1] : i;
        for (const Patch& patch : patches_) {
            const ReadBeyond* read = readMet(patch.offset, patch.offset + patch.bytes.size());
            if (read == nullptr) continue;
            return refusal("rewriting the width entry of glyph " + std::to_string(patch.widthGlyph), *read,
                           "the new width cannot be written");
        }
        for (const Replacement& replacement : replacements_) {
            const ReadBeyond* read = readMet(replacement.begin, std::max(replacement.end, replacement.begin + 1));
            if (read == nullptr) continue;
            const std::string action = replacement.block == noBlock
                                           ? "adding map blocks behind the last block"
                                           : "replacing the map block at " + offsetText(replacement.begin);
            return refusal(action, *read, "the new map cannot be written");
        }
        return std::nullopt;
    }

    // A read past its block's end that meets [begin, end): one starting
    // before `end` that reaches past `begin`.
    const ReadBeyond* readMet(std::uint64_t begin, std::uint64_t end) const {
        const auto before = std::lower_bound(reads_.begin(), reads_.end(), end,
                                             [](const ReadBeyond& read, std::uint64_t at) { return read.begin < at; });
        if (before == reads_.begin()) return nullptr;
        const ReadBeyond& read = reads_[farthest_[static_cast<std::size_t>(before - reads_.begin()) - 1]];
        return read.end > begin ? &read : nullptr;
    }

    static MaybeFailure refusal(const std::string& action, const ReadBeyond& read, const std::string& result) {
        return fail(action + " would change bytes that the " + read.kind + " block at " + offsetText(read.blockOffset) +
                    " reads as " + read.what + " past its own end (its size field ends it before them), so " + result);
    }

    std::istream& font_;
    const ImportEdits& edits_;
    RewriteSummary& summary_;
    FontModel model_;
    std::uint64_t fileSize_ = 0;
    std::vector<Patch> patches_;  // width entries
    std::vector<Replacement> replacements_;  // ascending offsets
    std::vector<ReadBeyond> reads_;  // ascending starts
    std::vector<std::size_t> farthest_;  // of reads_ up to each, the one reaching farthest
    DecodedImageInfo sheets_{};
    // Where the glyph block's payload lies, in font offsets but for the
    // sizes; it is written up to ownedEnd, what the block and the file hold.
    struct {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint64_t inFile = 0;
        std::uint64_t blockOffset = 0;
        std::uint64_t blockEnd = 0;
        std::uint64_t ownedEnd = 0;
        std::uint64_t tileRowBytes = 0;
        std::uint32_t tileHeight = 0;
    } payload_;
};

}  // namespace

Expected<RewriteSummary> writeImportedFont(std::istream& font, const GlyphLayout& layout,
                                           const DecodedImageInfo& sheets, const ImportEdits& edits,
                                           const std::filesystem::path& target) {
    RewriteSummary summary;
    FontRewriter rewriter(font, edits, summary);
    if (MaybeFailure failure = rewriter.plan(layout, sheets)) return *failure;
    if (MaybeFailure failure = rewriter.write(target)) return *failure;
    return summary;
}

}  // namespace fontsheet
