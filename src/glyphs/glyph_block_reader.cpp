#include "glyphs/glyph_block_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "common/byte_buffer.hpp"
#include "common/diagnostics.hpp"
#include "common/failure.hpp"
#include "common/font_model.hpp"
#include "common/format_limits.hpp"
#include "common/report_stream.hpp"
#include "files/replacement_file.hpp"
#include "files/stream_reading.hpp"
#include "glyphs/band_layout.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"

namespace fontsheet {

namespace {

void printHeaderLines(const GlyphLayout& layout) {
    printText("unknown gly header field: ");
    switchToHexadecimal();
    printUnsigned(layout.unknownField);
    printText(", count ");
    printUnsigned(layout.lastGlyph + 1u);
    endLine();
    printUnsigned(layout.glyphsPerRow);
    printText("x");
    printUnsigned(layout.rowsPerSheet);
    printText(" tiles per texture, ");
    printUnsigned(layout.sheetWidth);
    printText("x");
    printUnsigned(layout.sheetHeight);
    printText(" texture size");
    endLine();
}

void printUnsupportedFormat() {
    endLine();
    printText("UNSUPPORTED FORMAT ");
    endLine();
}

// Whether a payload of `size` bytes behind the header may be taken: the file
// must justify it. Taken payloads count against the run's allowance, as
// blocks may overlap and each read on over the blocks behind it.
bool takePayload(const GlyphBlockRecord& block, std::uint64_t size, std::uint64_t outputSize, FileShareBudget& budget,
                 const std::string& prefix) {
    // Bytes the file does not hold may add at most largestMissingPayload
    // bytes to the image (twice their number for I4 and RGB5A3).
    const std::uint64_t missing = size > block.bytesBehindHeader ? size - block.bytesBehindHeader : 0;
    if (missing > 0 && missing * outputSize > largestMissingPayload * size) {
        tell(fontNote(prefix + "payload of " + std::to_string(size) + " bytes reaches " + std::to_string(missing) +
                      " bytes past the end of the file; no image written"));
        return false;
    }
    if (!budget.fits(size, block.fileSize)) {
        tell(fontNote(prefix + "payload of " + std::to_string(size) + " bytes after " + std::to_string(budget.taken()) +
                      " taken by earlier glyph blocks exceeds the " + std::to_string(budget.limitFor(block.fileSize)) +
                      " this file allows; no image written"));
        return false;
    }
    budget.take(size);
    return true;
}

// Reads the payload band by band; once the file ends, every further byte is
// zero. The zeros are filled in rather than left to the decoders, whose
// fast paths need whole rows of tiles.
class PayloadReader {
public:
    PayloadReader(std::istream& font, std::uint64_t payloadSize) : font_(font), payloadSize_(payloadSize) {}

    PayloadBytes read(std::uint8_t* destination, std::uint64_t count, const std::string& prefix) {
        const auto wanted = static_cast<std::size_t>(count);
        const std::size_t got = ended_ ? 0 : readUpTo(font_, destination, wanted);
        readSoFar_ += got;
        if (got < wanted) {
            std::memset(destination + got, 0, wanted - got);
            if (!ended_) {
                tell(fontNote(prefix + "the file ends " + std::to_string(readSoFar_) + " bytes into a payload of " +
                              std::to_string(payloadSize_) + " bytes; the rest is taken as zero"));
            }
            ended_ = true;
        }
        return {destination, wanted};
    }

private:
    std::istream& font_;
    std::uint64_t payloadSize_;
    std::uint64_t readSoFar_ = 0;
    bool ended_ = false;
};

// One block's image on its way to the sinks. An image not completed (an
// exception on the way) is ended as abandoned.
class SinkHandOff {
public:
    SinkHandOff(SheetSinks sinks, const DecodedImageInfo& image) : sinks_(sinks) {
        for (SheetSink* sink : sinks_) sink->beginImage(image);
    }
    ~SinkHandOff() {
        if (ended_) return;
        for (SheetSink* sink : sinks_) sink->endImage(false);
    }
    SinkHandOff(const SinkHandOff&) = delete;
    SinkHandOff& operator=(const SinkHandOff&) = delete;

