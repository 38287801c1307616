#include "tools/sample_fonts.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/dxt1_block_encoding.hpp"
#include "tools/glyph_rendering.hpp"
#include "tools/stand_in_builders.hpp"
#include "support/glyph_blocks.hpp"
#include "support/program_runner.hpp"

namespace fontsheet::tools {
namespace {

using testing::appendBigEndian16;
using testing::Bytes;
using testing::FontWriter;

enum TextureFormatCode : std::uint16_t { i4 = 0, i8 = 1, ia4 = 2, ia8 = 3, rgb565 = 4, rgb5a3 = 5, cmpr = 14 };

// Straight (not premultiplied) colour; alpha is the glyph's coverage.
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
    Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Where opaque formats show no glyph.
constexpr Rgb8 background = {16, 24, 48};

std::vector<int> glyphCodes(GlyphOrder order) {
    std::vector<int> codes;
    const auto addRange = [&codes](int first, int last) {
        for (int code = first; code <= last; ++code) codes.push_back(code);
    };
    switch (order) {
        case GlyphOrder::codeOrder: addRange(firstPrintableCode, lastPrintableCode); break;
        case GlyphOrder::lettersFirst:
            addRange('A', 'Z');
            addRange('a', 'z');
            addRange('0', '9');
            break;
        case GlyphOrder::digitsFirst:
            addRange('0', '9');
            addRange('A', 'Z');
            addRange('a', 'z');
            break;
    }
    for (int code = firstPrintableCode; code <= lastPrintableCode; ++code) {
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    return codes;
}

// A rainbow across the font, so neighbouring glyphs are told apart.
Rgba glyphColour(std::uint16_t format, int glyphIndex, int glyphCount) {
    if (format == i4 || format == i8 || format == ia4 || format == ia8) return {255, 255, 255, 0};
    const double hue = 6.0 * glyphIndex / glyphCount;
    const double saturation = 0.6;
    const auto channel = [&](double offset) {
        const double distance = std::fabs(std::fmod(hue + offset, 6.0) - 3.0);
        const double ramp = std::clamp(distance - 1.0, 0.0, 1.0);
        return static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - saturation + saturation * ramp)));
    };
    return {channel(0.0), channel(4.0), channel(2.0), 0};
}

int sheetCountFor(const SampleDescription& sample, int glyphCount) {
    const int perSheet = sample.glyphsPerRow * sample.rowsPerSheet;
    return (glyphCount + perSheet - 1) / perSheet;
}

// Draws every glyph into its cell, the pen centred on the cell, the line of
// text centred vertically; returns the width entry of each glyph: the span
// of its advance and its ink together.
std::vector<WidthEntryBytes> drawGlyphs(const SampleDescription& sample, const RenderedTypeface& typeface,
                                   const std::vector<int>& codes, Image& image) {
    const int sheetHeight = sample.cellHeight * sample.rowsPerSheet;
    const int perSheet = sample.glyphsPerRow * sample.rowsPerSheet;
    const int baseline = (sample.cellHeight - typeface.ascender - typeface.descender) / 2 + typeface.ascender;
    const int glyphCount = static_cast<int>(codes.size());
    std::vector<WidthEntryBytes> widths;
    for (int index = 0; index < glyphCount; ++index) {
        const GlyphBitmap& glyph = typeface.glyphs[static_cast<std::size_t>(codes[static_cast<std::size_t>(index)] -
                                                                            firstPrintableCode)];
        const int inSheet = index % perSheet;
        const int cellLeft = (inSheet % sample.glyphsPerRow) * sample.cellWidth;
        const int cellTop = (index / perSheet) * sheetHeight + (inSheet / sample.glyphsPerRow) * sample.cellHeight;
        const int pen = std::max(0, (sample.cellWidth - glyph.advance) / 2);
        const Rgba colour = glyphColour(sample.textureFormat, index, glyphCount);
        for (int y = 0; y < glyph.height; ++y) {
            const int cellY = baseline - glyph.bearingY + y;
            if (cellY < 0 || cellY >= sample.cellHeight) continue;
            for (int x = 0; x < glyph.width; ++x) {
                const int cellX = pen + glyph.bearingX + x;
                if (cellX < 0 || cellX >= sample.cellWidth) continue;
                Rgba pixel = colour;
                pixel.alpha = glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)];
                if (sample.textureFormat == ia4 || sample.textureFormat == ia8) {
                    // Intensity fades from white at the top of the cell to grey at its foot.
                    const auto shade = static_cast<std::uint8_t>(255 - 128 * cellY / sample.cellHeight);
                    pixel.red = pixel.green = pixel.blue = shade;
                }
                image.at(cellLeft + cellX, cellTop + cellY) = pixel;
            }
        }
        const int left = std::clamp(pen + std::min(0, glyph.bearingX), 0, int{sample.cellWidth});
        const int right = std::clamp(pen + std::max(glyph.advance, glyph.bearingX + glyph.width), left,
                                     int{sample.cellWidth});
        widths.push_back({static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(right - left)});
    }
    return widths;
}

