// --layout: the picture of the sheets with every cell's border, every mapped
// glyph's rectangle and the unmapped cells shaded, checked pixel by pixel
// against the rules worked out for each pixel on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "layout/layout_picture.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/png_pixels.hpp"
#include "support/program_runner.hpp"
#include "support/sample_fonts.hpp"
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
    {0, 1, 0, 4, 4},  // glyph 0
    {0, 5, 0, 5, 4},  // glyph 1: 0 pixels wide
    {0, 12, 0, 16, 4},  // glyph 2: past the sheet's right edge
    {0, 9, 4, 12, 8},  // glyph 4: its width reaches into the next cell
    {1, 6, 0, 8, 4},  // glyph 7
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

Rgb shaded(Rgb pixel) {
    return {static_cast<std::uint8_t>((pixel.red + layoutUnmappedShade.red) / 2),
            static_cast<std::uint8_t>((pixel.green + layoutUnmappedShade.green) / 2),
            static_cast<std::uint8_t>((pixel.blue + layoutUnmappedShade.blue) / 2)};
}

// Whether the picture pixel (x, y) of a sheet's area at `scale` lies on the
// outline of the sheet rectangle [left, right) x [top, bottom): its lines
// run between the enlarged pixels, the first column or row of each enlarged
// pixel, and only on the sheet (its right and bottom edge lines included).
bool onOutline(std::int64_t x, std::int64_t y, std::int64_t scale, std::int64_t left, std::int64_t top,
               std::int64_t right, std::int64_t bottom) {
    const std::int64_t clippedLeft = std::max<std::int64_t>(left, 0),
                       clippedRight = std::min<std::int64_t>(right, sheetWidth);
    const std::int64_t clippedTop = std::max<std::int64_t>(top, 0),
                       clippedBottom = std::min<std::int64_t>(bottom, sheetHeight);
    if (x % scale == 0) {
        const std::int64_t line = x / scale;
        if ((line == left || line == right) && line <= sheetWidth && clippedTop < clippedBottom &&
            y >= clippedTop * scale && y <= clippedBottom * scale)
            return true;
    }
    if (y % scale == 0) {
        const std::int64_t line = y / scale;
        if ((line == top || line == bottom) && line <= sheetHeight && clippedLeft <= clippedRight &&
            x >= clippedLeft * scale && x <= clippedRight * scale)
            return true;
    }
    return false;
}

// The pixel at (x, y) of sheet `sheet`'s area, counted from its top left.
Rgb expectedSheetPixel(const Bytes& raster, std::uint32_t sheet, std::int64_t x, std::int64_t y, std::int64_t scale) {
    for (const SheetRectangle& r : mappedRectangles) {
        if (r.sheet == sheet && onOutline(x, y, scale, r.left, r.top, r.right, r.bottom)) return layoutGlyphOutline;
    }
    for (std::uint32_t row = 0; row < 2; ++row) {
        for (std::uint32_t column = 0; column < 3; ++column) {
            if (sheet * 6 + row * 3 + column > 9) continue;
            const std::int64_t left = column * cellWidth, top = row * cellHeight;
            if (onOutline(x, y, scale, left, top, left + cellWidth, top + cellHeight)) return layoutCellBorder;
        }
    }
    const std::int64_t sheetX = x / scale, sheetY = y / scale;
    if (sheetX >= sheetWidth || sheetY >= sheetHeight) return layoutBackground;  // the right and bottom edge lines
    Rgb pixel = composited(raster, static_cast<std::uint32_t>(sheetX),
                           static_cast<std::uint32_t>(sheet * sheetHeight + sheetY));
    const std::int64_t column = sheetX / cellWidth, row = sheetY / cellHeight;
    const std::int64_t glyph = sheet * 6 + row * 3 + column;
    if (row < 2 && glyph <= 9 && !glyphMapped[glyph]) pixel = shaded(pixel);
    return pixel;
}

Rgb pixelOf(const DecodedPng& png, std::uint64_t x, std::uint64_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(png.width) + x) * 3;
    return {png.pixels[at], png.pixels[at + 1], png.pixels[at + 2]};
}

DecodedImageInfo layoutInfo() {
    DecodedImageInfo info;
    info.code = 3;
    info.width = sheetWidth;
    info.height = pictureHeight;
    info.sheetCount = 2;
    info.sheetHeight = sheetHeight;
    return info;
}

