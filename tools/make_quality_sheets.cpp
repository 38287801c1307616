// Glyph sheets for the CMPR quality measurement (bench/cmpr_quality.cpp):
// printable ASCII rendered from DejaVu typefaces at several sizes, as PNG
// files of 8-bit RGBA in three kinds:
//   grey-on-black.png         coverage as grey, opaque
//   colour-on-opaque.png      coloured glyphs over a dark opaque ground
//   colour-on-transparent.png coloured glyphs, coverage as alpha, the ground
//                             transparent black
// Run from anywhere: fontsheet_make_quality_sheets DIR [TYPEFACE_DIRECTORY]

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "png/png_file.hpp"
#include "tools/glyph_rendering.hpp"

namespace {

using namespace fontsheet;

// A multiple of 4, so the sheet splits into whole 4 x 4 blocks, 128 to a side.
constexpr std::uint32_t sheetSize = 512;

// Decides both the ground a sheet starts with and how coverage is turned into pixels.
enum class Kind { greyOnBlack, colourOnOpaque, colourOnTransparent };

// A hue per glyph, so neighbouring blocks hold different colours.
std::array<std::uint8_t, 3> glyphColour(int index) {
    static constexpr std::array<std::array<std::uint8_t, 3>, 6> colours = {
        {{255, 64, 32}, {255, 220, 40}, {60, 220, 90}, {40, 200, 255}, {120, 90, 255}, {255, 90, 200}}};
    // Starts over after six glyphs: index 7 takes entry 1.
    return colours[static_cast<std::size_t>(index) % colours.size()];
}

// Lays the ground, then sets glyphs in lines from the top left, face by face and size by size,
// until one no longer fits. Positions do not depend on `kind`, so the three sheets show the same
// glyphs in the same places.
PixelImage renderSheet(const std::filesystem::path& typefaces, Kind kind) {
    PixelImage image{sheetSize, sheetSize, 4, std::vector<std::uint8_t>(std::size_t{sheetSize} * sheetSize * 4, 0)};
    constexpr std::array<std::uint8_t, 3> ground = {16, 24, 48};
    for (std::uint32_t i = 0; i < sheetSize * sheetSize; ++i) {
        std::uint8_t* pixel = image.pixels.data() + 4 * i;
        // Copies three channels; alpha is set on the next line for all kinds. The other grounds
        // stay at the zeros the image was made with.
        if (kind == Kind::colourOnOpaque) std::copy(ground.begin(), ground.end(), pixel);
        pixel[3] = kind == Kind::colourOnTransparent ? 0 : 255;
    }
    std::uint32_t penX = 0, penY = 0, lineHeight = 0;
    int glyphIndex = 0;
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf", "DejaVuSans-Bold.ttf"}) {
        for (const int pixelSize : {11, 14, 18, 24, 32}) {
            const auto rendered = tools::renderPrintableAscii(typefaces / face, pixelSize);
            for (const auto& glyph : rendered.glyphs) {
                const auto width = static_cast<std::uint32_t>(glyph.width),
                           height = static_cast<std::uint32_t>(glyph.height);
                // Counts the gap of two pixels too: at 500, a glyph 11 wide would need 513 and
                // moves to the next line.
                if (penX + width + 2 > sheetSize) {
                    penX = 0;
                    penY += lineHeight + 2;
                    lineHeight = 0;
                }
                // The usual end: the sheet is full, and the faces and sizes still to come are not
                // rendered.
                if (penY + height > sheetSize) return image;
                // Counts blank glyphs as well, so a space uses up a colour.
                const auto colour = glyphColour(glyphIndex++);
                for (std::uint32_t y = 0; y < height; ++y) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        const unsigned coverage = glyph.coverage[y * width + x];
                        std::uint8_t* pixel = image.row(penY + y) + 4 * (penX + x);
                        switch (kind) {
                        case Kind::greyOnBlack:
                            pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(coverage);
                            break;
                        case Kind::colourOnOpaque:
                            // Adding 127 rounds to nearest: 255 over 16 at coverage 128 gives
                            // 34799 / 255 = 136, where truncation alone gives 135.
                            for (int c = 0; c < 3; ++c)
                                pixel[c] = static_cast<std::uint8_t>(
                                    (colour[c] * coverage + ground[c] * (255 - coverage) + 127) / 255);
                            break;
                        case Kind::colourOnTransparent:
                            // Leaves the switch, not the loop: an uncovered pixel stays
                            // transparent black instead of taking the glyph's colour at alpha 0.
                            if (coverage == 0) break;
                            std::copy(colour.begin(), colour.end(), pixel);
                            pixel[3] = static_cast<std::uint8_t>(coverage);
                            break;
                        }
                    }
                }
                penX += width + 2;
                // The tallest glyph of the line decides how far the next line moves down.
                lineHeight = std::max(lineHeight, height);
            }
        }
    }
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::cerr << "usage: fontsheet_make_quality_sheets DIR [TYPEFACE_DIRECTORY]\n";
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    const std::filesystem::path typefaces = argc > 2 ? argv[2] : FONTSHEET_TYPEFACE_DIRECTORY;
    try {
        std::filesystem::create_directories(directory);
        // The first element spells out std::pair so that the list's type can be deduced; the bare
        // braces after it have no type of their own.
        for (const auto& [kind, name] : {std::pair{Kind::greyOnBlack, "grey-on-black.png"},
                                         {Kind::colourOnOpaque, "colour-on-opaque.png"},
                                         {Kind::colourOnTransparent, "colour-on-transparent.png"}}) {
            const PixelImage image = renderSheet(typefaces, kind);
            // writePngFile returns its failure, which is thrown here to share the handler below.
            // The first failure ends the run, and sheets already written stay.
            if (const MaybeFailure failure = writePngFile(directory / name, image, 0, image.height))
                throw std::runtime_error(failure->message);
        }
    } catch (const std::exception& failure) {
        std::cerr << "fontsheet_make_quality_sheets: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
