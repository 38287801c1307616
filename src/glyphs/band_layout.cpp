/*
 * Works out band boundaries by arithmetic alone, without touching the payload. The constructor
 * fixes the rows per band from the payload budget and the bytes that 8 pixel rows take; band()
 * then derives every offset from the index, so bands can be asked for in any order. Indexes must
 * stay below bandCount().
 */
#include "glyphs/band_layout.hpp"

#include <algorithm>

#include "glyphs/texture_format.hpp"

namespace fontsheet {
namespace {

// Payload bytes of 8 pixel rows: one row of 8-row tiles or two of 4-row tiles.
std::uint64_t payloadBytesPer8Rows(std::uint8_t code, std::uint32_t width) {
    const TextureFormatFacts* facts = factsOf(code);
    if (facts == nullptr) return 0;
    const std::uint64_t tilesAcross = roundUp(width, facts->tileWidth) / facts->tileWidth;
    // With tiles 8 wide and 4 high, a width of 20 rounds up to 24: 3 tiles across, 2 tile rows, 6
    // * tileBytes in all.
    return 8 / facts->tileHeight * tilesAcross * tileBytes;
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
    // At least 8 rows even for height 0, so that rowsPerBand_ is never zero as a divisor in
    // bandCount().
    const std::uint64_t imageRows = std::max<std::uint64_t>(8, roundUp(height, 8));
    rowsPerBand_ =
        static_cast<std::uint32_t>(eightRowGroups == 0 ? imageRows : std::min(imageRows, 8 * eightRowGroups));
}

std::uint64_t BandLayout::bandCount() const { return (std::uint64_t{height_} + rowsPerBand_ - 1) / rowsPerBand_; }

ImageBand BandLayout::band(std::uint64_t index) const {
    ImageBand band;
    const std::uint64_t firstRow = index * rowsPerBand_;
    band.firstRow = static_cast<std::uint32_t>(firstRow);
    // The last band takes what is left: height 20 in bands of 16 rows gives rows 0 to 15, then 16
    // to 19.
    band.rowCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsPerBand_, height_ - firstRow));
    // Offset and end are both held within the payload, so the subtraction below cannot wrap.
    band.payloadOffset = std::min(payloadSize_, firstRow / 8 * payloadBytesPer8Rows_);
    const std::uint64_t payloadEnd = std::min(payloadSize_, band.payloadOffset + largestBandPayload());
    band.payloadBytes = payloadEnd - band.payloadOffset;
    band.imageBytes = imageBytesOfRows(band.rowCount);
    return band;
}

std::uint64_t BandLayout::imageBytesOfRows(std::uint32_t rows) const { return imageBytesOf(code_, width_, rows); }

}  // namespace fontsheet
