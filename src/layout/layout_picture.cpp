/*
 * Draws the decoded sheets enlarged, one below another on a checkerboard, each under a title band,
 * with a legend at the bottom. The geometry is worked out first; its byte size is held against the
 * limit before memory is taken, and every drawing step places its pixels by it. Order matters from
 * then on: the sheets overwrite the background, the shade of unmapped cells mixes with the sheet
 * pixels, cell borders cover the shade, and the glyph outlines go on last. Cells and glyph
 * rectangles share one routine that turns a rectangle in sheet pixels into lines in picture
 * pixels.
 */
#include "layout/layout_picture.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <vector>

#include "bmfont/bmfont_characters.hpp"
#include "common/byte_buffer.hpp"
#include "common/format_limits.hpp"
#include "layout/pixel_font.hpp"

namespace fontsheet {
namespace {

// Lettering of the title bands and the legend: each font pixel 2 x 2.
constexpr std::uint32_t letteringScale = 2;
constexpr std::uint32_t letteringHeight = pixelFontHeight * letteringScale;
constexpr std::uint32_t margin = 6;
// The lettering with a margin above and below it; drawTitles relies on this to place its text.
constexpr std::uint32_t titleBandHeight = letteringHeight + 2 * margin;
// Each row brings the margin that parts it from the next.
constexpr std::uint32_t legendRowHeight = letteringHeight + margin;
constexpr std::uint32_t swatchSize = letteringHeight;
constexpr std::uint32_t legendTextLeft = margin + swatchSize + margin;

// Tells drawLegend how to paint the square in front of an entry.
enum class Swatch { glyphOutline, cellBorder, unmapped, checker };
struct LegendEntry {
    Swatch swatch;
    std::string_view text;
};
// Drawn from top to bottom in this order. layoutPictureGeometry takes the legend's width and
// height from this table, so a new entry makes its own room, but a new kind of swatch also needs a
// case in drawLegend.
constexpr LegendEntry legend[] = {
    {Swatch::glyphOutline, "mapped glyph: offset to offset + width"},
    {Swatch::cellBorder, "glyph cell"},
    {Swatch::unmapped, "cell that no code maps"},
    {Swatch::checker, "transparent"},
};

// Width in picture pixels, at the same scale that Canvas::text draws with; the two must agree or
// the picture comes out too narrow for its text.
std::uint32_t lettering(std::string_view text) { return pixelFontTextWidth(text) * letteringScale; }

// Sheets are numbered from 0, so the last of three reads "sheet 2 of 3".
std::string titleOf(std::uint32_t sheet, const DecodedImageInfo& info) {
    return "sheet " + std::to_string(sheet) + " of " + std::to_string(info.sheetCount) + ", " +
           std::to_string(info.width) + " x " + std::to_string(info.sheetHeight);
}

std::uint64_t legendWidth() {
    std::uint64_t widest = 0;
    for (const LegendEntry& entry : legend) widest = std::max<std::uint64_t>(widest, lettering(entry.text));
    return legendTextLeft + widest + margin;
}

// A line of pixels on the picture: row (or column) `line`, from `first` to
// before `end` along it.
struct Span {
    // When true, `line` is a column and `first` and `end` are rows; otherwise the other way round.
    bool vertical;
    std::uint64_t line;
    std::uint64_t first;
    std::uint64_t end;
};

// The lines around the sheet pixels [left, right) x [top, bottom) of one
// sheet, each edge only where it lies on the sheet (the line on its right or
// bottom edge included), and only the part of it that does. A rectangle 0
// pixels wide is its left line.
template <typename Emit>
void outlineSpans(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                  const LayoutPictureGeometry& geometry, std::uint32_t sheet, Emit emit) {
    // A width of 0 is let through, a height of 0 is not.
    if (right < left || bottom <= top) return;
    const std::int64_t width = geometry.sheetWidth;
    const std::int64_t height = geometry.sheetHeight;
    const std::int64_t scale = geometry.scale;
    const std::int64_t sheetTop = static_cast<std::int64_t>(geometry.sheetTop(sheet));
    // The clipped edges give the lines their length, while the unclipped ones decide below whether
    // a line shows at all. On a sheet 10 pixels wide at scale 4, a rectangle from -2 to 5 has
    // horizontal lines over columns 0 to 20, no left line, and its right line at column 20.
    const std::int64_t spanLeft = std::max<std::int64_t>(left, 0);
    const std::int64_t spanRight = std::min(right, width);
    const std::int64_t spanTop = std::max<std::int64_t>(top, 0);
    const std::int64_t spanBottom = std::min(bottom, height);
    // A row equal to the height is allowed: it is the line just under the sheet's last pixels. The
    // + 1 on the end takes in the corner where the right line stands. Equal clipped edges still
    // pass, so a rectangle 0 pixels wide gets one pixel here.
    const auto horizontal = [&](std::int64_t row) {
        if (row >= 0 && row <= height && spanLeft <= spanRight)
            emit(Span{false, static_cast<std::uint64_t>(sheetTop + row * scale),
                      static_cast<std::uint64_t>(spanLeft * scale), static_cast<std::uint64_t>(spanRight * scale + 1)});
    };
    // The comparison is strict, unlike the one for rows, because equal clipped edges mean that no
    // row of the rectangle lies on the sheet.
    const auto vertical = [&](std::int64_t column) {
        if (column >= 0 && column <= width && spanTop < spanBottom)
            emit(Span{true, static_cast<std::uint64_t>(column * scale),
                      static_cast<std::uint64_t>(sheetTop + spanTop * scale),
                      static_cast<std::uint64_t>(sheetTop + spanBottom * scale + 1)});
    };
    horizontal(top);
    horizontal(bottom);
    vertical(left);
    // At width 0 both sides are the same column, which is emitted once.
    if (right != left) vertical(right);
}

// Drawing operations on a picture of 3 bytes a pixel. It refers to the picture without owning it,
// so the picture must outlive it and have its pixels allocated before the first call. Only text()
// drops pixels outside the picture; for the others the caller keeps the coordinates in range.
class Canvas {
public:
    explicit Canvas(PixelImage& picture) : picture_(picture) {}

