/*
 * Turns a character code into a glyph's place on the sheets: the registry gives the index, the
 * grid its cell, and the width table narrows the cell to the glyph's own rectangle. A step that
 * fails leaves its fields at their starting values and sets a flag in the gaps, so a partly filled
 * cell is still returned.
 */
#include "metrics/glyph_locator.hpp"

#include <limits>

#include "common/format_limits.hpp"

namespace fontsheet {

GlyphCell locateGlyph(std::uint16_t code, const FontContents& font, const SheetGrid& grid, LocatorGaps* gaps) {
    return placeGlyph(font.codeMapRegistry.findGlyphIndex(code), grid, font.widthTable, gaps);
}

GlyphCell placeGlyph(std::int32_t index, const SheetGrid& grid, const WidthTable& widths, LocatorGaps* gaps) {
    LocatorGaps found;
    GlyphCell cell{noGlyph, 0, 0, 0, 0, 0, 0, 0, 0};
    // An index below 0, which includes noGlyph, or above the limit returns the empty cell with no
    // gap set by this function.
    if (index >= 0 && static_cast<std::uint32_t>(index) <= largestGlyphIndex) {
        cell.index = index;
        if (const std::optional<GridCell> place = grid.cellOf(static_cast<std::uint64_t>(index))) {
            // All of them lie between 0 and the glyph index, within 32 bits.
            cell.sheet = static_cast<std::int32_t>(place->sheet);
            cell.indexInSheet = static_cast<std::int32_t>(place->indexInSheet);
            cell.column = static_cast<std::int32_t>(place->column);
            cell.row = static_cast<std::int32_t>(place->row);

            const std::optional<WidthEntry> entry = widths.entryAt(static_cast<std::uint16_t>(index));
            found.noWidthEntry = !entry.has_value();
            // Without an entry the rectangle has no width and lies on the cell's left edge.
            const WidthEntry metrics = entry.value_or(WidthEntry{0, 0});
            // 16-bit inputs: the corners fit in 64 bits, not always in 31.
            const std::uint64_t left = place->left + metrics.leftOffset;
            const std::uint64_t right = left + metrics.width;
            constexpr std::uint64_t largest = std::numeric_limits<std::int32_t>::max();
            if (right > largest || place->bottom > largest) {
                // The corners stay 0, but sheet, column and row are kept.
                found.rectangleTooLarge = true;
            } else {
                cell.left = static_cast<std::int32_t>(left);
                cell.right = static_cast<std::int32_t>(right);
                cell.top = static_cast<std::int32_t>(place->top);
                cell.bottom = static_cast<std::int32_t>(place->bottom);
            }
        } else {
            // The index is already stored, so sheet 0 here does not mean the glyph was placed
            // there.
            found.noGrid = true;
        }
    }
    // Replaces the caller's flags as a whole, so results from several calls do not add up.
    if (gaps != nullptr) *gaps = found;
    return cell;
}

}  // namespace fontsheet
