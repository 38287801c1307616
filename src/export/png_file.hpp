#pragma once
// A PNG file of an image held in memory, written whole or not at all (a
// temporary file beside the target, renamed when complete).

#include <cstdint>
#include <filesystem>
#include <string>

#include "export/pixel_image.hpp"

namespace fontsheet {

// Writes rows [firstRow, firstRow + rowCount) of `image` as a PNG of its
// colour type to `target`. False, with `failure` saying why (creating,
// writing or renaming, with the system's reason), when no complete file
// could be put in place; the previous file is then left as it was.
bool writePngFile(const std::filesystem::path& target, const PixelImage& image, std::uint32_t firstRow,
                  std::uint32_t rowCount, std::string& failure);

}  // namespace fontsheet
