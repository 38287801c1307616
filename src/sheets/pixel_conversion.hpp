#pragma once
// From the DDS image's bytes of a band of rows to PNG pixels of the natural
// colour type, losslessly: grey for I4 and I8, grey + alpha for IA4 and IA8,
// RGB for RGB565, RGBA for RGB5A3 and CMPR.

#include <cstdint>
#include <span>
#include <vector>

#include "glyphs/texel_colours.hpp"
#include "sheets/pixel_image.hpp"

namespace fontsheet {

// PNG channels for a supported texture format code; 0 for any other code.
std::uint8_t pngChannelsOf(std::uint8_t code);

// Converts the DDS bytes of rows [firstRow, firstRow + rowCount) into those
// rows of `image` (sized for the whole image, `pngChannelsOf(code)` channels);
// a band holds imageBytesOf(code, width, rowCount) bytes.
// False, with nothing read past `bytes`, when the band does not fit: too few
// bytes, rows outside the image, the wrong channel count, or a CMPR band not
// starting on a block row.
bool convertBand(std::uint8_t code, std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes,
                 PixelImage& image);

// A whole tiled payload as the PNG export shows it, every pixel widened to
// RGBA as an image reader asked for four channels gives it back (grey g is
// g, g, g, 255; grey and alpha g, a is g, g, g, a; RGB is opaque): what an
// edited page is compared with. Payload bytes missing count as zero. Empty
// for an unsupported code or an image whose buffers cannot be had.
std::vector<RgbaPixel> exportedRgbaPixels(std::uint8_t code, std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> payload);

}  // namespace fontsheet
