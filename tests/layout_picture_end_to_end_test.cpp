// --layout: the picture of the sheets with every cell's border, every mapped
// glyph's rectangle and the unmapped cells shaded, checked pixel by pixel
// against the rules worked out for each pixel on its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/layout_picture.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::DecodedPng;
using testing::FontWriter;
using testing::runProgram;
using testing::TemporaryDirectory;

// IA8 sheets of 14 x 9 pixels (the third column of cells sticks out on the
// right, the last pixel row has no cells), cells of 5 x 4 pixels in a grid
// of 3 x 2, glyphs 0 to 9 on two sheets.
constexpr std::uint32_t sheetWidth = 14, sheetHeight = 9, cellWidth = 5, cellHeight = 4;
constexpr std::uint32_t pictureHeight = 2 * sheetHeight;

testing::GlyphBlockFields layoutFields() {
    testing::GlyphBlockFields fields = testing::glyphSheetFields(3, sheetWidth, sheetHeight, 9, 3, 2);
    fields.cellWidth = cellWidth;
    fields.cellHeight = cellHeight;
    return fields;
}

// Luminance and alpha pairs; every third pixel fully transparent, every
// fifth opaque.
Bytes layoutRaster() {
    Bytes raster;
    for (std::uint32_t pixel = 0; pixel < sheetWidth * pictureHeight; ++pixel) {
        raster.push_back(static_cast<std::uint8_t>(pixel * 37 % 256));
        raster.push_back(pixel % 3 == 0 ? 0 : pixel % 5 == 0 ? 255 : static_cast<std::uint8_t>(pixel * 11 % 256));
    }
    return raster;
}

// Glyphs 0, 1, 2 by codes 65 to 67; glyph 4 by codes 70 and 73, 7 by 71, 8
// by 72; code 80 to glyph 30, which the block does not hold. Glyphs 3, 5, 6
// and 9 are unmapped. Width entries for glyphs 0 to 7.
Bytes layoutFont() {
    return FontWriter()
        .block("WID1", testing::widthBlockBody({{1, 3}, {0, 0}, {2, 4}, {0, 5}, {4, 3}, {0, 1}, {0, 2}, {1, 2}}))
        .block("GLY1", testing::glyphBlockBodyFromRaster(layoutFields(), layoutRaster()))
        .block("MAP1", testing::linearMapBody(65, 67))
        .block("MAP1", testing::sparseMapBody(70, 80, {{70, 4}, {71, 7}, {72, 8}, {73, 4}, {80, 30}}))
        .bytes();
}

// The mapped glyphs' rectangles, worked out from the widths: left = column x
// cell width + offset, right = left + width, top and bottom the cell's.
struct SheetRectangle {
    std::uint32_t sheet;
    std::int32_t left, top, right, bottom;
};
const SheetRectangle mappedRectangles[] = {
    {0, 1, 0, 4, 4},    // glyph 0
    {0, 5, 0, 5, 4},    // glyph 1: 0 pixels wide
    {0, 12, 0, 16, 4},  // glyph 2: past the sheet's right edge
    {0, 9, 4, 12, 8},   // glyph 4: its width reaches into the next cell
    {1, 6, 0, 8, 4},    // glyph 7
    {1, 10, 0, 10, 4},  // glyph 8: no width entry, 0 pixels wide
};
const bool glyphMapped[] = {true, true, true, false, true, false, false, true, true, false};

Rgb composited(const Bytes& raster, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t yInSheet = y % sheetHeight;
    const Rgb ground = (x / 8 + yInSheet / 8) % 2 == 0 ? layoutCheckerDark : layoutCheckerLight;
    const std::size_t at = (std::size_t{y} * sheetWidth + x) * 2;
    const unsigned luminance = raster[at], alpha = raster[at + 1];
    const auto over = [&](unsigned groundValue) {
        return static_cast<std::uint8_t>((luminance * alpha + groundValue * (255 - alpha) + 127) / 255);
    };
    return {over(ground.red), over(ground.green), over(ground.blue)};
}

bool onOutline(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t right,
               std::int32_t bottom) {
    if (right == left) right = left + 1;
    const bool inX = x >= left && x < right, inY = y >= top && y < bottom;
    return (inY && (x == left || x == right - 1)) || (inX && (y == top || y == bottom - 1));
}

