#include "import/font_rewrite.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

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

// The new font: the old font's bytes with the patches applied, where a
// replacement leaves them in, and each replacement's bytes in its place. The
// same reads give the bytes written and the stream the run walks afterwards.
class RewrittenFont {
public:
    RewrittenFont(std::istream& font, std::uint64_t fileSize, std::vector<Patch> patches,
                  std::vector<Replacement> replacements)
        : font_(font), patches_(std::move(patches)), replacements_(std::move(replacements)) {
        std::uint64_t at = 0;
        for (const Replacement& replacement : replacements_) {
            if (at < replacement.begin) addPiece(at, replacement.begin - at, nullptr);
            addPiece(0, replacement.bytes.size(), &replacement.bytes);
            at = replacement.end;
        }
        if (at < fileSize) addPiece(at, fileSize - at, nullptr);
    }
    RewrittenFont(const RewrittenFont&) = delete;
    RewrittenFont& operator=(const RewrittenFont&) = delete;

    std::uint64_t size() const { return size_; }

    // Reads up to `count` bytes at `at`; fewer at the end, or where the old
    // font could not be read again (then `unreadAt` is the old font's offset).
    std::size_t read(std::uint64_t at, std::uint8_t* destination, std::size_t count) {
        auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                                      [](std::uint64_t offset, const Piece& p) { return offset < p.start; });
        if (piece == pieces_.begin()) return 0;
        --piece;
        std::size_t done = 0;
        for (; piece != pieces_.end() && done < count; ++piece) {
            const std::uint64_t into = at + done - piece->start;
            if (into >= piece->length) continue;
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece->length - into, count - done));
            if (piece->bytes != nullptr) {
                std::memcpy(destination + done, piece->bytes->data() + into, wanted);
                done += wanted;
                continue;
            }
            const std::uint64_t from = piece->oldOffset + into;
            font_.clear();
            font_.seekg(static_cast<std::streamoff>(from));
            const std::size_t got = readUpTo(font_, destination + done, wanted);
            applyPatches(from, std::span(destination + done, got));
            done += got;
            if (got < wanted) {
                unreadAt = from + got;
                break;
            }
        }
        return done;
    }

    std::uint64_t unreadAt = 0;

private:
    struct Piece {
        std::uint64_t start = 0;  // in the new font
        std::uint64_t length = 0;
        std::uint64_t oldOffset = 0;  // where the old font's bytes are read, for a piece of it
        const std::vector<std::uint8_t>* bytes = nullptr;  // else a replacement's bytes
    };

    void addPiece(std::uint64_t oldOffset, std::uint64_t length, const std::vector<std::uint8_t>* bytes) {
        if (length == 0) return;
        pieces_.push_back(Piece{size_, length, oldOffset, bytes});
        size_ += length;
    }

    void applyPatches(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
        for (const Patch& patch : patches_) {
            const std::uint64_t begin = std::max(offset, patch.offset);
            const std::uint64_t end = std::min<std::uint64_t>(offset + bytes.size(), patch.offset + patch.bytes.size());
            if (begin >= end) continue;
            std::memcpy(bytes.data() + (begin - offset), patch.bytes.data() + (begin - patch.offset),
                        static_cast<std::size_t>(end - begin));
        }
    }

    std::istream& font_;
    std::vector<Patch> patches_;
    std::vector<Replacement> replacements_;
    std::vector<Piece> pieces_;  // ascending, without gaps
    std::uint64_t size_ = 0;
};

