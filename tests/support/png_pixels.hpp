#pragma once
// PNG files of the tests decoded again, and what a pixel of a DDS raster
// means as PNG pixels, worked out pixel by pixel.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "glyphs/texture_format.hpp"
#include "support/font_writer.hpp"

namespace fontsheet::testing {

// Channels as stored (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA), rows top to
// bottom; width 0 when the file is no PNG. With `channelsWanted` (1 to 4)
// the pixels come converted to that many channels, as image readers do.
struct DecodedPng {
    int width = 0, height = 0, channels = 0;
    Bytes pixels;
};
DecodedPng decodePng(const std::filesystem::path& path, int channelsWanted = 0);

// The PNG channels of pixel (x, y) of a raster in the layout of "out.dds"
// (see tile_encoders.hpp): 5- and 6-bit channels widened by bit replication,
// DXT1's in-between colours rounded down.
Bytes meaningOf(TextureFormat format, const Bytes& raster, std::uint32_t width, std::uint32_t x, std::uint32_t y);
// The whole raster's meaning, row by row.
Bytes meaningOf(TextureFormat format, const Bytes& raster, std::uint32_t width, std::uint32_t height);

// Writes the PNG at `path` again with its last pixel's last channel inverted,
// as an edit in an image editor would: false when it cannot be read or written.
bool invertLastChannelOfPng(const std::filesystem::path& path);

// The 8-bit RGB of a 5:6:5 colour.
Bytes colourOf565(unsigned value);

}  // namespace fontsheet::testing
