// The tile decoders on an arbitrary texture format code, width and height and
// payload: byte 0 is the code, bytes 1-2 and 3-4 the width and the height
// (big-endian), the rest the payload, of any length. Besides the sanitizers'
// checks, every decoder must write every byte of the image, the same bytes
// whatever the buffer held before, touch nothing behind the image, and leave
// a buffer too small for the image as it was.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_environment.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"

namespace {

using fontsheet::OutputBytes;
using fontsheet::PayloadBytes;
using Decoder = void (*)(OutputBytes, PayloadBytes, std::uint32_t, std::uint32_t);

// Larger images only cost time: the decoders' arithmetic is 64-bit, and the
// size limits belong to the glyph block reader. 65535 x 1 and 1 x 65535 fit.
constexpr std::uint64_t largestPixelCount = 1u << 16;

std::FILE* discardedImage = nullptr;

Decoder decoderFor(std::uint8_t code) {
    switch (code) {
    case 0:
        return fontsheet::decodeI4;
    case 1:
    case 2:
        return fontsheet::decode8BitTiles;
    case 3:
    case 4:
        return fontsheet::decode16BitTiles;
    case 5:
        return fontsheet::decodeRgb5a3;
    case 14:
        return fontsheet::decodeCmpr;
    default:
        return nullptr;
    }
}

void require(bool condition, const char* broken) {
    if (condition) return;
    std::fprintf(stderr, "decoder check failed: %s\n", broken);
    std::abort();
}

bool sameBytes(const std::uint8_t* first, const std::uint8_t* second, std::size_t count) {
    return count == 0 || std::memcmp(first, second, count) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fontsheet::fuzzing::prepareFuzzingProcess(argc, argv);
    discardedImage = std::fopen("/dev/null", "wb");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fontsheet::fuzzing::enterPrivateDirectory();
    if (size < 5) return 0;
    const std::uint8_t code = data[0];
    const std::uint32_t width = static_cast<std::uint32_t>(data[1] << 8 | data[2]);
    const std::uint32_t height = static_cast<std::uint32_t>(data[3] << 8 | data[4]);
    if (std::uint64_t{width} * height > largestPixelCount) return 0;
    const PayloadBytes payload(data + 5, size - 5);

    const Decoder decoder = decoderFor(code);
    require((decoder != nullptr) == fontsheet::isSupportedTextureFormat(code),
            "decoder table and supported codes agree");
    if (decoder == nullptr) {
        require(!fontsheet::decodeAndWrite(code, width, height, payload, discardedImage), "unsupported code refused");
        return 0;
    }

    const std::int64_t outputSize = fontsheet::outputSizeOf(code, width, height);
    const std::uint64_t imageBytes = fontsheet::imageBytesOf(code, width, height);
    require(outputSize >= 0 && imageBytes <= static_cast<std::uint64_t>(outputSize), "image fits its buffer");

    // Whole-buffer comparisons go through memcmp: compared byte by byte in
    // here, every comparison would be traced for coverage.
    const auto outputBytes = static_cast<std::size_t>(outputSize);
    const auto image = static_cast<std::size_t>(imageBytes);
    std::vector<std::uint8_t> zeros(outputBytes, 0x00);
    std::vector<std::uint8_t> ones(outputBytes, 0xff);
    decoder(zeros, payload, width, height);
    decoder(ones, payload, width, height);
    require(sameBytes(zeros.data(), ones.data(), image), "every image byte written");
    const std::vector<std::uint8_t> untouchedZeros(outputBytes - image, 0x00), untouchedOnes(outputBytes - image, 0xff);
    require(sameBytes(zeros.data() + image, untouchedZeros.data(), outputBytes - image) &&
                sameBytes(ones.data() + image, untouchedOnes.data(), outputBytes - image),
            "padding behind the image untouched");

    if (image > 0) {
        const std::vector<std::uint8_t> pattern(image - 1, 0x5a);
        std::vector<std::uint8_t> tooSmall = pattern;
        decoder(tooSmall, payload, width, height);
        require(tooSmall == pattern, "a buffer too small left as it was");
    }

    require(fontsheet::decodeAndWrite(code, width, height, payload, discardedImage), "image written");
    return 0;
}
