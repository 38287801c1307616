#include "metrics/glyph_locator.hpp"

#include <limits>

#include "glyphs/glyph_layout.hpp"
#include "maps/code_map_registry.hpp"
#include "metrics/width_table.hpp"

namespace fontsheet {

GlyphCell locateGlyph(std::uint16_t code, LocatorGaps* gaps) {
    return placeGlyph(codeMapRegistry.findGlyphIndex(code), gaps);
}

GlyphCell placeGlyph(std::int32_t index, LocatorGaps* gaps) {
    LocatorGaps found;
    GlyphCell cell{noGlyph, 0, 0, 0, 0, 0, 0, 0, 0};
    if (index >= 0 && index <= 0xffff) {
        cell.index = index;
        // 16-bit inputs: products of two fit in 64 bits, not always in 31.
        const std::int64_t glyphsPerRow = glyphLayout.glyphsPerRow;
        const std::int64_t perSheet = glyphsPerRow * glyphLayout.rowsPerSheet;
        if (perSheet == 0) {
            found.noGrid = true;
        } else {
            const std::int64_t sheet = index / perSheet;
            const std::int64_t indexInSheet = index - sheet * perSheet;
            const std::int64_t column = indexInSheet % glyphsPerRow;
            const std::int64_t row = indexInSheet / glyphsPerRow;
            // All of them lie between 0 and the glyph index, within 32 bits.
            cell.sheet = static_cast<std::int32_t>(sheet);
            cell.indexInSheet = static_cast<std::int32_t>(indexInSheet);
            cell.column = static_cast<std::int32_t>(column);
            cell.row = static_cast<std::int32_t>(row);

            const std::optional<WidthEntry> entry = widthTable.entryAt(static_cast<std::uint16_t>(index));
            found.noWidthEntry = !entry.has_value();
            const WidthEntry metrics = entry.value_or(WidthEntry{0, 0});
            const std::int64_t left = column * glyphLayout.cellWidth + metrics.leftOffset;
            const std::int64_t right = left + metrics.width;
            const std::int64_t top = row * glyphLayout.cellHeight;
            const std::int64_t bottom = top + glyphLayout.cellHeight;
            constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
            if (right > largest || bottom > largest) {
                found.rectangleTooLarge = true;
            } else {
                cell.left = static_cast<std::int32_t>(left);
                cell.right = static_cast<std::int32_t>(right);
                cell.top = static_cast<std::int32_t>(top);
                cell.bottom = static_cast<std::int32_t>(bottom);
            }
        }
    }
    if (gaps != nullptr) *gaps = found;
    return cell;
}

}  // namespace fontsheet
