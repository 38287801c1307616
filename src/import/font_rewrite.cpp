/*
 * Writes a new font as a copy of an old one with planned changes. Planning parses the old font's
 * blocks and gathers same-length patches, stretches to replace and, for an import, where the glyph
 * payload lies. Writing then goes through the old font from front to back: unchanged stretches are
 * copied in chunks with the patches laid over them, replaced ones give way to their new bytes, and
 * edited sheets are encoded band by band where the payload stands. A plan must succeed before a
 * write starts, and the stream must hold the same bytes in both.
 */
#include "import/font_rewrite.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/big_endian.hpp"
#include "common/diagnostics.hpp"
#include "common/failure.hpp"
#include "common/font_model.hpp"
#include "files/memory_stream.hpp"
#include "files/replacement_file.hpp"
#include "files/stream_reading.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "glyphs/sheet_grid.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_encoders.hpp"
#include "import/map_builder.hpp"
#include "maps/code_map_registry.hpp"
#include "sheets/pixel_conversion.hpp"
#include "sheets/sheet_store.hpp"

namespace fontsheet {
namespace {

// The old font passes through one buffer of this size (1 MiB), so the memory for copying does not
// grow with the font.
constexpr std::size_t copyChunkBytes = std::size_t{1} << 20;
// The edited sheets are encoded this many pixels at a time (at least a row
// of tiles).
constexpr std::uint64_t bandPixels = std::uint64_t{1} << 16;
// Compared with the last index, not the count: 65536 glyphs end at index 65535 and pass, 65537 do
// not.
constexpr std::uint64_t largestMappedGlyph = 65535;
// The grown sheets are held whole, 4 bytes a pixel, as the sheet store holds
// the font's.
constexpr std::uint64_t defaultGrowthPixelBytes = defaultSheetPixelLimit;

constexpr std::size_t noBlock = SIZE_MAX;
// The default of Patch::widthGlyph, which the patches of file header fields keep as well. The
// glyph number is put into a message in checkReadsBeyond, which runs for imports, where the
// patches come from planWidthChanges and carry a real glyph.
constexpr std::uint32_t tilesPatch = UINT32_MAX;

// Bytes of the old font replaced by bytes of the same length.
struct Patch {
    // An offset in the old font, whatever the replacements before it add or remove. Patches are
    // laid on while old bytes are copied, so one inside a replaced stretch or inside the streamed
    // payload does not reach the new font.
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t widthGlyph = tilesPatch;  // the glyph of a width entry; tilesPatch for the sheets' tiles
};

// A stretch of the old font left out of the new one, and what takes its place.
struct Replacement {
    // The stretch is [begin, end) in old-font offsets. Equal ends insert `bytes` without leaving
    // anything out, and empty `bytes` drop the stretch.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::vector<std::uint8_t> bytes;
    std::size_t block = noBlock;  // the map block left out; noBlock where blocks are added behind the last
};

// Bytes a block reads past its own end (its size field ends it before what
// its header asks for), which the blocks behind it hold.
struct ReadBeyond {
    // The block's own end, from which the bytes belong to others. A block at 100 with size 20
    // whose header asks for 50 bytes gives [120, 150).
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
    // A block of another kind counts with its header alone. A valid size covers that header, so
    // such a block does not count as reading beyond its end.
    std::uint64_t end = offset + sizeof(BlockHeader);
    if (const auto* glyphs = std::get_if<GlyphBlockRecord>(&block.body)) {
        end = glyphs->payloadOffset;
        // A grid without sheets gets -1, so payloadSizeOf is not asked about it. With that, or
        // with a size of zero or less from payloadSizeOf, the end stays behind the glyph header.
        const SheetGrid grid(glyphs->layout);
        const std::int64_t payload =
            grid.sheetCount() > 0 ? payloadSizeOf(glyphs->layout.textureFormat, grid.imageWidth(), grid.imageHeight())
                                  : -1;
        if (payload > 0) end += static_cast<std::uint64_t>(payload);
    } else if (const auto* widths = std::get_if<WidthBlockRecord>(&block.body)) {
        end = offset + sizeof(WidthBlockHeader) + sizeof(StoredWidthEntry) * std::uint64_t{widths->entries.size()};
    } else if (const auto* map = std::get_if<MapBlockRecord>(&block.body)) {
        // Table entries take 2 bytes each, so a table of 95 glyphs reaches 190 bytes behind the
        // map header; a sparse map's pairs are added in the same way.
        end = offset + sizeof(MapBlockHeader) + 2 * std::uint64_t{map->tableGlyphs.size()} +
              sizeof(MapSparsePair) * std::uint64_t{map->sparsePairs.size()};
    }
    return end;
}

// The sheets were decoded from an earlier reading of the font, while the offsets come from a new
// parse. Sizes of the one are combined with offsets of the other, so both must describe the same
// layout.
bool sameLayout(const GlyphLayout& a, const GlyphLayout& b) {
    return a.lastGlyph == b.lastGlyph && a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight &&
           a.textureFormat == b.textureFormat && a.glyphsPerRow == b.glyphsPerRow && a.rowsPerSheet == b.rowsPerSheet &&
           a.sheetWidth == b.sheetWidth && a.sheetHeight == b.sheetHeight;
}

// Cut at the end of the file: in a file of 1000 bytes, a block at 900 with size 200 ends at 1000.
// A caller that needs the whole block compares the result with the size field. The sum is made in
// 64 bits and so cannot wrap at a 32-bit size.
std::uint64_t blockEnd(const BlockPlace& place, std::uint64_t fileSize) {
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(place.offset) + place.size, fileSize);
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The bytes of a new font as they were written, in pieces of at least
// keptPieceBytes, so that holding them never needs one block of their whole
// size (nor the copy growing one would make).
class KeptBytes {
public:
    // A piece takes bytes while its reserved capacity lasts, so the insert does not move what it
    // holds. After 300 bytes in a piece of 1 MiB, a chunk of 1 MiB no longer fits and opens the
    // next piece; the rest of the first stays unused. A failed allocation is answered with false
    // instead of an exception, and the caller then gives up the write.
    bool take(const std::uint8_t* bytes, std::size_t count) {
        try {
            if (pieces_.empty() || pieces_.back().capacity() - pieces_.back().size() < count) {
                pieces_.emplace_back();
                pieces_.back().reserve(std::max(count, keptPieceBytes));
            }
            pieces_.back().insert(pieces_.back().end(), bytes, bytes + count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Hands the pieces over instead of copying them, so it is to be called once, after the last
    // take.
    std::unique_ptr<std::istream> stream() { return std::make_unique<MemoryInputStream>(std::move(pieces_)); }

private:
    static constexpr std::size_t keptPieceBytes = std::size_t{1} << 20;
    std::vector<std::vector<char>> pieces_;
};

// Whether `block` is the glyph block that gave `sheets`.
bool isBlockOf(const BlockRecord& block, const DecodedImageInfo& sheets) {
    // The offset identifies the block, as a font can hold several glyph blocks and two of them can
    // share a layout.
    return std::holds_alternative<GlyphBlockRecord>(block.body) && block.place.offset == sheets.blockOffset;
}

// Holds the changes of one rewrite and carries them out: one call of plan or planGrowth, then one
// write. The lists and the summary's counts are added to and not cleared, so a second plan on the
// same object would apply changes twice. The font, the edits and the summary are held by reference
// and must outlive it.
class FontRewriter {
public:
    FontRewriter(std::istream& font, const ImportEdits& edits, RewriteSummary& summary)
        : font_(font), edits_(edits), summary_(summary) {}

    MaybeFailure plan(const DecodedImageInfo& sheets) {
        // The stream may come here failed or at its end from earlier reading; without the clear
        // the seek could do nothing.
        font_.clear();
        font_.seekg(0);
        fileSize_ = streamExtent(font_).size;
        ReadAllowances allowances;
        model_ = parseFont(font_, allowances);
        if (MaybeFailure failure = planSheets(sheets)) return failure;
        if (MaybeFailure failure = planWidths()) return failure;
        if (MaybeFailure failure = planMaps()) return failure;
        // Comes last, as it tests the patches and replacements the steps above gathered. It also
        // fills the list of reads that streamPayload asks through readMet while it encodes.
        return checkReadsBeyond();
    }

    // Writes the new font to `target`, and keeps what it wrote in `kept`.
    MaybeFailure write(const std::filesystem::path& target, KeptBytes& kept) {
        ReplacementFile file(target);
        if (MaybeFailure created = file.create()) return created;
        // This must precede the first write to the file. Without a buffer, a full disk shows at
        // the fwrite that meets it, where errno still tells the reason, and not at a later flush;
        // the chunks are large enough to go out directly.
        std::setvbuf(file.file(), nullptr, _IONBF, 0);
        if (MaybeFailure failure = emit([&](const std::uint8_t* bytes, std::size_t count) -> MaybeFailure {
                // A failing fwrite need not set errno, so an old value is removed first, lest the
                // message give the reason of some earlier call.
                errno = 0;
                if (std::fwrite(bytes, 1, count, file.file()) != count)
                    return runFailure("cannot write " + std::to_string(count) + " bytes to " +
                                      file.writtenPath().string() + ": " + systemReason(errno));
                // The copy in memory is part of the result, so failing to hold it fails the write,
                // although the file took the bytes.
                if (!kept.take(bytes, count)) return runFailure("cannot hold the new font in memory");
                return std::nullopt;
            }))
            return failure;  // the temporary file goes with `file`
        // The commit waits for the last byte, since an import can still be refused halfway, when
        // an edited tile turns out to lie where it cannot be written.
        return file.commit();
    }

    // The new font into memory.
    MaybeFailure write(std::ostream& out) {
        // On failure `out` may already hold the front of the new font, as edits are checked while
        // the bytes go out; the caller must then discard it.
        return emit([&](const std::uint8_t* bytes, std::size_t count) -> MaybeFailure {
            if (out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count)))
                return std::nullopt;
            return runFailure("cannot hold the new font in memory");
        });
    }

    // The grown font: see writeGrownFont.
    // The new glyphs go into the glyph block whose sheets the run showed.
    MaybeFailure planGrowth(const FontContents& contents, const DecodedImageInfo& sheets, const PixelImage& image,
                            RgbaPixel ground, const std::vector<CellGlyph>& glyphs, bool replace) {
        // Growth builds its blocks whole in memory. The enlarged glyph block, the last width block
        // and the maps become replacements, so streamsPayload_ stays false and emit has nothing to
        // encode. Checks and counts come before the pixels are allocated, and the offsets are
        // taken from a fresh parse of the stream.
        const GlyphLayout& layout = sheets.grid.layout();
        font_.clear();
        font_.seekg(0);
        fileSize_ = streamExtent(font_).size;
        ReadAllowances allowances;
        model_ = parseFont(font_, allowances);
        const BlockRecord* glyphBlock = nullptr;
        const BlockRecord* lastWidthBlock = nullptr;
        const BlockRecord* lastMapBlock = nullptr;
        std::uint64_t widthEntries = 0;
        // The pointers kept here lead into model_.blocks, so the model must not change until the
        // plan is done. Width entries are counted across the width blocks, because their entries
        // in file order form one table indexed by glyph.
        for (const BlockRecord& block : model_.blocks) {
            if (isBlockOf(block, sheets)) glyphBlock = &block;
            if (const auto* widths = std::get_if<WidthBlockRecord>(&block.body)) {
                lastWidthBlock = &block;
                widthEntries += widths->entries.size();
            }
            if (std::holds_alternative<MapBlockRecord>(block.body)) lastMapBlock = &block;
        }
        if (glyphBlock == nullptr) return fail("the font has no glyph block to add glyphs to");
        // isBlockOf has already tested the kind of body, so this get cannot throw.
        const auto& record = std::get<GlyphBlockRecord>(glyphBlock->body);
        if (!sameLayout(record.layout, layout)) return fail("the font changed while it was read");

        const SheetGrid grid(layout);
        if (!grid.hasCells()) return fail("the glyph block's grid has no cells to add glyphs to");
        const std::uint64_t oldCount = grid.glyphCount();
        const CodeAnswers before = answersOf(contents.codeMapRegistry);
        CodeAnswers added{};
        added.fill(noGlyph);
        // Set when the old map names a glyph behind the last one for a code that gets a new glyph.
        // With 95 glyphs, a code answered with 120 is such a case: the old block would go on
        // answering 120, so adding a block is not enough.
        bool anyAnsweredBeyond = false;
        struct Drawn {
            const CellGlyph* glyph;
            std::uint64_t index;
        };
        std::vector<Drawn> drawn;
        std::uint64_t next = oldCount;
        std::uint32_t kept = 0;
        // Sorts the characters into kept, redrawn and new. With 95 glyphs, a code answered with 33
        // is kept, or redrawn at index 33 if `replace` is set; the first code without an answer
        // gets 95 and the next one 96. `before` is not updated on the way, so a code given twice
        // would take two indices and the map would name the later.
        for (const CellGlyph& glyph : glyphs) {
            const std::int32_t answer = before[glyph.code];
            if (answer >= 0 && static_cast<std::uint64_t>(answer) < oldCount) {
                if (!replace) {
                    ++kept;
                    continue;
                }
                drawn.push_back({&glyph, static_cast<std::uint64_t>(answer)});
                ++summary_.glyphsRedrawn;
                continue;
            }
            anyAnsweredBeyond = anyAnsweredBeyond || answer >= 0;
            drawn.push_back({&glyph, next});
            added[glyph.code] = static_cast<std::int32_t>(next++);
            ++summary_.glyphsAdded;
        }
        if (kept > 0)
            summary_.notes.push_back("kept " + counted(kept, "character", "characters") +
                                     " the font already has; --replace redraws them");
        const std::uint64_t newCount = next;
        if (newCount - 1 > largestMappedGlyph)
            return fail("the font would have " + std::to_string(newCount) + " glyphs; a character map names glyphs " +
                        "0 to " + std::to_string(largestMappedGlyph) + " and a width table holds as many entries");
        if (summary_.glyphsAdded > 0) {
            // An entry's position in the table is its glyph's index. If 95 glyphs had 90 entries,
            // the entry appended for glyph 95 would stand at position 90 and be read for another
            // glyph.
            if (lastWidthBlock == nullptr || widthEntries != oldCount)
                return fail("the width table holds " + std::to_string(widthEntries) + " entries for the font's " +
                            std::to_string(oldCount) + " glyphs, so the new glyphs' entries cannot follow them");
            const auto& widths = std::get<WidthBlockRecord>(lastWidthBlock->body);
            // The entries must be in the file as counted and inside the block's size, since the
            // new ones are placed directly behind them and the rest of the block is moved back.
            if (widths.entryBytesInFile != 2 * std::uint64_t{widths.entryCount} ||
                sizeof(WidthBlockHeader) + widths.entryBytesInFile > lastWidthBlock->place.size)
                return fail("the last width block does not hold the entries it claims, so it cannot grow");
        }

        // The sheets, grown by whole sheets, with the glyphs drawn in.
        // Growing the block is the same grid holding more glyphs.
        const SheetGrid grown = grid.withGlyphCount(newCount);
        const std::uint64_t oldSheets = sheets.sheetCount;
        // The sheets do not become fewer, even if the block holds more than its glyphs need. With
        // 20 cells a sheet, 95 glyphs take 5 sheets and 101 take 6, so one sheet is added.
        const std::uint64_t newSheets = std::max<std::uint64_t>(oldSheets, grown.sheetCount());
        summary_.sheetsAdded = static_cast<std::uint32_t>(newSheets - oldSheets);
        const std::uint64_t newHeight = newSheets * sheets.sheetHeight;
        // The height must fit 32 bits, as it is cast to that for payloadSizeOf and encodeImage
        // below. The limit on bytes is tested before the vector is allocated.
        if (newHeight > 0xffffffffu ||
            std::uint64_t{sheets.width} * newHeight * sizeof(RgbaPixel) > defaultGrowthPixelBytes)
            return fail("the grown sheets would take more than the " + std::to_string(defaultGrowthPixelBytes) +
                        " bytes of pixels a font is grown in");
        // The sheets stand one above the other in one image. Added rows and cells that get no
        // glyph show `ground`.
        std::vector<RgbaPixel> pixels(static_cast<std::size_t>(sheets.width * newHeight), ground);
        for (std::uint32_t y = 0; y < image.height && y < newHeight; ++y) {
            const std::uint8_t* row = image.row(y);
            for (std::uint32_t x = 0; x < image.width && x < sheets.width; ++x) {
                const std::uint8_t* p = row + std::uint64_t{x} * image.channels;
                RgbaPixel& pixel = pixels[std::size_t{y} * sheets.width + x];
                // Brings 1 to 4 channels to RGBA: a grey and alpha pair 200, 128 becomes 200, 200,
                // 200, 128, and an image without alpha becomes opaque.
                pixel = image.channels == 1   ? RgbaPixel{p[0], p[0], p[0], 255}
                        : image.channels == 2 ? RgbaPixel{p[0], p[0], p[0], p[1]}
                        : image.channels == 3 ? RgbaPixel{p[0], p[1], p[2], 255}
                                              : RgbaPixel{p[0], p[1], p[2], p[3]};
            }
        }
        for (const Drawn& d : drawn) {
            // The cell comes from the grown grid, as the old one does not reach the new indices.
            // It must lie on its sheet, or the copy below would write into a neighbouring sheet or
            // past the pixels. On sheets 512 high, a cell on sheet 2 with top 24 starts at row
            // 1048. The glyph must bring a full cell of pixels, as whole rows of the cell are
            // copied.
            const std::optional<GridCell> cell = grown.cellOf(d.index);
            if (!cell || !grown.insideSheet(*cell)) return fail("a new glyph's cell does not lie on its sheet");
            const std::uint64_t left = cell->left;
            const std::uint64_t top = std::uint64_t{cell->sheet} * sheets.sheetHeight + cell->top;
            for (std::uint32_t y = 0; y < layout.cellHeight; ++y)
                std::copy_n(d.glyph->pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * layout.cellWidth),
                            layout.cellWidth,
                            pixels.begin() + static_cast<std::ptrdiff_t>((top + y) * sheets.width + left));
        }

        // The payload: the old bytes, then zeros the encoder fills.
        const std::int64_t oldPayload = payloadSizeOf(sheets.code, sheets.width, sheets.height);
        const std::int64_t newPayload = payloadSizeOf(sheets.code, sheets.width, static_cast<std::uint32_t>(newHeight));
        const std::uint64_t blockStart = static_cast<std::uint64_t>(glyphBlock->place.offset);
        const std::uint64_t blockEnd_ = blockEnd(glyphBlock->place, fileSize_);
        if (oldPayload < 0 || newPayload < oldPayload) return fail("the glyph block's format cannot be grown");
        // The payload must end inside the block, and the block inside the file. The second test
        // works because blockEnd cuts at the file's end, which makes the difference smaller than
        // the size field.
        if (record.payloadOffset + static_cast<std::uint64_t>(oldPayload) > blockEnd_ ||
            blockEnd_ - blockStart != glyphBlock->place.size)
            return fail("the glyph block's payload reaches past the block's end, so the block cannot grow");
        // The block gets the payload's growth in its middle, and bytes behind the old payload move
        // to the new end. With a 32-byte header, 1024 old and 2048 new payload bytes and 8
        // trailing ones, the block grows from 1064 to 2088 bytes: the first read fills 0 to 1055,
        // the second puts the 8 bytes at 2080.
        std::vector<std::uint8_t> block(glyphBlock->place.size + static_cast<std::size_t>(newPayload - oldPayload));
        if (!readAt(blockStart, block.data(),
                    static_cast<std::size_t>(record.payloadOffset - blockStart) + static_cast<std::size_t>(oldPayload)))
            return fail("the glyph block could not be read again");
        const std::size_t payloadAt = static_cast<std::size_t>(record.payloadOffset - blockStart);
        const std::size_t trailing = glyphBlock->place.size - payloadAt - static_cast<std::size_t>(oldPayload);
        if (!readAt(record.payloadOffset + static_cast<std::uint64_t>(oldPayload),
                    block.data() + payloadAt + static_cast<std::size_t>(newPayload), trailing))
            return fail("the glyph block could not be read again");
        EncodingLosses losses;
        // The buffer already holds the old payload at this point, as it does in streamPayload, so
        // that unchanged tiles can keep their bytes.
        if (!encodeImage(sheets.code, sheets.width, static_cast<std::uint32_t>(newHeight), pixels,
                         std::span(block.data() + payloadAt, static_cast<std::size_t>(newPayload)), losses))
            return fail("the glyph block's format cannot be grown");
        // The two header fields that depend on the growth are the block's size at 4 and the index
        // of the last glyph at 8, which is one less than the count: 96 glyphs store 95.
        writeBigEndian32(block.data() + 4, static_cast<std::uint32_t>(block.size()));
        writeBigEndian32(block.data() + 8, static_cast<std::uint32_t>(newCount - 1));
        replacements_.push_back(Replacement{blockStart, blockEnd_, std::move(block)});
        if (losses.approximatedBlocks > 0)
            summary_.notes.push_back(counted(losses.approximatedBlocks, "4x4 block of the new glyphs has",
                                             "4x4 blocks of the new glyphs have") +
                                     " no exact CMPR palette and " + (losses.approximatedBlocks == 1 ? "is" : "are") +
                                     " approximated");

        // Width entries: the new ones end the last width block; redrawn ones change in place.
        std::vector<std::pair<std::uint64_t, const CellGlyph*>> entries;
        for (const Drawn& d : drawn) entries.emplace_back(d.index, d.glyph);
        if (summary_.glyphsAdded > 0) {
            const auto& widths = std::get<WidthBlockRecord>(lastWidthBlock->body);
            const std::uint64_t start = static_cast<std::uint64_t>(lastWidthBlock->place.offset);
            // Laid out like the glyph block: header and old entries, room of 2 bytes for each new
            // glyph, then whatever followed the entries.
            std::vector<std::uint8_t> bytes(lastWidthBlock->place.size + 2 * std::size_t{summary_.glyphsAdded});
            const std::size_t entriesEnd = sizeof(WidthBlockHeader) + 2 * std::size_t{widths.entryCount};
            if (!readAt(start, bytes.data(), entriesEnd) ||
                !readAt(start + entriesEnd, bytes.data() + entriesEnd + 2 * std::size_t{summary_.glyphsAdded},
                        lastWidthBlock->place.size - entriesEnd))
                return fail("the last width block could not be read again");
            // The glyph of the block's first entry, counted from the end of the table; this holds
            // because the table was found to have exactly oldCount entries. With 95 glyphs and 30
            // entries in the last block it is 65, and new glyph 95 goes to entry 30, right behind
            // the old ones.
            const std::uint64_t firstInBlock = oldCount - widths.entryCount;
            for (const auto& [index, glyph] : entries) {
                // A redrawn glyph whose entry stands in an earlier width block is left to
                // planWidthChanges, which patches it in place.
                if (index < firstInBlock) continue;
                bytes[sizeof(WidthBlockHeader) + 2 * (index - firstInBlock)] = glyph->leftOffset;
                bytes[sizeof(WidthBlockHeader) + 2 * (index - firstInBlock) + 1] = glyph->width;
            }
            writeBigEndian32(bytes.data() + 4, static_cast<std::uint32_t>(bytes.size()));
            // The last index the block covers: first index 65 with 30 old and 2 new entries gives
            // 96.
            writeBigEndian16(bytes.data() + 10, static_cast<std::uint16_t>(widths.firstIndex + widths.entryCount +
                                                                           summary_.glyphsAdded - 1));
            replacements_.push_back(Replacement{start, start + lastWidthBlock->place.size, std::move(bytes)});
        }
        std::vector<WidthEntryChange> redrawnWidths;
        for (const auto& [index, glyph] : entries) {
            if (index < oldCount)
                redrawnWidths.push_back({static_cast<std::uint32_t>(index), glyph->leftOffset, glyph->width});
        }
        // If the last width block is replaced, redrawn entries in it were written above; passing
        // the block lets them be counted without a patch. If no glyph was added, there is no such
        // block and the entries are patched in place.
        if (MaybeFailure failure = planWidthChanges(redrawnWidths, summary_.glyphsAdded > 0 ? lastWidthBlock : nullptr))
            return failure;

        // The map: the new codes in blocks of their own behind the last map
        // block, unless an old map answers one of them (beyond the last glyph).
        if (summary_.glyphsAdded > 0) {
            // The map the new font has to give: the old answers, with the new glyphs' codes set
            // over them.
            CodeAnswers after = before;
            for (std::size_t code = 0; code < characterCodeCount; ++code)
                if (added[code] != noGlyph) after[code] = added[code];
            if (anyAnsweredBeyond) {
                if (MaybeFailure failure = planMapsFor(after)) return failure;
            } else {
                const std::vector<PlannedMapBlock> planned = planMapBlocks(added);
                // Works out what old and new blocks answer together, the old answers going first
                // where they exist. The result must equal `after` code for code, which finds both
                // a new code left out and one answered by mistake.
                CodeAnswers combined = answersOf(planned);
                for (std::size_t code = 0; code < characterCodeCount; ++code)
                    if (before[code] != noGlyph) combined[code] = before[code];
                if (combined != after) return fail("the new map blocks do not answer the new map");
                std::uint64_t end = fileHeaderSize;
                const BlockRecord* behind = lastMapBlock;
                if (behind == nullptr && !model_.blocks.empty()) behind = &model_.blocks.back();
                if (behind != nullptr) end = static_cast<std::uint64_t>(behind->place.offset) + behind->place.size;
                if (end > fileSize_ || (lastMapBlock == nullptr && model_.stoppedAtInvalidSize))
                    return fail("the font's last block does not end inside the file, so no map block can follow it");
                addedBlocks_ = static_cast<std::uint32_t>(planned.size());
                replacements_.push_back(Replacement{end, end, mapBlockBytes(planned)});
                summary_.mapsReplaced = false;
            }
        }
        std::sort(replacements_.begin(), replacements_.end(),
                  [](const Replacement& a, const Replacement& b) { return a.begin < b.begin; });
        // Needs the finished replacements for the change in length and addedBlocks_ for the block
        // count, so it follows both.
        planHeaderFields();
        return std::nullopt;
    }

private:
    // The new font's bytes in order, handed to `put`, which answers the
    // failure when it cannot take them.
    template <typename Put>
    MaybeFailure emit(const Put& put) {
        // `at` is the next byte of the old font to deal with, and `written` counts bytes of the
        // new one. They drift apart with each replacement of another length.
        std::vector<std::uint8_t> chunk(copyChunkBytes);
        std::uint64_t at = 0;
        std::uint64_t written = 0;
        MaybeFailure failure;
        auto take = [&](const std::uint8_t* bytes, std::size_t count) {
            // Once a failure stands, nothing more is handed to `put`. Empty runs are dropped here,
            // so a replacement without bytes needs no case of its own.
            if (failure || count == 0) return;
            failure = put(bytes, count);
            written += count;
        };
        auto copyUpTo = [&](std::uint64_t end) {
            while (!failure && at < end) {
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, chunk.size()));
                // The stream is placed anew for each chunk, since encoding the payload reads from
                // the same stream in between.
                font_.clear();
                font_.seekg(static_cast<std::streamoff>(at));
                if (readUpTo(font_, chunk.data(), count) != count) {
                    failure = runFailure("the font could not be read again at " + offsetText(at));
                    return;
                }
                applyPatches(at, std::span(chunk.data(), count));
                take(chunk.data(), count);
                at += count;
            }
        };
        bool payloadDone = !streamsPayload_;
        // Copies up to `end`, the payload encoded in its place on the way.
        auto advanceTo = [&](std::uint64_t end) {
            // The payload's turn comes when the walk is about to reach or pass its start. What
            // lies before it is copied first, to keep the order of the bytes.
            if (!payloadDone && payload_.offset <= end) {
                copyUpTo(payload_.offset);
                payloadDone = true;
                if (failure) return;
                const std::uint64_t writtenBefore = written;
                failure = streamPayload(take);
                if (!failure && written - writtenBefore != payload_.ownedEnd - payload_.offset)
                    failure = runFailure("the glyph block's payload was not written whole");
                at = std::max(at, payload_.ownedEnd);
            }
            copyUpTo(end);
        };
        for (const Replacement& replacement : replacements_) {
            // A replacement of [100, 140) by 60 bytes copies the old font up to 100, hands out the
            // 60 bytes and goes on at 140, so what follows stands 20 bytes later.
            advanceTo(replacement.begin);
            take(replacement.bytes.data(), replacement.bytes.size());
            at = replacement.end;
        }
        advanceTo(fileSize_);
        // A payload behind the end of the file holds nothing to write, but its
        // edits must still be checked.
        if (!payloadDone && !failure) failure = streamPayload(take);
        summary_.oldSize = fileSize_;
        summary_.newSize = written;
        return failure;
    }

