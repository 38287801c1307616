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

// 8 x 8 tiles of 4-bit intensity, two texels a byte (left one high) -> one byte each.
void decodeI4(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height);
// 8 x 4 tiles of bytes (I8, IA4) -> copied unchanged.
void decode8BitTiles(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height);
// 4 x 4 tiles of big-endian 16-bit texels (IA8, RGB565) -> the same value little-endian.
void decode16BitTiles(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height);
// 4 x 4 tiles of big-endian RGB5A3 texels -> little-endian 32-bit A8R8G8B8.
void decodeRgb5a3(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height);
// 8 x 8 tiles of 2 x 2 compressed blocks -> DXT1 blocks in row order,
// ceil(width / 4) blocks a row, partial edge blocks included.
void decodeCmpr(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height);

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
