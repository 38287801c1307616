#pragma once
// Reads an edited page back: a PNG of any colour type, bit depth, palette or
// interlacing, as 8-bit RGBA. The size is checked from the PNG's header
// before anything is decoded, and the decoder's memory is bounded by what an
// image of that size can need, so a small file that inflates to gigabytes
// (a decompression bomb) is refused rather than decoded.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace fontsheet {

struct PngPageFacts {
    bool anyTranslucent = false;  // some pixel has alpha below 255
    bool alphaChannel = false;  // the file can hold alpha (an alpha channel or a transparent colour)
};

// Reads the PNG at `path`, which must be `width` x `height` pixels, into
// `rgba` (4 bytes a pixel: red, green, blue, alpha; rows top to bottom; at
// least width * height * 4 bytes). False, with `failure` saying why and
// naming the file as `name`, when it is no regular file, no PNG, cut short,
// of another size, or cannot be decoded within its bound.
bool readPngPage(const std::filesystem::path& path, const std::string& name, std::uint32_t width, std::uint32_t height,
                 std::span<std::uint8_t> rgba, PngPageFacts& facts, std::string& failure);

// The same from bytes in memory; `name` only goes into messages.
bool decodePngPage(std::span<const std::uint8_t> file, const std::string& name, std::uint32_t width,
                   std::uint32_t height, std::span<std::uint8_t> rgba, PngPageFacts& facts, std::string& failure);

}  // namespace fontsheet
