// How near CMPR keeps edited glyph sheets: each PNG given, read as the
// import reads a page, is encoded as the import encodes it (an exact palette
// where one exists, else libsquish's cluster fit) and, for comparison, by
// libsquish's cluster fit alone and with its weighting by alpha, then
// decoded by the program's own decoder and PNG conversion. The reference is the sheet with its alpha kept at the
// 128 threshold (alpha below 128 is transparent black, the rest opaque),
// which is all a CMPR texel can hold; PSNR over the four channels.
// The same program is built for Linux and for Windows (under Wine), and the
// digest of the encoded payload shows whether both builds encode alike.
//
//   build/release/tools/fontsheet_make_quality_sheets build/quality
//   cmake --build --preset release --target fontsheet_cmpr_quality
//   build/release/bench/fontsheet_cmpr_quality build/quality/*.png

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <squish.h>

#include "glyphs/texture_format.hpp"
#include "glyphs/tile_encoders.hpp"
#include "png/png_reader.hpp"
#include "sheets/pixel_conversion.hpp"

namespace {

using namespace fontsheet;

constexpr auto cmpr = static_cast<std::uint8_t>(TextureFormat::CMPR);

struct Sheet {
    std::uint32_t width = 0, height = 0;
    std::vector<RgbaPixel> pixels;
};

RgbaPixel thresholded(RgbaPixel pixel) {
    return pixel.alpha < 128 ? RgbaPixel{0, 0, 0, 0} : RgbaPixel{pixel.red, pixel.green, pixel.blue, 255};
}

double psnr(const std::vector<RgbaPixel>& reference, const std::vector<RgbaPixel>& shown) {
    double squares = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const auto difference = [](int a, int b) { return double(a - b) * (a - b); };
        squares += difference(reference[i].red, shown[i].red) + difference(reference[i].green, shown[i].green) +
                   difference(reference[i].blue, shown[i].blue) + difference(reference[i].alpha, shown[i].alpha);
    }
    const double meanSquare = squares / (4.0 * reference.size());
    return meanSquare == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / meanSquare);
}

// DXT1 blocks in row order (the DDS image's layout) as the PNG export shows them.
std::vector<RgbaPixel> shownBlocks(const Sheet& sheet, const std::vector<std::uint8_t>& blocks) {
    PixelImage image{sheet.width, sheet.height, 4,
                     std::vector<std::uint8_t>(std::size_t{sheet.width} * sheet.height * 4)};
    convertBand(cmpr, 0, sheet.height, blocks, image);
    std::vector<RgbaPixel> pixels(std::size_t{sheet.width} * sheet.height);
    std::memcpy(pixels.data(), image.pixels.data(), image.pixels.size());
    return pixels;
}

// libsquish alone, block by block in row order.
std::vector<std::uint8_t> squishBlocks(const Sheet& sheet, int flags) {
    std::vector<std::uint8_t> blocks;
    for (std::uint32_t top = 0; top < sheet.height; top += 4) {
        for (std::uint32_t left = 0; left < sheet.width; left += 4) {
            squish::u8 rgba[64];
            for (unsigned i = 0; i < 16; ++i)
                std::memcpy(rgba + 4 * i, &sheet.pixels[(top + i / 4) * sheet.width + left + i % 4], 4);
            squish::u8 block[8];
            squish::CompressMasked(rgba, 0xffff, block, squish::kDxt1 | flags);
            blocks.insert(blocks.end(), block, block + 8);
        }
    }
    return blocks;
}

std::uint64_t digestOf(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ULL;
    return hash;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fontsheet_cmpr_quality SHEET.png...\n");
        return 2;
    }
    std::printf("%-28s %8s %8s %8s %8s %9s  %s\n", "sheet", "import", "cluster", "by-alpha", "difference", "approx.",
                "payload digest");
    for (int argument = 1; argument < argc; ++argument) {
        // The size from the PNG's header, then the page read as the import reads it.
        std::uint8_t header[24] = {};
        std::ifstream(argv[argument], std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
        const auto bigEndian32 = [&](int at) {
            return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
                   std::uint32_t{header[at + 2]} << 8 | header[at + 3];
        };
        Sheet sheet{bigEndian32(16), bigEndian32(20), {}};
        MaybeFailure failure;
        PngPageFacts facts;
        sheet.pixels.resize(std::size_t{sheet.width} * sheet.height);
        const std::span<std::uint8_t> rgba(reinterpret_cast<std::uint8_t*>(sheet.pixels.data()),
                                           sheet.pixels.size() * 4);
        if (sheet.width % 8 != 0 || sheet.height % 8 != 0 || sheet.width > 8192 || sheet.height > 8192 ||
            (failure = readPngImage(argv[argument], argv[argument], sheet.width, sheet.height, rgba, facts))) {
            std::fprintf(stderr, "%s: not a PNG whose sides are multiples of 8 up to 8192 %s\n", argv[argument],
                         failure ? failure->message.c_str() : "");
            return 1;
        }
        std::vector<RgbaPixel> reference;
        for (const RgbaPixel pixel : sheet.pixels) reference.push_back(thresholded(pixel));

        DdsPixelFormat scratch{};
        std::vector<std::uint8_t> payload(
            static_cast<std::size_t>(setPixelFormat(cmpr, sheet.width, sheet.height, scratch)), 0);
        EncodingLosses losses;
        encodeImage(cmpr, sheet.width, sheet.height, sheet.pixels, payload, losses);
        const double imported = psnr(reference, exportedRgbaPixels(cmpr, sheet.width, sheet.height, payload));
        const double cluster = psnr(reference, shownBlocks(sheet, squishBlocks(sheet, squish::kColourClusterFit)));
        const double byAlpha =
            psnr(reference,
                 shownBlocks(sheet, squishBlocks(sheet, squish::kColourClusterFit | squish::kWeightColourByAlpha)));
        std::string name = argv[argument];
        name = name.substr(name.find_last_of("/\\") + 1);
        const std::uint64_t blockCount = std::uint64_t{sheet.width} * sheet.height / 16;
        std::printf("%-28s %8.2f %8.2f %8.2f %+8.2f %8.1f%%  %016llx\n", name.c_str(), imported, cluster, byAlpha,
                    imported - cluster, 100.0 * double(losses.approximatedBlocks) / double(blockCount),
                    static_cast<unsigned long long>(digestOf(payload)));
    }
    std::printf(
        "PSNR in dB against the sheet with alpha at the 128 threshold; approx.: blocks no exact palette fits\n");
    return 0;
}