TEST(LayoutPictureEndToEnd, EveryPixelFollowsTheCellsTheRectanglesAndTheMapsAtEveryScale) {
    struct {
        std::vector<std::string> scaleOption;
        std::uint32_t scale;  // cells of 5 x 4 pixels: 8 makes the shorter side 32
    } const cases[] = {
        {{}, 8}, {{"--layout-scale", "3"}, 3}, {{"--layout-scale", "1"}, 1}, {{"--layout-scale=20"}, 20}};
    const Bytes raster = layoutRaster();
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", layoutFont());
        std::vector<std::string> arguments{"-n", "--layout", "layout.png", "font.bin"};
        arguments.insert(arguments.end(), c.scaleOption.begin(), c.scaleOption.end());
        const auto run = runProgram(arguments, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "");
        const DecodedPng png = testing::decodePng(directory / "layout.png");
        const LayoutPictureGeometry geometry = layoutPictureGeometry(layoutInfo(), c.scale);
        ASSERT_EQ(png.width, static_cast<int>(geometry.width));
        ASSERT_EQ(png.height, static_cast<int>(geometry.height));
        ASSERT_EQ(png.channels, 3);
        const std::uint64_t areaWidth = std::uint64_t{sheetWidth} * c.scale + 1;
        const std::uint64_t areaHeight = std::uint64_t{sheetHeight} * c.scale + 1;
        ASSERT_GE(geometry.width, areaWidth);
        for (std::uint32_t sheet = 0; sheet < 2; ++sheet) {
            const std::uint64_t top = geometry.sheetTop(sheet);
            ASSERT_GE(top, geometry.titleBandHeight);
            // The title band above the sheet: lettering on the background.
            std::uint64_t lettering = 0;
            for (std::uint64_t y = top - geometry.titleBandHeight; y < top; ++y) {
                for (std::uint64_t x = 0; x < geometry.width; ++x) {
                    const Rgb actual = pixelOf(png, x, y);
                    ASSERT_TRUE(actual == layoutBackground || actual == layoutLettering) << x << ", " << y;
                    lettering += actual == layoutLettering;
                }
            }
            EXPECT_GT(lettering, 0u);
            for (std::uint64_t y = 0; y < areaHeight; ++y) {
                for (std::uint64_t x = 0; x < geometry.width; ++x) {
                    const Rgb expected = x < areaWidth ? expectedSheetPixel(raster, sheet, static_cast<std::int64_t>(x),
                                                                            static_cast<std::int64_t>(y), c.scale)
                                                       : layoutBackground;
                    const Rgb actual = pixelOf(png, x, top + y);
                    EXPECT_EQ(actual, expected)
                        << "sheet " << sheet << " pixel " << x << ", " << y << ": " << int(actual.red) << " "
                        << int(actual.green) << " " << int(actual.blue);
                }
            }
        }
        // Below the last sheet: the legend, one swatch of each colour.
        std::vector<Rgb> legendColours;
        for (std::uint64_t y = geometry.legendTop; y < geometry.height; ++y)
            for (std::uint64_t x = 0; x < geometry.width; ++x) legendColours.push_back(pixelOf(png, x, y));
        for (const Rgb colour :
             {layoutGlyphOutline, layoutCellBorder, shaded(layoutCheckerDark), layoutCheckerLight, layoutLettering})
            EXPECT_NE(std::find(legendColours.begin(), legendColours.end(), colour), legendColours.end());
        if (c.scale < 3) continue;
        // A few pixels by hand: glyph 0's left edge runs between sheet pixels
        // 0 and 1, which keep their own colour inside; a cell's corner; a
        // shaded cell's inside; glyph 4 reaching into cell 5.
        const std::uint64_t s = c.scale, top = geometry.sheetTop(0);
        EXPECT_EQ(pixelOf(png, 1 * s, top + 2 * s + 1), layoutGlyphOutline);
        EXPECT_EQ(pixelOf(png, 1 * s + 1, top + 2 * s + 1), composited(raster, 1, 2));
        EXPECT_EQ(pixelOf(png, 1 * s - 1, top + 2 * s + 1), composited(raster, 0, 2));
        EXPECT_EQ(pixelOf(png, 0, top), layoutCellBorder);
        EXPECT_EQ(pixelOf(png, 2 * s + 1, top + 6 * s + 1), shaded(composited(raster, 2, 6)));
        EXPECT_EQ(pixelOf(png, 12 * s, top + 6 * s + 1), layoutGlyphOutline);
    }
}

