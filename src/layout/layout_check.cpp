/*
 * Compares what a font file states with what its reader ends up using, and reports the differences
 * as warnings and notes. The file is parsed into a list of blocks; a Checker replays the maps and
 * width blocks in file order, and sets the result against the font contents already read and the
 * decoded sheets. Its checks share tables that earlier checks fill, so they run in a fixed order.
 * Findings are gathered with the index of their block, sorted by it, and finally printed to the
 * error stream with a closing count.
 */
#include "layout/layout_check.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include "bmfont/bmfont_characters.hpp"
#include "common/diagnostics.hpp"
#include "common/font_contents.hpp"
#include "common/format_limits.hpp"
#include "common/report_stream.hpp"
#include "glyphs/texture_format.hpp"
#include "layout/code_ranges.hpp"
#include "layout/ink_analysis.hpp"

namespace fontsheet {
namespace {

constexpr std::uint32_t codeCount = characterCodeCount;  // and as many glyph indices
// Glyphs whose offset and width are spelled out in one checkWidths finding; further ones are
// listed by index without the sum.
constexpr std::size_t detailedGlyphs = 4;

// Blanks show no ink by right; the codes are taken as Unicode here, which is
// the likeliest reading and costs at most a missed note.
bool isBlankCode(std::uint16_t code) {
    // The span 0x2000 to 0x200f takes in zero-width characters and direction marks as well as the
    // spaces. A code left out of this test makes checkInk note its glyph when the cell is empty.
    return code == 0 || (code >= 0x09 && code <= 0x0d) || code == 0x20 || code == 0x85 || code == 0xa0 ||
           code == 0x1680 || (code >= 0x2000 && code <= 0x200f) || code == 0x2028 || code == 0x2029 || code == 0x202f ||
           code == 0x205f || code == 0x3000 || code == 0xfeff || code == 0x7f;
}

// Holds the state of one check, meant for a single call of run(). It keeps references to the
// model, the font contents and the store, so these must outlive it. The checks pass results on
// through members: checkMaps fills answeringBlock_, collectCodesOfGlyphs fills glyphOfCode_ and
// codesOfGlyph_, and checkWidths fills widthBlockEnd_.
class Checker {
public:
    Checker(const FontModel& model, std::uint64_t fileSize, const FontContents& font, const SheetStore& store,
            bool unicodeCodes)
        : model_(model),
          fileSize_(fileSize),
          glyphLayout(font.glyphLayout),
          widthTable(font.widthTable),
          codeMapRegistry(font.codeMapRegistry),
          store_(store),
          unicode_(unicodeCodes) {
        // Later blocks overwrite earlier ones, which leaves the last of each kind. The block
        // behind the kept sheets is recognised by its file offset and need not be the last glyph
        // block; if none matches, sheetsBlock_ stays empty and checkInk has no cells to look at.
        for (std::size_t i = 0; i < model.blocks.size(); ++i) {
            if (std::holds_alternative<GlyphBlockRecord>(model.blocks[i].body)) {
                lastGlyphBlock_ = i;
                if (model.blocks[i].place.offset == store.info().blockOffset) sheetsBlock_ = i;
            }
            if (std::holds_alternative<WidthBlockRecord>(model.blocks[i].body)) lastWidthBlock_ = i;
        }
    }

    // The order matters: checkGlyphReferences needs the answering blocks from checkMaps and the
    // tables from collectCodesOfGlyphs, checkWidths needs those tables too, and checkInk needs the
    // block ends that checkWidths records.
    LayoutFindings run() {
        checkBlocks();
        checkMaps();
        collectCodesOfGlyphs();
        checkGlyphReferences();
        checkWidths();
        checkInk();
        // Sorting by block puts the findings in file order, with those for the whole font (-1) in
        // front. It has to be stable so that findings of one block stay in the order the checks
        // made them.
        std::stable_sort(found_.begin(), found_.end(),
                         [](const Keyed& a, const Keyed& b) { return a.block < b.block; });
        LayoutFindings result;
        result.findings.reserve(found_.size());
        for (Keyed& keyed : found_) result.findings.push_back(std::move(keyed.finding));
        result.omittedWarnings = omittedWarnings_;
        result.omittedNotes = omittedNotes_;
        return result;
    }

private:
    // A finding with its sort key, the index of its block in model_.blocks.
    struct Keyed {
        std::int64_t block;  // -1 for the font as a whole
        Finding finding;
    };

