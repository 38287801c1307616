#pragma once
// A picture for checking a font's layout by eye: the stacked sheets over a
// checkerboard, the glyph cells' borders, every mapped glyph's rectangle
// outlined, and the cells no code maps shaded.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/failure.hpp"
#include "export/pixel_image.hpp"
#include "export/sheet_store.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/glyph_layout.hpp"

namespace fontsheet {

struct Rgb {
    std::uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Transparency shows as squares of 8 pixels from each sheet's top left, the
// dark one first.
inline constexpr std::uint32_t layoutCheckerSquare = 8;
inline constexpr Rgb layoutCheckerDark{0x50, 0x50, 0x50};
inline constexpr Rgb layoutCheckerLight{0x70, 0x70, 0x70};
// Every glyph cell's border, on the cell's own outermost pixels where they
// lie on its sheet.
inline constexpr Rgb layoutCellBorder{0x00, 0xc8, 0xff};
// Every mapped glyph's rectangle, on its own outermost pixels, drawn over
// the cell borders; a rectangle 0 pixels wide is its left column.
inline constexpr Rgb layoutGlyphOutline{0xff, 0x00, 0xff};
// Cells that no code maps: every pixel mixed half and half with this, before
// the borders are drawn.
inline constexpr Rgb layoutUnmappedShade{0xff, 0x00, 0x00};

// RGB pixels, 3 bytes each.
inline constexpr std::uint64_t layoutPictureByteLimit = defaultSheetPixelLimit;

// The picture of `sheets` (as the store kept them, `info` their geometry) under
// `layout`, with the rectangles of every mapped character. The failure when the layout does not describe these sheets or the
// picture would exceed its limit.
MaybeFailure renderLayoutPicture(const PixelImage& sheets, const DecodedImageInfo& info, const GlyphLayout& layout,
                                 PixelImage& picture);

}  // namespace fontsheet
