#pragma once
// Converts the tiled payload of a glyph block into the raster (or DXT1 block
// order) of "out.dds".
//
// Every decoder takes the output buffer, the payload, the image width and
// height. The payload may be shorter than the tiles the image needs: missing
// bytes count as zero and nothing is read past its end. Nothing is written
// past the output either: an output too small for the image is left as it
// is. Output bytes that no pixel reaches are not touched.

#include <cstdint>
#include <cstdio>
#include <span>

#include "glyphs/texture_format.hpp"

namespace fontsheet {

using OutputBytes = std::span<std::uint8_t>;
using PayloadBytes = std::span<const std::uint8_t>;

// The decoders of each format (decodeI4, decode8BitTiles, decode16BitTiles,
// decodeRgb5a3, decodeCmpr) are declared with the format table.

// Some decoders use 32-byte vector code where the processor has it and
// 16-byte code elsewhere; tests turn the wide code off to check the other on
// the same machine. Answers whether the wide code is now in use.
bool preferWideLanes(bool prefer);

// Reverses the order of the four 2-bit fields of a byte.
void reverseIndexOrder(std::uint8_t& byte);

// Converts a whole image of a supported code into one buffer (padding zero)
// and writes it to `output` in a single write. False when the buffer could
// not be had or the write came up short.
bool decodeAndWrite(std::uint8_t code, std::uint32_t width, std::uint32_t height, PayloadBytes payload,
                    std::FILE* output);

// The decoder of a supported code; any other code leaves the output as it is.
// The payload holds the image's tiles from its first tile row on, so an image
// of a few rows of tiles cut from a larger one decodes to the same rows.
void decodeTiles(std::uint8_t code, OutputBytes output, PayloadBytes payload, std::uint32_t width,
                 std::uint32_t height);

}  // namespace fontsheet
