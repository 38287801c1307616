#pragma once
// A file an import reads whole (a descriptor, a page): it must be a regular
// file of a size the caller can justify before a byte of it is held.

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace fontsheet {

enum class WholeFileOutcome { read, missing, notRegular, tooLarge, unreadable };

// Reads the file at `path` into `bytes` (a string or a vector of bytes) when
// it is a regular file of at most `largestSize` bytes; `size` is what the
// system gave as its size.
template <typename Bytes>
WholeFileOutcome readWholeFile(const std::filesystem::path& path, std::uintmax_t largestSize, Bytes& bytes,
                               std::uintmax_t& size) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return WholeFileOutcome::missing;
    if (!std::filesystem::is_regular_file(status)) return WholeFileOutcome::notRegular;
    size = std::filesystem::file_size(path, error);
    if (error || size > largestSize) return WholeFileOutcome::tooLarge;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(static_cast<std::size_t>(size), 0);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return WholeFileOutcome::unreadable;
    return WholeFileOutcome::read;
}

}  // namespace fontsheet
