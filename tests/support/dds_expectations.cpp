/*
 * Builds the bytes of a DDS image from a fixed table of pixel formats, and separately runs
 * decodeAndWrite on a temporary file to get its output into memory. The header is the magic word
 * and then 31 little-endian 32-bit fields, 4 + 31 * 4 = 128 bytes. The file builder puts the
 * raster behind that header and pads with zeros. Both builders start from the same table row, and
 * a format outside the table throws.
 */
#include "support/dds_expectations.hpp"

#include <cstdio>
#include <stdexcept>

#include "glyphs/tile_decoders.hpp"

namespace fontsheet::testing {
namespace {

void appendLittleEndian32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

struct PixelFormatRow {
    std::uint32_t flags;
    const char* fourCC;
    std::uint32_t bitCount, red, green, blue, alpha;
    std::uint32_t roundWidth, roundHeight;
    // Doubled so that CMPR's half byte per pixel stays a whole number: 1 means half a byte, 8
    // means four bytes.
    std::uint64_t outputBytesPerPixelTimes2;  // of the rounded area
};

PixelFormatRow rowOf(TextureFormat format) {
    switch (format) {
    case TextureFormat::I4:
        return {0x20000, nullptr, 8, 0xff, 0, 0, 0, 8, 8, 2};
    case TextureFormat::I8:
        return {0x20000, nullptr, 8, 0xff, 0, 0, 0, 8, 4, 2};
    case TextureFormat::IA4:
        return {0x20001, nullptr, 8, 0x0f, 0, 0, 0xf0, 8, 4, 2};
    case TextureFormat::IA8:
        return {0x20001, nullptr, 16, 0xff, 0, 0, 0xff00, 4, 4, 4};
    case TextureFormat::RGB565:
        return {0x40, nullptr, 16, 0xf800, 0x07e0, 0x001f, 0, 4, 4, 4};
    case TextureFormat::RGB5A3:
        return {0x41, nullptr, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 4, 4, 8};
    case TextureFormat::CMPR:
        return {0x4, "DXT1", 0, 0, 0, 0, 0, 4, 4, 1};
    }
    throw std::invalid_argument("unsupported texture format");
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple) {
    // Rounds up through integer division: 10 to a multiple of 8 gives 17 / 8 = 2, so 16, while 16
    // gives 23 / 8 = 2 and stays 16. The multiple must not be zero.
    return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

Bytes expectedDdsHeader(TextureFormat format, std::uint32_t width, std::uint32_t height) {
    const PixelFormatRow row = rowOf(format);
    Bytes bytes = bytesOf("DDS ");
    for (std::uint32_t field : {124u, 0x21007u, height, width, 0u, 0u, 1u}) appendLittleEndian32(bytes, field);
    for (int i = 0; i < 11; ++i) appendLittleEndian32(bytes, 0);
    appendLittleEndian32(bytes, 32);
    appendLittleEndian32(bytes, row.flags);
    // Either branch adds four bytes, so the bit count and masks start at the same offset for each
    // format.
    if (row.fourCC != nullptr)
        appendBytes(bytes, bytesOf(row.fourCC));
    else
        appendLittleEndian32(bytes, 0);
    for (std::uint32_t field : {row.bitCount, row.red, row.green, row.blue, row.alpha, 0x401000u, 0u, 0u, 0u, 0u})
        appendLittleEndian32(bytes, field);
    return bytes;
}

Bytes expectedDdsFile(TextureFormat format, std::uint32_t width, std::uint32_t height, const Bytes& raster) {
    const PixelFormatRow row = rowOf(format);
    // Halving comes last so that no half byte is lost. A 10 x 5 image takes 16 * 8 * 2 / 2 = 128
    // bytes as I4 and 12 * 8 * 1 / 2 = 48 as CMPR.
    const std::uint64_t outputSize =
        roundUp(width, row.roundWidth) * roundUp(height, row.roundHeight) * row.outputBytesPerPixelTimes2 / 2;
    Bytes file = expectedDdsHeader(format, width, height);
    appendBytes(file, raster);
    // Must come before the resize, which would silently cut off the end of a raster that is too
    // long.
    if (raster.size() > outputSize) throw std::invalid_argument("raster larger than the image");
    file.resize(128 + outputSize, 0);
    return file;
}

Bytes decodeWithProgram(std::uint8_t code, std::uint32_t width, std::uint32_t height, const Bytes& payload) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) throw std::runtime_error("no temporary file");
    const bool written = decodeAndWrite(code, width, height, PayloadBytes(payload.data(), payload.size()), file);
    Bytes bytes;
    if (written) {
        // A stream that was just written needs repositioning before it may be read, and the bytes
        // are wanted from the start.
        std::rewind(file);
        // c is an int so that a 0xff byte stays distinct from EOF.
        for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    }
    // Closed before the throw below, so a failed decode leaks no stream; closing also deletes the
    // temporary file.
    std::fclose(file);
    if (!written) throw std::runtime_error("decodeAndWrite failed");
    return bytes;
}

}  // namespace fontsheet::testing