// The rewritten font as a seekable input stream, as a file of its bytes
// would be: any position from 0 on may be sought, reading ends at its size.
class RewrittenFontBuffer final : public std::streambuf {
public:
    explicit RewrittenFontBuffer(std::unique_ptr<RewrittenFont> font) : font_(std::move(font)) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        start_ += static_cast<std::uint64_t>(egptr() - eback());
        const std::size_t got = font_->read(start_, reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size());
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override {
        if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
        std::uint64_t base = 0;
        if (direction == std::ios_base::cur) base = start_ + static_cast<std::uint64_t>(gptr() - eback());
        if (direction == std::ios_base::end) base = font_->size();
        if (offset < 0 && static_cast<std::uint64_t>(-(offset + 1)) >= base) return pos_type(off_type(-1));
        const std::uint64_t position = base + static_cast<std::uint64_t>(offset);
        if (position > static_cast<std::uint64_t>(std::numeric_limits<off_type>::max())) return pos_type(off_type(-1));
        const auto held = static_cast<std::uint64_t>(egptr() - eback());
        if (position >= start_ && position - start_ <= held) {
            setg(eback(), eback() + (position - start_), egptr());
        } else {
            start_ = position;
            setg(buffer_.data(), buffer_.data(), buffer_.data());
        }
        return pos_type(static_cast<off_type>(position));
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    std::unique_ptr<RewrittenFont> font_;
    std::array<char, 1 << 16> buffer_{};
    std::uint64_t start_ = 0;  // the new font's offset of the get area's first byte
};

class RewrittenFontStream final : public std::istream {
public:
    explicit RewrittenFontStream(std::unique_ptr<RewrittenFont> font)
        : std::istream(nullptr), buffer_(std::move(font)) {
        rdbuf(&buffer_);
    }

private:
    RewrittenFontBuffer buffer_;
};

class FontRewriter {
public:
    FontRewriter(std::istream& font, const ImportEdits& edits, RewriteSummary& summary, std::string& failure)
        : font_(font), edits_(edits), summary_(summary), failure_(failure) {}

    bool plan(const GlyphLayout& layout, const DecodedImageInfo& sheets) {
        font_.clear();
        font_.seekg(0);
        fileSize_ = streamExtent(font_).size;
        ReadAllowances allowances;
        model_ = parseFont(font_, allowances);
        return planSheets(layout, sheets) && planWidths() && planMaps();
    }

    std::unique_ptr<std::istream> write(const std::filesystem::path& target) {
        auto font = std::make_unique<RewrittenFont>(font_, fileSize_, std::move(patches_), std::move(replacements_));
        ReplacementFile file(target);
        if (const MaybeFailure created = file.create()) {
            failure_ = created->message;
            return nullptr;
        }
        std::setvbuf(file.file(), nullptr, _IONBF, 0);
        std::vector<std::uint8_t> chunk(copyChunkBytes);
        for (std::uint64_t at = 0; at < font->size();) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(font->size() - at, chunk.size()));
            if (font->read(at, chunk.data(), count) != count) {
                failure_ = "the font could not be read again at " + offsetText(font->unreadAt);
                return nullptr;  // the temporary file goes with `file`
            }
            errno = 0;
            if (std::fwrite(chunk.data(), 1, count, file.file()) != count) {
                failure_ = "cannot write " + std::to_string(count) + " bytes to " + file.writtenPath().string() + ": " +
                           systemReason(errno);
                return nullptr;
            }
            at += count;
        }
        if (const MaybeFailure committed = file.commit()) {
            failure_ = committed->message;
            return nullptr;
        }
        summary_.oldSize = fileSize_;
        summary_.newSize = font->size();
        return std::make_unique<RewrittenFontStream>(std::move(font));
    }

private:
    bool fail(std::string message) {
        failure_ = std::move(message);
        return false;
    }

    bool planSheets(const GlyphLayout& layout, const DecodedImageInfo& sheets) {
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
        return true;
    }

    bool planWidths() {
        if (edits_.widthChanges.empty()) return true;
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
        return true;
    }

    bool planMaps() {
        if (!edits_.mapsChanged) return true;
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
        return true;
    }

    std::istream& font_;
    const ImportEdits& edits_;
    RewriteSummary& summary_;
    std::string& failure_;
    FontModel model_;
    std::uint64_t fileSize_ = 0;
    std::vector<Patch> patches_;
    std::vector<Replacement> replacements_;  // ascending offsets
};

}  // namespace

std::unique_ptr<std::istream> writeImportedFont(std::istream& font, const GlyphLayout& layout,
                                                const DecodedImageInfo& sheets, const ImportEdits& edits,
                                                const std::filesystem::path& target, RewriteSummary& summary,
                                                std::string& failure) {
    summary = RewriteSummary{};
    FontRewriter rewriter(font, edits, summary, failure);
    if (!rewriter.plan(layout, sheets)) return nullptr;
    return rewriter.write(target);
}

}  // namespace fontsheet
