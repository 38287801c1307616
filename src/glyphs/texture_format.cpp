/*
 * Looks a format code up in the format table and turns that row's rounding and bit counts into
 * byte sizes. Payload and padded output share one rounded area and differ only in bits per texel;
 * the unpadded size rounds to output blocks alone.
 */
#include "glyphs/texture_format.hpp"

#include <cstring>

namespace fontsheet {
namespace {

// The image's texels rounded up to what the payload (and the padded output) holds.
std::uint64_t roundedArea(const TextureFormatFacts& facts, std::uint32_t width, std::uint32_t height) {
    return roundUp(width, facts.payloadRoundWidth) * roundUp(height, facts.payloadRoundHeight);
}

}  // namespace

bool isSupportedTextureFormat(std::uint8_t code) { return factsOf(code) != nullptr; }

std::string_view textureFormatName(std::uint32_t code) {
    // The lookup ignores the high bits, so 0x010e is CMPR too.
    const TextureFormatFacts* facts = factsOf(code);
    return facts != nullptr ? facts->name : "unsupported";
}

std::int64_t payloadSizeOf(std::uint32_t code, std::uint32_t width, std::uint32_t height) {
    const TextureFormatFacts* facts = factsOf(code);
    if (facts == nullptr) return -1;
    // Divides exactly, since even 4 x 4 texels at 4 bits make 8 bytes.
    return static_cast<std::int64_t>(roundedArea(*facts, width, height) * facts->payloadBitsPerTexel / 8);
}

std::int64_t outputSizeOf(std::uint32_t code, std::uint32_t width, std::uint32_t height) {
    const TextureFormatFacts* facts = factsOf(code);
    if (facts == nullptr) return -1;
    // RGB5A3 doubles here: 5 x 5 rounds to 8 x 8, 256 bytes from a 128-byte payload.
    return static_cast<std::int64_t>(roundedArea(*facts, width, height) * facts->outputBitsPerPixel / 8);
}

std::uint64_t imageBytesOf(std::uint8_t code, std::uint32_t width, std::uint32_t height) {
    const TextureFormatFacts* facts = factsOf(code);
    if (facts == nullptr) return 0;
    const std::uint64_t blockPixels = std::uint64_t{facts->outputBlockWidth} * facts->outputBlockHeight;
    // For 5 x 5, I8 gives 25 of 64 padded bytes; CMPR gives 2 x 2 blocks, 32 bytes.
    return (std::uint64_t{width} + facts->outputBlockWidth - 1) / facts->outputBlockWidth *
           ((std::uint64_t{height} + facts->outputBlockHeight - 1) / facts->outputBlockHeight) * blockPixels *
           facts->outputBitsPerPixel / 8;
}

}  // namespace fontsheet