std::uint8_t quantise(unsigned value, unsigned levels) { return static_cast<std::uint8_t>((value * levels + 127) / 255); }

Rgb8 overBackground(const Rgba& pixel) {
    const auto blend = [&](std::uint8_t front, std::uint8_t back) {
        return static_cast<std::uint8_t>((front * pixel.alpha + back * (255 - pixel.alpha) + 127) / 255);
    };
    return {blend(pixel.red, background.red), blend(pixel.green, background.green), blend(pixel.blue, background.blue)};
}

// The 16-bit texel: opaque 5:5:5 where the glyph covers the pixel fully,
// else 3-bit alpha with 4:4:4 colour. Alpha 7 is left to the opaque form.
std::uint16_t rgb5a3Texel(const Rgba& pixel) {
    if (pixel.alpha == 255) {
        return static_cast<std::uint16_t>(0x8000 | ((pixel.red >> 3) << 10) | ((pixel.green >> 3) << 5) | (pixel.blue >> 3));
    }
    const unsigned alpha = std::min(6u, unsigned{quantise(pixel.alpha, 7)});
    if (alpha == 0) return 0;
    return static_cast<std::uint16_t>((alpha << 12) | ((pixel.red >> 4) << 8) | ((pixel.green >> 4) << 4) | (pixel.blue >> 4));
}

// The image in the pixel layout of the converted sheets: what the program
// writes behind the image header.
Bytes convertedPixels(std::uint16_t format, const Image& image) {
    Bytes bytes;
    if (format == cmpr) {
        std::vector<Rgb8> raster;
        for (const Rgba& pixel : image.pixels) raster.push_back(overBackground(pixel));
        return encodeDxt1Image(raster, image.width, image.height);
    }
    for (const Rgba& pixel : image.pixels) {
        switch (format) {
            case i4: bytes.push_back(static_cast<std::uint8_t>(quantise(pixel.alpha, 15) * 17)); break;
            case i8: bytes.push_back(pixel.alpha); break;
            case ia4:
                bytes.push_back(static_cast<std::uint8_t>((quantise(pixel.alpha, 15) << 4) | quantise(pixel.red, 15)));
                break;
            case ia8:
                bytes.push_back(pixel.red);
                bytes.push_back(pixel.alpha);
                break;
            case rgb565: {
                const Rgb8 colour = overBackground(pixel);
                const auto value = static_cast<std::uint16_t>(((colour.red >> 3) << 11) | ((colour.green >> 2) << 5) |
                                                              (colour.blue >> 3));
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(value >> 8));
                break;
            }
            case rgb5a3: {
                const std::uint16_t texel = rgb5a3Texel(pixel);
                unsigned alpha = 255, red = 0, green = 0, blue = 0;
                if (texel & 0x8000) {
                    const auto widen5 = [](unsigned n) { return (n << 3) | (n >> 2); };
                    red = widen5((texel >> 10) & 0x1F);
                    green = widen5((texel >> 5) & 0x1F);
                    blue = widen5(texel & 0x1F);
                } else {
                    const unsigned a = (texel >> 12) & 7;
                    alpha = (a << 5) | (a << 2) | (a >> 1);
                    red = ((texel >> 8) & 0xF) * 17;
                    green = ((texel >> 4) & 0xF) * 17;
                    blue = (texel & 0xF) * 17;
                }
                bytes.insert(bytes.end(), {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                                           static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(alpha)});
                break;
            }
            default: throw std::runtime_error("no sample for texture format " + std::to_string(format));
        }
    }
    return bytes;
}


void addLinearMap(FontWriter& font, int firstCode, int lastCode) {
    font.block("MAP1", mapBlockBody(0, static_cast<std::uint16_t>(firstCode), static_cast<std::uint16_t>(lastCode), 0, {}));
}

void addTableMap(FontWriter& font, const std::vector<int>& codes, int firstCode, int lastCode) {
    Bytes entries;
    for (int code = firstCode; code <= lastCode; ++code) {
        appendBigEndian16(entries, static_cast<std::uint32_t>(std::find(codes.begin(), codes.end(), code) - codes.begin()));
    }
    font.block("MAP1", mapBlockBody(2, static_cast<std::uint16_t>(firstCode), static_cast<std::uint16_t>(lastCode),
                                    static_cast<std::uint16_t>(lastCode - firstCode + 1), entries));
}

void addSparseMap(FontWriter& font, const std::vector<int>& codes, int firstCode, int lastCode) {
    Bytes entries;
    std::uint16_t count = 0;
    for (std::size_t glyph = 0; glyph < codes.size(); ++glyph) {
        if (codes[glyph] < firstCode || codes[glyph] > lastCode) continue;
        appendBigEndian16(entries, static_cast<std::uint32_t>(codes[glyph]));
        appendBigEndian16(entries, static_cast<std::uint32_t>(glyph));
        ++count;
    }
    font.block("MAP1", mapBlockBody(3, static_cast<std::uint16_t>(firstCode), static_cast<std::uint16_t>(lastCode), count,
                                    entries));
}