    void add(FindingSeverity severity, std::optional<std::size_t> block, std::string text,
             std::vector<std::uint32_t> glyphs = {}, std::vector<CodeRange> codes = {}) {
        // The limit applies in the order the checks run, before sorting. When it is reached, it is
        // the findings of later checks that are merely counted, whichever block they belong to.
        if (found_.size() >= largestKeptFindings) {
            ++(severity == FindingSeverity::warning ? omittedWarnings_ : omittedNotes_);
            return;
        }
        Finding finding;
        finding.severity = severity;
        if (block) {
            const BlockPlace& place = model_.blocks[*block].place;
            finding.blockTag.assign(place.tag, place.tag + 4);
            // A tag takes four bytes and may be padded with zeros; the text ends at the first
            // zero, so 'A', 'B', 0, 0 becomes "AB".
            if (const std::size_t zero = finding.blockTag.find('\0'); zero != std::string::npos)
                finding.blockTag.resize(zero);
            finding.blockOffset = static_cast<std::uint64_t>(place.offset);
        }
        finding.text = std::move(text);
        finding.glyphs = std::move(glyphs);
        finding.codes = std::move(codes);
        found_.push_back(Keyed{block ? static_cast<std::int64_t>(*block) : -1, std::move(finding)});
    }
    void warn(std::optional<std::size_t> block, std::string text, std::vector<std::uint32_t> glyphs = {},
              std::vector<CodeRange> codes = {}) {
        add(FindingSeverity::warning, block, std::move(text), std::move(glyphs), std::move(codes));
    }
    void note(std::optional<std::size_t> block, std::string text, std::vector<std::uint32_t> glyphs = {},
              std::vector<CodeRange> codes = {}) {
        add(FindingSeverity::note, block, std::move(text), std::move(glyphs), std::move(codes));
    }
    std::string placeOf(std::size_t block) const {
        // A temporary Finding is filled so that findingPlace words the place of a block mentioned
        // inside a text, as it does for the place a finding stands at.
        Finding where;
        const BlockPlace& place = model_.blocks[block].place;
        where.blockTag.assign(place.tag, place.tag + 4);
        where.blockOffset = static_cast<std::uint64_t>(place.offset);
        return findingPlace(where);
    }
    bool hasGlyphBlock() const { return lastGlyphBlock_.has_value(); }

    // Blocks as the walk finds them: their sizes, what lies behind the last,
    // glyph blocks replaced by later ones or of a format without sheets.
    void checkBlocks() {
        const auto& blocks = model_.blocks;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const BlockPlace& place = blocks[i].place;
            // Added in 64 bits, so a large size cannot wrap round and seem to end inside the file.
            const std::uint64_t end = static_cast<std::uint64_t>(place.offset) + place.size;
            if (!place.sizeValid()) {
                // Bytes left behind the 8-byte header. In a file of 100 bytes, a block at 90
                // leaves 2. The minimum keeps the difference at 0 when the header itself reaches
                // the end of the file or past it.
                const std::uint64_t rest =
                    fileSize_ - std::min<std::uint64_t>(fileSize_, static_cast<std::uint64_t>(place.offset) + 8);
                warn(i, "its size, " + std::to_string(place.size) + " bytes, " +
                            (place.size < 8 ? "is less than its own 8-byte header"
                                            : "is beyond the 2147483647 bytes a block may have") +
                            ": the walk stops here, and the " + plural(rest, "byte", "bytes") +
                            " after this header are never read");
            } else if (end > fileSize_) {
                // A block at 100 with size 50 in a file of 120 bytes ends at 150 and so runs 30
                // bytes past the end.
                warn(i, "its size, " + std::to_string(place.size) + " bytes, runs " +
                            plural(end - fileSize_, "byte", "bytes") + " past the end of the file (" +
                            plural(fileSize_, "byte", "bytes") + ")");
            }
            if (const auto* glyphs = std::get_if<GlyphBlockRecord>(&blocks[i].body)) {
                if (lastGlyphBlock_ && i != *lastGlyphBlock_)
                    warn(i, "the later " + placeOf(*lastGlyphBlock_) +
                                " replaces this one: a reader of the font takes only the last glyph block's "
                                "sheets and layout");
                // The format is chosen by the low byte alone; the message adds the whole field in
                // hex, so higher bits that are set stay visible.
                const std::uint8_t format = glyphs->layout.textureFormat & 0xff;
                if (!isSupportedTextureFormat(format))
                    warn(i, "texture format " + std::to_string(format) + " (" + hexOf(glyphs->layout.textureFormat) +
                                ") is not supported: this block gives no sheets");
            }
        }
        // After an invalid size the walk has no meaningful end, and the unread rest was already
        // told with that block. Otherwise the walk ends behind the last block, or behind the file
        // header when there are no blocks. A last block that runs past the file gives no remainder
        // here.
        if (blocks.empty() || !model_.stoppedAtInvalidSize) {
            const std::uint64_t walkEnd =
                blocks.empty() ? fileHeaderSize
                               : static_cast<std::uint64_t>(blocks.back().place.offset) + blocks.back().place.size;
            if (walkEnd < fileSize_)
                warn(std::nullopt, plural(fileSize_ - walkEnd, "byte", "bytes") + " at " + offsetText(walkEnd) +
                                       " after the last block are too few for a block header and are never read");
        }
    }

