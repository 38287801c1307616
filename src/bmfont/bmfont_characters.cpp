#include "bmfont/bmfont_characters.hpp"

#include <algorithm>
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
        const bool insidePage = cell.left >= 0 && cell.top >= 0 &&
                                cell.right <= static_cast<std::int64_t>(image.width) &&
                                cell.bottom <= static_cast<std::int64_t>(image.sheetHeight);
        if (!insidePage) {
            ++characters.leftOut;
            continue;
        }
        if (placed.withoutWidthEntry) ++characters.withoutWidthEntry;
        characters.written.push_back(placed);
    }
    return characters;
}

BmfontCharacter bmfontCharacterOf(const PlacedCharacter& placed, const DecodedImageInfo& image) {
    const GlyphCell& cell = placed.cell;
    BmfontCharacter character{placed.code,
                              cell.left,
                              cell.top,
                              cell.right - cell.left,
                              cell.bottom - cell.top,
                              static_cast<std::uint32_t>(cell.sheet)};
    const auto insideOf = [](std::int32_t corner, std::uint32_t extent) {
        return extent == 0 ? corner : std::min(corner, static_cast<std::int32_t>(extent - 1));
    };
    if (character.width == 0) character.x = insideOf(character.x, image.width);
    if (character.height == 0) character.y = insideOf(character.y, image.sheetHeight);
    return character;
}

}  // namespace fontsheet