// The lines lie between the enlarged pixels, so every pixel of every sample's
// sheets keeps its own colour inside its square at the default scale: ink in
// a glyph's first or last column stays in sight.
TEST(LayoutPictureEndToEnd, NoSheetPixelOfASampleIsPaintedOver) {
    for (const fs::path& sample : testing::sampleFonts()) {
        SCOPED_TRACE(sample.filename().string());
        const TemporaryDirectory directory;
        const auto run =
            runProgram({"-n", "-o", "sheets.png", "--layout", "layout.png", sample.string()}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const DecodedPng sheets = testing::decodePng(directory / "sheets.png");
        const DecodedPng picture = testing::decodePng(directory / "layout.png");
        // Every sample has cells of 16 x 20 pixels on sheets of 128 x 80.
        const std::uint32_t scale = 3, height = 80;
        DecodedImageInfo info;
        info.width = static_cast<std::uint32_t>(sheets.width);
        info.height = static_cast<std::uint32_t>(sheets.height);
        info.sheetHeight = height;
        info.sheetCount = info.height / height;
        const LayoutPictureGeometry geometry = layoutPictureGeometry(info, scale);
        ASSERT_EQ(picture.width, static_cast<int>(geometry.width));
        ASSERT_EQ(picture.height, static_cast<int>(geometry.height));
        std::uint64_t differing = 0;
        for (std::uint32_t y = 0; y < info.height; ++y) {
            for (std::uint32_t x = 0; x < info.width; ++x) {
                const std::uint64_t left = std::uint64_t{x} * scale,
                                    top = geometry.sheetTop(y / height) + (y % height) * scale;
                const Rgb inside = pixelOf(picture, left + 1, top + 1);
                for (std::uint64_t dy = 1; dy < scale; ++dy)
                    for (std::uint64_t dx = 1; dx < scale; ++dx)
                        differing += !(pixelOf(picture, left + dx, top + dy) == inside);
                EXPECT_NE(inside, layoutGlyphOutline) << x << ", " << y;
            }
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(LayoutPicture, TheDefaultScaleMakesACellAbout32PixelsAndStaysSmallForHugeSheets) {
    struct {
        std::uint16_t cellWidth, cellHeight;
        std::uint32_t sheetWidth, sheetHeight, sheetCount;
        std::uint32_t scale;
    } const cases[] = {
        {16, 20, 128, 80, 3, 3},  // the samples: 48 x 60, never below 3
        {5, 4, 14, 9, 2, 8},  // the shorter side 32
        {7, 9, 64, 64, 1, 5},  // 35 x 45
        {1, 1, 64, 64, 1, 16},  // capped at 16
        {0, 0, 64, 64, 1, 4},  // no cells
        {64, 64, 4096, 4096, 1, 1},  // 12289 pixels square at 3 is too much: 1
        {16, 16, 2048, 2048, 1, 2},  // 4097 x 4125 x 3 bytes fits a quarter of the limit
        {16, 16, 1024, 1024, 40, 1},  // forty sheets: 1 even when that takes more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cellWidth) + " x " + std::to_string(c.cellHeight) + " cells on " +
                     std::to_string(c.sheetCount) + " sheets of " + std::to_string(c.sheetWidth));
        GlyphLayout layout{};
        layout.cellWidth = c.cellWidth;
        layout.cellHeight = c.cellHeight;
        DecodedImageInfo info;
        info.grid = SheetGrid(layout);
        info.width = c.sheetWidth;
        info.sheetHeight = c.sheetHeight;
        info.sheetCount = c.sheetCount;
        info.height = c.sheetHeight * c.sheetCount;
        EXPECT_EQ(defaultLayoutScale(info), c.scale);
        if (c.scale > 1) {
            EXPECT_LE(layoutPictureGeometry(info, c.scale).byteSize(), layoutPictureByteLimit / 4);
        }
    }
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