    // Every map block in file order, answering codes as the registry does:
    // the first map that answers a code keeps it.
    void checkMaps() {
        // Starts with every code unanswered and shrinks from map to map, so the maps have to be
        // visited in file order for the first one to win.
        UnansweredCodes unanswered;
        for (std::size_t i = 0; i < model_.blocks.size(); ++i) {
            const auto* map = std::get_if<MapBlockRecord>(&model_.blocks[i].body);
            if (map == nullptr) continue;
            // The two ends may be stored in either order; from here on first is the lower one.
            const std::uint16_t first = std::min(map->firstCode, map->lastCode);
            const std::uint16_t last = std::max(map->firstCode, map->lastCode);
            const std::vector<CodeRange> range{CodeRange{first, last}};
            const std::string rangeText = codeRangesText(unicode_, range);
            // Needs 32 bits: the range 0 to 65535 has 65536 codes.
            const std::uint32_t codes = std::uint32_t{last} - first + 1;
            std::vector<CodeRange> already;  // codes this map holds that earlier maps answer
            // Claims [from, to] for this map. Codes that were still free get this block in
            // answeringBlock_, and the others are collected in already. As both are updated
            // together, a code that comes back as already answered has an earlier block on record.
            auto answerAll = [&](std::uint32_t from, std::uint32_t to) {
                std::vector<CodeRange> fresh;
                for (const CodeRange& r : unanswered.answer(from, to, fresh)) already.push_back(r);
                for (const CodeRange& r : fresh)
                    for (std::uint32_t code = r.first; code <= r.last; ++code)
                        answeringBlock_[code] = static_cast<std::int32_t>(i);
            };
            // Entries can be missing in two ways: fewer were allowed than the block states, or the
            // list that was read is shorter than what was allowed.
            if (map->entriesAllowed < map->entryCount ||
                (map->mapMethod == tableMapMethod && map->tableGlyphs.size() < map->entriesAllowed) ||
                (map->mapMethod == sparseMapMethod && map->sparsePairs.size() < map->entriesAllowed)) {
                // This number has a meaning for tables and sparse pairs alone, so the warning
                // below is limited to those two methods.
                const std::size_t read =
                    map->mapMethod == tableMapMethod ? map->tableGlyphs.size() : map->sparsePairs.size();
                if (map->mapMethod == tableMapMethod || map->mapMethod == sparseMapMethod)
                    warn(i, "only " + std::to_string(read) + " of its " + plural(map->entryCount, "entry", "entries") +
                                " are read: the file, or what the run reads of map entries, ends first");
            }
            switch (map->mapMethod) {
            case linearMapMethod:
                // A linear map has no entries to miss, so it answers its whole range.
                answerAll(first, last);
                break;
            case tableMapMethod: {
                // A short table leaves the end of the range without entries. For 0x41 to 0x5a,
                // which is 26 codes, 20 entries leave 0x55 to 0x5a. Since entryCount is less than
                // codes here, first + entryCount is at most last and fits 16 bits. With 30 entries
                // instead, the last 4 would be unused.
                if (map->entryCount < codes)
                    warn(i,
                         "its table holds " + plural(map->entryCount, "entry", "entries") + " for the " +
                             std::to_string(codes) + " codes of its range (" + rangeText + "): " +
                             codeRangesText(unicode_,
                                            {CodeRange{static_cast<std::uint16_t>(first + map->entryCount), last}}) +
                             " silently show glyph 0",
                         {}, {CodeRange{static_cast<std::uint16_t>(first + map->entryCount), last}});
                else if (map->entryCount > codes)
                    warn(i, "its table holds " + plural(map->entryCount, "entry", "entries") + " for the " +
                                std::to_string(codes) + " codes of its range (" + rangeText + "): the last " +
                                std::to_string(map->entryCount - codes) + " are never used");
                // The whole range is claimed even when the table is short: the codes without
                // entries show glyph 0 and do not pass on to a later map.
                answerAll(first, last);
                break;
            }
            case sparseMapMethod: {
                std::vector<std::uint16_t> outside, repeated, seen;
                // Indexed by code and used twice: first to notice repeated pairs, then to mark the
                // codes this map has yet to claim.
                std::vector<bool> stored(codeCount, false);
                for (const MapSparsePair& pair : map->sparsePairs) {
                    if (pair.code < first || pair.code > last) outside.push_back(pair.code);
                    // A code with three pairs is added twice here; codeRanges drops the duplicate
                    // before it is listed.
                    if (stored[pair.code]) repeated.push_back(pair.code);
                    stored[pair.code] = true;
                }
                if (!outside.empty())
                    warn(i,
                         "its pairs for " + codeRangesText(unicode_, codeRanges(outside)) + " lie outside its range (" +
                             rangeText + ") and never answer",
                         {}, codeRanges(outside));
                if (!repeated.empty())
                    warn(i,
                         "it gives " + codeRangesText(unicode_, codeRanges(repeated)) +
                             " more than one pair: the last pair of each wins",
                         {}, codeRanges(repeated));
                for (const MapSparsePair& pair : map->sparsePairs)
                    if (pair.code >= first && pair.code <= last && stored[pair.code]) {
                        // Without this, a repeated code would be claimed a second time, come back
                        // as already answered, and be blamed on an earlier map although this very
                        // map answered it.
                        stored[pair.code] = false;  // each code once
                        answerAll(pair.code, pair.code);
                    }
                break;
            }
            default:
                // An unknown method claims nothing, so its codes stay free for later maps.
                warn(i,
                     "map method " + std::to_string(map->mapMethod) +
                         " builds no map (0 is linear, 2 a table, 3 sparse pairs): " + rangeText +
                         " get no glyph from it",
                     {}, range);
                continue;
            }
            if (!already.empty()) {
                // Sparse pairs come in stored order, so the ranges are sorted before the front one
                // is taken as the lowest code and its block is named.
                std::sort(already.begin(), already.end(),
                          [](const CodeRange& a, const CodeRange& b) { return a.first < b.first; });
                const std::int32_t earlier = answeringBlock_[already.front().first];
                const std::string by =
                    earlier >= 0 ? " (the first of them: the " + placeOf(static_cast<std::size_t>(earlier)) + ")" : "";
                // The verb and pronoun follow the number of codes, not of ranges: the one range
                // 0x41 to 0x43 still takes "are" and "them".
                warn(i,
                     codeRangesText(unicode_, already) + " of it " + (codeCountOf(already) == 1 ? "is" : "are") +
                         " already answered by earlier maps" + by + ": this map never answers " +
                         (codeCountOf(already) == 1 ? "it" : "them"),
                     {}, already);
            }
        }
    }

