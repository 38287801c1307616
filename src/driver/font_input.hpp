#pragma once
// Opening the font. A regular file is read where it lies; anything that
// cannot be sought (standard input as "-", a pipe, a FIFO, a character
// device) is first read whole into memory, within a bound, and then walked
// like a file.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>

#include "common/failure.hpp"

namespace fontsheet {

// The most a font from a stream that cannot be sought may hold.
inline constexpr std::uint64_t unseekableFontLimitBytes = std::uint64_t{1} << 30;

using FontStream = std::unique_ptr<std::istream>;

// The open font, or the failure ("cannot open 'PATH': REASON", or "cannot
// read 'PATH': more than LIMIT bytes from a stream that cannot be sought")
// when it cannot be had. A font opened by name is protected from being
// replaced by the run's outputs.
Expected<FontStream> openFont(const std::string& path, std::uint64_t unseekableLimitBytes = unseekableFontLimitBytes);

// What a file's first bytes say it is, for a message about arguments given
// in each other's places: "a font file" (a block of a known tag right behind
// the file header), "a bitmap-font descriptor", "a PNG image" or "a DDS
// image"; empty when it is none of them or cannot be read.
std::string fileKindByContent(const std::filesystem::path& path);

}  // namespace fontsheet
