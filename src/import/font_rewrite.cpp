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
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_encoders.hpp"
#include "import/map_builder.hpp"

namespace fontsheet {
namespace {

constexpr std::size_t copyChunkBytes = std::size_t{1} << 20;

// Bytes of the old font replaced by bytes of the same length.
struct Patch {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// A stretch of the old font left out of the new one, and what takes its place.
struct Replacement {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::vector<std::uint8_t> bytes;
};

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
        return planMaps();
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
            patches_.push_back(Patch{places[change.glyph].offset, {change.leftOffset, change.width}});
            ++summary_.widthEntriesChanged;
        }
        return std::nullopt;
    }

    MaybeFailure planMaps() {
        if (!edits_.mapsChanged) return std::nullopt;
        const std::vector<PlannedMapBlock> planned = planMapBlocks(edits_.answers);
        if (answersOf(planned) != edits_.answers) return fail("the new map blocks do not answer the new map");
        std::vector<std::uint8_t> bytes = mapBlockBytes(planned);
        for (const BlockRecord& block : model_.blocks) {
            const auto* map = std::get_if<MapBlockRecord>(&block.body);
            if (map == nullptr) continue;
            const bool buildsMap = map->mapMethod == linearMapMethod || map->mapMethod == tableMapMethod ||
                                   map->mapMethod == sparseMapMethod;
            if (!buildsMap) continue;  // read and dropped: kept as it is
            if (!block.place.sizeValid())
                return fail("the map block at " + offsetText(static_cast<std::uint64_t>(block.place.offset)) +
                            " has an invalid size, so the maps cannot be replaced");
            const auto begin = static_cast<std::uint64_t>(block.place.offset);
            replacements_.push_back(Replacement{begin, blockEnd(block.place, fileSize_), {}});
        }
        if (replacements_.empty()) {
            // No map block yet: the new ones go behind the last block.
            std::uint64_t end = fileHeaderSize;
            for (const BlockRecord& block : model_.blocks)
                end = static_cast<std::uint64_t>(block.place.offset) + block.place.size;
            if (end > fileSize_ || model_.stoppedAtInvalidSize)
                return fail("the font's last block does not end inside the file, so no map block can follow it");
            replacements_.push_back(Replacement{end, end, {}});
        }
        replacements_.front().bytes = std::move(bytes);
        summary_.mapsReplaced = true;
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