    void collectCodesOfGlyphs() {
        // Builds the lookup in both directions from the registry, which is what the font's reader
        // asks, and not from the replay in checkMaps. A negative index means that no map answers
        // the code. Codes are visited in ascending order, so the list of each glyph is sorted.
        codesOfGlyph_.assign(codeCount, {});
        for (std::uint32_t code = 0; code < codeCount; ++code) {
            const std::int32_t glyph = codeMapRegistry.findGlyphIndex(static_cast<std::uint16_t>(code));
            glyphOfCode_[code] = glyph;
            if (glyph >= 0) codesOfGlyph_[static_cast<std::size_t>(glyph)].push_back(static_cast<std::uint16_t>(code));
        }
    }

    // The bound comes first because codesOfGlyph_ has codeCount lists; it is filled by
    // collectCodesOfGlyphs and empty before that.
    bool isMapped(std::uint32_t glyph) const { return glyph < codeCount && !codesOfGlyph_[glyph].empty(); }

    // Gathers the codes that show these glyphs, for the codes field of a finding. The glyphs must
    // be below codeCount. Codes of neighbouring glyphs need not be neighbours, so codeRanges sorts
    // them across glyphs.
    std::vector<CodeRange> codesOf(const std::vector<std::uint32_t>& glyphs) const {
        std::vector<std::uint16_t> codes;
        for (const std::uint32_t glyph : glyphs)
            codes.insert(codes.end(), codesOfGlyph_[glyph].begin(), codesOfGlyph_[glyph].end());
        return codeRanges(codes);
    }

