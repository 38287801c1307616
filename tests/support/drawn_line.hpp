#pragma once
// The line of text a bitmap-font reader draws from an export, worked out
// from the font itself: each code's glyph rectangle, where the report's
// locator puts it, copied from the stacked sheets side by side from the left
// (a glyph advances by its width), the line as tall as a cell; everything
// else transparent black. Readers of the descriptor the export writes must
// draw exactly this.

#include <cstdint>
#include <string>
#include <vector>

#include "support/font_writer.hpp"
#include "support/png_pixels.hpp"

namespace fontsheet::testing {

// The RGBA of a pixel of a decoded PNG of any colour type.
Bytes rgbaAt(const DecodedPng& png, std::uint32_t x, std::uint32_t y);

enum class InkKind {
    asSheets,  // the sheets' own pixels
    alphaInk,  // white, the sheets' grey as alpha (--alpha-ink of grey sheets)
};

// Where each code's glyph lies on the stacked sheets (an atlas page).
struct StackedRectangle {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};
std::vector<StackedRectangle> stackedRectangles(const Bytes& font, const std::vector<std::uint16_t>& codes);

// RGBA rows. `sheets` is the stacked sheets' PNG (-o NAME.png) of `font`.
DecodedPng expectedLine(const Bytes& font, const std::vector<std::uint16_t>& codes, const DecodedPng& sheets,
                        InkKind ink = InkKind::asSheets);

// Where `drawn` differs from `expected`, first; empty when it does not.
std::string lineDifference(const DecodedPng& expected, const DecodedPng& drawn);

}  // namespace fontsheet::testing