    void set(std::uint64_t x, std::uint64_t y, Rgb colour) {
        std::uint8_t* pixel = at(x, y);
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
    }
    void fill(std::uint64_t left, std::uint64_t top, std::uint64_t right, std::uint64_t bottom, Rgb colour) {
        for (std::uint64_t y = top; y < bottom; ++y)
            for (std::uint64_t x = left; x < right; ++x) set(x, y, colour);
    }
    // Moves a pixel halfway to `colour`. Repeating it moves the pixel further: 200 mixed with 100
    // becomes 150, then 125. Shading therefore has to visit each pixel once. The sums are made as
    // int and cannot overflow a byte.
    void mixHalf(std::uint64_t x, std::uint64_t y, Rgb colour) {
        std::uint8_t* pixel = at(x, y);
        pixel[0] = static_cast<std::uint8_t>((pixel[0] + colour.red) / 2);
        pixel[1] = static_cast<std::uint8_t>((pixel[1] + colour.green) / 2);
        pixel[2] = static_cast<std::uint8_t>((pixel[2] + colour.blue) / 2);
    }
    void paint(const Span& span, Rgb colour) {
        for (std::uint64_t along = span.first; along < span.end; ++along) {
            if (span.vertical)
                set(span.line, along, colour);
            else
                set(along, span.line, colour);
        }
    }
    void text(std::string_view words, std::uint64_t left, std::uint64_t top) {
        drawPixelText(words, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), letteringScale,
                      [&](std::uint32_t x, std::uint32_t y) {
                          // Lettering that would run past the right or bottom edge is cut off;
                          // without the test it would be written into the next row or beyond the
                          // buffer.
                          if (x < picture_.width && y < picture_.height) set(x, y, layoutLettering);
                      });
    }

private:
    // The 64-bit coordinates make the whole offset a 64-bit product, so a large picture does not
    // overflow it.
    std::uint8_t* at(std::uint64_t x, std::uint64_t y) { return picture_.pixels.data() + (y * picture_.width + x) * 3; }
    PixelImage& picture_;
};

// Blends one channel over the ground, and the 127 rounds to the nearest value. Alpha 0 gives the
// ground and 255 the source; source 200 at alpha 128 over 100 gives (25600 + 12700 + 127) / 255 =
// 150.
std::uint8_t over(std::uint8_t source, std::uint8_t alpha, std::uint8_t ground) {
    return static_cast<std::uint8_t>((source * alpha + ground * (255 - alpha) + 127) / 255);
}

// Works in sheet pixels, so the squares grow with the scale, and each sheet starts with a dark
// square at its top left corner.
Rgb checkerGround(std::uint32_t x, std::uint32_t yInSheet) {
    const bool dark = (x / layoutCheckerSquare + yInSheet / layoutCheckerSquare) % 2 == 0;
    return dark ? layoutCheckerDark : layoutCheckerLight;
}

// Needs a sheet height above 0, because it divides by it; renderLayoutPicture returns before this
// call otherwise.
void compositeSheets(const PixelImage& sheets, const LayoutPictureGeometry& geometry, Canvas& canvas) {
    const std::uint64_t scale = geometry.scale;
    for (std::uint32_t y = 0; y < sheets.height; ++y) {
        const std::uint8_t* source = sheets.row(y);
        // The image holds all sheets stacked: with sheets 100 rows high, row 230 is row 30 of
        // sheet 2.
        const std::uint32_t sheet = y / geometry.sheetHeight;
        const std::uint32_t yInSheet = y % geometry.sheetHeight;
        const std::uint64_t top = geometry.sheetTop(sheet) + yInSheet * scale;
        for (std::uint32_t x = 0; x < sheets.width; ++x, source += sheets.channels) {
            const Rgb ground = checkerGround(x, yInSheet);
            // One or two channels are grey, without and with alpha; three or four are colour,
            // likewise. Without an alpha channel a pixel counts as opaque.
            const bool grey = sheets.channels <= 2;
            const std::uint8_t red = source[0];
            const std::uint8_t green = grey ? source[0] : source[1];
            const std::uint8_t blue = grey ? source[0] : source[2];
            const std::uint8_t alpha = sheets.channels == 2 ? source[1] : sheets.channels == 4 ? source[3] : 255;
            const Rgb colour{over(red, alpha, ground.red), over(green, alpha, ground.green),
                             over(blue, alpha, ground.blue)};
            // One sheet pixel becomes a square of scale by scale picture pixels.
            canvas.fill(x * scale, top, x * scale + scale, top + scale, colour);
        }
    }
}

// Shades the unmapped cells and draws every cell's border. Only cells with a
// pixel on their sheet are visited, so the work stays within the picture's
// size whatever the grid claims.
void drawCells(const SheetGrid& grid, const LayoutPictureGeometry& geometry, const std::vector<bool>& mapped,
               Canvas& canvas) {
    // A cell side of 0 would keep the loops below from ever advancing.
    if (grid.cellWidth() == 0 || grid.cellHeight() == 0) return;
    const std::uint64_t scale = geometry.scale;
    for (std::uint32_t sheet = 0; sheet < geometry.sheetCount; ++sheet) {
        const std::uint64_t sheetTop = geometry.sheetTop(sheet);
        // The cells with a pixel on the sheet, row by row.
        for (std::uint64_t y = 0; y < geometry.sheetHeight; y += grid.cellHeight()) {
            for (std::uint64_t x = 0; x < geometry.sheetWidth; x += grid.cellWidth()) {
                const std::optional<std::uint64_t> index = grid.glyphAt(sheet, x, y);
                if (!index) break;  // past the grid's columns; its rows end the same way
                if (*index > grid.lastGlyph()) return;  // later cells hold no glyph either
                const GridCell cell = *grid.cellOf(*index);
                const std::uint64_t left = cell.left, top = cell.top, right = cell.right, bottom = cell.bottom;
                // An index past the end of `mapped` counts as unmapped; the size test has to come
                // first.
                if (*index >= mapped.size() || !mapped[*index]) {
                    // The last column or row of cells may hang over the sheet's edge, so the shade
                    // is clipped to the sheet. A cell from 24 to 36 on a sheet 32 wide at scale 4
                    // is shaded from 96 up to, but not including, 128. Leaving out the end also
                    // keeps neighbouring cells from mixing a pixel twice.
                    const std::uint64_t shadeRight = std::min<std::uint64_t>(right, geometry.sheetWidth) * scale;
                    const std::uint64_t shadeBottom = std::min<std::uint64_t>(bottom, geometry.sheetHeight) * scale;
                    for (std::uint64_t y = top * scale; y < shadeBottom; ++y)
                        for (std::uint64_t x = left * scale; x < shadeRight; ++x)
                            canvas.mixHalf(x, sheetTop + y, layoutUnmappedShade);
                }
                // Drawn after the shade, which has also covered the left and top lines shared with
                // neighbours drawn earlier; this paints them again.
                outlineSpans(static_cast<std::int64_t>(left), static_cast<std::int64_t>(top),
                             static_cast<std::int64_t>(right), static_cast<std::int64_t>(bottom), geometry, sheet,
                             [&](const Span& span) { canvas.paint(span, layoutCellBorder); });
            }
        }
    }
}

// Many codes may share a glyph, and many glyphs a place (cells 0 pixels wide):
// overlapping lines are merged first, so each pixel is painted once.
void drawGlyphOutlines(const CharacterPlacements& placements, const LayoutPictureGeometry& geometry, Canvas& canvas) {
    std::vector<Span> spans;
    for (const PlacedCharacter& placed : placements.placed) {
        const GlyphCell& cell = placed.cell;
        // The spans are collected instead of painted, since overlaps can be found only once all of
        // them are known.
        outlineSpans(cell.left, cell.top, cell.right, cell.bottom, geometry, static_cast<std::uint32_t>(cell.sheet),
                     [&](const Span& span) { spans.push_back(span); });
    }
    // Brings the spans of one line together, ordered by where they start, so that a single pass
    // can merge them.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return std::tie(a.vertical, a.line, a.first) < std::tie(b.vertical, b.line, b.first);
    });
    for (std::size_t next = 0; next < spans.size();) {
        Span merged = spans[next++];
        // A span that starts exactly where the merged one ends is joined too: 0 to 9 and 9 to 15
        // become 0 to 15.
        while (next < spans.size() && spans[next].vertical == merged.vertical && spans[next].line == merged.line &&
               spans[next].first <= merged.end) {
            // The larger end is kept, because a later span can lie wholly inside the merged one: 5
            // to 9 within 0 to 20 must not shorten it.
            merged.end = std::max(merged.end, spans[next++].end);
        }
        canvas.paint(merged, layoutGlyphOutline);
    }
}