    // Codes whose glyph the sheets do not hold, or hold only in part.
    void checkGlyphReferences() {
        // Grouped by the map block that answered the code, so that each such map gets one warning
        // with its codes together. The key is signed because -1 stands for a code with no
        // answering block on record.
        std::map<std::int32_t, std::vector<std::uint16_t>> beyondByBlock;
        std::vector<std::uint32_t> beyondGlyphs;
        std::uint32_t mappedCodes = 0;
        for (std::uint32_t code = 0; code < codeCount; ++code) {
            const std::int32_t glyph = glyphOfCode_[code];
            if (glyph < 0) continue;
            ++mappedCodes;
            if (hasGlyphBlock() && static_cast<std::uint32_t>(glyph) > glyphLayout.lastGlyph) {
                beyondByBlock[answeringBlock_[code]].push_back(static_cast<std::uint16_t>(code));
            }
        }
        // Without a glyph block there is neither a last glyph nor a grid to compare with, so one
        // warning for the whole font replaces the checks below.
        if (!hasGlyphBlock()) {
            if (mappedCodes > 0)
                warn(std::nullopt, "the font has no glyph block: none of its " + std::to_string(mappedCodes) +
                                       " mapped codes has a glyph to show");
            return;
        }
        for (const auto& [block, codes] : beyondByBlock) {
            std::vector<std::uint32_t> glyphs;
            // Several codes may lead to the same glyph; glyphsText removes the duplicates, so the
            // glyph list can be shorter than the code list.
            for (const std::uint16_t code : codes) glyphs.push_back(static_cast<std::uint32_t>(glyphOfCode_[code]));
            const std::vector<CodeRange> ranges = codeRanges(codes);
            const std::string text = codeRangesText(unicode_, ranges) + " map to " + glyphsText(glyphs) +
                                     ", beyond the last glyph the glyph block holds (" +
                                     std::to_string(glyphLayout.lastGlyph) + ")";
            if (block >= 0)
                warn(static_cast<std::size_t>(block), text, {}, ranges);
            else
                warn(std::nullopt, text, {}, ranges);
        }
        // Held and mapped glyphs whose cells leave their sheet.
        const SheetGrid grid(glyphLayout);
        // The loop below takes the cell of a glyph without testing for its absence, so a grid with
        // no columns or rows has to end the check here.
        if (!grid.hasCells()) {
            warn(*lastGlyphBlock_, "its grid has no cells (" + std::to_string(glyphLayout.glyphsPerRow) +
                                       " glyphs per row, " + std::to_string(glyphLayout.rowsPerSheet) +
                                       " rows per sheet): no glyph has a place");
            return;
        }
        std::vector<std::uint32_t> outside, partly;
        // lastGlyph comes from the font and may be larger than the range of glyph indices, hence
        // the second bound. Unmapped glyphs are passed over, since no code shows them.
        for (std::uint32_t glyph = 0; glyph < codeCount && glyph <= glyphLayout.lastGlyph; ++glyph) {
            if (!isMapped(glyph)) continue;
            const GridCell cell = *grid.cellOf(glyph);
            // A cell that misses the sheet has nothing to show, while one that crosses the edge
            // shows a part; the two are kept apart because their warnings differ.
            if (!grid.touchesSheet(cell))
                outside.push_back(glyph);
            else if (!grid.insideSheet(cell))
                partly.push_back(glyph);
        }
        const std::string sheet =
            std::to_string(glyphLayout.sheetWidth) + " x " + std::to_string(glyphLayout.sheetHeight) + "-pixel sheet";
        if (!outside.empty())
            warn(*lastGlyphBlock_,
                 "the cells of mapped " + glyphsText(outside) + " lie beyond the " + sheet +
                     ": the grid has more cells than the sheet holds",
                 outside, codesOf(outside));
        if (!partly.empty())
            warn(*lastGlyphBlock_,
                 "the cells of mapped " + glyphsText(partly) + " reach past the edge of the " + sheet +
                     ", which cuts them",
                 partly, codesOf(partly));
    }

