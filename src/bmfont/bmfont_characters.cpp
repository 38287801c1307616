#include "bmfont/bmfont_characters.hpp"

#include <algorithm>
#include <cstdint>

#include "glyphs/texture_format.hpp"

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

DescriptorCharacters descriptorCharactersOf(const GlyphLayout& layout, const DecodedImageInfo& image) {
    CharacterPlacements placements = placeMappedCharacters(layout, image.sheetCount);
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

namespace {

std::uint8_t sheetChannels(const DecodedImageInfo& image) {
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
    BmfontCharacter character{placed.code,
                              cell.left,
                              sheetTop + cell.top,
                              cell.right - cell.left,
                              cell.bottom - cell.top,
                              options.atlas ? 0 : sheet};
    const auto insideOf = [](std::int32_t corner, std::uint32_t extent) {
        return extent == 0 ? corner : std::min(corner, static_cast<std::int32_t>(extent - 1));
    };
    if (character.width == 0) character.x = insideOf(character.x, image.width);
    if (character.height == 0) character.y = insideOf(character.y, bmfontPageHeight(image, options));
    return character;
}

std::string sheetsLayoutMismatch(const GlyphLayout& layout, const DecodedImageInfo& image) {
    const std::uint64_t grid = std::uint64_t{layout.glyphsPerRow} * layout.rowsPerSheet;
    const bool sameFormat = (layout.textureFormat & 0xff) == image.code;
    const bool sameSheets = image.width == layout.sheetWidth && image.sheetHeight == layout.sheetHeight && grid != 0 &&
                            image.sheetCount == layout.lastGlyph / grid + 1;
    if (sameFormat && sameSheets) return {};
    return "the last glyph block gave no sheets, and the sheets of an earlier one do not follow its layout";
}

}  // namespace fontsheet