// The title band lies directly above its sheet, so the text starts a band's height higher, plus
// the margin.
void drawTitles(const DecodedImageInfo& info, const LayoutPictureGeometry& geometry, Canvas& canvas) {
    for (std::uint32_t sheet = 0; sheet < geometry.sheetCount; ++sheet)
        canvas.text(titleOf(sheet, info), margin, geometry.sheetTop(sheet) - titleBandHeight + margin);
}

void drawLegend(const LayoutPictureGeometry& geometry, Canvas& canvas) {
    std::uint64_t top = geometry.legendTop + margin;
    for (const LegendEntry& entry : legend) {
        const std::uint64_t left = margin;
        switch (entry.swatch) {
        case Swatch::glyphOutline:
        case Swatch::cellBorder: {
            const Rgb colour = entry.swatch == Swatch::glyphOutline ? layoutGlyphOutline : layoutCellBorder;
            // The whole square is filled first and its inside painted over, which leaves a frame 2
            // pixels wide.
            canvas.fill(left, top, left + swatchSize, top + swatchSize, colour);
            canvas.fill(left + 2, top + 2, left + swatchSize - 2, top + swatchSize - 2, layoutCheckerDark);
            break;
        }
        case Swatch::unmapped:
            canvas.fill(left, top, left + swatchSize, top + swatchSize, layoutCheckerDark);
            // Mixed over a dark ground in the same way as drawCells shades a cell, so the swatch
            // shows the tint as it looks on a dark checker square.
            for (std::uint64_t y = top; y < top + swatchSize; ++y)
                for (std::uint64_t x = left; x < left + swatchSize; ++x) canvas.mixHalf(x, y, layoutUnmappedShade);
            break;
        case Swatch::checker:
            // Two squares by two: x * 2 / swatchSize is 0 in the left half and 1 in the right, and
            // y works alike.
            for (std::uint64_t y = 0; y < swatchSize; ++y)
                for (std::uint64_t x = 0; x < swatchSize; ++x)
                    canvas.set(
                        left + x, top + y,
                        (x * 2 / swatchSize + y * 2 / swatchSize) % 2 == 0 ? layoutCheckerDark : layoutCheckerLight);
            break;
        }
        // The swatch is as high as the lettering, so both can start at the same row.
        canvas.text(entry.text, legendTextLeft, top);
        top += legendRowHeight;
    }
}

}  // namespace

