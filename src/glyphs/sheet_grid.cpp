/*
 * Maps glyph numbers to cells on a stack of equal sheets and back, counting left to right, then
 * top to bottom, then sheet by sheet. The sheet count is computed once at construction, with 0
 * standing for a layout that gives no usable image, and sheetsRefusal() turns that 0 into its
 * reason. Cell lookups use only the layout, so they do not check a glyph or sheet against that
 * count.
 */
#include "glyphs/sheet_grid.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "common/format_limits.hpp"

namespace fontsheet {
namespace {

// The sheet count of `layout`, or 0 when it gives none.
std::uint32_t sheetCountOf(const GlyphLayout& layout) {
    const std::uint64_t grid = std::uint64_t{layout.glyphsPerRow} * layout.rowsPerSheet;
    // An empty grid would divide by zero below, and the largest 32-bit index would make the glyph
    // count, lastGlyph + 1, wrap to 0.
    if (grid == 0 || layout.lastGlyph == std::numeric_limits<std::uint32_t>::max()) return 0;
    // Rounds up to whole sheets: last glyph 99 with 40 cells a sheet gives 99 / 40 + 1 = 3.
    const std::uint64_t sheetCount = layout.lastGlyph / grid + 1;
    // Counts the unused cells of the last sheet too, so that every cell number on the sheets fits
    // 32 bits.
    if (sheetCount * grid > std::numeric_limits<std::uint32_t>::max()) return 0;
    if (sheetCount * layout.sheetHeight > static_cast<std::uint64_t>(largestImageSize)) return 0;
    return static_cast<std::uint32_t>(sheetCount);
}

}  // namespace

SheetGrid::SheetGrid(const GlyphLayout& layout) : layout_(layout), sheetCount_(sheetCountOf(layout)) {}

MaybeFailure SheetGrid::sheetsRefusal() const {
    // The tests below follow the order of those in sheetCountOf; a new condition there needs its
    // own message here, or it is reported as too tall.
    if (sheetCount_ != 0) return std::nullopt;
    const std::uint64_t grid = cellsPerSheet();
    if (grid == 0) {
        return fontNote("a grid of " + std::to_string(layout_.glyphsPerRow) + " by " +
                        std::to_string(layout_.rowsPerSheet) + " glyphs holds none");
    }
    if (layout_.lastGlyph == std::numeric_limits<std::uint32_t>::max())
        return fontNote("last glyph " + std::to_string(layout_.lastGlyph) + " leaves no count of glyphs");
    const std::uint64_t sheetCount = layout_.lastGlyph / grid + 1;
    if (sheetCount * grid > std::numeric_limits<std::uint32_t>::max())
        return fontNote(std::to_string(sheetCount) + " sheets of " + std::to_string(grid) + " glyphs overflow 32 bits");
    return fontNote(std::to_string(sheetCount) + " sheets of height " + std::to_string(layout_.sheetHeight) +
                    " make an image too tall");
}

std::optional<GridCell> SheetGrid::cellOf(std::uint64_t glyph) const {
    const std::uint64_t perSheet = cellsPerSheet();
    if (perSheet == 0) return std::nullopt;
    GridCell cell;
    cell.glyph = glyph;
    // A glyph index has at most 32 bits: so has its sheet.
    cell.sheet = static_cast<std::uint32_t>(glyph / perSheet);
    cell.indexInSheet = glyph % perSheet;
    // With 40 cells a sheet and 5 a row, glyph 93 is index 13 on sheet 2: column 3, row 2.
    cell.column = static_cast<std::uint32_t>(cell.indexInSheet % layout_.glyphsPerRow);
    cell.row = static_cast<std::uint32_t>(cell.indexInSheet / layout_.glyphsPerRow);
    cell.left = std::uint64_t{cell.column} * layout_.cellWidth;
    cell.top = std::uint64_t{cell.row} * layout_.cellHeight;
    // Right and bottom are exclusive: the next cell starts there.
    cell.right = cell.left + layout_.cellWidth;
    cell.bottom = cell.top + layout_.cellHeight;
    return cell;
}

std::optional<std::uint64_t> SheetGrid::glyphAt(std::uint32_t sheet, std::uint64_t x, std::uint64_t y) const {
    if (!hasCells() || layout_.cellWidth == 0 || layout_.cellHeight == 0) return std::nullopt;
    const std::uint64_t column = x / layout_.cellWidth, row = y / layout_.cellHeight;
    // Pixels beyond the last column or row belong to no cell; without this test, an x too far
    // right would count as a glyph of the next row.
    if (column >= layout_.glyphsPerRow || row >= layout_.rowsPerSheet) return std::nullopt;
    return std::uint64_t{sheet} * cellsPerSheet() + row * layout_.glyphsPerRow + column;
}

SheetGrid SheetGrid::withGlyphCount(std::uint64_t count) const {
    GlyphLayout grown = layout_;
    // A count of 0 gives last glyph 0, the same as a count of 1, and counts above 32 bits are
    // capped rather than truncated.
    grown.lastGlyph = static_cast<std::uint32_t>(std::min<std::uint64_t>(count == 0 ? 0 : count - 1, UINT32_MAX));
    return SheetGrid(grown);
}

}  // namespace fontsheet
