/*
 * Turns typefaces into complete sample fonts, and into bare sheet payloads for other tools.
 * buildSampleFont renders the typeface, settles the glyph order, draws all glyphs into one image
 * with the sheets stacked downwards, converts that to the texture format's layout and wraps it in
 * blocks. A code's position in the list from glyphCodes is its glyph index, and drawing, widths
 * and maps must all use the same list. glyphSheetPayload shares the drawing and conversion but
 * skips the font around them.
 */
#include "tools/sample_fonts.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "glyphs/tile_decoders.hpp"
#include "glyphs/tile_encoders.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"
#include "tools/glyph_rendering.hpp"

namespace fontsheet::tools {
namespace {

using testing::appendBigEndian16;
using testing::Bytes;
using testing::FontWriter;

// Straight (not premultiplied) colour; alpha is the glyph's coverage.
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
};

// Rows from the top, without padding. `pixels` must be resized to width times height before at()
// is used, which does no bounds check; new pixels are transparent black.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
    Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Where opaque formats show no glyph.
constexpr RgbaPixel background = {16, 24, 48, 255};

// Puts the favoured ranges first, then appends the printable codes still absent, ascending.
// Whatever the order, the list holds all 95 codes once. With lettersFirst, 'A' is glyph 0, 'a' 26,
// '0' 52 and the space 62.
std::vector<int> glyphCodes(GlyphOrder order) {
    std::vector<int> codes;
    const auto addRange = [&codes](int first, int last) {
        for (int code = first; code <= last; ++code) codes.push_back(code);
    };
    switch (order) {
    case GlyphOrder::codeOrder:
        addRange(firstPrintableCode, lastPrintableCode);
        break;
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
        // The search keeps codes from entering twice; after codeOrder it finds them all and adds
        // nothing.
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    return codes;
}

// A rainbow across the font, so neighbouring glyphs are told apart.
Rgba glyphColour(TextureFormat format, int glyphIndex, int glyphCount) {
    // These formats hold no colour, so the glyph is white. Alpha is 0 here and in the result below
    // because drawGlyphs replaces it with the coverage.
    if (format == TextureFormat::I4 || format == TextureFormat::I8 || format == TextureFormat::IA4 ||
        format == TextureFormat::IA8) {
        return {255, 255, 255, 0};
    }
    // From 0 up to but not including 6, so the last glyph does not come round to the first one's
    // red.
    const double hue = 6.0 * glyphIndex / glyphCount;
    const double saturation = 0.6;
    // Each channel is the same ramp at a shifted hue: full within one step of its peak, falling
    // over the next, then flat. Hue 0 gives red a distance of 3 and so 255, while green and blue
    // have a distance of 1, a ramp of 0 and the floor of 255 * 0.4 = 102.
    const auto channel = [&](double offset) {
        const double distance = std::fabs(std::fmod(hue + offset, 6.0) - 3.0);
        const double ramp = std::clamp(distance - 1.0, 0.0, 1.0);
        return static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - saturation + saturation * ramp)));
    };
    return {channel(0.0), channel(4.0), channel(2.0), 0};
}

// Rounds up so that a partly filled sheet counts: 95 glyphs at 32 a sheet give 126 / 32 = 3. Both
// grid sides must be above zero.
int sheetCountFor(const SampleDescription& sample, int glyphCount) {
    const int perSheet = sample.glyphsPerRow * sample.rowsPerSheet;
    return (glyphCount + perSheet - 1) / perSheet;
}

