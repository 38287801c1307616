#include "export/bmfont_characters.hpp"

#include <cstdint>

namespace fontsheet {

CharacterPlacements placeMappedCharacters(const GlyphLayout& layout, std::uint32_t sheetCount) {
    CharacterPlacements placements;
    for (std::uint32_t code = 0; code <= 0xffff; ++code) {
        LocatorGaps gaps;
        const GlyphCell cell = locateGlyph(static_cast<std::uint16_t>(code), &gaps);
        if (cell.index < 0 || static_cast<std::uint32_t>(cell.index) > layout.lastGlyph) continue;
        if (gaps.noGrid || gaps.rectangleTooLarge || static_cast<std::uint32_t>(cell.sheet) >= sheetCount) {
            ++placements.unplaced;
            continue;
        }
        placements.placed.push_back(PlacedCharacter{static_cast<std::uint16_t>(code), cell, gaps.noWidthEntry});
    }
    return placements;
}

}  // namespace fontsheet