LayoutPictureGeometry layoutPictureGeometry(const DecodedImageInfo& info, std::uint32_t scale) {
    LayoutPictureGeometry geometry;
    // A scale of 0 is taken as 1 here; choosing a default for 0 is up to renderLayoutPicture.
    geometry.scale = std::max<std::uint32_t>(scale, 1);
    geometry.sheetWidth = info.width;
    geometry.sheetHeight = info.sheetHeight;
    geometry.sheetCount = info.sheetCount;
    geometry.titleBandHeight = titleBandHeight;
    // The sheet after the last would have its title band here, so this is where the sheets end and
    // the legend can begin.
    geometry.legendTop = geometry.sheetTop(info.sheetCount) - titleBandHeight;
    // The extra pixel is for the line on the sheet's right edge: 100 pixels at scale 4 fill
    // columns 0 to 399, and that line stands in column 400.
    std::uint64_t widest = std::uint64_t{info.width} * geometry.scale + 1;
    widest = std::max(widest, legendWidth());
    if (info.sheetCount > 0)  // the last title is the longest
        widest = std::max<std::uint64_t>(widest, margin + lettering(titleOf(info.sheetCount - 1, info)) + margin);
    // The rows with a margin above and below them.
    const std::uint64_t tallest =
        geometry.legendTop + margin + std::uint64_t{std::size(legend)} * legendRowHeight + margin;
    // Beyond 32 bits the byte size is beyond every limit too: keep it so.
    geometry.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(widest, UINT32_MAX));
    geometry.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(tallest, UINT32_MAX));
    return geometry;
}

