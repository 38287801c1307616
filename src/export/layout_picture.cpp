/*
 * Builds the picture in layers on one RGB image: the sheets blended over a checkerboard, then the
 * cells' shading and borders, then the glyph outlines, each painting over what came before. The
 * layout and the picture's size are checked before any memory is taken. Canvas checks no
 * coordinates, so the drawing functions clip to a sheet before they paint. They work in the
 * sheet's own coordinates and add the sheet's first row last, which keeps a shape from spilling
 * onto the sheet stacked below.
 */
#include "export/layout_picture.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include "common/byte_buffer.hpp"
#include "export/bmfont_characters.hpp"

namespace fontsheet {
namespace {

// Size of the table of mapped glyphs, which is indexed by a placed cell's index directly: those
// indices must stay below 65536.
constexpr std::size_t glyphIndexCount = 65536;

// A line of pixels on the stacked picture: row (or column) `line`, from `first`
// to before `end` along it.
struct Span {
    // True for a column, where `first` and `end` count rows; false for a row, where they count
    // columns.
    bool vertical;
    std::uint32_t line;
    std::uint32_t first;
    std::uint32_t end;
};

// One sheet of the stacked picture, in the sheet's own coordinates.
struct SheetFrame {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t top;  // first row in the stacked picture
};

// The rectangle's outermost pixels [left, right) x [top, bottom), each edge
// only where it lies on the sheet, and only the part of it that does.
template <typename Emit>
void outlineSpans(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, const SheetFrame& sheet,
                  Emit emit) {
    // An empty or inverted rectangle has no edge to draw. Signed 64-bit arithmetic lets a
    // rectangle begin left of or above the sheet without wrapping.
    if (right <= left || bottom <= top) return;
    const std::int64_t width = sheet.width;
    const std::int64_t height = sheet.height;
    const std::int64_t spanLeft = std::max<std::int64_t>(left, 0);
    const std::int64_t spanRight = std::min(right, width);
    const std::int64_t spanTop = std::max<std::int64_t>(top, 0);
    const std::int64_t spanBottom = std::min(bottom, height);
    const auto horizontal = [&](std::int64_t row) {
        if (row >= 0 && row < height && spanLeft < spanRight)
            emit(Span{false, static_cast<std::uint32_t>(sheet.top + row), static_cast<std::uint32_t>(spanLeft),
                      static_cast<std::uint32_t>(spanRight)});
    };
    const auto vertical = [&](std::int64_t column) {
        if (column >= 0 && column < width && spanTop < spanBottom)
            emit(Span{true, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(sheet.top + spanTop),
                      static_cast<std::uint32_t>(sheet.top + spanBottom)});
    };
    // On a sheet 4 wide and 8 high, the rectangle [-2, 6) x [1, 5) gives rows 1 and 4, each from
    // column 0 to before 4; its side columns, -2 and 5, are off the sheet and give nothing.
    horizontal(top);
    // In a rectangle one pixel high the top and bottom row are the same, so it is emitted once;
    // the columns below follow the same rule.
    if (bottom - 1 != top) horizontal(bottom - 1);
    vertical(left);
    if (right - 1 != left) vertical(right - 1);
}

// Holds a reference to the picture, which must outlive it, be already allocated and have 3 bytes a
// pixel.
class Canvas {
public:
    explicit Canvas(PixelImage& picture) : picture_(picture) {}

