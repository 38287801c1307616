/*
 * Checks how a character code is turned into a glyph index, then a sheet, a cell and a pixel
 * rectangle, and how that result is printed. A shared helper fills a fresh font's grid, code map
 * and width table, which are the three inputs the locator draws on. A table of cases compares each
 * field of the located cell and each gap flag, including missing inputs and coordinates near the
 * 32-bit limit. The report tests then check the printed text and the number base around it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/font_contents.hpp"
#include "common/report_stream.hpp"
#include "maps/code_map.hpp"
#include "maps/code_map_registry.hpp"
#include "metrics/glyph_locator.hpp"
#include "metrics/glyph_report.hpp"
#include "metrics/width_table.hpp"
#include "support/report_capture.hpp"

namespace fontsheet {
namespace {

using testing::ReportCapture;

// Cell sizes are in pixels and the other two are counts. Their product, glyphsPerRow x
// rowsPerSheet, is the number of glyphs a sheet holds.
struct Grid {
    std::uint16_t cellWidth;
    std::uint16_t cellHeight;
    std::uint16_t glyphsPerRow;
    std::uint16_t rowsPerSheet;
};

// Code 65 shows `glyph`; the width table holds `widthEntries` entries, the
// one at `glyph` (when there) being `glyphEntry`, the others (1, 1).
void setUpState(FontContents& font, const Grid& grid, std::int32_t glyph, std::size_t widthEntries,
                WidthEntry glyphEntry) {
    font.glyphLayout.cellWidth = grid.cellWidth;
    font.glyphLayout.cellHeight = grid.cellHeight;
    font.glyphLayout.glyphsPerRow = grid.glyphsPerRow;
    font.glyphLayout.rowsPerSheet = grid.rowsPerSheet;
    // A negative glyph adds no map at all, which leaves code 65 unmapped.
    if (glyph >= 0) {
        // The map covers the single code 65, so entry 0 is its only entry.
        auto table = std::make_unique<TableCodeMap>(65, 65);
        table->setEntry(0, static_cast<std::uint16_t>(glyph));
        font.codeMapRegistry.addMap(std::move(table));
    }
    // With widthEntries no greater than the glyph's index, glyphEntry is never stored and the
    // glyph has no width. A glyph of -1 matches no index, so all entries are then (1, 1).
    for (std::size_t i = 0; i < widthEntries; ++i) {
        font.widthTable.append(static_cast<std::int32_t>(i) == glyph ? glyphEntry : WidthEntry{1, 1});
    }
}

// The braces in the case table follow the order of these fields, so reordering them would change
// what the cases mean.
struct LocatorCase {
    const char* what;
    Grid grid;
    std::int32_t glyph;
    std::size_t widthEntries;
    // The offset from the cell's left edge to the glyph, then the glyph's width.
    WidthEntry glyphEntry;
    GlyphCell expected;  // index, sheet, indexInSheet, left, right, top, bottom, column, row
    // In the order noGrid, noWidthEntry, rectangleTooLarge. Empty braces expect no gap.
    LocatorGaps expectedGaps;
};

TEST(GlyphLocator, PlacesTheGlyphOnItsSheetAndCell) {
    // A sheet holds 10 x 8 = 80 glyphs. Glyph 93 is therefore number 13 on sheet 1, in column 3 of
    // row 1: left is 3 x 24 + 2 = 74, right 74 + 17 = 91, top 28 and bottom 56.
    const Grid example{24, 28, 10, 8};
    // Each gap clears only what depends on it. Without a grid just the index remains; without a
    // width entry left and right both stay on the cell's edge (3 x 24 = 72); a rectangle that is
    // too large becomes zeros but keeps its column and row. The largest that fits starts at 65534
    // x 32768 + 255 = 2147418367, below 2147483647.
    const LocatorCase cases[] = {
        {"worked example", example, 93, 100, {2, 17}, {93, 1, 13, 74, 91, 28, 56, 3, 1}, {}},
        {"glyph 0", example, 0, 1, {3, 5}, {0, 0, 0, 3, 8, 0, 28, 0, 0}, {}},
        {"last cell of the first sheet", example, 79, 80, {4, 6}, {79, 0, 79, 220, 226, 196, 224, 9, 7}, {}},
        {"first cell of the second sheet", example, 80, 81, {4, 6}, {80, 1, 0, 4, 10, 0, 28, 0, 0}, {}},
        {"width 0", example, 5, 6, {7, 0}, {5, 0, 5, 127, 127, 0, 28, 5, 0}, {}},
        {"unmapped: nothing else is read", example, -1, 0, {}, {-1, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"no glyph block", {0, 0, 0, 0}, 93, 100, {2, 17}, {93, 0, 0, 0, 0, 0, 0, 0, 0}, {true, false, false}},
        {"a grid without rows", {24, 28, 10, 0}, 93, 100, {2, 17}, {93, 0, 0, 0, 0, 0, 0, 0, 0}, {true, false, false}},
        {"a grid without columns", {24, 28, 0, 8}, 0, 1, {2, 17}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {true, false, false}},
        {"the width table ends just before the glyph",
         example,
         93,
         93,
         {},
         {93, 1, 13, 72, 72, 28, 56, 3, 1},
         {false, true, false}},
        {"no width entry at all", example, 0, 0, {}, {0, 0, 0, 0, 0, 0, 28, 0, 0}, {false, true, false}},
        // 65535 x 65535 cells on a sheet: the count of cells passes 2^31 - 1.
        {"a sheet of more cells than 32 bits hold",
         {8, 8, 65535, 65535},
         65535,
         65536,
         {1, 2},
         {65535, 0, 65535, 1, 3, 8, 16, 0, 1},
         {}},
        {"corners just within 32 bits",
         {32768, 1, 65535, 1},
         65534,
         65535,
         {255, 255},
         {65534, 0, 65534, 2147418367, 2147418622, 0, 1, 65534, 0},
         {}},
        {"a right edge past 2^31 - 1",
         {65535, 1, 65535, 1},
         65534,
         65535,
         {0, 1},
         {65534, 0, 65534, 0, 0, 0, 0, 65534, 0},
         {false, false, true}},
        {"a bottom edge past 2^31 - 1",
         {1, 65535, 1, 65535},
         65534,
         65535,
         {0, 1},
         {65534, 0, 65534, 0, 0, 0, 0, 0, 65534},
         {false, false, true}},
    };
    for (const LocatorCase& locatorCase : cases) {
        // A new font for each case, since maps and width entries are added to what the font
        // already holds.
        FontContents font;
        setUpState(font, locatorCase.grid, locatorCase.glyph, locatorCase.widthEntries, locatorCase.glyphEntry);
        LocatorGaps gaps;
        const GlyphCell cell = locateGlyph(65, font, font.lastGrid(), &gaps);
        const GlyphCell& want = locatorCase.expected;
        EXPECT_EQ(cell.index, want.index) << locatorCase.what;
        EXPECT_EQ(cell.sheet, want.sheet) << locatorCase.what;
        EXPECT_EQ(cell.indexInSheet, want.indexInSheet) << locatorCase.what;
        EXPECT_EQ(cell.left, want.left) << locatorCase.what;
        EXPECT_EQ(cell.right, want.right) << locatorCase.what;
        EXPECT_EQ(cell.top, want.top) << locatorCase.what;
        EXPECT_EQ(cell.bottom, want.bottom) << locatorCase.what;
        EXPECT_EQ(cell.column, want.column) << locatorCase.what;
        EXPECT_EQ(cell.row, want.row) << locatorCase.what;
        // The flags tell apart zeros that mean a missing input from those of a real position such
        // as glyph 0.
        EXPECT_EQ(gaps.noGrid, locatorCase.expectedGaps.noGrid) << locatorCase.what;
        EXPECT_EQ(gaps.noWidthEntry, locatorCase.expectedGaps.noWidthEntry) << locatorCase.what;
        EXPECT_EQ(gaps.rectangleTooLarge, locatorCase.expectedGaps.rectangleTooLarge) << locatorCase.what;
    }
}

TEST(GlyphReport, PrintsThreeDecimalLinesWhateverBaseCameBefore) {
    const ReportCapture capture;
    FontContents font;
    setUpState(font, {24, 28, 10, 8}, 93, 100, {2, 17});
    // Leaves the stream in hexadecimal, where 93 would print as 5d, so the expected text shows
    // that the report sets its own base.
    switchToHexadecimal();
    printGlyphReport(font);
    EXPECT_EQ(capture.text(), "Index of A: 93\nIndex of A: 93 1 13\n(74, 28) (91, 56)\n");
    // The report leaves decimal behind and does not restore the earlier base.
    EXPECT_EQ(currentBase(), NumberBase::decimal);
}

TEST(GlyphReport, AnUnmappedCodePrintsMinusOneAndZerosInDecimal) {
    const ReportCapture capture;
    FontContents font;
    // The grid and 100 width entries are present, so the zeros come from the missing mapping
    // alone.
    setUpState(font, {24, 28, 10, 8}, -1, 100, {});
    // A 32-bit -1 would print as ffffffff in hexadecimal.
    switchToHexadecimal();
    printGlyphReport(font);
    EXPECT_EQ(capture.text(), "Index of A: -1\nIndex of A: -1 0 0\n(0, 0) (0, 0)\n");
}

TEST(GlyphReport, LargeCoordinatesPrintInFull) {
    const ReportCapture capture;
    FontContents font;
    // The largest fitting corners from the case table, here to show that ten-digit values are
    // printed without rounding or grouping.
    setUpState(font, {32768, 1, 65535, 1}, 65534, 65535, {255, 255});
    printGlyphReport(font);
    EXPECT_EQ(capture.text(), "Index of A: 65534\nIndex of A: 65534 0 65534\n(2147418367, 0) (2147418622, 1)\n");
}

}  // namespace
}  // namespace fontsheet