    // Fields of the copied 32-byte file header that a reader may check
    // against the file: one holding the old length, one the old block count.
    void planHeaderFields() {
        std::uint64_t grownBy = 0;
        // The subtraction is unsigned and wraps where a replacement is shorter than what it
        // replaces, but the sum comes out right: 30 bytes for 40 add -10 modulo 2 to the 64th, and
        // adding fileSize_ below wraps back.
        for (const Replacement& r : replacements_) grownBy += r.bytes.size() - (r.end - r.begin);
        std::uint8_t header[fileHeaderSize] = {};
        if (grownBy == 0 || !readAt(0, header, sizeof header)) return;
        const std::uint64_t blocks = model_.blocks.size();
        // Tries the aligned 4-byte fields from offset 4 to 28; the first four bytes are left
        // alone.
        for (std::size_t at = 4; at + 4 <= sizeof header; at += 4) {
            const std::uint32_t value = readBigEndian32(header + at);
            std::uint64_t now = 0;
            // The fields are recognised by value alone, so the tests are narrow: a length counts
            // if the file is longer than its header, and a block count if blocks were added and
            // there was more than one, as a 1 could mean many things. The length is tested first.
            if (value == fileSize_ && fileSize_ > fileHeaderSize)
                now = fileSize_ + grownBy;
            else if (addedBlocks_ > 0 && value == blocks && blocks > 1)
                now = blocks + addedBlocks_;
            else
                continue;
            // The new value would not fit the 4-byte field, so the old one stays.
            if (now > 0xffffffffu) continue;
            // The patch takes effect because the file header lies in front of the blocks and is
            // copied, not replaced.
            Patch patch{at, std::vector<std::uint8_t>(4)};
            writeBigEndian32(patch.bytes.data(), static_cast<std::uint32_t>(now));
            patches_.push_back(std::move(patch));
            summary_.notes.push_back("the file header's field at offset " + std::to_string(at) + " held the font's " +
                                     (value == fileSize_ ? "length" : "block count") + ", " + std::to_string(value) +
                                     "; it holds the new font's, " + std::to_string(now));
        }
    }

