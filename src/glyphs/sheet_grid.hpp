#pragma once
// The geometry of one glyph block's sheets, and the one place that answers
// where things lie on them: cells per sheet, the number of sheets, a glyph's
// sheet and cell, the glyph under a pixel, how many glyphs the sheets have
// room for. A block that grows (more glyphs, more sheets) is this grid with
// other numbers; nothing that asks it changes.

#include <cstdint>
#include <optional>

#include "common/failure.hpp"
#include "common/font_records.hpp"

namespace fontsheet {

// A glyph's cell. Pixels count from the left and top edges of its own sheet;
// the cell covers [left, right) x [top, bottom), which may reach past the
// sheet's edges when the grid claims more than the sheet holds.
struct GridCell {
    std::uint64_t glyph = 0;
    std::uint32_t sheet = 0;
    std::uint64_t indexInSheet = 0;  // row by row
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::uint64_t left = 0, top = 0, right = 0, bottom = 0;
};

class SheetGrid {
public:
    // The layout before any glyph block: all zeros, no cells.
    SheetGrid() = default;
    explicit SheetGrid(const GlyphLayout& layout);

    const GlyphLayout& layout() const { return layout_; }
    std::uint16_t cellWidth() const { return layout_.cellWidth; }
    std::uint16_t cellHeight() const { return layout_.cellHeight; }
    std::uint16_t glyphsPerRow() const { return layout_.glyphsPerRow; }
    std::uint16_t rowsPerSheet() const { return layout_.rowsPerSheet; }
    std::uint16_t sheetWidth() const { return layout_.sheetWidth; }
    std::uint16_t sheetHeight() const { return layout_.sheetHeight; }
    std::uint32_t lastGlyph() const { return layout_.lastGlyph; }
    // lastGlyph + 1, which 32 bits cannot always hold.
    std::uint64_t glyphCount() const { return std::uint64_t{layout_.lastGlyph} + 1; }

    std::uint64_t cellsPerSheet() const { return std::uint64_t{layout_.glyphsPerRow} * layout_.rowsPerSheet; }
    bool hasCells() const { return cellsPerSheet() != 0; }

    // The smallest n >= 1 with cellsPerSheet * n > lastGlyph; 0 when the
    // header gives no sheets (sheetsRefusal says why).
    std::uint32_t sheetCount() const { return sheetCount_; }
    // Why the header gives no stacked image: an empty grid, a lastGlyph of
    // 2^32 - 1, a count whose product with the grid leaves 32 bits, an image
    // taller than 2^31 - 1. Nothing when it gives one.
    MaybeFailure sheetsRefusal() const;
    // The stacked image, all sheets top to bottom.
    std::uint32_t imageWidth() const { return layout_.sheetWidth; }
    std::uint32_t imageHeight() const { return sheetCount_ * std::uint32_t{layout_.sheetHeight}; }
    // The glyphs the sheets have room for.
    std::uint64_t capacity() const { return cellsPerSheet() * sheetCount_; }

    // Where `glyph` lies; nothing on a grid without cells. The sheet may be
    // beyond the sheets the block has.
    std::optional<GridCell> cellOf(std::uint64_t glyph) const;
    // Whether the cell lies wholly on its sheet, and whether any of it does.
    bool insideSheet(const GridCell& cell) const {
        return cell.right <= layout_.sheetWidth && cell.bottom <= layout_.sheetHeight;
    }
    bool touchesSheet(const GridCell& cell) const {
        return cell.left < layout_.sheetWidth && cell.top < layout_.sheetHeight;
    }
    // The glyph whose cell holds pixel (x, y) of `sheet`; nothing where no
    // cell of the grid lies (past its columns or rows, or on a grid
    // without cells). The glyph may be beyond the block's last.
    std::optional<std::uint64_t> glyphAt(std::uint32_t sheet, std::uint64_t x, std::uint64_t y) const;

    // The same grid holding `count` glyphs (at least 1), the sheets as many
    // as they need.
    SheetGrid withGlyphCount(std::uint64_t count) const;

private:
    GlyphLayout layout_{};
    std::uint32_t sheetCount_ = 0;
};

}  // namespace fontsheet
