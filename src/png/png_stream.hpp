#pragma once
// PNG images written row by row as they come: each row is filtered and fed
// to the deflate compressor (zlib) at once, so an image of any height costs
// one row and the compressor's window, never the whole image.
//
//   PngFile png(target);
//   png.open(width, height, channels);
//   png.writeRows(rows, count);   // as many times as it takes, top to bottom
//   png.finish();                 // the image complete, the temporary file closed
//   png.commit();                 // renamed over the target
//
// Each call gives the failure, if any; the first one is kept (failure()) and
// every later call gives it again, so a caller may check once at the end.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "files/replacement_file.hpp"

namespace fontsheet {

// Where an encoder's bytes go; the failure when they could not be taken.
class PngByteSink {
public:
    virtual ~PngByteSink() = default;
    virtual MaybeFailure write(std::span<const std::uint8_t> bytes) = 0;
};

// An 8-bit PNG of 1 (grey), 2 (grey and alpha), 3 (RGB) or 4 (RGBA)
// channels, encoded into a sink (a file, or memory for a page that embeds
// it).
class PngEncoder {
public:
    explicit PngEncoder(PngByteSink& sink);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // The refusal when no PNG can hold such an image (a width or height of 0
    // or beyond 2^31 - 1, a channel count outside 1 to 4), naming it as
    // `name` when one is given.
    static MaybeFailure sizeRefusal(std::uint32_t width, std::uint32_t height, std::uint8_t channels,
                                    const std::string& name = {});

    // Writes the signature and the header; refuses what sizeRefusal refuses.
    MaybeFailure begin(std::uint32_t width, std::uint32_t height, std::uint8_t channels);
    // `rowCount` rows of width * channels bytes each, packed one after the
    // other; rows beyond the image's height are refused.
    MaybeFailure writeRows(const std::uint8_t* rows, std::uint32_t rowCount);
    // Ends the compressed data and the image; all rows must have come.
    MaybeFailure end();

    std::uint64_t rowBytes() const { return rowBytes_; }
    const MaybeFailure& failure() const { return failure_; }

private:
    struct Compressor;

    // Keeps the first failure; gives the kept one.
    MaybeFailure fail(Failure failure);
    MaybeFailure compress(const std::uint8_t* data, std::size_t size, bool last);
    // Writes the compressed bytes gathered so far as one IDAT chunk.
    MaybeFailure writeCompressed();
    // Switches between compressing and storing by how well the last window
    // of input compressed.
    MaybeFailure adaptLevel();
    // `chunk` holds the data at offset 8 and room for the CRC behind them.
    MaybeFailure writeChunk(const char (&type)[5], std::uint8_t* chunk, std::size_t dataBytes);

    PngByteSink& sink_;
    std::unique_ptr<Compressor> compressor_;
    std::uint64_t rowBytes_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t rowsWritten_ = 0;
    std::uint8_t channels_ = 0;
    bool thorough_ = false;  // a small image: the thorough search
    int level_ = 0;
    int storedWindows_ = 0;
    std::uint64_t windowStartIn_ = 0;
    std::uint64_t windowStartOut_ = 0;
    std::vector<std::uint8_t> previousRow_;  // zeros before the first row
    std::vector<std::uint8_t> filtered_;  // candidate rows, filter byte first
    std::vector<std::uint8_t> chunk_;  // the IDAT chunk being filled
    bool begun_ = false;
    bool ended_ = false;
    MaybeFailure failure_;
};

// A PNG file: written to a temporary file beside the target and renamed over
// it only by commit(), so a failed or abandoned image leaves the target as it
// was (the temporary file goes with the object).
class PngFile {
public:
    explicit PngFile(std::filesystem::path target);
    ~PngFile();
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;

    // Refuses what PngEncoder::sizeRefusal refuses before creating anything.
    MaybeFailure open(std::uint32_t width, std::uint32_t height, std::uint8_t channels);
    MaybeFailure writeRows(const std::uint8_t* rows, std::uint32_t rowCount);
    MaybeFailure finish();
    MaybeFailure commit();

    const std::filesystem::path& target() const { return target_; }
    // Why the file could not be written, naming it and the system's reason.
    const MaybeFailure& failure() const { return failure_; }

private:
    class FileSink;

    MaybeFailure fail(Failure failure);

    std::filesystem::path target_;
    ReplacementFile file_;
    std::unique_ptr<FileSink> sink_;
    std::unique_ptr<PngEncoder> encoder_;
    bool finished_ = false;
    MaybeFailure failure_;
};

// The bytes of a PNG image in memory, for a page that embeds it.
class PngBytes final : public PngByteSink {
public:
    MaybeFailure write(std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> bytes;
};

}  // namespace fontsheet
