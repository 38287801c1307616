#include "driver/font_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "bmfont/bmfont_reader.hpp"
#include "common/failure.hpp"
#include "common/font_model.hpp"
#include "driver/standard_streams.hpp"
#include "files/file_stream.hpp"
#include "files/memory_stream.hpp"
#include "files/replacement_file.hpp"
#include "files/utf8_path.hpp"
#include "files/whole_file.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace fontsheet {
namespace {

constexpr std::size_t readChunkBytes = std::size_t{1} << 20;

// Reads the source to its end in pieces of readChunkBytes, each filled
// before the next is begun, so that the bytes cost their number and at most
// one piece more; false once they are more than `limit` (at most one byte
// beyond the limit is read).
bool readWhole(std::streambuf& source, std::uint64_t limit, std::vector<std::vector<char>>& pieces) {
    std::uint64_t total = 0;
    for (;;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(readChunkBytes, limit + 1 - total));
        std::vector<char> piece(wanted);
        std::size_t filled = 0;
        std::streamsize got = 0;
        do {
            got = source.sgetn(piece.data() + filled, static_cast<std::streamsize>(wanted - filled));
            if (got > 0) filled += static_cast<std::size_t>(got);
        } while (got > 0 && filled < wanted);
        total += filled;
        if (filled == 0) return true;
        piece.resize(filled);  // the capacity stays: no copy
        pieces.push_back(std::move(piece));
        if (total > limit) return false;
        if (filled < wanted) return true;
    }
}

Expected<FontStream> readIntoMemory(std::streambuf& source, const std::string& path, std::uint64_t limit) {
    std::vector<std::vector<char>> pieces;
    if (!readWhole(source, limit, pieces)) {
        return runFailure("cannot read '" + path + "': more than " + std::to_string(limit) +
                          " bytes from a stream that cannot be sought");
    }
    return FontStream(std::make_unique<MemoryInputStream>(std::move(pieces)));
}

}  // namespace

Expected<FontStream> openFont(const std::string& path, std::uint64_t unseekableLimitBytes) {
    if (path == "-") {
        if (standardInputWasClosed()) return runFailure("cannot open '-': standard input is closed");
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        protectStandardInputFromReplacement();
        return readIntoMemory(*std::cin.rdbuf(), path, unseekableLimitBytes);
    }
    std::error_code error;
    const std::filesystem::path fontLocation = utf8Path(path);
    const std::filesystem::file_status kind = std::filesystem::status(fontLocation, error);
    // A directory opens on some systems but can never be read as a font.
    if (std::filesystem::is_directory(kind)) return runFailure("cannot open '" + path + "': " + systemReason(EISDIR));
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return runFailure("cannot open '" + path + "': " + systemReason(errno));
    protectFromReplacement(fontLocation);
    const bool seekable = std::filesystem::is_regular_file(kind);
    const std::uint64_t size = seekable ? std::filesystem::file_size(fontLocation, error) : 0;
    auto font = std::make_unique<FileInputStream>(file, error ? 0 : size);
    if (seekable) return FontStream(std::move(font));
    return readIntoMemory(*font->rdbuf(), path, unseekableLimitBytes);
}

std::string fileKindByContent(const std::filesystem::path& path) {
    // Only a regular file is looked into: a FIFO or a device holds no bytes
    // to read twice, and opening one by name again could wait for ever.
    WholeFileSource file(path);
    if (file.outcome() != WholeFileOutcome::read) return {};
    std::string start(static_cast<std::size_t>(std::min<std::uintmax_t>(file.size(), 4096)), '\0');
    if (!file.readInto(start.data(), start.size())) return {};
    std::istringstream bytes(start, std::ios::in | std::ios::binary);
    if (const std::optional<BlockPlace> first = blockAt(bytes, fileHeaderSize);
        first && blockKindOf(*first) != BlockKind::unknown)
        return "a font file";
    if (start.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return "a PNG image";
    if (start.rfind("DDS ", 0) == 0) return "a DDS image";
    if (!start.empty() && looksLikeBmfontDescriptor(start)) return "a bitmap-font descriptor";
    return {};
}

}  // namespace fontsheet
