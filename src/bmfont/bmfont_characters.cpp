/*
 * Places the font's characters on the decoded sheets and turns them into descriptor entries.
 * placeMappedCharacters asks the locator about each code, descriptorCharactersOf drops the results
 * that don't fit a page, and bmfontCharacterOf converts one survivor to page coordinates. The page
 * helpers derive channels and height from the same image and options, so pages and entries agree
 * only when both are given the same ones.
 */
#include "bmfont/bmfont_characters.hpp"

#include <algorithm>
#include <cstdint>

#include "common/format_limits.hpp"
#include "glyphs/texture_format.hpp"

namespace fontsheet {

CharacterPlacements placeMappedCharacters(const FontContents& font, const DecodedImageInfo& image) {
    const SheetGrid& grid = image.grid;
    CharacterPlacements placements;
    // The counter is wider than a code, since 16 bits would wrap to 0 after 65535 and never end
    // the loop.
    for (std::uint32_t code = 0; code < characterCodeCount; ++code) {
        LocatorGaps gaps;
        const GlyphCell cell = locateGlyph(static_cast<std::uint16_t>(code), font, grid, &gaps);
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        if (cell.index < 0 || static_cast<std::uint32_t>(cell.index) > grid.lastGlyph()) continue;
        // A negative sheet becomes a huge number in the cast and is counted as unplaced too.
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
        // Right and bottom are exclusive, so a cell whose right equals the page width still fits.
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

namespace {

std::uint8_t sheetChannels(const DecodedImageInfo& image) {
    // An unknown format gives 0 channels, which also rules out alpha ink.
    const TextureFormatFacts* format = factsOf(image.code);
    return format == nullptr ? 0 : format->pngChannels;
}

}  // namespace

bool bmfontAlphaInk(const DecodedImageInfo& image, const BmfontOptions& options) {
    return options.alphaInk && sheetChannels(image) == 1;
}

std::uint8_t bmfontPageChannels(const DecodedImageInfo& image, const BmfontOptions& options) {
    return bmfontAlphaInk(image, options) ? 2 : sheetChannels(image);
}

std::uint32_t bmfontPageHeight(const DecodedImageInfo& image, const BmfontOptions& options) {
    return options.atlas ? image.height : image.sheetHeight;
}

BmfontCharacter bmfontCharacterOf(const PlacedCharacter& placed, const DecodedImageInfo& image,
                                  const BmfontOptions& options) {
    const GlyphCell& cell = placed.cell;
    const auto sheet = static_cast<std::uint32_t>(cell.sheet);
    // Inside the stacked sheets, whose height fits 32 bits.
    const auto sheetTop = static_cast<std::int32_t>(options.atlas ? sheet * image.sheetHeight : 0);
    // With sheets 256 high, a cell at top 10 on sheet 2 gets y 522 on page 0 in an atlas, and y 10
    // on page 2 otherwise.
    BmfontCharacter character{placed.code,
                              cell.left,
                              sheetTop + cell.top,
                              cell.right - cell.left,
                              cell.bottom - cell.top,
                              options.atlas ? 0 : sheet};
    // On a page 256 wide, an empty cell at x 256 moves to 255. An extent of 0 has no last column,
    // so the corner stays and the subtraction can't wrap.
    const auto insideOf = [](std::int32_t corner, std::uint32_t extent) {
        return extent == 0 ? corner : std::min(corner, static_cast<std::int32_t>(extent - 1));
    };
    if (character.width == 0) character.x = insideOf(character.x, image.width);
    if (character.height == 0) character.y = insideOf(character.y, bmfontPageHeight(image, options));
    return character;
}

}  // namespace fontsheet
