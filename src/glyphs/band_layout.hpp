#pragma once
// How the tiled image of a glyph block is cut into bands: runs of whole tile
// rows, decoded and written one at a time so that memory does not grow with
// the image. Every band but the last is a multiple of 8 pixel rows, which is
// a whole number of tile rows in every format; each band's tiles lie
// contiguous in the payload and its image bytes contiguous in the output.

#include <cstddef>
#include <cstdint>

namespace fontsheet {

// Payload bytes a band holds by default (more when one row of tiles needs more).
inline constexpr std::size_t defaultBandPayloadBytes = std::size_t{1} << 20;

struct ImageBand {
    std::uint32_t firstRow = 0;
    std::uint32_t rowCount = 0;
    std::uint64_t payloadOffset = 0;
    // Payload bytes of the band's tiles that lie within the payload; the rest
    // of its tiles (odd CMPR sizes) counts as zero.
    std::uint64_t payloadBytes = 0;
    std::uint64_t imageBytes = 0;  // output bytes of the band's rows, no padding
};

class BandLayout {
public:
    // `code` must be supported; `payloadSize` is what setPixelFormat gives.
    BandLayout(std::uint8_t code, std::uint32_t width, std::uint32_t height, std::uint64_t payloadSize,
               std::size_t bandPayloadBytes = defaultBandPayloadBytes);

    std::uint32_t rowsPerBand() const { return rowsPerBand_; }
    std::uint64_t bandCount() const;
    ImageBand band(std::uint64_t index) const;
    // Buffer sizes that hold any band.
    std::uint64_t largestBandPayload() const { return payloadBytesPer8Rows_ * (rowsPerBand_ / 8); }
    std::uint64_t largestBandImage() const { return imageBytesOfRows(rowsPerBand_); }

private:
    std::uint64_t imageBytesOfRows(std::uint32_t rows) const;

    std::uint8_t code_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint64_t payloadSize_;
    std::uint64_t payloadBytesPer8Rows_;
    std::uint32_t rowsPerBand_;
};

}  // namespace fontsheet
