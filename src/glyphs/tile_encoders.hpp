#pragma once
// The way back from pixels to the tiled payload of a glyph block: the
// inverse of the tile decoders, for images edited outside the program.
//
// Pixels come as 8-bit RGBA, as an image reader gives any PNG; a grey sheet
// exported as grey g comes back as (g, g, g, 255). Each encoding stores a
// pixel exactly wherever it can hold it, so every pixel the exports can show
// comes back as the texel it came from; any other pixel takes the nearest
// value the encoding holds:
//   - a k-bit channel takes (v * (2^k - 1) + 127) / 255;
//   - grey encodings take the luma of a colour pixel;
//   - I4 and I8 hold no alpha: it is dropped (and the loss is told);
//   - IA4, IA8 and RGB5A3 keep the colour of fully transparent pixels;
//   - RGB5A3 takes whichever of its two forms shows the pixel nearer (squared
//     error over the four channels), the opaque form on a tie;
//   - CMPR blocks get an exact palette when one exists (at most four colours,
//     transparent pixels being (0, 0, 0, 0)), else the block compressor's
//     best fit, alpha below 128 becoming transparent texels.
//
// Nothing that already shows the wanted pixel is rewritten: a texel (for
// CMPR a 4 x 4 block) whose present bits show the pixel keeps them, so an
// unedited image gives the payload back byte for byte. Texels outside the
// image (edge tiles) keep their bits too.

#include <array>
#include <cstdint>
#include <span>

#include "glyphs/texel_colours.hpp"
#include "glyphs/texture_format.hpp"

namespace fontsheet {

// What the encoding could not keep; the counts add up over calls.
struct EncodingLosses {
    bool alphaDropped = false;  // I4 or I8 given a pixel with alpha below 255
    std::uint64_t inexactPixels = 0;  // pixels stored as a nearby value (alpha not counted for I4 and I8)
    std::uint64_t approximatedBlocks = 0;  // CMPR blocks that no exact palette fits
    std::uint64_t unstoredPixels = 0;  // changed pixels whose texels lie past the payload's end
    bool operator==(const EncodingLosses&) const = default;
};

// Bytes of one tile of every format.
inline constexpr std::size_t encodedTileBytes = tileBytes;
inline constexpr std::size_t compressedBlockBytes = 8;

// Pixels across and down one tile of a supported code (its facts' tile;
// CMPR: 8 x 8, four blocks); 0 x 0 for any other code.
struct TileSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
TileSize tileSizeOf(std::uint8_t code);

// The pixel one texel shows, as the PNG export writes it widened to RGBA.
// Texels are the format's bits as a number (I4 and IA4: 4 and 8 bits; the
// 16-bit formats read big-endian). Raster codes only; others show (0,0,0,0).
RgbaPixel pixelOfTexel(std::uint8_t code, unsigned texel);
// The texel that shows the pixel, or the nearest one. Raster codes only.
unsigned texelOfPixel(std::uint8_t code, RgbaPixel pixel);

// The sixteen pixels (row by row) a CMPR block shows, the block in the font
// file's byte order: big-endian 5:6:5 endpoints, one index byte a row with
// the leftmost pixel in the two high bits.
std::array<RgbaPixel, 16> pixelsOfCompressedBlock(std::span<const std::uint8_t, compressedBlockBytes> block);

// One CMPR block: `pixels` row by row, of which the first `columns` of the
// first `rows` lie inside the image. `block` holds the present bytes and
// receives the new ones.
void encodeCompressedBlock(std::span<const RgbaPixel, 16> pixels, std::uint32_t columns, std::uint32_t rows,
                           std::span<std::uint8_t, compressedBlockBytes> block, EncodingLosses& losses);

// One tile of a supported code: `pixels` is the tile's width x height row by
// row, of which the first `columns` of the first `rows` lie inside the image
// (the rest is not read). `tile` holds the present bytes and receives the
// new ones. An unsupported code leaves the tile as it is.
void encodeTile(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns, std::uint32_t rows,
                std::span<std::uint8_t, encodedTileBytes> tile, EncodingLosses& losses);

// A whole image in place: `pixels` width x height row by row (all sheets
// stacked), `payload` the glyph block's payload of that image. Tiles (CMPR:
// blocks) that lie past the payload's end are not written; their changed
// pixels are counted as unstored. False, with the payload untouched, for an
// unsupported code or too few pixels.
bool encodeImage(std::uint8_t code, std::uint32_t width, std::uint32_t height, std::span<const RgbaPixel> pixels,
                 std::span<std::uint8_t> payload, EncodingLosses& losses);

}  // namespace fontsheet
