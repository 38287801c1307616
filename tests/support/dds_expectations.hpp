#pragma once
// Expected contents of "out.dds", built apart from the program's own code,
// and the program's decoders run into memory.

#include <cstdint>

#include "glyphs/texture_format.hpp"
#include "support/font_writer.hpp"

namespace fontsheet::testing {

// The 128 header bytes the program writes for an image of this format and size.
Bytes expectedDdsHeader(TextureFormat format, std::uint32_t width, std::uint32_t height);

// The whole "out.dds" for a raster in the output layout of `format`: header,
// raster, then zeros up to the rounded size of the format.
Bytes expectedDdsFile(TextureFormat format, std::uint32_t width, std::uint32_t height, const Bytes& raster);

// What the program's decodeAndWrite writes for `payload` (the bytes behind the header).
Bytes decodeWithProgram(std::uint8_t code, std::uint32_t width, std::uint32_t height, const Bytes& payload);

}  // namespace fontsheet::testing