    // Width entries: missing for mapped glyphs, leaving their cells, and
    // width blocks whose entries do not stand where they say.
    void checkWidths() {
        // Number of width entries read so far, which is also the glyph index of the next one.
        // Entries go by file order: after a block with 10 entries, the next entry belongs to glyph
        // 10, even if its block says it starts at 20.
        std::uint64_t position = 0;
        StatedIndices stated;
        // Glyphs the sheets can hold. Taking the minimum before adding 1 keeps the sum in range
        // for a very large lastGlyph. Without a glyph block it is 0, which turns off both the cell
        // check and the search for missing entries.
        const std::uint32_t glyphCount =
            hasGlyphBlock()
                ? static_cast<std::uint32_t>(std::min<std::uint64_t>(glyphLayout.lastGlyph, codeCount - 1)) + 1
                : 0;
        for (std::size_t i = 0; i < model_.blocks.size(); ++i) {
            const auto* widths = std::get_if<WidthBlockRecord>(&model_.blocks[i].body);
            if (widths == nullptr) continue;
            // Entries actually read; the block may state more in entryCount. Positions advance by
            // this number.
            const std::uint64_t count = widths->entries.size();
            if (count < widths->entryCount)
                warn(i, "only " + std::to_string(count) + " of its " + plural(widths->entryCount, "entry", "entries") +
                            " are read: what the run reads of width entries ends first");
            if (widths->entryCount > 0) {
                const std::uint32_t first = widths->firstIndex, last = widths->lastIndex;
                // This asks and records in one step, so it has to run for each block that states
                // entries, in file order, or later overlaps would name the wrong block.
                const std::optional<std::size_t> overlapped = stated.add(first, last, i);
                // With no entries read, position + count - 1 would name the entry before this
                // block, or wrap round at position 0.
                const std::string places =
                    count == 0 ? "no position" : spanText("position", "positions", position, position + count - 1);
                const std::string glyphs = spanText("glyph", "glyphs", first, last);
                // An overlap is told instead of a plain shift, so a block gets one of the two
                // warnings. If glyphs 0 to 9 are followed by a block for 5 to 14, the second
                // overlaps and its entries stand at positions 10 to 19.
                if (overlapped)
                    warn(i, "its entries for " + glyphs + " overlap those of the " + placeOf(*overlapped) +
                                ": entries go by file order, so these stand at " + places);
                else if (first != position && count > 0)
                    warn(i, "it gives its entries for " + glyphs + ", but entries go by file order: they stand at " +
                                places);
            }
            // Entries that leave their glyph's cell.
            std::vector<std::uint32_t> leaving;
            std::string details;
            for (std::uint64_t k = 0; k < count; ++k) {
                const std::uint64_t glyph = position + k;
                // Positions rise with k, so the remaining entries of the block lie beyond the held
                // glyphs too.
                if (glyph >= glyphCount) break;
                const StoredWidthEntry& entry = widths->entries[k];
                // The end is exclusive, so one equal to the cell width still fits. In a cell 16
                // pixels wide, offset 3 with width 13 ends at 16 and passes; width 14 ends at 17
                // and is reported.
                const std::uint32_t end = std::uint32_t{entry.leftOffset} + entry.width;
                if (end <= glyphLayout.cellWidth) continue;
                // Tested before the glyph is added, so the first four get their sums and the
                // message marks further ones with "...".
                if (leaving.size() < detailedGlyphs)
                    details += (leaving.empty() ? "" : "; ") + std::string("glyph ") + std::to_string(glyph) +
                               ": offset " + std::to_string(entry.leftOffset) + " + width " +
                               std::to_string(entry.width) + " = " + std::to_string(end);
                leaving.push_back(static_cast<std::uint32_t>(glyph));
            }
            if (!leaving.empty())
                warn(i,
                     "the entries of " + glyphsText(leaving) + " end past the right edge of their " +
                         std::to_string(glyphLayout.cellWidth) + "-pixel-wide cells (" + details +
                         (leaving.size() > detailedGlyphs ? "; ..." : "") + ")",
                     leaving, codesOf(leaving));
            position += count;
            // Recorded for checkInk. A block without entries repeats the end before it and is
            // therefore never found by widthBlockOf.
            widthBlockEnd_.emplace_back(position, i);
        }
        std::vector<std::uint32_t> missing;
        // Looks at mapped glyphs the sheets hold; those past the last glyph are told by
        // checkGlyphReferences. The table has no gaps by index, so a glyph lacks an entry exactly
        // when it is at or past the table's size.
        for (std::uint32_t glyph = 0; glyph < glyphCount; ++glyph)
            if (isMapped(glyph) && glyph >= widthTable.size()) missing.push_back(glyph);
        if (!missing.empty()) {
            const std::string text = "mapped " + glyphsText(missing) + " have no width entry (the width table holds " +
                                     plural(widthTable.size(), "entry", "entries") +
                                     "): they are placed 0 pixels wide at their cells' left edges";
            // The last width block is where the table ends, so the warning goes there; a font
            // without width blocks gets it for the font as a whole.
            if (lastWidthBlock_)
                warn(*lastWidthBlock_, text, missing, codesOf(missing));
            else
                warn(std::nullopt, text, missing, codesOf(missing));
        }
    }

    // The width block holding the entry at `position`.
    std::optional<std::size_t> widthBlockOf(std::uint64_t position) const {
        // The ends never decrease, so the first one beyond the position belongs to its block. With
        // ends 10 and 15, position 12 is in the second block and position 15 in none.
        for (const auto& [end, block] : widthBlockEnd_)
            if (position < end) return block;
        return std::nullopt;
    }

