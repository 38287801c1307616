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
#include "common/failure.hpp"
#include "common/font_model.hpp"
#include "common/replacement_file.hpp"
#include "common/report_stream.hpp"
#include "common/run_context.hpp"
#include "common/stream_reading.hpp"
#include "glyphs/band_layout.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"

namespace fontsheet {

GlyphLayout glyphLayout{};

namespace {

constexpr std::int64_t largestImageSize = std::numeric_limits<std::int32_t>::max();
DdsImageRecord imageRecord;

std::string blockPrefix(std::int64_t blockOffset) {
    return "glyph block at offset " + std::to_string(blockOffset) + ": ";
}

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
bool takePayload(const GlyphBlockRecord& block, std::uint64_t size, std::uint64_t outputSize,
                 const std::string& prefix) {
    // Bytes the file does not hold may add at most largestMissingPayload
    // bytes to the image (twice their number for I4 and RGB5A3).
    const std::uint64_t missing = size > block.bytesBehindHeader ? size - block.bytesBehindHeader : 0;
    if (missing > 0 && missing * outputSize > largestMissingPayload * size) {
        tell(fontNote(prefix + "payload of " + std::to_string(size) + " bytes reaches " + std::to_string(missing) +
                      " bytes past the end of the file; no image written"));
        return false;
    }
    FileShareBudget& budget = runContext().allowances.glyphPayload;
    if (!budget.fits(size, block.fileSize)) {
        tell(fontNote(prefix + "payload of " + std::to_string(size) + " bytes after " +
                      std::to_string(budget.taken()) + " taken by earlier glyph blocks exceeds the " +
                      std::to_string(budget.limitFor(block.fileSize)) + " this file allows; no image written"));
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

// The DDS image of one glyph block, written band by band into a temporary
// file that takes the image's name only once complete. The first failure is
// kept and told when the block is done, after what the payload's reading
// had to say.
class DdsImageWriter {
public:
    explicit DdsImageWriter(const std::filesystem::path& path) : path_(path), file_(path) {}

    bool wanted() const { return !path_.empty(); }
    bool writing() const { return writing_; }

    void begin(const DdsHeader& header) {
        if (!wanted()) return;
        if (MaybeFailure failure = file_.create()) {
            failure_ = failure->message;
            return;
        }
        writing_ = true;
        // Bands are large: each goes to the system in one write, not split
        // at the C library's buffer.
        std::setvbuf(file_.file(), nullptr, _IONBF, 0);
        const auto headerBytes = ddsHeaderBytes(header);
        write(headerBytes);
    }

    void write(std::span<const std::uint8_t> bytes) {
        if (!writing_ || bytes.empty()) return;
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_.file()) == bytes.size()) return;
        failure_ = "cannot write " + std::to_string(bytes.size()) + " bytes to " + file_.writtenPath().string() +
                   ": " + systemReason(errno);
        writing_ = false;
    }

    // The bytes behind the image that no pixel reaches.
    void writeZeros(std::uint64_t count) {
        static constexpr std::array<std::uint8_t, 64u << 10> zeros{};
        while (writing_ && count > 0) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
            write(std::span(zeros.data(), chunk));
            count -= chunk;
        }
    }

    void finish(const std::string& prefix) {
        if (!wanted()) return;
        if (writing_) {
            const MaybeFailure failure = file_.commit();
            if (!failure) {
                ++imageRecord.written;
                return;
            }
            failure_ = failure->message;
        }
        tell(runFailure(prefix + failure_ + "; " + path_.string() + " left as it was"));
        ++imageRecord.failed;
    }

private:
    std::filesystem::path path_;
    ReplacementFile file_;  // removes the temporary file unless committed
    std::string failure_;
    bool writing_ = false;
};

// One block's image on its way to the decoded-sheets consumer. An image not
// completed (an exception on the way) is ended as abandoned.
class SheetHandOff {
public:
    SheetHandOff(DecodedSheetsConsumer* consumer, const DecodedImageInfo& image) : consumer_(consumer) {
        if (consumer_ != nullptr) consumer_->beginImage(image);
    }
    ~SheetHandOff() {
        if (consumer_ != nullptr && !ended_) consumer_->endImage(false);
    }
    SheetHandOff(const SheetHandOff&) = delete;
    SheetHandOff& operator=(const SheetHandOff&) = delete;