    bool bandsWanted() const {
        return std::any_of(sinks_.begin(), sinks_.end(), [](const SheetSink* sink) { return sink->takesBands(); });
    }
    void add(const ImageBand& band, std::span<const std::uint8_t> bytes) {
        for (SheetSink* sink : sinks_) {
            if (sink->takesBands()) sink->addBand(band.firstRow, band.rowCount, bytes);
        }
    }
    void complete() {
        ended_ = true;
        for (SheetSink* sink : sinks_) sink->endImage(true);
    }

private:
    SheetSinks sinks_;
    bool ended_ = false;
};

// Decodes the payload band by band into one small buffer, each band going to
// every sink before the next is read.
void convertInBands(std::istream& font, const DecodedImageInfo& image, std::uint64_t payloadSize,
                    std::size_t bandPayloadBytes, SheetSinks sinks, const std::string& prefix) {
    const BandLayout bands(image.code, image.width, image.height, payloadSize, bandPayloadBytes);
    const std::uint64_t bufferSize = bands.largestBandPayload() + bands.largestBandImage();
    const ByteBuffer buffer = bufferSize <= std::numeric_limits<std::size_t>::max()
                                  ? ByteBuffer::allocate(static_cast<std::size_t>(bufferSize))
                                  : ByteBuffer{};
    if (!buffer) {
        tell(runFailure(prefix + cannotAllocate(bufferSize) + "; no image written"));
        for (SheetSink* sink : sinks) sink->imageLost(image);
        return;
    }
    std::uint8_t* const payloadBand = buffer.data();
    std::uint8_t* const imageBand = buffer.data() + bands.largestBandPayload();

    SinkHandOff handOff(sinks, image);
    PayloadReader payload(font, payloadSize);
    for (std::uint64_t index = 0; index < bands.bandCount(); ++index) {
        const ImageBand band = bands.band(index);
        // Read even when no one takes the pixels, so that a file cut short is told.
        const PayloadBytes tiles = payload.read(payloadBand, band.payloadBytes, prefix);
        if (!handOff.bandsWanted()) continue;
        const OutputBytes pixels(imageBand, static_cast<std::size_t>(band.imageBytes));
        decodeTiles(image.code, pixels, tiles, image.width, band.rowCount);
        handOff.add(band, pixels);
    }
    handOff.complete();
}

}  // namespace

std::string glyphBlockPrefix(std::int64_t blockOffset) {
    return "glyph block at " + offsetText(static_cast<std::uint64_t>(blockOffset)) + ": ";
}

void readGlyphBlock(std::istream& font, FontContents& contents, SheetSinks sinks, std::size_t bandPayloadBytes) {
    const std::int64_t blockOffset = static_cast<std::int64_t>(font.tellg());
    const std::string prefix = glyphBlockPrefix(blockOffset);

    const GlyphBlockRecord block = parseGlyphBlock(font);
    const GlyphLayout& layout = block.layout;
    contents.glyphLayout = layout;
    printHeaderLines(layout);
    if (block.headerBytesRead < sizeof(GlyphBlockHeader))
        tell(fontNote(prefix + fileEndsInHeader(block.headerBytesRead, sizeof(GlyphBlockHeader))));

    const auto code = static_cast<std::uint8_t>(layout.textureFormat & 0xff);
    if (!isSupportedTextureFormat(code)) {
        printUnsupportedFormat();
        return;
    }
    const SheetGrid grid(layout);
    if (MaybeFailure refusal = grid.sheetsRefusal()) {
        refusal->message = prefix + refusal->message + "; no image written";
        tell(*refusal);
        return;
    }

    const std::int64_t payloadSize = payloadSizeOf(code, grid.imageWidth(), grid.imageHeight());
    const std::int64_t outputSize = outputSizeOf(code, grid.imageWidth(), grid.imageHeight());
    if (payloadSize > largestImageSize || outputSize > largestImageSize) {
        tell(fontNote(prefix + "an image of " + std::to_string(grid.imageWidth()) + " by " +
                      std::to_string(grid.imageHeight()) + " pixels takes " + std::to_string(outputSize) +
                      " bytes, more than " + std::to_string(largestImageSize) + "; no image written"));
        return;
    }

    if (!takePayload(block, static_cast<std::uint64_t>(payloadSize), static_cast<std::uint64_t>(outputSize),
                     contents.allowances.glyphPayload, prefix))
        return;
    const DecodedImageInfo image{code, grid.imageWidth(), grid.imageHeight(), grid.sheetCount(), layout.sheetHeight,
                                 grid, blockOffset};
    convertInBands(font, image, static_cast<std::uint64_t>(payloadSize), bandPayloadBytes, sinks, prefix);
}

}  // namespace fontsheet