// Picks the scale that brings the shorter side of a cell to about 32 picture pixels, then lowers
// it while the picture is too big.
std::uint32_t defaultLayoutScale(const DecodedImageInfo& info) {
    constexpr std::uint32_t wantedCellSide = 32;
    const std::uint32_t shorterSide = std::min(info.grid.cellWidth(), info.grid.cellHeight());
    // Division rounded up: a side of 12 gives 43 / 12 = 3, so 36 picture pixels. A side of 0 has
    // no such answer and starts from 4.
    std::uint32_t scale = shorterSide == 0 ? 4 : (wantedCellSide + shorterSide - 1) / shorterSide;
    // A side of 1 would ask for 32 and gets 16; a side of 40 would ask for 1 and gets 3. The loop
    // below may still go under 3 to stay within a quarter of the byte limit. It stops at 1 even if
    // that is too large, and renderLayoutPicture then reports the failure.
    scale = std::clamp<std::uint32_t>(scale, 3, 16);
    while (scale > 1 && layoutPictureGeometry(info, scale).byteSize() > layoutPictureByteLimit / 4) --scale;
    return scale;
}

MaybeFailure renderLayoutPicture(const PixelImage& sheets, const DecodedImageInfo& info, const FontContents& font,
                                 std::uint32_t scale, PixelImage& picture) {
    if (scale == 0) scale = defaultLayoutScale(info);
    const LayoutPictureGeometry geometry = layoutPictureGeometry(info, scale);
    // Tested before `picture` is touched, so after this failure the caller's picture is unchanged.
    if (geometry.byteSize() > layoutPictureByteLimit) {
        return runFailure("a picture of " + std::to_string(geometry.width) + " by " + std::to_string(geometry.height) +
                          " pixels (sheets of " + std::to_string(info.width) + " by " +
                          std::to_string(info.sheetHeight) + " at scale " + std::to_string(geometry.scale) +
                          ") takes more than the " + std::to_string(layoutPictureByteLimit) + " bytes it may");
    }
    picture = PixelImage{};
    if (!resizeBytes(picture.pixels, geometry.byteSize()))
        return runFailure(cannotAllocate(geometry.byteSize()) + " for the picture");
    picture.width = geometry.width;
    picture.height = geometry.height;
    // Canvas steps 3 bytes a pixel, so this has to match it.
    picture.channels = 3;

    Canvas canvas(picture);
    // Covers the whole picture first, as the later steps leave the gaps beside and between the
    // sheets as they are.
    canvas.fill(0, 0, picture.width, picture.height, layoutBackground);
    drawTitles(info, geometry, canvas);
    drawLegend(geometry, canvas);
    // With empty sheets the picture ends here, with its titles and legend; going on would divide
    // by a sheet height of 0.
    if (sheets.width == 0 || info.sheetHeight == 0) return std::nullopt;

    const CharacterPlacements placements = placeMappedCharacters(font, info);
    // One flag for each possible glyph index. Several codes may set the same one, and a glyph that
    // was not placed for any code stays unmapped.
    std::vector<bool> mapped(glyphIndexCount, false);
    for (const PlacedCharacter& placed : placements.placed) mapped[static_cast<std::size_t>(placed.cell.index)] = true;

    compositeSheets(sheets, geometry, canvas);
    drawCells(info.grid, geometry, mapped, canvas);
    drawGlyphOutlines(placements, geometry, canvas);
    return std::nullopt;
}

}  // namespace fontsheet
