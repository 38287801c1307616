// The grid of a glyph block's sheets: the sheet count the glyphs need, the
// headers that give none, and where each glyph and pixel lies.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "glyphs/sheet_grid.hpp"

namespace fontsheet {
namespace {

// Takes the index of the last glyph, not the count, so 0 means one glyph. Fields not set here, the
// cell sizes among them, stay zero until a test fills them in.
GlyphLayout layoutWith(std::uint32_t lastGlyph, std::uint16_t perRow, std::uint16_t rows,
                       std::uint16_t sheetHeight = 8) {
    GlyphLayout layout{};
    layout.lastGlyph = lastGlyph;
    layout.glyphsPerRow = perRow;
    layout.rowsPerSheet = rows;
    layout.sheetWidth = 16;
    layout.sheetHeight = sheetHeight;
    return layout;
}

TEST(SheetGrid, CountsTheSheetsTheGlyphsNeed) {
    struct Case {
        std::uint32_t lastGlyph;
        std::uint16_t perRow, rows;
        std::uint32_t sheets;
    };
    // The count is lastGlyph + 1 divided by the glyphs per sheet, rounded up: 255 gives 256 / 256
    // = 1 sheet, and 256 gives 257 / 256, so 2. The last case fills one sheet of 65535 * 65535
    // glyphs exactly.
    const Case cases[] = {{0, 1, 1, 1},         {255, 16, 16, 1},
                          {256, 16, 16, 2},     {511, 16, 16, 2},
                          {512, 16, 16, 3},     {0xfffffffe, 1, 1, 0xffffffff},
                          {0, 65535, 65535, 1}, {4294836224, 65535, 65535, 1}};
    for (const Case& c : cases) {
        // A sheet height of 0 keeps the image height at 0, so the case with 4294967295 sheets is
        // not refused as too tall.
        const SheetGrid grid(layoutWith(c.lastGlyph, c.perRow, c.rows, 0));
        EXPECT_FALSE(grid.sheetsRefusal()) << c.lastGlyph;
        EXPECT_EQ(grid.sheetCount(), c.sheets) << c.lastGlyph;
        // Starting from a 64-bit factor keeps the whole product in 64 bits; two 16-bit factors
        // multiplied first would be promoted to int, which 65535 * 65535 overflows.
        EXPECT_EQ(grid.capacity(), std::uint64_t{c.sheets} * c.perRow * c.rows) << c.lastGlyph;
    }
    const SheetGrid stacked(layoutWith(511, 16, 16, 6));
    EXPECT_EQ(stacked.imageWidth(), 16u);
    EXPECT_EQ(stacked.imageHeight(), 12u);
}

// A refused header gives zero sheets and zero capacity along with its reason, and the refusal does
// not fail the run. For the overflow case, 4294836226 glyphs need a second sheet, and 2 *
// 4294836225 passes 2^32 - 1.
TEST(SheetGrid, RefusesHeadersThatGiveNoCount) {
    const struct {
        GlyphLayout layout;
        const char* reason;
    } refused[] = {
        {layoutWith(10, 0, 16), "a grid of 0 by 16 glyphs holds none"},
        {layoutWith(10, 16, 0), "a grid of 16 by 0 glyphs holds none"},
        // One more glyph than 32 bits count.
        {layoutWith(0xffffffff, 16, 16), "last glyph 4294967295 leaves no count of glyphs"},
        // The second sheet's product leaves 32 bits.
        {layoutWith(4294836225, 65535, 65535), "2 sheets of 4294836225 glyphs overflow 32 bits"},
        // 65536 sheets of 65535 rows: taller than 2^31 - 1.
        {layoutWith(65535, 1, 1, 65535), "65536 sheets of height 65535 make an image too tall"},
    };
    for (const auto& c : refused) {
        const SheetGrid grid(c.layout);
        EXPECT_EQ(grid.sheetCount(), 0u) << c.reason;
        EXPECT_EQ(grid.capacity(), 0u) << c.reason;
        const MaybeFailure refusal = grid.sheetsRefusal();
        ASSERT_TRUE(refusal) << c.reason;
        EXPECT_EQ(refusal->message, c.reason);
        EXPECT_FALSE(refusal->failsRun);
    }
}

// Every glyph's cell holds exactly the pixels under which the grid finds
// that glyph, over small grids whose cells reach past their sheets or do not
// fill them.
TEST(SheetGrid, TheGlyphUnderEveryPixelIsTheOneWhoseCellHoldsIt) {
    for (std::uint16_t perRow = 1; perRow <= 3; ++perRow) {
        for (std::uint16_t rows = 1; rows <= 3; ++rows) {
            // Three full sheets, so no position on the grid lacks a glyph: 2 by 3 gives a last
            // glyph of 17, and 18 / 6 = 3.
            GlyphLayout layout = layoutWith(3 * perRow * rows - 1, perRow, rows, 7);
            layout.cellWidth = 3;
            layout.cellHeight = 2;
            // With cells 3 wide on a sheet 5 wide, one column leaves space, the second crosses the
            // right edge (3 to 6), and the third starts beyond it at 6.
            layout.sheetWidth = 5;
            const SheetGrid grid(layout);
            ASSERT_EQ(grid.sheetCount(), 3u);
            for (std::uint32_t sheet = 0; sheet < grid.sheetCount(); ++sheet) {
                // The largest grid covers 9 by 6 pixels, so these bounds also probe positions to
                // the right of it and below it.
                for (std::uint64_t y = 0; y < 10; ++y) {
                    for (std::uint64_t x = 0; x < 12; ++x) {
                        const std::optional<std::uint64_t> glyph = grid.glyphAt(sheet, x, y);
                        // The lookup is bounded by the grid, not by the sheet: with two columns, x
                        // = 5 still finds a glyph although the sheet ends at 5.
                        const bool onGrid = x < 3u * perRow && y < 2u * rows;
                        ASSERT_EQ(glyph.has_value(), onGrid) << perRow << " " << rows << " " << x << " " << y;
                        if (!glyph) continue;
                        const GridCell cell = *grid.cellOf(*glyph);
                        EXPECT_EQ(cell.sheet, sheet);
                        EXPECT_TRUE(cell.left <= x && x < cell.right && cell.top <= y && y < cell.bottom);
                        EXPECT_EQ(cell.indexInSheet, std::uint64_t{cell.row} * perRow + cell.column);
                        // Touching needs only the cell's top left corner on the sheet, while
                        // inside needs the whole cell. The second column, from 3 to 6, touches the
                        // sheet but is not inside it.
                        EXPECT_EQ(grid.touchesSheet(cell), cell.left < 5 && cell.top < 7);
                        EXPECT_EQ(grid.insideSheet(cell), cell.right <= 5 && cell.bottom <= 7);
                    }
                }
            }
        }
    }
    // A default grid has no cells, so both lookups come back empty even for glyph 0 and pixel (0,
    // 0).
    EXPECT_FALSE(SheetGrid().cellOf(0));
    EXPECT_FALSE(SheetGrid().glyphAt(0, 0, 0));
}

// More glyphs on the same grid are more sheets; the cells stay where they were.
TEST(SheetGrid, GrowsByItsGlyphCount) {
    GlyphLayout layout = layoutWith(5, 2, 3);
    layout.cellWidth = layout.cellHeight = 4;
    const SheetGrid grid(layout);
    EXPECT_EQ(grid.sheetCount(), 1u);
    // The argument is a count, so 13 makes 12 the last glyph. At 2 * 3 = 6 glyphs per sheet that
    // takes three sheets, 3 * 8 = 24 pixels high, with glyph 12 first on sheet 2. The original
    // grid is left as it was, which lets the cells be compared.
    const SheetGrid grown = grid.withGlyphCount(13);
    EXPECT_EQ(grown.lastGlyph(), 12u);
    EXPECT_EQ(grown.sheetCount(), 3u);
    EXPECT_EQ(grown.imageHeight(), 24u);
    EXPECT_EQ(grown.cellOf(4)->left, grid.cellOf(4)->left);
    EXPECT_EQ(grown.cellOf(4)->top, grid.cellOf(4)->top);
    EXPECT_EQ(grown.cellOf(12)->sheet, 2u);
    EXPECT_EQ(grown.withGlyphCount(6).sheetCount(), 1u);
}

}  // namespace
}  // namespace fontsheet
