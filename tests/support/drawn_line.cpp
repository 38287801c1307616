/*
 * Works out which pixels a line of text should have and compares them with a drawn one. Walking
 * the font gives each code a rectangle on the vertically stacked sheets; those rectangles are then
 * copied from the decoded sheets into one RGBA image, left to right. Both the copying and the
 * comparison read pixels through the same conversion to RGBA, so the colour type of the source PNG
 * does not matter to them.
 */
#include "support/drawn_line.hpp"

#include "common/font_contents.hpp"
#include "metrics/glyph_locator.hpp"
#include "support/state_after_walk.hpp"

namespace fontsheet::testing {

Bytes rgbaAt(const DecodedPng& png, std::uint32_t x, std::uint32_t y) {
    // The row is widened before multiplying, so a large image does not wrap in 32 bits. With width
    // 64 and 3 channels, pixel (2, 1) starts at (64 + 2) * 3 = 198. The indexing is unchecked, so
    // x and y must lie inside the image.
    const std::size_t at = (std::size_t{y} * static_cast<std::size_t>(png.width) + x) * png.channels;
    const auto c = [&](int channel) { return png.pixels[at + static_cast<std::size_t>(channel)]; };
    switch (png.channels) {
    case 1:
        return {c(0), c(0), c(0), 255};
    case 2:
        return {c(0), c(0), c(0), c(1)};
    case 3:
        return {c(0), c(1), c(2), 255};
    default:
        return {c(0), c(1), c(2), c(3)};
    }
}

std::vector<StackedRectangle> stackedRectangles(const Bytes& font, const std::vector<std::uint16_t>& codes) {
    std::vector<StackedRectangle> rectangles;
    walkInMemoryThen(font, [&](const FontContents& walked) {
        for (const std::uint16_t code : codes) {
            const GlyphCell cell = locateGlyph(code, walked, walked.lastGrid());
            // A code without a cell still gets an entry, all zeros, so rectangle i belongs to code
            // i. Its zero width adds nothing to the line.
            if (cell.index < 0) {
                rectangles.push_back({});
                continue;
            }
            // The cell's top counts from its own sheet, so the heights of the sheets above are
            // added: sheet 2 of height 128 with top 10 gives y = 266.
            const auto sheetTop =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(cell.sheet) * walked.glyphLayout.sheetHeight);
            rectangles.push_back({cell.left, sheetTop + cell.top, cell.right - cell.left, cell.bottom - cell.top});
        }
    });
    return rectangles;
}

DecodedPng expectedLine(const Bytes& font, const std::vector<std::uint16_t>& codes, const DecodedPng& sheets,
                        InkKind ink) {
    const std::vector<StackedRectangle> rectangles = stackedRectangles(font, codes);
    std::uint32_t cellHeight = 0;
    // The height is copied out inside the callback, so nothing of the walked font is needed after
    // the walk.
    walkInMemoryThen(font, [&](const FontContents& walked) { cellHeight = walked.glyphLayout.cellHeight; });
    DecodedPng line;
    line.channels = 4;
    line.height = static_cast<int>(cellHeight);
    for (const StackedRectangle& r : rectangles) line.width += r.width;
    // Needs the width summed above. The zeros are transparent black, which stays wherever no glyph
    // is copied.
    line.pixels.assign(static_cast<std::size_t>(line.width) * static_cast<std::size_t>(line.height) * 4, 0);
    std::uint32_t pen = 0;
    for (const StackedRectangle& r : rectangles) {
        for (std::int32_t y = 0; y < r.height; ++y) {
            for (std::int32_t x = 0; x < r.width; ++x) {
                Bytes pixel = rgbaAt(sheets, static_cast<std::uint32_t>(r.x + x), static_cast<std::uint32_t>(r.y + y));
                // For a grey sheet pixel[0] is the grey value, which becomes the alpha: grey 40
                // gives 255, 255, 255, 40.
                if (ink == InkKind::alphaInk) pixel = {255, 255, 255, pixel[0]};
                const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(line.width) + pen +
                                        static_cast<std::size_t>(x)) *
                                       4;
                std::copy(pixel.begin(), pixel.end(), line.pixels.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        pen += static_cast<std::uint32_t>(r.width);
    }
    return line;
}

std::string lineDifference(const DecodedPng& expected, const DecodedPng& drawn) {
    // Sizes are compared first because the loops below index both images with the expected bounds.
    if (drawn.width != expected.width || drawn.height != expected.height) {
        return "drawn " + std::to_string(drawn.width) + " x " + std::to_string(drawn.height) + ", expected " +
               std::to_string(expected.width) + " x " + std::to_string(expected.height);
    }
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const Bytes want = rgbaAt(expected, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            const Bytes got = rgbaAt(drawn, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            // Equality is judged after conversion, so a grey pixel 7 matches an RGBA pixel 7, 7,
            // 7, 255. The scan goes row by row, so the difference reported is the topmost, then
            // the leftmost.
            if (want == got) continue;
            const auto text = [](const Bytes& p) {
                return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
                       std::to_string(p[3]);
            };
            return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + text(got) + ", expected " +
                   text(want);
        }
    }
    return {};
}

}  // namespace fontsheet::testing
