/*
 * Describes a font as lines of the form key: value. The stream is parsed anew for the glyph and
 * map block records, while widths, mapped codes and the place of the letter A come from the
 * contents passed in. The helpers return finished lines with their line ends, so fontSummary only
 * has to join them in a fixed order. Missing facts are written as none instead of being dropped,
 * which keeps their keys in the output.
 */
#include "export/font_summary.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <variant>
#include <vector>

#include "common/font_model.hpp"
#include "common/report_stream.hpp"
#include "glyphs/sheet_grid.hpp"
#include "glyphs/texture_format.hpp"
#include "metrics/glyph_locator.hpp"

namespace fontsheet {
namespace {

// Code ranges beyond these are counted, not listed: a sparse map can
// scatter its codes into thousands of them.
constexpr std::size_t listedCodeRanges = 16;

std::string hexCode(std::uint32_t code) {
    // Room for 0x, five digits and the terminating zero. Codes here end at 0xffff and need seven
    // of the eight bytes; snprintf would cut off anything longer.
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", code);
    return text;
}

std::string size(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string line(const char* key, const std::string& value) { return std::string(key) + ": " + value + "\n"; }

std::string glyphLines(const GlyphBlockRecord* glyphs) {
    // Writes the same six keys as below, so a font without a glyph block still has each of these
    // lines. A key added to one list belongs in the other.
    if (glyphs == nullptr) {
        return line("format", "none") + line("cell", "none") + line("grid", "none") + line("sheets", "none") +
               line("sheet size", "none") + line("glyphs", "none");
    }
    const GlyphLayout& layout = glyphs->layout;
    // Null for a format that is not supported; the line then shows the low byte of the code
    // instead of a name.
    const TextureFormatFacts* facts = factsOf(layout.textureFormat);
    const SheetGrid grid(layout);
    const MaybeFailure refusal = grid.sheetsRefusal();
    // The sheet count is printed only when the grid has no refusal, whose message takes its place
    // otherwise. The glyph count is the last index plus one, widened to 64 bits first so that the
    // addition cannot wrap.
    return line("format", facts != nullptr ? std::string(facts->name)
                                           : "unsupported (code " + std::to_string(layout.textureFormat & 0xff) + ")") +
           line("cell", size(layout.cellWidth, layout.cellHeight)) +
           line("grid", size(layout.glyphsPerRow, layout.rowsPerSheet)) +
           line("sheets", refusal ? "none: " + refusal->message : std::to_string(grid.sheetCount())) +
           line("sheet size", size(layout.sheetWidth, layout.sheetHeight)) +
           line("glyphs", std::to_string(std::uint64_t{layout.lastGlyph} + 1));
}

std::string widthLine(const WidthTable& widthTable) {
    const std::uint64_t entries = widthTable.size();
    if (entries == 0) return line("widths", "none");
    // Both start at the opposite extreme, so the first entry sets them. The table is not empty at
    // this point, so they are always replaced by real widths.
    std::uint16_t narrowest = 0xffff;
    std::uint16_t widest = 0;
    // Positions have 16 bits: past 65535 the cast would wrap to 0 and read the first entries
    // again. Staying below the table's size is also what allows the result of entryAt to be
    // dereferenced. The count printed below is still that of the whole table.
    for (std::uint64_t position = 0; position < std::min<std::uint64_t>(entries, 65536); ++position) {
        const WidthEntry entry = *widthTable.entryAt(static_cast<std::uint16_t>(position));
        narrowest = std::min(narrowest, entry.width);
        widest = std::max(widest, entry.width);
    }
    return line("widths", std::to_string(entries) + (entries == 1 ? " entry" : " entries") + ", " +
                              std::to_string(narrowest) + " to " + std::to_string(widest) + " pixels wide");
}

std::string mapLines(const std::vector<const MapBlockRecord*>& maps) {
    std::string text = line("maps", std::to_string(maps.size()));
    for (const MapBlockRecord* map : maps) {
        const std::string range = "codes " + hexCode(map->firstCode) + " to " + hexCode(map->lastCode);
        switch (map->mapMethod) {
        case linearMapMethod:
            text += line("map", "linear, " + range);
            break;
        case tableMapMethod:
            text += line("map", "table, " + range + ", " + std::to_string(map->entryCount) + " entries");
            break;
        case sparseMapMethod:
            text += line("map", "sparse, " + range + ", " + std::to_string(map->entryCount) + " pairs");
            break;
        // Such a block still counts in the maps line above, so that number can exceed the number
        // of maps that are in use.
        default:
            text += line("map", "method " + std::to_string(map->mapMethod) + ", builds no map");
        }
    }
    return text;
}

// Gathers the mapped codes into unbroken ranges. With 0x20 to 0x7e and 0xa0 mapped, the line reads
// 96 in 2 ranges: 0x20 to 0x7e, 0xa0.
std::string codeLine(const CodeMapRegistry& codeMapRegistry) {
    std::uint32_t mapped = 0;
    std::vector<std::string> ranges;
    std::size_t rangeCount = 0;
    for (std::uint32_t code = 0; code <= 0xffff; ++code) {
        if (codeMapRegistry.findGlyphIndex(static_cast<std::uint16_t>(code)) < 0) continue;
        ++mapped;
        std::uint32_t last = code;
        while (last < 0xffff && codeMapRegistry.findGlyphIndex(static_cast<std::uint16_t>(last + 1)) >= 0) ++last;
        // The first code was counted above, so only the rest of the range is added: 0x7e - 0x20
        // gives 94 more, 95 in all.
        mapped += last - code;
        // Counting goes on past the limit, as the closing text needs the total: 20 ranges list 16
        // and end with "and 4 more".
        if (++rangeCount <= listedCodeRanges)
            ranges.push_back(last == code ? hexCode(code) : hexCode(code) + " to " + hexCode(last));
        // Jumps to the end of the range, and the loop's increment moves past it. Without this each
        // code in the range would start a shorter range of its own.
        code = last;
    }
    if (mapped == 0) return line("codes", "none");
    std::string text =
        std::to_string(mapped) + " in " + std::to_string(rangeCount) + (rangeCount == 1 ? " range: " : " ranges: ");
    for (std::size_t index = 0; index < ranges.size(); ++index) text += (index == 0 ? "" : ", ") + ranges[index];
    if (rangeCount > ranges.size()) text += " and " + std::to_string(rangeCount - ranges.size()) + " more";
    return line("codes", text);
}

// Placed as the closing report places it, on the last glyph block's grid.
std::string letterALine(const FontContents& contents) {
    LocatorGaps gaps;
    const GlyphCell cell = locateGlyph(65, contents, contents.lastGrid(), &gaps);
    // The index is tested first and the gaps next, so coordinates are printed only for a glyph
    // that has a cell within range.
    if (cell.index < 0) return line("A", "none");
    const std::string glyph = "glyph " + std::to_string(cell.index);
    if (gaps.noGrid) return line("A", glyph + ", no cell on the sheets");
    if (gaps.rectangleTooLarge) return line("A", glyph + ", beyond 2147483647 pixels");
    return line("A", glyph + ", sheet " + std::to_string(cell.sheet) + ", (" + std::to_string(cell.left) + ", " +
                         std::to_string(cell.top) + ") (" + std::to_string(cell.right) + ", " +
                         std::to_string(cell.bottom) + ")");
}

}  // namespace

std::string fontSummary(std::istream& font, const FontContents& contents, const std::string& fontName) {
    // Reading the font before may have left the end-of-file or fail bit set, which would make
    // further reads fail at once.
    font.clear();
    ReadAllowances allowances;
    const FontModel model = parseFont(font, allowances);
    // This pointer and those in `maps` point into the model's blocks, so the model must stay alive
    // and unchanged until the text is built.
    const GlyphBlockRecord* lastGlyphs = nullptr;
    std::vector<const MapBlockRecord*> maps;
    for (const BlockRecord& block : model.blocks) {
        // Each glyph block replaces the one before, so the last one is described, in keeping with
        // the last grid that letterALine uses. Map blocks are all kept, in the model's order.
        if (const auto* glyphs = std::get_if<GlyphBlockRecord>(&block.body)) lastGlyphs = glyphs;
        if (const auto* map = std::get_if<MapBlockRecord>(&block.body)) maps.push_back(map);
    }
    // A name holding a line end would break the one-line-a-fact form.
    return line("font", fontName == "-" ? "standard input" : withControlBytesEscaped(fontName)) +
           glyphLines(lastGlyphs) + widthLine(contents.widthTable) + mapLines(maps) +
           codeLine(contents.codeMapRegistry) + letterALine(contents);
}

}  // namespace fontsheet
