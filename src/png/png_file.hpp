#pragma once
// A PNG file of an image held in memory, written whole or not at all (a
// temporary file beside the target, renamed when complete).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "sheets/pixel_image.hpp"

namespace fontsheet {

// Writes rows [firstRow, firstRow + rowCount) of `image` as a PNG of its
// colour type to `target`. The failure (creating,
// writing or renaming, with the system's reason), when no complete file
// could be put in place; the previous file is then left as it was.
MaybeFailure writePngFile(const std::filesystem::path& target, const PixelImage& image, std::uint32_t firstRow,
                          std::uint32_t rowCount);

// The same rows as the bytes of a PNG file, in memory.
MaybeFailure encodePng(const PixelImage& image, std::uint32_t firstRow, std::uint32_t rowCount,
                       std::vector<std::uint8_t>& png);

}  // namespace fontsheet