    void set(std::uint32_t x, std::uint32_t y, Rgb colour) {
        std::uint8_t* pixel = picture_.row(y) + std::uint64_t{x} * 3;
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
    }
    // The average rounds down: 0x50 mixed with 0xff is (80 + 255) / 2 = 167. Mixing a pixel twice
    // would tint it further, so callers must visit each pixel once.
    void mixHalf(std::uint32_t x, std::uint32_t y, Rgb colour) {
        std::uint8_t* pixel = picture_.row(y) + std::uint64_t{x} * 3;
        pixel[0] = static_cast<std::uint8_t>((pixel[0] + colour.red) / 2);
        pixel[1] = static_cast<std::uint8_t>((pixel[1] + colour.green) / 2);
        pixel[2] = static_cast<std::uint8_t>((pixel[2] + colour.blue) / 2);
    }
    void paint(const Span& span, Rgb colour) {
        for (std::uint32_t along = span.first; along < span.end; ++along) {
            if (span.vertical) set(span.line, along, colour);
            else set(along, span.line, colour);
        }
    }

private:
    PixelImage& picture_;
};

// Adding 127 before the division rounds to the nearest value: source 200 at alpha 128 over 80 is
// (25600 + 10160 + 127) / 255 = 140. Alpha 255 gives the source exactly and alpha 0 the ground.
std::uint8_t over(std::uint8_t source, std::uint8_t alpha, std::uint8_t ground) {
    return static_cast<std::uint8_t>((source * alpha + ground * (255 - alpha) + 127) / 255);
}

void compositeSheets(const PixelImage& sheets, std::uint32_t sheetHeight, Canvas& canvas) {
    for (std::uint32_t y = 0; y < sheets.height; ++y) {
        const std::uint8_t* source = sheets.row(y);
        // The remainder starts the pattern afresh on each sheet. It needs a sheet height above 0,
        // which renderLayoutPicture ensures by returning early.
        const std::uint32_t yInSheet = y % sheetHeight;
        for (std::uint32_t x = 0; x < sheets.width; ++x, source += sheets.channels) {
            // Pixel (9, 3) lies in square 1 across and 0 down; the sum is odd, so it is light.
            const bool dark = (x / layoutCheckerSquare + yInSheet / layoutCheckerSquare) % 2 == 0;
            const Rgb ground = dark ? layoutCheckerDark : layoutCheckerLight;
            const bool grey = sheets.channels <= 2;
            const std::uint8_t red = source[0];
            const std::uint8_t green = grey ? source[0] : source[1];
            const std::uint8_t blue = grey ? source[0] : source[2];
            // With two channels the second is alpha, with four the fourth. One or three channels
            // carry none, and 255 then hides the checkerboard entirely.
            const std::uint8_t alpha = sheets.channels == 2 ? source[1] : sheets.channels == 4 ? source[3] : 255;
            canvas.set(x, y, Rgb{over(red, alpha, ground.red), over(green, alpha, ground.green),
                                 over(blue, alpha, ground.blue)});
        }
    }
}

// Shades the unmapped cells and draws every cell's border. Only cells with a
// pixel on their sheet are visited, so the work stays within the picture's
// size whatever the grid claims.
void drawCells(const GlyphLayout& layout, const DecodedImageInfo& info, const std::vector<bool>& mapped,
               Canvas& canvas) {
    // Both sizes are divisors below.
    if (layout.cellWidth == 0 || layout.cellHeight == 0) return;
    const std::uint64_t perSheet = std::uint64_t{layout.glyphsPerRow} * layout.rowsPerSheet;
    // Rounding up keeps a last cell that is only partly on the sheet: 100 pixels with cells of 24
    // give (100 + 23) / 24 = 5 columns, unless the layout has fewer per row.
    const std::uint64_t columns =
        std::min<std::uint64_t>(layout.glyphsPerRow, (std::uint64_t{info.width} + layout.cellWidth - 1) / layout.cellWidth);
    const std::uint64_t rows = std::min<std::uint64_t>(
        layout.rowsPerSheet, (std::uint64_t{info.sheetHeight} + layout.cellHeight - 1) / layout.cellHeight);
    for (std::uint32_t sheet = 0; sheet < info.sheetCount; ++sheet) {
        const SheetFrame frame{info.width, info.sheetHeight, sheet * info.sheetHeight};
        for (std::uint64_t row = 0; row < rows; ++row) {
            for (std::uint64_t column = 0; column < columns; ++column) {
                // The index counts the layout's whole grid, even where fewer cells are visited: at
                // 16 per row and 8 rows per sheet, sheet 1, row 2, column 3 is 128 + 32 + 3 = 163.
                // It rises with every step of the three loops, which is why the first index past
                // the last glyph can end them all.
                const std::uint64_t index = sheet * perSheet + row * layout.glyphsPerRow + column;
                if (index > layout.lastGlyph) return;  // later cells hold no glyph either
                const std::int64_t left = static_cast<std::int64_t>(column * layout.cellWidth);
                const std::int64_t top = static_cast<std::int64_t>(row * layout.cellHeight);
                const std::int64_t right = left + layout.cellWidth;
                const std::int64_t bottom = top + layout.cellHeight;
                if (index >= mapped.size() || !mapped[index]) {
                    // Only the right and bottom need clipping, since a cell's left and top are
                    // never negative here.
                    for (std::int64_t y = top; y < std::min<std::int64_t>(bottom, frame.height); ++y)
                        for (std::int64_t x = left; x < std::min<std::int64_t>(right, frame.width); ++x)
                            canvas.mixHalf(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(frame.top + y),
                                           layoutUnmappedShade);
                }
                outlineSpans(left, top, right, bottom, frame,
                             [&](const Span& span) { canvas.paint(span, layoutCellBorder); });
            }
        }
    }
}

// Many codes may share a glyph, and many glyphs a place (cells 0 pixels wide):
// overlapping lines are merged first, so each pixel is painted once.
void drawGlyphOutlines(const CharacterPlacements& placements, const DecodedImageInfo& info, Canvas& canvas) {
    std::vector<Span> spans;
    for (const PlacedCharacter& placed : placements.placed) {
        const GlyphCell& cell = placed.cell;
        const SheetFrame frame{info.width, info.sheetHeight, static_cast<std::uint32_t>(cell.sheet) * info.sheetHeight};
        // outlineSpans drops empty rectangles, so one from 12 to 12 is widened to [12, 13) to stay
        // visible.
        const std::int64_t right = std::max<std::int64_t>(cell.right, std::int64_t{cell.left} + 1);
        outlineSpans(cell.left, cell.top, right, cell.bottom, frame, [&](const Span& span) { spans.push_back(span); });
    }
    // Sorting by direction, line and start brings spans that can merge next to each other, so a
    // single pass finds them all.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return std::tie(a.vertical, a.line, a.first) < std::tie(b.vertical, b.line, b.first);
    });
    // Because `end` is excluded, spans that merely touch are joined too: [0, 5), [5, 9) and [12,
    // 14) on one line become [0, 9) and [12, 14).
    for (std::size_t next = 0; next < spans.size();) {
        Span merged = spans[next++];
        while (next < spans.size() && spans[next].vertical == merged.vertical && spans[next].line == merged.line &&
               spans[next].first <= merged.end) {
            // The larger end is kept because a span may lie inside the one before: [2, 4) after
            // [0, 9) must not shorten it.
            merged.end = std::max(merged.end, spans[next++].end);
        }
        canvas.paint(merged, layoutGlyphOutline);
    }
}

}  // namespace