    // False when fewer than `count` bytes can be read. The stream's position is moved, so callers
    // place it anew before their own reads.
    bool readAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
        font_.clear();
        font_.seekg(static_cast<std::streamoff>(offset));
        return readUpTo(font_, bytes, count) == count;
    }

    static MaybeFailure fail(std::string message) { return runFailure(std::move(message)); }

    void applyPatches(std::uint64_t offset, std::span<std::uint8_t> bytes) {
        for (const Patch& patch : patches_) {
            // Clips a patch to the chunk at hand, as one can straddle two chunks. For a patch of 2
            // bytes at 1048575 and chunks of 1048576, the first chunk takes its first byte at the
            // chunk's end and the second chunk takes the other at its start.
            const std::uint64_t begin = std::max(offset, patch.offset);
            const std::uint64_t end = std::min<std::uint64_t>(offset + bytes.size(), patch.offset + patch.bytes.size());
            if (begin >= end) continue;
            std::memcpy(bytes.data() + (begin - offset), patch.bytes.data() + (begin - patch.offset),
                        static_cast<std::size_t>(end - begin));
        }
    }

    // The sheets go back into the glyph block that gave them.
    MaybeFailure planSheets(const DecodedImageInfo& sheets) {
        const GlyphLayout& layout = sheets.grid.layout();
        const BlockRecord* glyphBlock = nullptr;
        for (const BlockRecord& block : model_.blocks) {
            if (isBlockOf(block, sheets)) glyphBlock = &block;
        }
        if (glyphBlock == nullptr) return fail("the font has no glyph block to import into");
        const auto& record = std::get<GlyphBlockRecord>(glyphBlock->body);
        if (!sameLayout(record.layout, layout)) return fail("the font changed while it was read");
        const std::int64_t payloadSize = payloadSizeOf(sheets.code, sheets.width, sheets.height);
        const TileSize tile = tileSizeOf(sheets.code);
        // The edited rows are laid over the payload without scaling or shifting, so their size
        // must be exactly that of the sheets.
        if (payloadSize < 0 || tile.height == 0 || edits_.width != sheets.width || edits_.height != sheets.height)
            return fail("the glyph block's format cannot be imported into");
        sheets_ = sheets;
        streamsPayload_ = true;
        payload_.offset = record.payloadOffset;
        payload_.size = static_cast<std::uint64_t>(payloadSize);
        // A length, not an offset: the part of the payload the file really has. streamPayload
        // takes the rest as zeros.
        payload_.inFile = std::min(payload_.size, record.bytesBehindHeader);
        payload_.blockOffset = static_cast<std::uint64_t>(glyphBlock->place.offset);
        payload_.blockEnd = blockEnd(glyphBlock->place, fileSize_);
        // What is written ends at the nearest of payload, file and block. A payload of 1000 bytes
        // at 132 in a block that ends at 900 is owned up to 900; the 232 bytes behind that belong
        // to later blocks and are copied as they are. The max keeps the end from falling before
        // the start if the block stops inside its own header.
        payload_.ownedEnd = std::max(payload_.offset, std::min(payload_.offset + payload_.inFile, payload_.blockEnd));
        // Partial tiles at the right edge count whole: with tiles 8 pixels wide, a width of 130
        // takes 17.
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
        // Bands are made of whole rows of tiles, so no tile is split between two. At a width of
        // 512 and tiles 8 high, a row of tiles is 4096 pixels and a band has 16 of them, or 128
        // pixel rows; sheets too wide for that still get one row of tiles.
        const std::uint64_t tileRowsPerBand =
            std::max<std::uint64_t>(1, bandPixels / std::max<std::uint64_t>(1, tileRowPixels));
        std::vector<RgbaPixel> pixels;
        std::vector<std::uint8_t> before, after;
        EncodingLosses losses;
        // Kept across runs and bands, so that several changed runs within one tile count as one
        // changed tile.
        std::uint64_t lastTile = UINT64_MAX;
        // Transparent pixels of the sheets under each PNG saved without
        // alpha, where the sheets hold alpha: such a page would make them
        // opaque.
        const std::uint8_t channels = pngChannelsOf(sheets_.code);
        const bool sheetsHoldAlpha = channels == 2 || channels == 4;
        std::vector<std::uint64_t> transparentUnder(edits_.pngs.size(), 0);
        for (std::uint64_t top = 0; top < sheets_.height; top += tileRowsPerBand * payload_.tileHeight) {
            const auto rowCount = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(tileRowsPerBand * payload_.tileHeight, sheets_.height - top));
            // Both ends are cut at the payload's size, so the last band may have fewer bytes than
            // a full one.
            const std::uint64_t first = std::min(payload_.size, top / payload_.tileHeight * payload_.tileRowBytes);
            const std::uint64_t last = std::min(payload_.size, first + tileRowsPerBand * payload_.tileRowBytes);
            try {
                pixels.resize(static_cast<std::size_t>(rowPixels * rowCount));
                before.assign(static_cast<std::size_t>(last - first), 0);
            } catch (const std::bad_alloc&) {
                return fail("cannot allocate the memory for a band of " + std::to_string(rowCount) + " rows of " +
                            std::to_string(rowPixels) + " pixels");
            }
            // Hands out the rows in order from the top, so this must happen for every band,
            // including those that turn out unchanged.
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
            // Counts before the comparison below, so that unedited bands are included. Rows are
            // assigned to pages by their place in the whole image: with 256 rows a PNG, row 300
            // belongs to PNG 1.
            for (std::uint32_t y = 0; sheetsHoldAlpha && y < rowCount && shown.size() == pixels.size(); ++y) {
                const std::size_t png = static_cast<std::size_t>((top + y) / edits_.rowsPerPng);
                if (png >= edits_.pngs.size() || !edits_.pngs[png].withoutAlphaChannel) continue;
                const auto row = shown.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * sheets_.width);
                transparentUnder[png] += static_cast<std::uint64_t>(
                    std::count_if(row, row + sheets_.width, [](RgbaPixel pixel) { return pixel.alpha != 255; }));
            }
            if (shown.size() == pixels.size() &&
                std::memcmp(shown.data(), pixels.data(), pixels.size() * sizeof(RgbaPixel)) == 0) {
                put(before.data(), ownedBytes);
                continue;
            }
            // The encoder starts from the old bytes, so that comparing the two buffers afterwards
            // shows exactly what the edit changes.
            after = before;
            if (!encodeImage(sheets_.code, sheets_.width, rowCount, pixels, after, losses))
                return fail("the glyph block's format cannot be imported into");
            // Goes through the differing bytes run by run, so that the refusals below concern
            // changed bytes only. Bytes the block does not hold may be decoded and compared
            // without harm as long as the edit leaves them alone.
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
                // With the payload at 132 and the block ending at 900, a run over payload bytes
                // 760 to 771 ends at font offset 904 and is refused. A run the file does not hold
                // is refused as well, even if the block's size would allow it.
                if (first + runEnd > payload_.inFile || end > payload_.blockEnd) {
                    return fail("the edited tiles at payload byte " + std::to_string(first + i) +
                                " lie past the end of the glyph block at " + offsetText(payload_.blockOffset) +
                                " (its payload reaches beyond the block), where they cannot be written");
                }
                // The changed bytes lie inside this block, but a block before it may read on into
                // them as its own data, which would then change too.
                if (const ReadBeyond* read = readMet(begin, end)) {
                    return refusal("writing the edited tiles at " + offsetText(begin), *read,
                                   "the edited pixels cannot be written");
                }
                i = runEnd;
            }
            // Nothing edited is cut off here: a changed byte behind the owned part was refused
            // above, so the remaining bytes equal the old ones.
            put(after.data(), ownedBytes);
        }
        // Comes after the last band, as the questions to `rows` below concern the pages as a
        // whole.
        if (MaybeFailure failure = rows.finish()) return failure;
        for (std::size_t png = 0; png < edits_.pngs.size(); ++png) {
            // A transparent colour the page uses holds alpha too.
            const std::uint64_t transparent = transparentUnder[png];
            if (transparent == 0 || rows.pngTranslucent(png)) continue;
            return fail(edits_.pngs[png].shownWithoutAlpha + " has no alpha channel, but the font's sheets hold " +
                        counted(transparent, "pixel", "pixels") +
                        " with transparency there, which it would make opaque; save it with its alpha channel (RGBA, "
                        "or grey with alpha)");
        }
        if (const std::uint64_t coloured = rows.colouredInk(); coloured > 0) {
            summary_.editNotes.push_back(edits_.descriptorName + ": " + counted(coloured, "pixel", "pixels") +
                                         " of the alpha-ink pages with ink " + (coloured == 1 ? "is" : "are") +
                                         " not white; only the alpha of a page's pixel is the glyph's grey, so " +
                                         (coloured == 1 ? "its colour is" : "their colour is") + " ignored");
        }
        // Pixels that have no place in the payload are a failure, as the edit would be lost
        // without a trace; colours that are merely approximated further down give notes.
        if (losses.unstoredPixels > 0) {
            return fail(counted(losses.unstoredPixels, "changed pixel lies", "changed pixels lie") +
                        " in blocks the glyph block's payload does not hold (its CMPR sheets are not a multiple of "
                        "8 pixels in size); they cannot be stored");
        }
        const TextureFormatFacts& format = *factsOf(sheets_.code);
        // The encoder reports dropped alpha just for the bands it was given. Bands kept unencoded
        // are covered by asking the rows themselves, for a format that drops alpha.
        if (losses.alphaDropped || (format.dropsAlpha && rows.anyTranslucent())) {
            summary_.notes.push_back("the pages hold pixels with alpha below 255; the font's " +
                                     std::string(format.name) + " sheets hold no alpha, so it is ignored");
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

    // An import does not rebuild a width block, so there is none to pass as rewritten.
    MaybeFailure planWidths() { return planWidthChanges(edits_.widthChanges, nullptr); }

    // Width entries rewritten in place, but for those of `rewritten`, a block
    // written anew with them.
    MaybeFailure planWidthChanges(const std::vector<WidthEntryChange>& changes, const BlockRecord* rewritten) {
        if (changes.empty()) return std::nullopt;
        struct EntryPlace {
            std::uint64_t offset;
            bool writable;
            bool inRewritten;
        };
        // One table over the width blocks in file order, so that the index is the glyph. It stops
        // at characterCodeCount places.
        std::vector<EntryPlace> places;
        for (const BlockRecord& block : model_.blocks) {
            const auto* widths = std::get_if<WidthBlockRecord>(&block.body);
            if (widths == nullptr) continue;
            for (std::size_t j = 0; j < widths->entries.size() && places.size() < characterCodeCount; ++j) {
                const std::uint64_t inBlock = sizeof(WidthBlockHeader) + 2 * std::uint64_t{j};
                const std::uint64_t offset = static_cast<std::uint64_t>(block.place.offset) + inBlock;
                // An entry can be written if both its bytes lie in the block and in the file. With
                // a 12-byte header and a block size of 20, entry 3 ends at 20 and is writable,
                // while entry 4 ends at 22 and is not.
                places.push_back(
                    {offset, inBlock + 2 <= block.place.size && offset + 2 <= fileSize_, &block == rewritten});
            }
        }
        for (const WidthEntryChange& change : changes) {
            // The new block already carries this entry, so it is counted and not patched.
            if (change.glyph < places.size() && places[change.glyph].inRewritten) {
                ++summary_.widthEntriesChanged;
                continue;
            }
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

    // If the maps were not edited, nothing is planned and the old map blocks are copied byte for
    // byte.
    MaybeFailure planMaps() { return edits_.mapsChanged ? planMapsFor(edits_.answers) : std::nullopt; }

    // Every map block that builds a map replaced, where the first stood, by
    // the fewest blocks that answer `answers`.
    MaybeFailure planMapsFor(const CodeAnswers& answers) {
        const std::vector<PlannedMapBlock> planned = planMapBlocks(answers);
        // The planned blocks are read back into answers and compared before anything is replaced,
        // so a map that would differ in even one code stops the rewrite.
        if (answersOf(planned) != answers) return fail("the new map blocks do not answer the new map");
        // Where this call's replacements begin, as growth may already have put a glyph block and a
        // width block into the list.
        const std::size_t first = replacements_.size();
        std::vector<std::uint8_t> bytes = mapBlockBytes(planned);
        for (std::size_t index = 0; index < model_.blocks.size(); ++index) {
            const BlockRecord& block = model_.blocks[index];
            const auto* map = std::get_if<MapBlockRecord>(&block.body);
            if (map == nullptr) continue;
            const bool buildsMap = map->mapMethod == linearMapMethod || map->mapMethod == tableMapMethod ||
                                   map->mapMethod == sparseMapMethod;
            if (!buildsMap) continue;  // read and dropped: kept as it is
            // Without a valid size it is not known where the block ends, so it cannot be cut out.
            if (!block.place.sizeValid())
                return fail("the map block at " + offsetText(static_cast<std::uint64_t>(block.place.offset)) +
                            " has an invalid size, so the maps cannot be replaced");
            const auto begin = static_cast<std::uint64_t>(block.place.offset);
            // Planned as a plain removal at first. The index tells checkReadsBeyond that this
            // block is gone from the new font.
            replacements_.push_back(Replacement{begin, blockEnd(block.place, fileSize_), {}, index});
        }
        if (replacements_.size() == first) {
            // No map block yet: the new ones go behind the last block.
            std::uint64_t end = fileHeaderSize;
            for (const BlockRecord& block : model_.blocks)
                end = static_cast<std::uint64_t>(block.place.offset) + block.place.size;
            if (end > fileSize_ || model_.stoppedAtInvalidSize)
                return fail("the font's last block does not end inside the file, so no map block can follow it");
            replacements_.push_back(Replacement{end, end, {}, noBlock});
        }
        // The new blocks take the first removed block's place. Of three old map blocks, the first
        // gives way to the new bytes and the other two to nothing.
        replacements_[first].bytes = std::move(bytes);
        summary_.mapsReplaced = true;
        return std::nullopt;
    }

    // A block that reads on into the blocks behind it must read the same
    // bytes in the new font: no patch, map replacement or edited tile may
    // change them.
    MaybeFailure checkReadsBeyond() {
        // A map block that is replaced no longer reads anything in the new font, so its own
        // reading past its end is of no concern.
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
        // For the reads [120, 150), [130, 140) and [160, 170) this gives 0, 0, 2: up to the second
        // read the first one still reaches farthest, and the third passes it.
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
            // An insertion has an empty range, which is widened by one byte to meet a read that
            // starts right there. For an insertion at 500 and a read [500, 540), an end of 500
            // would pass over the read and 501 finds it.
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
        // Reads starting at or behind `end` cannot meet the range, and of those before it the
        // farthest decides: if that one does not pass `begin`, none does. With the reads [120,
        // 150), [130, 140) and [160, 170), the range [145, 155) meets the first, and [152, 158)
        // meets none. The answer rests on reads_ being sorted and farthest_ filled for it; with no
        // reads it is null.
        const auto before = std::lower_bound(reads_.begin(), reads_.end(), end,
                                             [](const ReadBeyond& read, std::uint64_t at) { return read.begin < at; });
        if (before == reads_.begin()) return nullptr;
        const ReadBeyond& read = reads_[farthest_[static_cast<std::size_t>(before - reads_.begin()) - 1]];
        return read.end > begin ? &read : nullptr;
    }

    static MaybeFailure refusal(const std::string& action, const ReadBeyond& read, const std::string& result) {
        // `kind` and `what` are worded to fit into this sentence, so a new kind of block needs
        // both.
        return fail(action + " would change bytes that the " + read.kind + " block at " + offsetText(read.blockOffset) +
                    " reads as " + read.what + " past its own end (its size field ends it before them), so " + result);
    }

    std::istream& font_;
    const ImportEdits& edits_;
    RewriteSummary& summary_;
    FontModel model_;
    std::uint64_t fileSize_ = 0;
    std::vector<Patch> patches_;
    std::vector<Replacement> replacements_;  // ascending offsets
    std::uint32_t addedBlocks_ = 0;  // map blocks the growth adds
    bool streamsPayload_ = false;  // an import's: the edited sheets are encoded over the payload
    std::vector<ReadBeyond> reads_;  // ascending starts
    std::vector<std::size_t> farthest_;  // of reads_ up to each, the one reaching farthest
    DecodedImageInfo sheets_{};
    // Where the glyph block's payload lies, in font offsets but for the
    // sizes; it is written up to ownedEnd, what the block and the file hold.
    struct {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        // Counted from the payload's start, unlike the ends below, which are font offsets.
        std::uint64_t inFile = 0;
        std::uint64_t blockOffset = 0;
        std::uint64_t blockEnd = 0;
        std::uint64_t ownedEnd = 0;
        // Encoded bytes of one row of tiles across the full width; it turns a pixel row into a
        // place in the payload.
        std::uint64_t tileRowBytes = 0;
        std::uint32_t tileHeight = 0;
    } payload_;
};

}  // namespace

// Adds glyphs to a font and writes it to `target`. A failure while planning returns before the
// target is touched. On success the result also carries the bytes written, so that they can be
// read without opening the file again.
Expected<WrittenFont> writeGrownFont(std::istream& font, const FontContents& contents, const DecodedImageInfo& sheets,
                                     const PixelImage& image, RgbaPixel ground, const std::vector<CellGlyph>& glyphs,
                                     bool replace, const std::filesystem::path& target) {
    WrittenFont written;
    // The rewriter keeps references to this and to the summary, so both are declared before it and
    // outlive it.
    const ImportEdits noEdits;
    FontRewriter rewriter(font, noEdits, written.summary);
    if (MaybeFailure failure = rewriter.planGrowth(contents, sheets, image, ground, glyphs, replace)) return *failure;
    KeptBytes kept;
    if (MaybeFailure failure = rewriter.write(target, kept)) return *failure;
    // Taken after the write has succeeded, when the pieces hold the whole font.
    written.bytes = kept.stream();
    return written;
}

// Writes the edited font to a stream alone, without a file or a second copy of the bytes. After a
// failure the stream's content is incomplete and not to be used.
Expected<RewriteSummary> writeImportedFont(std::istream& font, const DecodedImageInfo& sheets, const ImportEdits& edits,
                                           std::ostream& target) {
    RewriteSummary summary;
    FontRewriter rewriter(font, edits, summary);
    if (MaybeFailure failure = rewriter.plan(sheets)) return *failure;
    if (MaybeFailure failure = rewriter.write(target)) return *failure;
    return summary;
}

// The same import into a file: the target is replaced once the edits have been checked to the last
// band, and the bytes written come back with the summary.
Expected<WrittenFont> writeImportedFont(std::istream& font, const DecodedImageInfo& sheets, const ImportEdits& edits,
                                        const std::filesystem::path& target) {
    WrittenFont written;
    FontRewriter rewriter(font, edits, written.summary);
    if (MaybeFailure failure = rewriter.plan(sheets)) return *failure;
    KeptBytes kept;
    if (MaybeFailure failure = rewriter.write(target, kept)) return *failure;
    written.bytes = kept.stream();
    return written;
}

}  // namespace fontsheet