    // The ink of the sheets kept, in the cells of the block that gave them.
    void checkInk() {
        if (!hasGlyphBlock()) return;
        const PixelImage* sheets = store_.image();
        // Without an image, or a block to tie it to, the ink cannot be judged. That is a note, not
        // a warning, because it says nothing against the font.
        if (sheets == nullptr || !sheetsBlock_) {
            const GlyphBlockRecord& glyphs = std::get<GlyphBlockRecord>(model_.blocks[*lastGlyphBlock_].body);
            // An unsupported format was already warned about in checkBlocks, so a note here would
            // tell the same cause twice.
            if (isSupportedTextureFormat(glyphs.layout.textureFormat & 0xff))
                note(*lastGlyphBlock_,
                     "the ink in the cells is not checked: " +
                         (store_.refusal() ? store_.refusal()->message : std::string("the block gave no sheets")));
            return;
        }
        // The grid is the one kept with the sheets and not one made from glyphLayout, because the
        // sheets may come from an earlier glyph block with another layout.
        const SheetGrid& grid = store_.info().grid;
        if (!grid.hasCells() || grid.cellWidth() == 0 || grid.cellHeight() == 0) return;
        // No pixel, no ink: an image 0 pixels wide may still claim billions of rows.
        if (sheets->width == 0 || sheets->height == 0 || sheets->channels == 0 || grid.sheetHeight() == 0) return;
        std::vector<std::uint32_t> unreached, empty;
        // The smallest of three limits: the last glyph the block states, the last index the tables
        // by glyph have, and the last place in the grid.
        const std::uint64_t lastGlyph = std::min<std::uint64_t>({grid.lastGlyph(), codeCount - 1, grid.capacity() - 1});
        // Worked out once for the whole stack, since it reads the pixels of every sheet; each cell
        // below is then measured against it.
        const Ground ground = groundOf(*sheets, grid, widthTable, lastGlyph);
        for (std::uint64_t glyph = 0; glyph <= lastGlyph; ++glyph) {
            const GridCell cell = *grid.cellOf(glyph);
            if (!grid.touchesSheet(cell)) continue;
            const std::optional<InkColumns> inked = inkColumnsOf(*sheets, grid, cell, ground);
            std::optional<std::uint64_t> inkFirst, inkLast;
            if (inked) {
                inkFirst = inked->first;
                inkLast = inked->last;
            }
            const auto index = static_cast<std::uint32_t>(glyph);
            // A glyph without codes cannot be shown, so its width does not matter. It is worth
            // telling just when ink was drawn for it.
            if (!isMapped(index)) {
                if (inkFirst) unreached.push_back(index);
                continue;
            }
            if (!inkFirst) {
                const auto& codes = codesOfGlyph_[index];
                // One code that should show something is enough. A glyph mapped from 0x20 alone
                // may be empty in silence, but one mapped from 0x20 and 0x41 is noted.
                if (std::any_of(codes.begin(), codes.end(), [](std::uint16_t c) { return !isBlankCode(c); }))
                    empty.push_back(index);
                continue;
            }
            const std::optional<WidthEntry> entry = widthTable.entryAt(static_cast<std::uint16_t>(index));
            if (!entry) continue;  // told as a missing width entry
            // The rectangle is half-open, [from, to), while the ink columns include their last
            // one. Both count from the cell's left edge. Offset 2 with width 10 gives 2 and 12,
            // and the text says columns 2 to 11.
            const std::uint64_t from = entry->leftOffset, to = std::uint64_t{entry->leftOffset} + entry->width;
            const std::string who = "glyph " + std::to_string(index) + " (" +
                                    codeRangesText(unicode_, codeRanges(codesOfGlyph_[index])) + ")";
            const std::string columns = to == from ? "0 pixels wide at column " + std::to_string(from)
                                        : to == from + 1
                                            ? "column " + std::to_string(from)
                                            : "columns " + std::to_string(from) + " to " + std::to_string(to - 1);
            const std::string rectangle = "its width rectangle (offset " + std::to_string(entry->leftOffset) +
                                          ", width " + std::to_string(entry->width) + ": " + columns + " of the cell)";
            const std::string ink = *inkFirst == *inkLast ? "ink in column " + std::to_string(*inkFirst)
                                                          : "ink in columns " + std::to_string(*inkFirst) + " to " +
                                                                std::to_string(*inkLast);
            // Entries go by file order, so the glyph index is also the position to look up. This
            // needs the ends that checkWidths recorded.
            const std::optional<std::size_t> block = widthBlockOf(index);
            const std::vector<CodeRange> codes = codeRanges(codesOfGlyph_[index]);
            // The 1 turns the last inked column into an exclusive end. With a rectangle from 2 to
            // 12, ink in columns 1 to 12 sticks out by 1 column on the left and 13 - 12 = 1 on the
            // right.
            if (*inkFirst < from || *inkLast + 1 > to) {
                std::string side;
                if (*inkFirst < from) side = plural(from - *inkFirst, "column", "columns") + " left of";
                if (*inkLast + 1 > to)
                    side +=
                        (side.empty() ? "" : " and ") + plural(*inkLast + 1 - to, "column", "columns") + " right of";
                warn(block, who + ": " + ink + ", " + side + " " + rectangle + ": the width entry is too narrow",
                     {index}, codes);
            } else if (to - from >= 2 * (*inkLast + 1 - *inkFirst) + wideRectangleSlack) {
                // Reached when the ink lies wholly inside the rectangle. Ink 3 columns wide is
                // noted once the rectangle is at least 6 + wideRectangleSlack wide; the fixed part
                // spares narrow glyphs, for which a small margin already doubles the width.
                note(block, who + ": " + rectangle + " is much wider than its " + ink, {index}, codes);
            }
        }
        // Gathered into one note for the block that gave the sheets. These glyphs have no codes,
        // so the finding carries none.
        if (!unreached.empty())
            note(*sheetsBlock_, "the cells of " + glyphsText(unreached) + " hold ink, but no code maps them",
                 unreached);
        if (!empty.empty())
            note(*sheetsBlock_,
                 "the cells of mapped " + glyphsText(empty) + " hold no ink, and not all their codes are blanks", empty,
                 codesOf(empty));
    }

