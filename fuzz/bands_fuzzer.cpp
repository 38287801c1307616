// The glyph block reader in bands of one row of tiles, on inputs laid out as
// the decoders target's: byte 0 the texture format code, bytes 1-2 and 3-4
// the width and the height (big-endian), the rest the payload, of any length.
// They become a font of one single-sheet glyph block. Besides the
// sanitizers' checks: "out.dds" must be the header and the whole-image decode
// of the payload bytes the block holds, and a second sink must
// get the same bytes in bands that cover the image in order.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/run_context.hpp"
#include "dds/dds_image_sink.hpp"
#include "driver/block_walker.hpp"
#include "fuzz_environment.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"

namespace {

// Larger images only cost time.
constexpr std::uint64_t largestPixelCount = 1u << 16;
// The least a band may hold: one row of tiles, the most band boundaries.
constexpr std::size_t smallestBand = 1;

void require(bool condition, const char* broken) {
    if (condition) return;
    std::fprintf(stderr, "band check failed: %s\n", broken);
    std::abort();
}

void appendBigEndian(std::string& bytes, std::uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
}

// The file header, then a glyph block of one glyph on one sheet.
std::string fontOf(std::uint8_t code, std::uint16_t width, std::uint16_t height, const std::uint8_t* payload,
                   std::size_t payloadSize) {
    std::string font(32, '\0');
    font += "GLY1";
    appendBigEndian(font, static_cast<std::uint32_t>(32 + payloadSize), 4);
    appendBigEndian(font, 0, 4);  // last glyph
    appendBigEndian(font, 8, 2);  // cell width and height
    appendBigEndian(font, 8, 2);
    appendBigEndian(font, 0, 4);  // unknown field
    appendBigEndian(font, code, 2);
    appendBigEndian(font, 1, 2);  // one glyph a row, one row a sheet
    appendBigEndian(font, 1, 2);
    appendBigEndian(font, width, 2);
    appendBigEndian(font, height, 2);
    appendBigEndian(font, 0, 2);  // tail field
    font.append(reinterpret_cast<const char*>(payload), payloadSize);
    return font;
}

class BandChecker : public fontsheet::SheetSink {
public:
    void beginImage(const fontsheet::DecodedImageInfo& image) override {
        require(!begun, "one image");
        begun = true;
        height = image.height;
    }
    void addBand(std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> band) override {
        require(begun && !ended, "bands inside the image");
        require(firstRow == nextRow && firstRow % 8 == 0 && rowCount > 0, "bands in order from a multiple of 8");
        require(lastBandRows % 8 == 0, "only the last band short of a multiple of 8");
        nextRow += rowCount;
        lastBandRows = rowCount;
        bytes.insert(bytes.end(), band.begin(), band.end());
    }
    void endImage(bool complete) override {
        require(begun && !ended && complete, "the image ended once, complete");
        ended = true;
    }

    bool begun = false, ended = false;
    std::uint32_t height = 0, nextRow = 0, lastBandRows = 0;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> fileBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fontsheet::fuzzing::prepareFuzzingProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fontsheet::fuzzing::enterPrivateDirectory();
    if (size < 5) return 0;
    const std::uint8_t code = data[0];
    const auto width = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
    const auto height = static_cast<std::uint16_t>(data[3] << 8 | data[4]);
    if (std::uint64_t{width} * height > largestPixelCount) return 0;
    const std::uint8_t* payload = data + 5;
    const std::size_t payloadInFile = size - 5;

    std::error_code ignored;
    std::filesystem::remove("out.dds", ignored);
    fontsheet::resetRunState();
    BandChecker checker;
    {
        fontsheet::DdsImageSink ddsImage;
        fontsheet::SheetSink* const sinks[] = {&ddsImage, &checker};
        std::istringstream font(fontOf(code, width, height, payload, payloadInFile), std::ios::in | std::ios::binary);
        font.seekg(32);
        fontsheet::FontContents contents;
        fontsheet::readGlyphBlock(font, contents, sinks, smallestBand);
    }
    fontsheet::resetRunState();

    if (!fontsheet::isSupportedTextureFormat(code)) {
        require(!checker.begun && !std::filesystem::exists("out.dds"), "an unsupported format gives nothing");
        return 0;
    }
    fontsheet::DdsHeader header = fontsheet::buildDdsHeader(width, height, 1);
    const std::int64_t payloadSize = fontsheet::setPixelFormat(code, width, height, header.ddspf);
    const std::int64_t outputSize = fontsheet::outputSizeOf(code, width, height);
    const std::uint64_t imageBytes = fontsheet::imageBytesOf(code, width, height);
    require(payloadSize >= 0 && outputSize >= 0 && imageBytes <= static_cast<std::uint64_t>(outputSize),
            "sizes of a supported format");
    const std::uint64_t missing = payloadInFile < static_cast<std::uint64_t>(payloadSize)
                                      ? static_cast<std::uint64_t>(payloadSize) - payloadInFile
                                      : 0;
    if (missing * static_cast<std::uint64_t>(outputSize) >
        fontsheet::largestMissingPayload * static_cast<std::uint64_t>(payloadSize)) {
        require(!checker.begun && !std::filesystem::exists("out.dds"), "a refused block gives nothing");
        return 0;
    }

    // The whole image in one buffer, from the bytes the block holds.
    const auto headerBytes = fontsheet::ddsHeaderBytes(header);
    std::vector<std::uint8_t> expected(headerBytes.begin(), headerBytes.end());
    expected.resize(headerBytes.size() + static_cast<std::size_t>(outputSize), 0);
    const std::size_t payloadRead = std::min(payloadInFile, static_cast<std::size_t>(payloadSize));
    fontsheet::decodeTiles(
        code, fontsheet::OutputBytes(expected.data() + headerBytes.size(), static_cast<std::size_t>(outputSize)),
        fontsheet::PayloadBytes(payload, payloadRead), width, height);

    const std::vector<std::uint8_t> written = fileBytes("out.dds");
    require(written.size() == expected.size() && std::memcmp(written.data(), expected.data(), expected.size()) == 0,
            "out.dds is the whole-image decode");
    require(checker.begun && checker.ended && checker.nextRow == height, "the bands cover the image");
    require(checker.bytes.size() == imageBytes &&
                (imageBytes == 0 ||
                 std::memcmp(checker.bytes.data(), expected.data() + headerBytes.size(), imageBytes) == 0),
            "the bands are the image's bytes");
    return 0;
}
