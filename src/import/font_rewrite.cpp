#include "import/font_rewrite.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/failure.hpp"
#include "common/font_model.hpp"
#include "files/replacement_file.hpp"
#include "files/stream_reading.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_encoders.hpp"
#include "import/map_builder.hpp"

namespace fontsheet {
namespace {

constexpr std::size_t copyChunkBytes = std::size_t{1} << 20;

constexpr std::size_t noBlock = SIZE_MAX;
constexpr std::uint32_t tilesPatch = UINT32_MAX;

// Bytes of the old font replaced by bytes of the same length.
struct Patch {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t widthGlyph = tilesPatch;  // the glyph of a width entry; tilesPatch for the sheets' tiles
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

std::string offsetText(std::uint64_t offset) { return "offset " + std::to_string(offset); }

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
        for (const Replacement& replacement : replacements_) {
            copyUpTo(replacement.begin);
            put(replacement.bytes.data(), replacement.bytes.size());
            at = replacement.end;
        }
        copyUpTo(fileSize_);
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

        DdsHeader header = buildDdsHeader(sheets.width, sheets.height, 1);
        const std::int64_t payloadSize = setPixelFormat(sheets.code, sheets.width, sheets.height, header.ddspf);
        if (payloadSize < 0) return fail("the glyph block's format cannot be imported into");
        std::vector<std::uint8_t> payload, before;
        try {
            payload.assign(static_cast<std::size_t>(payloadSize), 0);
        } catch (const std::bad_alloc&) {
            return fail("cannot allocate " + std::to_string(payloadSize) + " bytes for the glyph block's payload");
        }
        const std::uint64_t inFile = std::min<std::uint64_t>(payload.size(), record.bytesBehindHeader);
        font_.clear();
        font_.seekg(static_cast<std::streamoff>(record.payloadOffset));
        if (readUpTo(font_, payload.data(), static_cast<std::size_t>(inFile)) != inFile)
            return fail("the glyph block's payload could not be read again");
        before = payload;

