#pragma once
// A small built-in lettering for the pictures' labels and legends: capital
// letters, digits and a little punctuation, 5 x 7 pixels a character, so a
// picture needs no font file on the machine that draws it.

#include <cstdint>
#include <string_view>

namespace fontsheet {

inline constexpr std::uint32_t pixelFontWidth = 5;
inline constexpr std::uint32_t pixelFontHeight = 7;
// From one character's left edge to the next one's, in font pixels.
inline constexpr std::uint32_t pixelFontAdvance = pixelFontWidth + 1;

// Seven rows of the character, top first, its leftmost pixel in bit 4;
// small letters are drawn as capitals, a character without a drawing as a
// blank.
const std::uint8_t* pixelFontRows(char character);

// The width of `text` in font pixels, without the gap after its last
// character.
std::uint32_t pixelFontTextWidth(std::string_view text);

// Calls `setPixel(x, y)` for every inked pixel of `text` drawn with its top
// left at (left, top), each font pixel `scale` x `scale` picture pixels.
template <typename SetPixel>
void drawPixelText(std::string_view text, std::uint32_t left, std::uint32_t top, std::uint32_t scale,
                   SetPixel setPixel) {
    std::uint32_t pen = left;
    for (const char character : text) {
        const std::uint8_t* rows = pixelFontRows(character);
        for (std::uint32_t row = 0; row < pixelFontHeight; ++row) {
            for (std::uint32_t column = 0; column < pixelFontWidth; ++column) {
                if (((rows[row] >> (pixelFontWidth - 1 - column)) & 1) == 0) continue;
                for (std::uint32_t dy = 0; dy < scale; ++dy)
                    for (std::uint32_t dx = 0; dx < scale; ++dx)
                        setPixel(pen + column * scale + dx, top + row * scale + dy);
            }
        }
        pen += pixelFontAdvance * scale;
    }
}

}  // namespace fontsheet
