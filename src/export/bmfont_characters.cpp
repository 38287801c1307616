/*
 * Finds where each character's glyph lies on the sheets, in two passes. The first walks the
 * character codes, drops those without a held glyph and counts those whose cell has no place. The
 * second keeps the rectangles that lie wholly inside a page and adds the others to that same
 * count.
 */
#include "export/bmfont_characters.hpp"

#include <cstdint>

#include "common/format_limits.hpp"

namespace fontsheet {

CharacterPlacements placeMappedCharacters(const FontContents& font, const DecodedImageInfo& image) {
    const SheetGrid& grid = image.grid;
    CharacterPlacements placements;
    for (std::uint32_t code = 0; code < characterCodeCount; ++code) {
        LocatorGaps gaps;
        const GlyphCell cell = locateGlyph(static_cast<std::uint16_t>(code), font, grid, &gaps);
        if (cell.index < 0 || static_cast<std::uint32_t>(cell.index) > grid.lastGlyph()) continue;
        if (gaps.noGrid || gaps.rectangleTooLarge || static_cast<std::uint32_t>(cell.sheet) >= image.sheetCount) {
            ++placements.unplaced;
            continue;
        }
        placements.placed.push_back(PlacedCharacter{static_cast<std::uint16_t>(code), cell, gaps.noWidthEntry});
    }
    return placements;
}

DescriptorCharacters descriptorCharactersOf(const FontContents& font, const DecodedImageInfo& image) {
    CharacterPlacements placements = placeMappedCharacters(font, image);
    DescriptorCharacters characters;
    characters.leftOut = placements.unplaced;
    for (const PlacedCharacter& placed : placements.placed) {
        const GlyphCell& cell = placed.cell;
        // The right and bottom edges may equal the page size: a cell from 250 to 256 still fits a
        // page 256 pixels wide.
        const bool insidePage = cell.left >= 0 && cell.top >= 0 &&
                                cell.right <= static_cast<std::int64_t>(image.width) &&
                                cell.bottom <= static_cast<std::int64_t>(image.sheetHeight);
        if (!insidePage) {
            ++characters.leftOut;
            continue;
        }
        // Counted after the page test, so a character left out is not also reported as lacking a
        // width.
        if (placed.withoutWidthEntry) ++characters.withoutWidthEntry;
        characters.written.push_back(placed);
    }
    return characters;
}

}  // namespace fontsheet