        EncodingLosses losses;
        if (!encodeImage(sheets.code, sheets.width, sheets.height, edits_.pixels, payload, losses))
            return fail("the glyph block's format cannot be imported into");
        if (losses.unstoredPixels > 0) {
            return fail(counted(losses.unstoredPixels, "changed pixel lies", "changed pixels lie") +
                        " in blocks the glyph block's payload does not hold (its CMPR sheets are not a multiple of "
                        "8 pixels in size); they cannot be stored");
        }
        const std::uint64_t end = blockEnd(glyphBlock->place, fileSize_);
        summary_.tileCount = (payload.size() + encodedTileBytes - 1) / encodedTileBytes;
        std::uint64_t lastTile = UINT64_MAX;
        for (std::size_t i = 0; i < payload.size();) {
            if (payload[i] == before[i]) {
                ++i;
                continue;
            }
            std::size_t runEnd = i;
            while (runEnd < payload.size() && payload[runEnd] != before[runEnd]) {
                if (runEnd / encodedTileBytes != lastTile) {
                    lastTile = runEnd / encodedTileBytes;
                    ++summary_.tilesChanged;
                }
                ++runEnd;
            }
            const std::uint64_t offset = record.payloadOffset + i;
            if (runEnd > inFile || record.payloadOffset + runEnd > end) {
                return fail("the edited tiles at payload byte " + std::to_string(i) + " lie past the end of the " +
                            "glyph block at " + offsetText(static_cast<std::uint64_t>(glyphBlock->place.offset)) +
                            " (its payload reaches beyond the block), where they cannot be written");
            }
            patches_.push_back(Patch{offset,
                                     {payload.begin() + static_cast<std::ptrdiff_t>(i),
                                      payload.begin() + static_cast<std::ptrdiff_t>(runEnd)}});
            i = runEnd;
        }
        const bool greyOnly = sheets.code == static_cast<std::uint8_t>(TextureFormat::I4) ||
                              sheets.code == static_cast<std::uint8_t>(TextureFormat::I8);
        if (losses.alphaDropped || (greyOnly && edits_.anyTranslucent)) {
            summary_.notes.push_back("the pages hold pixels with alpha below 255; the font's " +
                                     std::string(sheets.code == 0 ? "I4" : "I8") +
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
    // bytes in the new font: no patch or map replacement may change them.
    MaybeFailure checkReadsBeyond() const {
        std::vector<bool> replaced(model_.blocks.size(), false);
        for (const Replacement& replacement : replacements_) {
            if (replacement.block != noBlock) replaced[replacement.block] = true;
        }
        std::vector<ReadBeyond> reads;
        for (std::size_t index = 0; index < model_.blocks.size(); ++index) {
            const BlockRecord& block = model_.blocks[index];
            const auto offset = static_cast<std::uint64_t>(block.place.offset);
            const std::uint64_t ownEnd = offset + block.place.size;
            const std::uint64_t readEnd = readEndOf(block);
            if (replaced[index] || readEnd <= ownEnd) continue;
            const bool glyphs = std::holds_alternative<GlyphBlockRecord>(block.body);
            const bool widths = std::holds_alternative<WidthBlockRecord>(block.body);
            reads.push_back(ReadBeyond{ownEnd, readEnd, offset,
                                       glyphs   ? "glyph"
                                       : widths ? "width"
                                                : "map",
                                       glyphs   ? "pixels"
                                       : widths ? "width entries"
                                                : "map entries"});
        }
        if (reads.empty()) return std::nullopt;
        // By start, each with the read reaching farthest among those up to it:
        // a stretch [begin, end) meets a read when one starting before `end`
        // reaches past `begin`.
        std::sort(reads.begin(), reads.end(),
                  [](const ReadBeyond& a, const ReadBeyond& b) { return a.begin < b.begin; });
        std::vector<std::size_t> farthest(reads.size());
        for (std::size_t i = 0; i < reads.size(); ++i)
            farthest[i] = i > 0 && reads[farthest[i - 1]].end >= reads[i].end ? farthest[i - 1] : i;
        const auto readMet = [&](std::uint64_t begin, std::uint64_t end) -> const ReadBeyond* {
            const auto before =
                std::lower_bound(reads.begin(), reads.end(), end,
                                 [](const ReadBeyond& read, std::uint64_t at) { return read.begin < at; });
            if (before == reads.begin()) return nullptr;
            const ReadBeyond& read = reads[farthest[static_cast<std::size_t>(before - reads.begin()) - 1]];
            return read.end > begin ? &read : nullptr;
        };
        const auto refuse = [](const std::string& action, const ReadBeyond& read, const std::string& result) {
            return fail(action + " would change bytes that the " + read.kind + " block at " +
                        offsetText(read.blockOffset) + " reads as " + read.what +
                        " past its own end (its size field ends it before them), so " + result);
        };
        for (const Patch& patch : patches_) {
            const ReadBeyond* read = readMet(patch.offset, patch.offset + patch.bytes.size());
            if (read == nullptr) continue;
            if (patch.widthGlyph == tilesPatch)
                return refuse("writing the edited tiles at " + offsetText(patch.offset), *read,
                              "the edited pixels cannot be written");
            return refuse("rewriting the width entry of glyph " + std::to_string(patch.widthGlyph), *read,
                          "the new width cannot be written");
        }
        for (const Replacement& replacement : replacements_) {
            const ReadBeyond* read = readMet(replacement.begin, std::max(replacement.end, replacement.begin + 1));
            if (read == nullptr) continue;
            const std::string action = replacement.block == noBlock
                                           ? "adding map blocks behind the last block"
                                           : "replacing the map block at " + offsetText(replacement.begin);
            return refuse(action, *read, "the new map cannot be written");
        }
        return std::nullopt;
    }

    std::istream& font_;
    const ImportEdits& edits_;
    RewriteSummary& summary_;
    FontModel model_;
    std::uint64_t fileSize_ = 0;
    std::vector<Patch> patches_;
    std::vector<Replacement> replacements_;  // ascending offsets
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