// Font information the program passes over: the typeface and its size as text.
Bytes informationBlockBody(const SampleDescription& sample) {
    Bytes body = testing::bytesOf(sample.typefaceName + ' ' + std::to_string(sample.pixelSize) + "px");
    body.resize((body.size() + 8) / 8 * 8, 0);
    return body;
}

}  // namespace

const std::vector<SampleDescription>& sampleDescriptions() {
    static const std::vector<SampleDescription> samples = {
        {"i4.fsh", "DejaVuSans.ttf", "DejaVu Sans", 14, i4, 16, 20, 8, 4, GlyphOrder::codeOrder, MapScheme::linear},
        {"i8.fsh", "DejaVuSerif.ttf", "DejaVu Serif", 14, i8, 16, 20, 8, 4, GlyphOrder::lettersFirst, MapScheme::table},
        {"ia4.fsh", "DejaVuSansMono.ttf", "DejaVu Sans Mono", 14, ia4, 16, 20, 8, 4, GlyphOrder::digitsFirst,
         MapScheme::sparse},
        {"ia8.fsh", "DejaVuSans-Bold.ttf", "DejaVu Sans Bold", 14, ia8, 16, 20, 8, 4, GlyphOrder::codeOrder,
         MapScheme::mixed},
        {"rgb565.fsh", "DejaVuSans.ttf", "DejaVu Sans", 14, rgb565, 16, 20, 8, 4, GlyphOrder::codeOrder,
         MapScheme::linear},
        {"rgb5a3.fsh", "DejaVuSerif-Bold.ttf", "DejaVu Serif Bold", 14, rgb5a3, 16, 20, 8, 4, GlyphOrder::digitsFirst,
         MapScheme::sparse},
        {"cmpr.fsh", "DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono Bold", 14, cmpr, 16, 20, 8, 4,
         GlyphOrder::lettersFirst, MapScheme::table},
    };
    return samples;
}

Bytes buildSampleFont(const SampleDescription& sample, const std::filesystem::path& typefaceDirectory) {
    const RenderedTypeface typeface = renderPrintableAscii(typefaceDirectory / sample.typefaceFile, sample.pixelSize);
    const std::vector<int> codes = glyphCodes(sample.order);
    const int glyphCount = static_cast<int>(codes.size());
    const int sheetCount = sheetCountFor(sample, glyphCount);
    const int sheetWidth = sample.cellWidth * sample.glyphsPerRow;
    const int sheetHeight = sample.cellHeight * sample.rowsPerSheet;

    Image image{sheetWidth, sheetHeight * sheetCount, {}};
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    const std::vector<WidthEntryBytes> widths = drawGlyphs(sample, typeface, codes, image);
    const Bytes converted = convertedPixels(sample.textureFormat, image);

    testing::GlyphBlockFields glyphFields;
    glyphFields.lastGlyph = static_cast<std::uint32_t>(glyphCount - 1);
    glyphFields.cellWidth = sample.cellWidth;
    glyphFields.cellHeight = sample.cellHeight;
    glyphFields.textureFormat = sample.textureFormat;
    glyphFields.glyphsPerRow = sample.glyphsPerRow;
    glyphFields.rowsPerSheet = sample.rowsPerSheet;
    glyphFields.sheetWidth = static_cast<std::uint16_t>(sheetWidth);
    glyphFields.sheetHeight = static_cast<std::uint16_t>(sheetHeight);

    FontWriter font;
    font.block("INF1", informationBlockBody(sample));
    font.block("WID1", widthBlockBody(widths));
    font.block("GLY1", testing::glyphBlockBody(glyphFields, tiledPayload(sample.textureFormat, converted, image.width,
                                                                          image.height)));
    switch (sample.maps) {
        case MapScheme::linear: addLinearMap(font, firstPrintableCode, lastPrintableCode); break;
        case MapScheme::table: addTableMap(font, codes, firstPrintableCode, lastPrintableCode); break;
        case MapScheme::sparse: addSparseMap(font, codes, firstPrintableCode, lastPrintableCode); break;
        case MapScheme::mixed:
            addLinearMap(font, 32, 63);
            addTableMap(font, codes, 64, 95);
            addSparseMap(font, codes, 96, lastPrintableCode);
            break;
    }
    return font.bytes();
}

void writeSampleFonts(const std::filesystem::path& directory, const std::filesystem::path& typefaceDirectory) {
    std::filesystem::create_directories(directory);
    for (const SampleDescription& sample : sampleDescriptions()) {
        testing::writeFile(directory / sample.fileName, buildSampleFont(sample, typefaceDirectory));
    }
}

}  // namespace fontsheet::tools