    const FontModel& model_;
    std::uint64_t fileSize_;
    // The font the walk read: the last glyph block's layout, its widths and maps.
    const GlyphLayout& glyphLayout;
    const WidthTable& widthTable;
    const CodeMapRegistry& codeMapRegistry;
    const SheetStore& store_;
    bool unicode_;  // the codes are known to be Unicode: U+0041 rather than 0x41 (65)
    // Indices into model_.blocks, empty when the font has no block of that kind.
    std::optional<std::size_t> lastGlyphBlock_, lastWidthBlock_;
    std::optional<std::size_t> sheetsBlock_;  // the glyph block whose sheets the store kept
    // On the heap: a quarter of a megabyte each would crowd a small stack.
    std::vector<std::int32_t> answeringBlock_ = std::vector<std::int32_t>(codeCount, -1);
    // The glyph each code shows, or -1 where no map answers it.
    std::vector<std::int32_t> glyphOfCode_ = std::vector<std::int32_t>(codeCount, -1);
    // The reverse of glyphOfCode_: for each glyph, its codes in ascending order.
    std::vector<std::vector<std::uint16_t>> codesOfGlyph_;
    std::vector<std::pair<std::uint64_t, std::size_t>> widthBlockEnd_;  // (position past its entries, block)
    // In the order the checks made them until run() sorts them and moves them out.
    std::vector<Keyed> found_;
    // Findings past the limit, which add() counts by severity without keeping their text.
    std::uint64_t omittedWarnings_ = 0, omittedNotes_ = 0;
};

}  // namespace

LayoutFindings checkLayout(const FontModel& model, std::uint64_t fileSize, const FontContents& contents,
                           const SheetStore& store, bool unicodeCodes) {
    // The Checker lives just for this expression, so its references to the arguments stay valid
    // throughout.
    return Checker(model, fileSize, contents, store, unicodeCodes).run();
}

LayoutFindings checkFontLayout(std::istream& font, const FontContents& contents, const SheetStore& store,
                               bool unicodeCodes) {
    // Earlier reading may have left the stream in a failed state, in which seeking would do
    // nothing.
    font.clear();
    font.seekg(0, std::ios::end);
    const std::streamoff end = font.tellg();
    // tellg gives -1 on failure; the file then counts as 0 bytes long.
    const std::uint64_t fileSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    // This second parse gets allowances of its own, so what it may read does not depend on what an
    // earlier parse used up.
    ReadAllowances allowances;
    const FontModel model = parseFont(font, allowances);
    return checkLayout(model, fileSize, contents, store, unicodeCodes);
}

std::uint64_t printFindings(const std::string& fontName, const LayoutFindings& found) {
    // Flushes the report first, so that its text and these lines appear in the order they were
    // made.
    flushReportBeforeDiagnostic();
    std::string lines;
    for (const Finding& finding : found.findings) {
        // The tag consists of bytes from the font, so the place goes through
        // fontTextForDiagnostics before it is printed. It is empty for a finding about the whole
        // font, and then its separator is left out as well.
        const std::string place = fontTextForDiagnostics(findingPlace(finding));
        lines += fontName + ": " + severityName(finding.severity) + ": " + (place.empty() ? "" : place + ": ") +
                 finding.text + "\n";
    }
    const std::uint64_t warnings = found.warningCount();
    lines +=
        fontName + ": " + plural(warnings, "warning", "warnings") + ", " + plural(found.noteCount(), "note", "notes");
    // Says how many findings add() counted without keeping, so a reader can tell that the list
    // above is cut short.
    if (const std::uint64_t omitted = found.omittedWarnings + found.omittedNotes; omitted > 0)
        lines += " (" + std::to_string(omitted) + " of them not shown)";
    lines += "\n";
    // The lines are joined first and written in one call, instead of piece by piece to an error
    // stream that is normally unbuffered.
    std::cerr.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    std::cerr.flush();
    // The result counts warnings alone; notes do not add to it.
    return warnings;
}

}  // namespace fontsheet