// A failure of the first two checks leaves `picture` as it was; after them its old content is
// gone, even if the allocation fails.
MaybeFailure renderLayoutPicture(const PixelImage& sheets, const DecodedImageInfo& info, const GlyphLayout& layout,
                                 PixelImage& picture) {
    if (const std::string mismatch = sheetsLayoutMismatch(layout, info); !mismatch.empty()) return runFailure(mismatch);
    const std::uint64_t rowBytes = std::uint64_t{sheets.width} * 3;
    // Dividing the limit avoids a product that could overflow, and the test for 0 guards the
    // division. A picture of exactly the limit passes.
    if (rowBytes != 0 && sheets.height > layoutPictureByteLimit / rowBytes) {
        return runFailure("a picture of " + std::to_string(sheets.width) + " by " + std::to_string(sheets.height) +
                          " pixels takes more than the " + std::to_string(layoutPictureByteLimit) + " bytes it may");
    }
    picture = PixelImage{};
    if (!resizeBytes(picture.pixels, rowBytes * sheets.height))
        return runFailure(cannotAllocate(rowBytes * sheets.height) + " for the picture");
    picture.width = sheets.width;
    picture.height = sheets.height;
    picture.channels = 3;
    // A picture without pixels is a success, not a failure. Returning here also keeps a sheet
    // height of 0 from the remainder in compositeSheets.
    if (sheets.width == 0 || info.sheetHeight == 0) return std::nullopt;

    const CharacterPlacements placements = placeMappedCharacters(layout, info.sheetCount);
    std::vector<bool> mapped(glyphIndexCount, false);
    for (const PlacedCharacter& placed : placements.placed) mapped[static_cast<std::size_t>(placed.cell.index)] = true;

    Canvas canvas(picture);
    compositeSheets(sheets, info.sheetHeight, canvas);
    drawCells(layout, info, mapped, canvas);
    drawGlyphOutlines(placements, info, canvas);
    return std::nullopt;
}

}  // namespace fontsheet
