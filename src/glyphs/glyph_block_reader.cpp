#include "glyphs/glyph_block_reader.hpp"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "common/byte_buffer.hpp"
#include "common/diagnostics.hpp"
#include "common/report_stream.hpp"
#include "common/run_status.hpp"
#include "common/stream_reading.hpp"
#include "glyphs/glyph_block_header.hpp"
#include "common/replacement_file.hpp"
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

// Payload bytes the glyph blocks of this run have taken, read or taken as
// zero. Blocks may overlap, each reading on over the blocks behind it, so
// together they may take at most this share of the file (plus the allowance
// for bytes past its end) before further blocks are refused.
std::uint64_t payloadBytesTaken = 0;
constexpr std::uint64_t payloadShareOfFile = 2;

// The payload from the stream's position, missing bytes zero; none when the
// size is more than the file can justify or memory cannot be had.
ByteBuffer readPayload(std::istream& font, std::uint64_t size, std::uint64_t outputSize, const std::string& prefix) {
    const auto [available, fileSize] = streamExtent(font);
    // Bytes the file does not hold may add at most largestMissingPayload
    // bytes to the image (twice their number for I4 and RGB5A3).
    const std::uint64_t missing = size > available ? size - available : 0;
    if (missing > 0 && missing * outputSize > largestMissingPayload * size) {
        printDiagnostic(prefix + "payload of " + std::to_string(size) + " bytes reaches " +
                        std::to_string(missing) + " bytes past the end of the file; no image written");
        return {};
    }
    const std::uint64_t runLimit = payloadShareOfFile * fileSize + largestMissingPayload;
    if (payloadBytesTaken + size > runLimit) {
        printDiagnostic(prefix + "payload of " + std::to_string(size) + " bytes after " +
                        std::to_string(payloadBytesTaken) + " taken by earlier glyph blocks exceeds the " +
                        std::to_string(runLimit) + " this file allows; no image written");
        return {};
    }
    payloadBytesTaken += size;
    ByteBuffer payload = ByteBuffer::allocate(static_cast<std::size_t>(size));
    if (!payload) {
        printDiagnostic(prefix + "no memory for a payload of " + std::to_string(size) + " bytes; no image written");
        return payload;
    }
    const std::size_t got = readUpTo(font, payload.data(), static_cast<std::size_t>(size));
    if (got < size) {
        std::memset(payload.data() + got, 0, static_cast<std::size_t>(size) - got);
        printDiagnostic(prefix + "the file ends " + std::to_string(got) + " bytes into a payload of " +
                        std::to_string(size) + " bytes; the rest is taken as zero");
    }
    return payload;
}

void writeImage(const DdsHeader& header, std::uint8_t code, PayloadBytes payload, const std::string& prefix) {
    if (imageRecord.path.empty()) return;
    const std::string imageFileName = imageRecord.path.string();
    ReplacementFile image(imageRecord.path);
    if (!image.create()) {
        printDiagnostic(prefix + image.failure() + "; " + imageFileName + " left as it was");
        ++imageRecord.failed;
        noteOutputFailure();
        return;
    }
    const auto headerBytes = ddsHeaderBytes(header);
    const bool headerWritten = std::fwrite(headerBytes.data(), 1, headerBytes.size(), image.file()) == headerBytes.size();
    if (!headerWritten || !decodeAndWrite(code, header.dwWidth, header.dwHeight, payload, image.file())) {
        printDiagnostic(prefix + "cannot write the image; " + imageFileName + " left as it was");
        ++imageRecord.failed;
        noteOutputFailure();
        return;  // the temporary file goes with `image`
    }
    if (!image.commit()) {
        printDiagnostic(prefix + image.failure() + "; " + imageFileName + " left as it was");
        ++imageRecord.failed;
        noteOutputFailure();
        return;
    }
    ++imageRecord.written;
}

}  // namespace

GlyphLayout toHostOrder(const GlyphBlockHeader& header) {
    GlyphLayout layout{};
    std::memcpy(layout.tag, header.tag, sizeof layout.tag);
    layout.blockSize = header.blockSize.value();
    layout.lastGlyph = header.lastGlyph.value();
    layout.cellWidth = header.cellWidth.value();
    layout.cellHeight = header.cellHeight.value();
    layout.unknownField = header.unknownField.value();
    layout.textureFormat = header.textureFormat.value();
    layout.glyphsPerRow = header.glyphsPerRow.value();
    layout.rowsPerSheet = header.rowsPerSheet.value();
    layout.sheetWidth = header.sheetWidth.value();
    layout.sheetHeight = header.sheetHeight.value();
    layout.tailField = header.tailField.value();
    return layout;
}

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

void readGlyphBlock(std::istream& font) {
    const std::int64_t blockOffset = static_cast<std::int64_t>(font.tellg());
    const std::string prefix = blockPrefix(blockOffset);

    GlyphBlockHeader header{};
    const std::size_t headerRead = readUpTo(font, &header, sizeof header);
    glyphLayout = toHostOrder(header);
    printHeaderLines(glyphLayout);
    if (headerRead < sizeof header) {
        printDiagnostic(prefix + "the file ends " + std::to_string(headerRead) +
                        " bytes into the 32-byte header; the rest is taken as zero");
    }

    const auto code = static_cast<std::uint8_t>(glyphLayout.textureFormat & 0xff);
    if (!isSupportedTextureFormat(code)) {
        printUnsupportedFormat();
        return;
    }
    const SheetGeometry geometry = sheetGeometryOf(glyphLayout);
    if (!geometry.refusal.empty()) {
        printDiagnostic(prefix + geometry.refusal + "; no image written");
        return;
    }

    DdsHeader ddsHeader = buildDdsHeader(geometry.imageWidth, geometry.imageHeight, 1);
    const std::int64_t payloadSize = setPixelFormat(code, geometry.imageWidth, geometry.imageHeight, ddsHeader.ddspf);
    const std::int64_t outputSize = outputSizeOf(code, geometry.imageWidth, geometry.imageHeight);
    if (payloadSize > largestImageSize || outputSize > largestImageSize) {
        printDiagnostic(prefix + "an image of " + std::to_string(geometry.imageWidth) + " by " +
                        std::to_string(geometry.imageHeight) + " pixels takes " + std::to_string(outputSize) +
                        " bytes, more than " + std::to_string(largestImageSize) + "; no image written");
        return;
    }

    const auto payload =
        readPayload(font, static_cast<std::uint64_t>(payloadSize), static_cast<std::uint64_t>(outputSize), prefix);
    if (!payload) return;
    writeImage(ddsHeader, code, PayloadBytes(payload.data(), static_cast<std::size_t>(payloadSize)), prefix);
}

void resetGlyphLayout() {
    glyphLayout = GlyphLayout{};
    payloadBytesTaken = 0;
    imageRecord = DdsImageRecord{};
}

void setDdsImagePath(std::filesystem::path path) { imageRecord.path = std::move(path); }
const DdsImageRecord& ddsImageRecord() { return imageRecord; }

}  // namespace fontsheet
