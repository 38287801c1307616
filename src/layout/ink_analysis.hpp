#pragma once
// Where the ink is on decoded glyph sheets: the ground the glyphs stand on,
// taken from the pixels that cannot be ink, and the inked columns of a cell.

#include <array>
#include <cstdint>
#include <optional>

#include "glyphs/sheet_grid.hpp"
#include "metrics/width_table.hpp"
#include "sheets/pixel_image.hpp"

namespace fontsheet {

// A pixel is ink when its alpha, and on an opaque ground its distance from
// the ground (the largest difference over the channels), exceeds this, of
// 255. The ground is the most common colour of the pixels that cannot be ink.
inline constexpr std::uint8_t inkThreshold = 64;

// The colour around the glyphs, RGBA, and whether it is clear.
struct Ground {
    std::array<std::uint8_t, 4> colour{};
    bool clear = true;
};

// The ground of `sheets`, all sheets of `grid` stacked, for the glyphs up to
// `lastGlyph`: the most common colour of the pixels outside their cells and,
// in a cell with a width entry, outside its width rectangle. So glyphs that
// cover most of their cells (block and bold glyphs, filled shapes) do not
// turn the sheets inside out. Only where no such pixel exists (every cell
// filled by its rectangle, the cells filling the sheets) is the sheets' most
// common colour taken. The work goes with the sheets' pixels.
Ground groundOf(const PixelImage& sheets, const SheetGrid& grid, const WidthTable& widths, std::uint64_t lastGlyph);

bool isInk(const std::uint8_t* pixel, std::uint8_t channels, const Ground& ground);

// The first and last inked columns of the part of `cell` on its sheet, from
// the cell's left edge; nothing when it holds no ink.
struct InkColumns {
    std::uint64_t first = 0, last = 0;
};
std::optional<InkColumns> inkColumnsOf(const PixelImage& sheets, const SheetGrid& grid, const GridCell& cell,
                                       const Ground& ground);

}  // namespace fontsheet
