#pragma once

#include <cstdint>

#include "common/font_contents.hpp"

namespace fontsheet {

// The character code the closing report locates: the letter A.
inline constexpr std::uint16_t reportedCode = 65;

// The three "Index of A: " lines, in decimal whatever base came before: the
// glyph index, then index, sheet and position on the sheet, then the glyph's
// top-left and bottom-right corners.
void printGlyphReport(const FontContents& font);

}  // namespace fontsheet
