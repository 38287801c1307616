#include "glyphs/band_layout.hpp"

#include <algorithm>

#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"

namespace fontsheet {
namespace {

constexpr std::uint64_t tileBytes = 32;

constexpr std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Payload bytes of 8 pixel rows: one row of 8-row tiles or two of 4-row tiles.
std::uint64_t payloadBytesPer8Rows(std::uint8_t code, std::uint32_t width) {
    const std::uint64_t tilesAcross8 = roundUp(width, 8) / 8, tilesAcross4 = roundUp(width, 4) / 4;
    switch (static_cast<TextureFormat>(code)) {
    case TextureFormat::I4:
    case TextureFormat::CMPR:  // 8 x 8 tiles of four 4 x 4 blocks
        return tilesAcross8 * tileBytes;
    case TextureFormat::I8:
    case TextureFormat::IA4:
        return 2 * tilesAcross8 * tileBytes;
    case TextureFormat::IA8:
    case TextureFormat::RGB565:
    case TextureFormat::RGB5A3:
        return 2 * tilesAcross4 * tileBytes;
    }
    return 0;
}

}  // namespace

BandLayout::BandLayout(std::uint8_t code, std::uint32_t width, std::uint32_t height, std::uint64_t payloadSize,
                       std::size_t bandPayloadBytes)
    : code_(code),
      width_(width),
      height_(height),
      payloadSize_(payloadSize),
      payloadBytesPer8Rows_(payloadBytesPer8Rows(code, width)) {
    // A zero-width image has no payload: its rows all go in one band.
    const std::uint64_t eightRowGroups =
        payloadBytesPer8Rows_ == 0 ? 0 : std::max<std::uint64_t>(1, bandPayloadBytes / payloadBytesPer8Rows_);
    const std::uint64_t imageRows = std::max<std::uint64_t>(8, roundUp(height, 8));
    rowsPerBand_ = static_cast<std::uint32_t>(eightRowGroups == 0 ? imageRows : std::min(imageRows, 8 * eightRowGroups));
}

std::uint64_t BandLayout::bandCount() const { return (std::uint64_t{height_} + rowsPerBand_ - 1) / rowsPerBand_; }

ImageBand BandLayout::band(std::uint64_t index) const {
    ImageBand band;
    const std::uint64_t firstRow = index * rowsPerBand_;
    band.firstRow = static_cast<std::uint32_t>(firstRow);
    band.rowCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsPerBand_, height_ - firstRow));
    band.payloadOffset = std::min(payloadSize_, firstRow / 8 * payloadBytesPer8Rows_);
    const std::uint64_t payloadEnd = std::min(payloadSize_, band.payloadOffset + largestBandPayload());
    band.payloadBytes = payloadEnd - band.payloadOffset;
    band.imageBytes = imageBytesOfRows(band.rowCount);
    return band;
}

std::uint64_t BandLayout::imageBytesOfRows(std::uint32_t rows) const { return imageBytesOf(code_, width_, rows); }

}  // namespace fontsheet
