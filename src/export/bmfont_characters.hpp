#pragma once
// Where every mapped character's glyph lies on the sheets: the rectangles of
// the closing report's locator, for all codes at once. Shared by the
// bitmap-font descriptor and the layout picture.

#include <cstdint>
#include <string>
#include <vector>

#include "glyphs/decoded_sheets.hpp"
#include "glyphs/glyph_layout.hpp"
#include "metrics/glyph_locator.hpp"

namespace fontsheet {

struct PlacedCharacter {
    std::uint16_t code;
    GlyphCell cell;  // as locateGlyph gives it; sheet < the image's sheet count
    bool withoutWidthEntry;  // placed with the locator's offset 0 and width 0
};

struct CharacterPlacements {
    std::vector<PlacedCharacter> placed;  // in ascending code order
    std::uint32_t unplaced = 0;           // mapped to a held glyph that has no place on the sheets
};

// Every code from 0 to 65535 whose glyph index the maps give and the glyph
// block holds (up to its last glyph), located on `sheetCount` sheets. Codes
// mapped beyond the last glyph are no characters of the font and are not
// counted anywhere.
CharacterPlacements placeMappedCharacters(const GlyphLayout& layout, std::uint32_t sheetCount);

}  // namespace fontsheet
