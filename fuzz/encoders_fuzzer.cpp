// The tile encoders on arbitrary images: byte 0 picks the format, bytes 1
// and 2 the width and height (1 to 48), byte 3 how the pixels are made; then
// the payload the image is encoded over (zero where the input ends), then
// the pixels: RGBA, 4 bytes a pixel, or (byte 3 odd) the payload's own
// pixels with edits of 6 bytes each (x, y, red, green, blue, alpha).
// Besides the sanitizers' checks:
//   - every pixel shows exactly unless counted as inexact or unstored, and a
//     pixel a raster format holds always shows exactly;
//   - what the encoded payload shows encodes to that very payload, with
//     nothing lost, and so does what the original payload shows;
//   - what any payload shows, encoded over a blank payload, comes back
//     exactly and without the block compressor (every block the decoder can
//     show has an exact palette).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_environment.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_encoders.hpp"
#include "sheets/pixel_conversion.hpp"

namespace {

using namespace fontsheet;

void require(bool condition, const char* broken) {
    if (condition) return;
    std::fprintf(stderr, "encoder check failed: %s\n", broken);
    std::abort();
}

bool isGrey(std::uint8_t code) { return code == 0 || code == 1; }

bool holds(std::uint8_t code, RgbaPixel shown, RgbaPixel wanted) {
    if (isGrey(code)) shown.alpha = wanted.alpha;
    return shown == wanted;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fontsheet::fuzzing::prepareFuzzingProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fontsheet::fuzzing::enterPrivateDirectory();
    if (size < 4) return 0;
    const auto code = static_cast<std::uint8_t>(textureFormats[data[0] % std::size(textureFormats)].format);
    const std::uint32_t width = data[1] % 48 + 1, height = data[2] % 48 + 1;
    const bool editsOfThePayload = data[3] % 2 == 1;
    std::size_t at = 4;
    const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

    DdsPixelFormat scratch{};
    std::vector<std::uint8_t> original(static_cast<std::size_t>(setPixelFormat(code, width, height, scratch)));
    for (auto& byte : original) byte = next();
    const std::vector<RgbaPixel> originalPixels = exportedRgbaPixels(code, width, height, original);
    require(originalPixels.size() == std::size_t{width} * height, "the export shows every pixel");

    std::vector<RgbaPixel> pixels(originalPixels.size());
    if (editsOfThePayload) {
        pixels = originalPixels;
        while (at + 6 <= size) {
            const std::uint32_t x = next() % width, y = next() % height;
            pixels[y * width + x] = {next(), next(), next(), next()};
        }
    } else {
        for (RgbaPixel& pixel : pixels) pixel = {next(), next(), next(), next()};
    }

    std::vector<std::uint8_t> payload = original;
    EncodingLosses losses;
    require(encodeImage(code, width, height, pixels, payload, losses), "a supported code is encoded");
    require(payload.size() == original.size(), "the payload keeps its size");
    const std::vector<RgbaPixel> shown = exportedRgbaPixels(code, width, height, payload);
    std::uint64_t differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (holds(code, shown[i], pixels[i])) continue;
        ++differing;
        if (code != 14)
            require(!holds(code, pixelOfTexel(code, texelOfPixel(code, pixels[i])), pixels[i]),
                    "a pixel the format holds shows exactly");
    }
    require(differing == losses.inexactPixels + losses.unstoredPixels, "every differing pixel is counted");
    require(code == 14 || (losses.unstoredPixels == 0 && losses.approximatedBlocks == 0), "raster tiles are stored");
    require(losses.alphaDropped ==
                (isGrey(code) && std::any_of(pixels.begin(), pixels.end(), [](RgbaPixel p) { return p.alpha != 255; })),
            "dropped alpha is told exactly when there was some");

    for (const auto* source : {&payload, &original}) {
        std::vector<std::uint8_t> again = *source;
        EncodingLosses none;
        encodeImage(code, width, height, exportedRgbaPixels(code, width, height, *source), again, none);
        require(again == *source, "what a payload shows encodes to that payload");
        require(none == EncodingLosses{}, "and loses nothing");
    }

    std::vector<std::uint8_t> blank(original.size(), 0);
    EncodingLosses exact;
    encodeImage(code, width, height, originalPixels, blank, exact);
    require(exact == EncodingLosses{}, "every pixel a payload shows has an exact encoding");
    require(exportedRgbaPixels(code, width, height, blank) == originalPixels, "and it shows the same pixels");
    return 0;
}
