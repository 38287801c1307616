#pragma once
// Where every mapped character's glyph lies on the sheets: the rectangles of
// the closing report's locator, for all codes at once. Shared by the
// bitmap-font descriptor and the layout picture.

#include <cstdint>
#include <string>
#include <vector>

#include "bmfont/bmfont_descriptor.hpp"
#include "common/font_contents.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "metrics/glyph_locator.hpp"

namespace fontsheet {

struct PlacedCharacter {
    std::uint16_t code;
    GlyphCell cell;  // as locateGlyph gives it on the image's grid; sheet < its sheet count
    bool withoutWidthEntry;  // placed with the locator's offset 0 and width 0
};

struct CharacterPlacements {
    std::vector<PlacedCharacter> placed;  // in ascending code order
    std::uint32_t unplaced = 0;  // mapped to a held glyph that has no place on the sheets
};

// Every code from 0 to 65535 whose glyph index the font's maps give and the
// glyph block of `image` holds (up to its last glyph), located on that
// block's grid and sheets. Codes mapped beyond the last glyph are no
// characters of the font and are not counted anywhere.
CharacterPlacements placeMappedCharacters(const FontContents& font, const DecodedImageInfo& image);

// The characters a bitmap-font descriptor holds: those placed whose
// rectangle lies inside its page (readers refuse a whole descriptor for one
// character that reaches past its page's edge).
struct DescriptorCharacters {
    std::vector<PlacedCharacter> written;  // in ascending code order
    std::uint32_t leftOut = 0;  // unplaced, or not inside their page
    std::uint32_t withoutWidthEntry = 0;  // written with offset 0 and width 0
};
DescriptorCharacters descriptorCharactersOf(const FontContents& font, const DecodedImageInfo& image);

// Whether the pages of `image` are alpha ink: asked for, and the sheets grey
// without alpha (I4, I8).
bool bmfontAlphaInk(const DecodedImageInfo& image, const BmfontOptions& options);

// The channels of a page's PNG: grey and alpha for alpha ink, else those of
// the sheets' PNG.
std::uint8_t bmfontPageChannels(const DecodedImageInfo& image, const BmfontOptions& options);

// The height of a page: a sheet's, or with one atlas page the stacked
// sheets'.
std::uint32_t bmfontPageHeight(const DecodedImageInfo& image, const BmfontOptions& options);

// The descriptor's line for a written character: its cell's rectangle on its
// page (in an atlas moved down by the sheets above its own), except that the
// corner of an empty rectangle on the page's right or bottom edge moves onto
// the last column or row, as readers refuse a corner outside the page even
// for a rectangle of no pixels.
BmfontCharacter bmfontCharacterOf(const PlacedCharacter& placed, const DecodedImageInfo& image,
                                  const BmfontOptions& options);

}  // namespace fontsheet