// Draws every glyph into its cell, the pen centred on the cell, the line of
// text centred vertically; returns the width entry of each glyph: the span
// of its advance and its ink together.
std::vector<testing::OffsetWidth> drawGlyphs(const SampleDescription& sample, const RenderedTypeface& typeface,
                                             const std::vector<int>& codes, Image& image) {
    const int sheetHeight = sample.cellHeight * sample.rowsPerSheet;
    const int perSheet = sample.glyphsPerRow * sample.rowsPerSheet;
    // Splits the spare height evenly, then goes down by the ascender: a cell of 20 with ascender
    // 13 and descender 4 puts the baseline at 1 + 13 = 14.
    const int baseline = (sample.cellHeight - typeface.ascender - typeface.descender) / 2 + typeface.ascender;
    const int glyphCount = static_cast<int>(codes.size());
    std::vector<testing::OffsetWidth> widths;
    for (int index = 0; index < glyphCount; ++index) {
        // Two numberings meet here: the rendered glyphs are in code order, while `index` counts in
        // the font's order and chooses the cell.
        const GlyphBitmap& glyph =
            typeface.glyphs[static_cast<std::size_t>(codes[static_cast<std::size_t>(index)] - firstPrintableCode)];
        const int inSheet = index % perSheet;
        const int cellLeft = (inSheet % sample.glyphsPerRow) * sample.cellWidth;
        // Sheets follow each other downwards in the image. With 8 x 4 cells of 16 x 20, glyph 45
        // is number 13 on the second sheet: left 5 * 16 = 80, top 80 + 20 = 100.
        const int cellTop = (index / perSheet) * sheetHeight + (inSheet / sample.glyphsPerRow) * sample.cellHeight;
        // An advance wider than the cell starts at the left edge instead of outside it.
        const int pen = std::max(0, (sample.cellWidth - glyph.advance) / 2);
        const Rgba colour = glyphColour(sample.textureFormat, index, glyphCount);
        for (int y = 0; y < glyph.height; ++y) {
            const int cellY = baseline - glyph.bearingY + y;
            // Ink beyond the cell is dropped, here and in the column test below; otherwise it
            // would land in a neighbouring glyph's cell or outside the image.
            if (cellY < 0 || cellY >= sample.cellHeight) continue;
            for (int x = 0; x < glyph.width; ++x) {
                const int cellX = pen + glyph.bearingX + x;
                if (cellX < 0 || cellX >= sample.cellWidth) continue;
                // Plain assignment is enough, as each cell receives one glyph. Uncovered pixels
                // inside the glyph's box also take its colour, with alpha 0.
                Rgba pixel = colour;
                pixel.alpha = glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)];
                // At a cell height of 20 the last row gets 255 - 121 = 134.
                if (sample.textureFormat == TextureFormat::IA4 || sample.textureFormat == TextureFormat::IA8) {
                    // Intensity fades from white at the top of the cell to grey at its foot.
                    const auto shade = static_cast<std::uint8_t>(255 - 128 * cellY / sample.cellHeight);
                    pixel.red = pixel.green = pixel.blue = shade;
                }
                image.at(cellLeft + cellX, cellTop + cellY) = pixel;
            }
        }
        // Ink may begin left of the pen or end beyond the advance, and the span takes in both.
        // With pen 3, bearing -1, ink 12 wide, advance 9 and a cell of 16, left is 2 and right is
        // 3 + 11 = 14, so the entry is 2 and 12. Clamping `right` to at least `left` keeps the
        // width from going negative.
        const int left = std::clamp(pen + std::min(0, glyph.bearingX), 0, int{sample.cellWidth});
        const int right =
            std::clamp(pen + std::max(glyph.advance, glyph.bearingX + glyph.width), left, int{sample.cellWidth});
        widths.push_back({static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(right - left)});
    }
    return widths;
}

// Adding 127 rounds to nearest; alpha 255 gives the glyph's colour exactly and alpha 0 the
// background.
RgbaPixel overBackground(const Rgba& pixel) {
    const auto blend = [&](std::uint8_t front, std::uint8_t back) {
        return static_cast<std::uint8_t>((front * pixel.alpha + back * (255 - pixel.alpha) + 127) / 255);
    };
    return {blend(pixel.red, background.red), blend(pixel.green, background.green), blend(pixel.blue, background.blue),
            255};
}

