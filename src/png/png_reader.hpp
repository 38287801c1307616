#pragma once
// Reads an edited page back: a PNG of any colour type, bit depth, palette or
// interlacing, as 8-bit RGBA rows, top to bottom. The decoder (libspng)
// checks every chunk's CRC and the data's own checksum, bounds the size of
// the chunks it keeps, and inflates only what the rows need, so a small file
// whose data would inflate to gigabytes (a decompression bomb) costs no more
// than its pixels. Rows are decoded as they are asked for: a PNG that is not
// interlaced costs a row or two and the inflater's window; an interlaced one
// is decoded whole at its first row, as its last pass reaches every row.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "common/failure.hpp"

namespace fontsheet {

struct PngPageFacts {
    bool anyTranslucent = false;  // some pixel has alpha below 255
    bool alphaChannel = false;  // the file can hold alpha (an alpha channel, or a transparent colour it uses)
};

class PngReader {
public:
    PngReader();
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Opens the PNG at `path`, which must be `width` x `height` pixels, and
    // reads its header; `name` goes into messages. The failure when it is no
    // regular file, no PNG, larger than such an image needs, or of another
    // size.
    MaybeFailure open(const std::filesystem::path& path, const std::string& name, std::uint32_t width,
                      std::uint32_t height);
    // The next `rowCount` rows into `rgba` (4 bytes a pixel: red, green,
    // blue, alpha; at least width * 4 * rowCount bytes). The failure when the
    // file is damaged or cut short.
    MaybeFailure readRows(std::span<std::uint8_t> rgba, std::uint32_t rowCount);
    // After the last row: the rest of the file up to its closing chunk.
    MaybeFailure finish();

    // Some pixel read so far has alpha below 255.
    bool anyTranslucent() const { return anyTranslucent_; }
    // The header gives an alpha channel (grey and alpha, or RGBA).
    bool hasAlphaChannel() const { return alphaChannel_; }

private:
    struct Decoder;

    MaybeFailure fail(const std::string& problem);
    MaybeFailure failWith(int error);
    MaybeFailure decodeInterlaced();

    std::unique_ptr<Decoder> decoder_;
    std::string name_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t nextRow_ = 0;
    bool anyTranslucent_ = false;
    bool alphaChannel_ = false;
    MaybeFailure failure_;
};

// The whole PNG at `path` into `rgba` (width * height * 4 bytes), as
// PngReader reads it.
MaybeFailure readPngImage(const std::filesystem::path& path, const std::string& name, std::uint32_t width,
                          std::uint32_t height, std::span<std::uint8_t> rgba, PngPageFacts& facts);

}  // namespace fontsheet
