#pragma once
// A picture for checking a font's layout by eye: the stacked sheets enlarged
// over a checkerboard, each under a title band, the glyph cells' borders and
// every mapped glyph's rectangle drawn on the lines between the enlarged
// pixels (so no pixel of a glyph is painted over), the cells no code maps
// shaded, and a legend of the colours below.

#include <cstdint>
#include <string>

#include "common/failure.hpp"
#include "common/font_contents.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "sheets/pixel_image.hpp"
#include "sheets/sheet_store.hpp"

namespace fontsheet {

struct Rgb {
    std::uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Transparency shows as squares of 8 sheet pixels from each sheet's top
// left, the dark one first.
inline constexpr std::uint32_t layoutCheckerSquare = 8;
inline constexpr Rgb layoutCheckerDark{0x50, 0x50, 0x50};
inline constexpr Rgb layoutCheckerLight{0x70, 0x70, 0x70};
// Every glyph cell's border.
inline constexpr Rgb layoutCellBorder{0x00, 0xc8, 0xff};
// Every mapped glyph's rectangle, drawn over the cell borders; a rectangle 0
// pixels wide is one vertical line.
inline constexpr Rgb layoutGlyphOutline{0xff, 0x00, 0xff};
// Cells that no code maps: every pixel mixed half and half with this, before
// the borders are drawn.
inline constexpr Rgb layoutUnmappedShade{0xff, 0x00, 0x00};
// The title bands, the legend, and the lines at a sheet's right and bottom
// edges where nothing is drawn on them.
inline constexpr Rgb layoutBackground{0x20, 0x20, 0x20};
inline constexpr Rgb layoutLettering{0xff, 0xff, 0xff};

// RGB pixels, 3 bytes each, at most; the default scale keeps a quarter of it.
inline constexpr std::uint64_t layoutPictureByteLimit = defaultSheetPixelLimit;
inline constexpr std::uint32_t largestLayoutScale = 64;

// Where things lie on the picture. Sheet pixel (x, y) of sheet n covers the
// picture's pixels [x * scale, x * scale + scale) across and
// [sheetTop(n) + y * scale, ... + scale) down; the first column and row of
// that square are the lines between it and its left and upper neighbours,
// where borders and rectangles are drawn. Each sheet ends in one more column
// and row for the lines on its right and bottom edges.
struct LayoutPictureGeometry {
    std::uint32_t scale = 0;
    std::uint32_t sheetWidth = 0, sheetHeight = 0, sheetCount = 0;
    std::uint32_t width = 0, height = 0;
    std::uint64_t titleBandHeight = 0;
    std::uint64_t legendTop = 0;

    std::uint64_t sheetTop(std::uint32_t sheet) const {
        return std::uint64_t{sheet} * (titleBandHeight + std::uint64_t{sheetHeight} * scale + 1) + titleBandHeight;
    }
    std::uint64_t byteSize() const { return std::uint64_t{width} * height * 3; }
};

// The geometry of the picture at `scale` (at least 1); its size in bytes may
// exceed the limit.
LayoutPictureGeometry layoutPictureGeometry(const DecodedImageInfo& info, std::uint32_t scale);

// A scale that makes a cell about 32 pixels on its shorter side, from 3 to
// 16, lowered (down to 1) until the picture takes at most a quarter of the
// byte limit.
std::uint32_t defaultLayoutScale(const DecodedImageInfo& info);

// The picture of `sheets` (as the store kept them, `info` their geometry and
// the grid of the block they came from), with the rectangles of every
// character the font maps, at `scale` picture pixels a sheet pixel (0: the
// default scale). The failure when the picture would exceed its limit.
MaybeFailure renderLayoutPicture(const PixelImage& sheets, const DecodedImageInfo& info, const FontContents& font,
                                 std::uint32_t scale, PixelImage& picture);

}  // namespace fontsheet