// The image in the pixel layout of the converted sheets, which the tile
// encoders take: intensity from coverage, intensity and alpha, colour over
// the dark ground, colour with coverage as translucency (RGB5A3), DXT1 blocks.
Bytes convertedPixels(TextureFormat format, const Image& image) {
    Bytes bytes;
    if (format == TextureFormat::CMPR) {
        // Encoded as an imported sheet is; the program's decoder then gives
        // the DXT1 blocks the glyph block is tiled from.
        std::vector<RgbaPixel> pixels;
        for (const Rgba& pixel : image.pixels) pixels.push_back(overBackground(pixel));
        const auto code = static_cast<std::uint8_t>(format);
        const auto width = static_cast<std::uint32_t>(image.width), height = static_cast<std::uint32_t>(image.height);
        DdsPixelFormat scratch{};
        // setPixelFormat is called for the payload size it returns. Both buffers get their full
        // size before the call that fills them.
        Bytes payload(static_cast<std::size_t>(setPixelFormat(code, width, height, scratch)), 0);
        EncodingLosses losses;
        encodeImage(code, width, height, pixels, payload, losses);
        Bytes blocks(static_cast<std::size_t>(outputSizeOf(code, width, height)));
        decodeTiles(code, blocks, payload, width, height);
        return blocks;
    }
    for (const Rgba& pixel : image.pixels) {
        switch (format) {
        case TextureFormat::I4:
        case TextureFormat::I8:
            // A whole byte per pixel for both formats; I4 is not narrowed to four bits here.
            bytes.push_back(pixel.alpha);
            break;
        case TextureFormat::IA4:
            // drawGlyphs made the three channels equal for this format, so red alone serves as the
            // intensity.
            bytes.push_back(static_cast<std::uint8_t>(
                texelOfPixel(static_cast<std::uint8_t>(format), {pixel.red, pixel.red, pixel.red, pixel.alpha})));
            break;
        case TextureFormat::IA8:
            bytes.insert(bytes.end(), {pixel.red, pixel.alpha});
            break;
        case TextureFormat::RGB565: {
            // RGB565 has no alpha, so the coverage has to be blended in before the colour is
            // reduced.
            const RgbaPixel colour = overBackground(pixel);
            const auto value =
                static_cast<std::uint16_t>((colour.red >> 3) << 11 | (colour.green >> 2) << 5 | colour.blue >> 3);
            // Low byte first: pure red, 0xF800, is stored as 00 F8.
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)});
            break;
        }
        case TextureFormat::RGB5A3:
            // Blue first, with the colour left unblended, since the coverage travels along as
            // alpha.
            bytes.insert(bytes.end(), {pixel.blue, pixel.green, pixel.red, pixel.alpha});
            break;
        // Not reached, as CMPR returned above; listed so that the switch names every format.
        case TextureFormat::CMPR:
            break;
        }
    }
    return bytes;
}

// Takes no glyph list, so it fits only where glyphs follow the codes. The samples with linear or
// mixed maps therefore use codeOrder, in which the glyph is the code minus 32.
void addLinearMap(FontWriter& font, int firstCode, int lastCode) {
    font.block("MAP1",
               testing::linearMapBody(static_cast<std::uint16_t>(firstCode), static_cast<std::uint16_t>(lastCode)));
}

// The position in the list is the glyph index. `code` must be in the list: for an absent one the
// result is the list's size, one past the last glyph. Lists from glyphCodes hold every printable
// code.
std::uint16_t glyphOf(const std::vector<int>& codes, int code) {
    return static_cast<std::uint16_t>(std::find(codes.begin(), codes.end(), code) - codes.begin());
}

// One entry for every code of the range without gaps, as an entry's place alone tells its code:
// entry i belongs to firstCode + i.
void addTableMap(FontWriter& font, const std::vector<int>& codes, int firstCode, int lastCode) {
    std::vector<std::uint16_t> glyphs;
    for (int code = firstCode; code <= lastCode; ++code) glyphs.push_back(glyphOf(codes, code));
    font.block("MAP1", testing::tableMapBody(static_cast<std::uint16_t>(firstCode),
                                             static_cast<std::uint16_t>(lastCode), glyphs));
}