    bool wanted() const { return consumer_ != nullptr; }
    void add(const ImageBand& band, std::span<const std::uint8_t> bytes) {
        if (consumer_ != nullptr) consumer_->addBand(band.firstRow, band.rowCount, bytes);
    }
    void complete() {
        ended_ = true;
        if (consumer_ != nullptr) consumer_->endImage(true);
    }

private:
    DecodedSheetsConsumer* consumer_;
    bool ended_ = false;
};

// Decodes the payload band by band into one small buffer, each band going to
// the DDS image and to the consumer before the next is read.
void convertInBands(std::istream& font, const DdsHeader& header, const DecodedImageInfo& image,
                    std::uint64_t payloadSize, std::uint64_t outputSize, std::size_t bandPayloadBytes,
                    const std::string& prefix) {
    const BandLayout bands(image.code, image.width, image.height, payloadSize, bandPayloadBytes);
    const std::uint64_t bufferSize = bands.largestBandPayload() + bands.largestBandImage();
    DdsImageWriter dds(imageRecord.path);
    const ByteBuffer buffer = bufferSize <= std::numeric_limits<std::size_t>::max()
                                  ? ByteBuffer::allocate(static_cast<std::size_t>(bufferSize))
                                  : ByteBuffer{};
    if (!buffer) {
        tell(runFailure(prefix + cannotAllocate(bufferSize) + "; no image written"));
        if (dds.wanted()) ++imageRecord.failed;
        return;
    }
    std::uint8_t* const payloadBand = buffer.data();
    std::uint8_t* const imageBand = buffer.data() + bands.largestBandPayload();

    dds.begin(header);
    SheetHandOff handOff(decodedSheetsConsumer(), image);
    PayloadReader payload(font, payloadSize);
    for (std::uint64_t index = 0; index < bands.bandCount(); ++index) {
        const ImageBand band = bands.band(index);
        // Read even when no one takes the pixels, so that a file cut short is told.
        const PayloadBytes tiles = payload.read(payloadBand, band.payloadBytes, prefix);
        if (!dds.writing() && !handOff.wanted()) continue;
        const OutputBytes pixels(imageBand, static_cast<std::size_t>(band.imageBytes));
        decodeTiles(image.code, pixels, tiles, image.width, band.rowCount);
        dds.write(pixels);
        handOff.add(band, pixels);
    }
    dds.writeZeros(outputSize - imageBytesOf(image.code, image.width, image.height));
    dds.finish(prefix);
    handOff.complete();
}

}  // namespace

SheetGeometry sheetGeometryOf(const GlyphLayout& layout) {
    SheetGeometry geometry;
    const std::uint64_t grid = std::uint64_t{layout.glyphsPerRow} * layout.rowsPerSheet;
    if (grid == 0) {
        geometry.refusal = "a grid of " + std::to_string(layout.glyphsPerRow) + " by " +
                           std::to_string(layout.rowsPerSheet) + " glyphs holds none";
        return geometry;
    }
    if (layout.lastGlyph == std::numeric_limits<std::uint32_t>::max()) {
        geometry.refusal = "last glyph " + std::to_string(layout.lastGlyph) + " leaves no count of glyphs";
        return geometry;
    }
    const std::uint64_t sheetCount = layout.lastGlyph / grid + 1;
    if (sheetCount * grid > std::numeric_limits<std::uint32_t>::max()) {
        geometry.refusal = std::to_string(sheetCount) + " sheets of " + std::to_string(grid) +
                           " glyphs overflow 32 bits";
        return geometry;
    }
    const std::uint64_t imageHeight = sheetCount * layout.sheetHeight;
    if (imageHeight > static_cast<std::uint64_t>(largestImageSize)) {
        geometry.refusal = std::to_string(sheetCount) + " sheets of height " + std::to_string(layout.sheetHeight) +
                           " make an image too tall";
        return geometry;
    }
    geometry.sheetCount = static_cast<std::uint32_t>(sheetCount);
    geometry.imageWidth = layout.sheetWidth;
    geometry.imageHeight = static_cast<std::uint32_t>(imageHeight);
    return geometry;
}

void readGlyphBlock(std::istream& font) { readGlyphBlock(font, defaultBandPayloadBytes); }

void readGlyphBlock(std::istream& font, std::size_t bandPayloadBytes) {
    const std::int64_t blockOffset = static_cast<std::int64_t>(font.tellg());
    const std::string prefix = blockPrefix(blockOffset);

    const GlyphBlockRecord block = parseGlyphBlock(font);
    glyphLayout = block.layout;
    printHeaderLines(glyphLayout);
    if (block.headerBytesRead < sizeof(GlyphBlockHeader))
        tell(fontNote(prefix + fileEndsInHeader(block.headerBytesRead, sizeof(GlyphBlockHeader))));

    const auto code = static_cast<std::uint8_t>(glyphLayout.textureFormat & 0xff);
    if (!isSupportedTextureFormat(code)) {
        printUnsupportedFormat();
        return;
    }
    const SheetGeometry geometry = sheetGeometryOf(glyphLayout);
    if (!geometry.refusal.empty()) {
        tell(fontNote(prefix + geometry.refusal + "; no image written"));
        return;
    }

    DdsHeader ddsHeader = buildDdsHeader(geometry.imageWidth, geometry.imageHeight, 1);
    const std::int64_t payloadSize = setPixelFormat(code, geometry.imageWidth, geometry.imageHeight, ddsHeader.ddspf);
    const std::int64_t outputSize = outputSizeOf(code, geometry.imageWidth, geometry.imageHeight);
    if (payloadSize > largestImageSize || outputSize > largestImageSize) {
        tell(fontNote(prefix + "an image of " + std::to_string(geometry.imageWidth) + " by " +
                      std::to_string(geometry.imageHeight) + " pixels takes " + std::to_string(outputSize) +
                      " bytes, more than " + std::to_string(largestImageSize) + "; no image written"));
        return;
    }

    if (!takePayload(block, static_cast<std::uint64_t>(payloadSize), static_cast<std::uint64_t>(outputSize), prefix))
        return;
    const DecodedImageInfo image{code, geometry.imageWidth, geometry.imageHeight, geometry.sheetCount,
                                 glyphLayout.sheetHeight};
    convertInBands(font, ddsHeader, image, static_cast<std::uint64_t>(payloadSize),
                   static_cast<std::uint64_t>(outputSize), bandPayloadBytes, prefix);
}

void resetGlyphLayout() {
    glyphLayout = GlyphLayout{};
    imageRecord = DdsImageRecord{};
}

void setDdsImagePath(std::filesystem::path path) { imageRecord.path = std::move(path); }
const DdsImageRecord& ddsImageRecord() { return imageRecord; }

}  // namespace fontsheet