Rgb expectedPixel(const Bytes& raster, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t sheet = y / sheetHeight;
    const auto sheetX = static_cast<std::int32_t>(x);
    const auto sheetY = static_cast<std::int32_t>(y % sheetHeight);
    for (const SheetRectangle& r : mappedRectangles) {
        if (r.sheet == sheet && onOutline(sheetX, sheetY, r.left, r.top, r.right, r.bottom)) return layoutGlyphOutline;
    }
    Rgb pixel = composited(raster, x, y);
    const std::uint32_t column = x / cellWidth, row = (y % sheetHeight) / cellHeight;
    const std::uint32_t glyph = sheet * 6 + row * 3 + column;
    if (row >= 2 || glyph > 9) return pixel;
    const auto cellLeft = static_cast<std::int32_t>(column * cellWidth);
    const auto cellTop = static_cast<std::int32_t>(row * cellHeight);
    if (onOutline(sheetX, sheetY, cellLeft, cellTop, cellLeft + cellWidth, cellTop + cellHeight)) return layoutCellBorder;
    if (!glyphMapped[glyph]) {
        pixel = {static_cast<std::uint8_t>((pixel.red + layoutUnmappedShade.red) / 2),
                 static_cast<std::uint8_t>((pixel.green + layoutUnmappedShade.green) / 2),
                 static_cast<std::uint8_t>((pixel.blue + layoutUnmappedShade.blue) / 2)};
    }
    return pixel;
}

Rgb pixelOf(const DecodedPng& png, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * static_cast<std::size_t>(png.width) + x) * 3;
    return {png.pixels[at], png.pixels[at + 1], png.pixels[at + 2]};
}

TEST(LayoutPictureEndToEnd, EveryPixelFollowsTheCellsTheRectanglesAndTheMaps) {
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", layoutFont());
    const auto run = runProgram({"-n", "--layout", "layout.png", "font.bin"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    const DecodedPng png = testing::decodePng(directory / "layout.png");
    ASSERT_EQ(png.width, static_cast<int>(sheetWidth));
    ASSERT_EQ(png.height, static_cast<int>(pictureHeight));
    ASSERT_EQ(png.channels, 3);
    const Bytes raster = layoutRaster();
    for (std::uint32_t y = 0; y < pictureHeight; ++y) {
        for (std::uint32_t x = 0; x < sheetWidth; ++x) {
            const Rgb expected = expectedPixel(raster, x, y), actual = pixelOf(png, x, y);
            EXPECT_EQ(actual, expected) << "pixel " << x << ", " << y << ": " << int(actual.red) << " "
                                        << int(actual.green) << " " << int(actual.blue);
        }
    }
    // A few pixels by hand: glyph 0's left edge, a cell's corner, the right
    // border of the cell sticking out (not drawn), a shaded cell's inside,
    // glyph 4 reaching into cell 5, the row below the cells.
    EXPECT_EQ(pixelOf(png, 1, 2), layoutGlyphOutline);
    EXPECT_EQ(pixelOf(png, 0, 0), layoutCellBorder);
    EXPECT_EQ(pixelOf(png, 13, 2), composited(raster, 13, 2));
    EXPECT_NE(pixelOf(png, 2, 6), composited(raster, 2, 6));
    EXPECT_EQ(pixelOf(png, 11, 6), layoutGlyphOutline);
    EXPECT_EQ(pixelOf(png, 4, 8), composited(raster, 4, 8));
}

TEST(LayoutPictureEndToEnd, APictureTheFontCannotGiveFailsAndLeavesTheTarget) {
    const Bytes noSheets = FontWriter().block("MAP1", testing::linearMapBody(66, 66)).bytes();
    struct {
        std::string name;
        Bytes font;
        std::string errorStart;
    } const cases[] = {
        {"no glyph sheets", noSheets, "fontsheet: no glyph sheets of a supported format to write to layout.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", c.font);
        testing::writeFile(directory / "layout.png", testing::bytesOf("earlier"));
        const auto run = runProgram({"-n", "--layout", "layout.png", "font.bin"}, directory.path());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.standardError.rfind(c.errorStart, 0), 0u) << run.standardError;
        EXPECT_EQ(testing::readFile(directory / "layout.png"), testing::bytesOf("earlier"));
    }
}

}  // namespace
}  // namespace fontsheet