// The pairs in glyph order, so they read differently from a table.
void addSparseMap(FontWriter& font, const std::vector<int>& codes, int firstCode, int lastCode) {
    std::vector<testing::CodeGlyphPair> pairs;
    for (const int code : codes) {
        // The list covers the whole font, so codes outside this block's range are left out; the
        // mixed scheme needs that for its last block.
        if (code >= firstCode && code <= lastCode)
            pairs.emplace_back(static_cast<std::uint16_t>(code), glyphOf(codes, code));
    }
    font.block("MAP1", testing::sparseMapBody(static_cast<std::uint16_t>(firstCode),
                                              static_cast<std::uint16_t>(lastCode), pairs));
}

// Font information the program passes over: the typeface and its size as text.
Bytes informationBlockBody(const SampleDescription& sample) {
    Bytes body = testing::bytesOf(sample.typefaceName + ' ' + std::to_string(sample.pixelSize) + "px");
    // Pads with zeros to a multiple of 8 and adds at least one: "DejaVu Sans 14px" has 16
    // characters and grows to 24 bytes, not 16.
    body.resize((body.size() + 8) / 8 * 8, 0);
    return body;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
const std::vector<SampleDescription>& sampleDescriptions() {
    // One sample per texture format, varying typeface, glyph order and map scheme. Cells of 16 x
    // 20 in a grid of 8 x 4 make sheets of 128 x 80, and the 95 glyphs take three. Pair linear and
    // mixed maps with codeOrder only.
    static const std::vector<SampleDescription> samples = {
        {"i4.fsh", "DejaVuSans.ttf", "DejaVu Sans", 14, TextureFormat::I4, 16, 20, 8, 4, GlyphOrder::codeOrder,
         MapScheme::linear},
        {"i8.fsh", "DejaVuSerif.ttf", "DejaVu Serif", 14, TextureFormat::I8, 16, 20, 8, 4, GlyphOrder::lettersFirst,
         MapScheme::table},
        {"ia4.fsh", "DejaVuSansMono.ttf", "DejaVu Sans Mono", 14, TextureFormat::IA4, 16, 20, 8, 4,
         GlyphOrder::digitsFirst, MapScheme::sparse},
        {"ia8.fsh", "DejaVuSans-Bold.ttf", "DejaVu Sans Bold", 14, TextureFormat::IA8, 16, 20, 8, 4,
         GlyphOrder::codeOrder, MapScheme::mixed},
        {"rgb565.fsh", "DejaVuSans.ttf", "DejaVu Sans", 14, TextureFormat::RGB565, 16, 20, 8, 4, GlyphOrder::codeOrder,
         MapScheme::linear},
        {"rgb5a3.fsh", "DejaVuSerif-Bold.ttf", "DejaVu Serif Bold", 14, TextureFormat::RGB5A3, 16, 20, 8, 4,
         GlyphOrder::digitsFirst, MapScheme::sparse},
        {"cmpr.fsh", "DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono Bold", 14, TextureFormat::CMPR, 16, 20, 8, 4,
         GlyphOrder::lettersFirst, MapScheme::table},
    };
    return samples;
}

// Throws when the typeface cannot be rendered, before any block is built. Drawing has to come
// before the blocks, since it yields both the widths and the pixels they hold.
Bytes buildSampleFont(const SampleDescription& sample, const std::filesystem::path& typefaceDirectory) {
    const RenderedTypeface typeface = renderPrintableAscii(typefaceDirectory / sample.typefaceFile, sample.pixelSize);
    const std::vector<int> codes = glyphCodes(sample.order);
    const int glyphCount = static_cast<int>(codes.size());
    const int sheetCount = sheetCountFor(sample, glyphCount);
    const int sheetWidth = sample.cellWidth * sample.glyphsPerRow;
    const int sheetHeight = sample.cellHeight * sample.rowsPerSheet;

    // As high as all sheets together, 240 rows for three sheets of 80; cells without a glyph stay
    // transparent.
    Image image{sheetWidth, sheetHeight * sheetCount, {}};
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    const std::vector<testing::OffsetWidth> widths = drawGlyphs(sample, typeface, codes, image);

    testing::GlyphBlockFields glyphFields;
    // The index of the last glyph, not the count: 94 for 95 glyphs.
    glyphFields.lastGlyph = static_cast<std::uint32_t>(glyphCount - 1);
    glyphFields.cellWidth = sample.cellWidth;
    glyphFields.cellHeight = sample.cellHeight;
    glyphFields.textureFormat = static_cast<std::uint16_t>(sample.textureFormat);
    glyphFields.glyphsPerRow = sample.glyphsPerRow;
    glyphFields.rowsPerSheet = sample.rowsPerSheet;
    glyphFields.sheetWidth = static_cast<std::uint16_t>(sheetWidth);
    glyphFields.sheetHeight = static_cast<std::uint16_t>(sheetHeight);

    FontWriter font;
    font.block("INF1", informationBlockBody(sample));
    font.block("WID1", testing::widthBlockBody(widths));
    font.block("GLY1", testing::glyphBlockBodyFromRaster(glyphFields, convertedPixels(sample.textureFormat, image)));
    switch (sample.maps) {
    case MapScheme::linear:
        addLinearMap(font, firstPrintableCode, lastPrintableCode);
        break;
    case MapScheme::table:
        addTableMap(font, codes, firstPrintableCode, lastPrintableCode);
        break;
    case MapScheme::sparse:
        addSparseMap(font, codes, firstPrintableCode, lastPrintableCode);
        break;
    // Three blocks share the printable codes without gap or overlap: 32 to 63, 64 to 95 and 96 to
    // 126. If one bound moves, its neighbour has to move too.
    case MapScheme::mixed:
        addLinearMap(font, 32, 63);
        addTableMap(font, codes, 64, 95);
        addSparseMap(font, codes, 96, lastPrintableCode);
        break;
    }
    return font.bytes();
}

// Fills one square sheet with glyphs and returns its tiled payload, without block or file header.
// The description is made up on the spot with just the fields that drawGlyphs reads.
testing::Bytes glyphSheetPayload(TextureFormat format, int sheetSide, int cellSide, int pixelSize,
                                 const std::filesystem::path& typefaceDirectory) {
    SampleDescription sheet;
    sheet.pixelSize = pixelSize;
    sheet.textureFormat = format;
    sheet.cellWidth = sheet.cellHeight = static_cast<std::uint16_t>(cellSide);
    // Whole cells only: 1024 / 32 gives 32 a side, and a remainder would leave a blank strip at
    // the right and bottom.
    sheet.glyphsPerRow = sheet.rowsPerSheet = static_cast<std::uint16_t>(sheetSide / cellSide);
    const RenderedTypeface typeface = renderPrintableAscii(typefaceDirectory / "DejaVuSans.ttf", pixelSize);
    std::vector<int> codes;
    // One code per cell, starting over after the 95 printable ones, so cell 95 is a space again.
    // With exactly as many codes as cells, drawGlyphs stays on the first sheet, the only one the
    // image has room for.
    for (int cell = 0; cell < sheet.glyphsPerRow * sheet.rowsPerSheet; ++cell)
        codes.push_back(firstPrintableCode + cell % printableCount);
    Image image{sheetSide, sheetSide, {}};
    image.pixels.resize(static_cast<std::size_t>(sheetSide) * static_cast<std::size_t>(sheetSide));
    drawGlyphs(sheet, typeface, codes, image);
    return testing::encodeTiles(format, static_cast<std::uint32_t>(sheetSide), static_cast<std::uint32_t>(sheetSide),
                                convertedPixels(format, image));
}

// Each font is built completely before writeFile is called for it, so a typeface that fails to
// load throws before its own file is touched; samples written earlier remain.
void writeSampleFonts(const std::filesystem::path& directory, const std::filesystem::path& typefaceDirectory) {
    std::filesystem::create_directories(directory);
    for (const SampleDescription& sample : sampleDescriptions()) {
        testing::writeFile(directory / sample.fileName, buildSampleFont(sample, typefaceDirectory));
    }
}

}  // namespace fontsheet::tools
