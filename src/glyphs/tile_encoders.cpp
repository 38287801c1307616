#include "glyphs/tile_encoders.hpp"

#include <algorithm>
#include <optional>

#include <squish.h>

#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"

namespace fontsheet {
namespace {

// The nearest k-bit value of an 8-bit channel.
constexpr unsigned quantized(unsigned value, unsigned bits) { return (value * ((1u << bits) - 1) + 127) / 255; }

constexpr unsigned lumaOf(RgbaPixel pixel) {
    return (19595u * pixel.red + 38470u * pixel.green + 7471u * pixel.blue + 32768u) >> 16;
}

constexpr bool isGrey(TextureFormat format) { return format == TextureFormat::I4 || format == TextureFormat::I8; }

bool isRaster(std::uint8_t code) {
    const TextureFormatFacts* facts = factsOf(code);
    return facts != nullptr && facts->outputBlockWidth == 1;
}

// Whether a texel showing `shown` holds `wanted`: grey encodings hold no alpha.
bool holds(TextureFormat format, RgbaPixel shown, RgbaPixel wanted) {
    if (isGrey(format)) shown.alpha = wanted.alpha;
    return shown == wanted;
}

unsigned squaredError(RgbaPixel a, RgbaPixel b) {
    const auto square = [](int difference) { return static_cast<unsigned>(difference * difference); };
    return square(a.red - b.red) + square(a.green - b.green) + square(a.blue - b.blue) + square(a.alpha - b.alpha);
}

unsigned rgb5a3TexelOf(RgbaPixel pixel) {
    const unsigned opaque =
        0x8000 | quantized(pixel.red, 5) << 10 | quantized(pixel.green, 5) << 5 | quantized(pixel.blue, 5);
    const unsigned translucent = quantized(pixel.alpha, 3) << 12 | quantized(pixel.red, 4) << 8 |
                                 quantized(pixel.green, 4) << 4 | quantized(pixel.blue, 4);
    return squaredError(rgbaOfRgb5a3(opaque), pixel) <= squaredError(rgbaOfRgb5a3(translucent), pixel) ? opaque
                                                                                                       : translucent;
}

// Where a raster texel lies in its tile, and how wide it is.
struct TexelPlace {
    std::size_t byte;
    unsigned bits;  // 4, 8 or 16
    unsigned shift;  // 4-bit texels: 4 for the high nibble, 0 for the low
};

TexelPlace placeOf(TextureFormat format, std::uint32_t x, std::uint32_t y) {
    const TextureFormatFacts& facts = factsOf(format);
    const unsigned bits = facts.payloadBitsPerTexel;
    // Two 4-bit texels a byte, the left one high.
    return {(std::size_t{y} * facts.tileWidth + x) * bits / 8, bits, bits == 4 && x % 2 == 0 ? 4u : 0u};
}

unsigned readTexel(std::span<const std::uint8_t, encodedTileBytes> tile, TexelPlace place) {
    switch (place.bits) {
    case 4:
        return (tile[place.byte] >> place.shift) & 0xf;
    case 8:
        return tile[place.byte];
    default:
        return unsigned{tile[place.byte]} << 8 | tile[place.byte + 1];
    }
}

void writeTexel(std::span<std::uint8_t, encodedTileBytes> tile, TexelPlace place, unsigned texel) {
    switch (place.bits) {
    case 4:
        tile[place.byte] = static_cast<std::uint8_t>((tile[place.byte] & ~(0xf << place.shift)) | texel << place.shift);
        return;
    case 8:
        tile[place.byte] = static_cast<std::uint8_t>(texel);
        return;
    default:
        tile[place.byte] = static_cast<std::uint8_t>(texel >> 8);
        tile[place.byte + 1] = static_cast<std::uint8_t>(texel);
        return;
    }
}

void encodeRasterTile(TextureFormat format, std::span<const RgbaPixel> pixels, std::uint32_t tileWidth,
                      std::uint32_t columns, std::uint32_t rows, std::span<std::uint8_t, encodedTileBytes> tile,
                      EncodingLosses& losses) {
    const auto code = static_cast<std::uint8_t>(format);
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < columns; ++x) {
            const RgbaPixel wanted = pixels[y * tileWidth + x];
            if (isGrey(format) && wanted.alpha != 255) losses.alphaDropped = true;
            const TexelPlace place = placeOf(format, x, y);
            if (holds(format, pixelOfTexel(code, readTexel(tile, place)), wanted)) continue;
            const unsigned texel = texelOfPixel(code, wanted);
            writeTexel(tile, place, texel);
            if (!holds(format, pixelOfTexel(code, texel), wanted)) ++losses.inexactPixels;
        }
    }
}

// --- compressed blocks ---------------------------------------------------

constexpr unsigned transparentIndex = 3;

struct CompressedBlock {
    unsigned colour0 = 0, colour1 = 0;
    std::array<unsigned, 16> indices{};
};

CompressedBlock unpackBlock(std::span<const std::uint8_t, compressedBlockBytes> bytes) {
    CompressedBlock block;
    block.colour0 = unsigned{bytes[0]} << 8 | bytes[1];
    block.colour1 = unsigned{bytes[2]} << 8 | bytes[3];
    for (unsigned i = 0; i < 16; ++i) block.indices[i] = (bytes[4 + i / 4] >> (6 - 2 * (i % 4))) & 3;
    return block;
}

void packBlock(const CompressedBlock& block, std::span<std::uint8_t, compressedBlockBytes> bytes) {
    bytes[0] = static_cast<std::uint8_t>(block.colour0 >> 8);
    bytes[1] = static_cast<std::uint8_t>(block.colour0);
    bytes[2] = static_cast<std::uint8_t>(block.colour1 >> 8);
    bytes[3] = static_cast<std::uint8_t>(block.colour1);
    for (unsigned row = 0; row < 4; ++row) {
        unsigned byte = 0;
        for (unsigned x = 0; x < 4; ++x) byte |= block.indices[row * 4 + x] << (6 - 2 * x);
        bytes[4 + row] = static_cast<std::uint8_t>(byte);
    }
}

std::array<RgbaPixel, 16> pixelsOf(const CompressedBlock& block) {
    const auto palette = compressedBlockPalette(block.colour0, block.colour1);
    std::array<RgbaPixel, 16> pixels;
    for (unsigned i = 0; i < 16; ++i) pixels[i] = palette[block.indices[i]];
    return pixels;
}

using InsideMask = std::array<bool, 16>;

InsideMask insideMaskOf(std::uint32_t columns, std::uint32_t rows) {
    InsideMask inside{};
    for (unsigned i = 0; i < 16; ++i) inside[i] = i % 4 < columns && i / 4 < rows;
    return inside;
}

bool showsPixels(const CompressedBlock& block, std::span<const RgbaPixel, 16> pixels, const InsideMask& inside) {
    const auto shown = pixelsOf(block);
    for (unsigned i = 0; i < 16; ++i)
        if (inside[i] && shown[i] != pixels[i]) return false;
    return true;
}

// One channel of the endpoints: `wanted[slot]` is the value the palette
// entry must show (-1: no pixel uses the slot). Answers the two codes.
struct ChannelCodes {
    unsigned code0, code1;
};

std::optional<ChannelCodes> solveChannel(unsigned bits, bool fourColours, const std::array<int, 4>& wanted) {
    const unsigned codes = 1u << bits;
    const auto widen = [bits](unsigned code) -> unsigned { return bits == 5 ? widen5(code) : widen6(code); };
    const auto fits = [&](unsigned slot, unsigned value) {
        return wanted[slot] < 0 || unsigned(wanted[slot]) == value;
    };
    for (unsigned code0 = 0; code0 < codes; ++code0) {
        const unsigned first = widen(code0);
        if (!fits(0, first)) continue;
        for (unsigned code1 = 0; code1 < codes; ++code1) {
            const unsigned second = widen(code1);
            if (!fits(1, second)) continue;
            if (fourColours) {
                if (fits(2, thirdOfTheWay(first, second)) && fits(3, thirdOfTheWay(second, first)))
                    return ChannelCodes{code0, code1};
            } else if (fits(2, halfway(first, second))) {
                return ChannelCodes{code0, code1};
            }
        }
    }
    return std::nullopt;
}

// Endpoints whose palette puts `colours[i]` in `slots[i]`, in the block's
// mode order (colour0 > colour1 for four colours); indices follow.
std::optional<CompressedBlock> blockForSlots(bool fourColours, std::span<const RgbaPixel> colours,
                                             std::span<const unsigned> slots) {
    std::array<std::array<int, 4>, 3> wanted;
    for (auto& channel : wanted) channel.fill(-1);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        wanted[0][slots[i]] = colours[i].red;
        wanted[1][slots[i]] = colours[i].green;
        wanted[2][slots[i]] = colours[i].blue;
    }
    const auto red = solveChannel(5, fourColours, wanted[0]);
    if (!red) return std::nullopt;
    const auto green = solveChannel(6, fourColours, wanted[1]);
    if (!green) return std::nullopt;
    const auto blue = solveChannel(5, fourColours, wanted[2]);
    if (!blue) return std::nullopt;
    CompressedBlock block;
    block.colour0 = red->code0 << 11 | green->code0 << 5 | blue->code0;
    block.colour1 = red->code1 << 11 | green->code1 << 5 | blue->code1;
    return block;
}

// The palette slot of every colour, with the endpoints put in the order the
// mode needs (swapping them swaps slots 0 and 1, and 2 and 3 of four).
CompressedBlock orderedBlock(bool fourColours, CompressedBlock block, std::span<unsigned> slots) {
    if (fourColours && block.colour0 == block.colour1) {
        // One colour throughout: the three-colour mode shows it as slot 0.
        for (unsigned& slot : slots) slot = 0;
        return block;
    }
    const bool swap = fourColours ? block.colour0 < block.colour1 : block.colour0 > block.colour1;
    if (swap) {
        std::swap(block.colour0, block.colour1);
        for (unsigned& slot : slots) slot = fourColours ? slot ^ 1 : (slot < 2 ? slot ^ 1 : slot);
    }
    return block;
}

// An exact encoding of the block's inside pixels, if one exists: every
// inside pixel opaque or transparent black, at most four distinct colours
// (three beside transparent ones). Texels outside keep `present` indices.
std::optional<CompressedBlock> exactBlock(std::span<const RgbaPixel, 16> pixels, const InsideMask& inside,
                                          const CompressedBlock& present) {
    std::array<RgbaPixel, 4> colours;
    std::size_t colourCount = 0;
    bool transparent = false;
    for (unsigned i = 0; i < 16; ++i) {
        if (!inside[i]) continue;
        const RgbaPixel pixel = pixels[i];
        if (pixel == RgbaPixel{0, 0, 0, 0}) {
            transparent = true;
            continue;
        }
        if (pixel.alpha != 255) return std::nullopt;
        if (std::find(colours.begin(), colours.begin() + colourCount, pixel) != colours.begin() + colourCount) continue;
        if (colourCount == colours.size()) return std::nullopt;
        colours[colourCount++] = pixel;
    }
    const std::span<const RgbaPixel> distinct(colours.data(), colourCount);
    for (const bool fourColours : {false, true}) {
        if (fourColours && transparent) break;
        const unsigned slotCount = fourColours ? 4 : 3;
        if (colourCount > slotCount) continue;
        // Every injective assignment of the colours to palette slots.
        std::array<unsigned, 4> slotOrder{0, 1, 2, 3};
        do {
            std::array<unsigned, 4> slots = slotOrder;
            if (const auto solved = blockForSlots(fourColours, distinct, std::span(slots.data(), colourCount))) {
                CompressedBlock block = orderedBlock(fourColours, *solved, std::span(slots.data(), colourCount));
                for (unsigned i = 0; i < 16; ++i) {
                    if (!inside[i]) {
                        block.indices[i] = present.indices[i];
                    } else if (pixels[i] == RgbaPixel{0, 0, 0, 0}) {
                        block.indices[i] = transparentIndex;
                    } else {
                        const auto at = std::find(colours.begin(), colours.begin() + colourCount, pixels[i]);
                        block.indices[i] = slots[static_cast<std::size_t>(at - colours.begin())];
                    }
                }
                if (showsPixels(block, pixels, inside)) return block;
            }
            // Only the first colourCount slots matter: on to the next such prefix.
            std::reverse(slotOrder.begin() + static_cast<std::ptrdiff_t>(colourCount), slotOrder.begin() + slotCount);
        } while (std::next_permutation(slotOrder.begin(), slotOrder.begin() + slotCount));
    }
    return std::nullopt;
}

// The block compressor's cluster fit; pixels with alpha below 128 become
// transparent texels.
CompressedBlock approximatedBlock(std::span<const RgbaPixel, 16> pixels, const InsideMask& inside,
                                  const CompressedBlock& present) {
    std::array<squish::u8, 64> rgba;
    int mask = 0;
    for (unsigned i = 0; i < 16; ++i) {
        rgba[4 * i] = pixels[i].red;
        rgba[4 * i + 1] = pixels[i].green;
        rgba[4 * i + 2] = pixels[i].blue;
        rgba[4 * i + 3] = pixels[i].alpha;
        if (inside[i]) mask |= 1 << i;
    }
    std::array<std::uint8_t, compressedBlockBytes> dxt1{};
    squish::CompressMasked(rgba.data(), mask, dxt1.data(), squish::kDxt1 | squish::kColourClusterFit);
    // The compressor writes the published layout: colours little-endian,
    // leftmost index in the low bits.
    std::array<std::uint8_t, compressedBlockBytes> bytes = {dxt1[1], dxt1[0], dxt1[3], dxt1[2],
                                                            dxt1[4], dxt1[5], dxt1[6], dxt1[7]};
    for (std::size_t i = 4; i < bytes.size(); ++i) reverseIndexOrder(bytes[i]);
    CompressedBlock block = unpackBlock(bytes);
    for (unsigned i = 0; i < 16; ++i)
        if (!inside[i]) block.indices[i] = present.indices[i];
    return block;
}

}  // namespace

TileSize tileSizeOf(std::uint8_t code) {
    const TextureFormatFacts* facts = factsOf(code);
    return facts != nullptr ? TileSize{facts->tileWidth, facts->tileHeight} : TileSize{};
}

RgbaPixel pixelOfTexel(std::uint8_t code, unsigned texel) {
    if (!isRaster(code)) return {};
    switch (static_cast<TextureFormat>(code)) {
    case TextureFormat::I4: {
        const std::uint8_t grey = widen4(texel & 0xf);
        return {grey, grey, grey, 255};
    }
    case TextureFormat::I8: {
        const auto grey = static_cast<std::uint8_t>(texel);
        return {grey, grey, grey, 255};
    }
    case TextureFormat::IA4: {
        const std::uint8_t grey = widen4(texel & 0xf);
        return {grey, grey, grey, widen4((texel >> 4) & 0xf)};
    }
    case TextureFormat::IA8: {
        const auto grey = static_cast<std::uint8_t>(texel);
        return {grey, grey, grey, static_cast<std::uint8_t>(texel >> 8)};
    }
    case TextureFormat::RGB565:
        return rgbaOf565(texel & 0xffff);
    case TextureFormat::RGB5A3:
        return rgbaOfRgb5a3(texel & 0xffff);
    case TextureFormat::CMPR:
        break;
    }
    return {};
}

unsigned texelOfPixel(std::uint8_t code, RgbaPixel pixel) {
    if (!isRaster(code)) return 0;
    switch (static_cast<TextureFormat>(code)) {
    case TextureFormat::I4:
        return quantized(lumaOf(pixel), 4);
    case TextureFormat::I8:
        return lumaOf(pixel);
    case TextureFormat::IA4:
        return quantized(pixel.alpha, 4) << 4 | quantized(lumaOf(pixel), 4);
    case TextureFormat::IA8:
        return unsigned{pixel.alpha} << 8 | lumaOf(pixel);
    case TextureFormat::RGB565:
        return quantized(pixel.red, 5) << 11 | quantized(pixel.green, 6) << 5 | quantized(pixel.blue, 5);
    case TextureFormat::RGB5A3:
        return rgb5a3TexelOf(pixel);
    case TextureFormat::CMPR:
        break;
    }
    return 0;
}

std::array<RgbaPixel, 16> pixelsOfCompressedBlock(std::span<const std::uint8_t, compressedBlockBytes> block) {
    return pixelsOf(unpackBlock(block));
}

void encodeCompressedBlock(std::span<const RgbaPixel, 16> pixels, std::uint32_t columns, std::uint32_t rows,
                           std::span<std::uint8_t, compressedBlockBytes> block, EncodingLosses& losses) {
    const InsideMask inside = insideMaskOf(columns, rows);
    const CompressedBlock present = unpackBlock(block);
    if (showsPixels(present, pixels, inside)) return;
    if (const auto exact = exactBlock(pixels, inside, present)) {
        packBlock(*exact, block);
        return;
    }
    const CompressedBlock approximated = approximatedBlock(pixels, inside, present);
    packBlock(approximated, block);
    ++losses.approximatedBlocks;
    const auto shown = pixelsOf(approximated);
    for (unsigned i = 0; i < 16; ++i)
        if (inside[i] && shown[i] != pixels[i]) ++losses.inexactPixels;
}

namespace {

// Counts the inside pixels of a tile (or of a block's `columns` x `rows`)
// that do not show as what zero bytes show.
void countUnstored(TextureFormat format, std::span<const RgbaPixel> pixels, std::uint32_t rowLength,
                   std::uint32_t columns, std::uint32_t rows, EncodingLosses& losses) {
    static constexpr std::array<std::uint8_t, compressedBlockBytes> zeroBlock{};
    const RgbaPixel shown = format == TextureFormat::CMPR ? pixelsOfCompressedBlock(zeroBlock)[0]
                                                          : pixelOfTexel(static_cast<std::uint8_t>(format), 0);
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < columns; ++x)
            if (!holds(format, shown, pixels[y * rowLength + x])) ++losses.unstoredPixels;
}

// A tile of which only the first `storedBytes` lie in the payload: CMPR
// blocks past them are not encoded (their changed pixels are unstored); a
// raster tile is encoded only when whole.
void encodeStoredPart(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns, std::uint32_t rows,
                      std::span<std::uint8_t, encodedTileBytes> tile, std::size_t storedBytes, EncodingLosses& losses) {
    const auto format = static_cast<TextureFormat>(code);
    const TileSize size = tileSizeOf(code);
    if (format != TextureFormat::CMPR) {
        if (storedBytes == encodedTileBytes)
            encodeRasterTile(format, pixels, size.width, columns, rows, tile, losses);
        else
            countUnstored(format, pixels, size.width, columns, rows, losses);
        return;
    }
    // Four blocks: top left, top right, bottom left, bottom right.
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        const std::uint32_t left = slot % 2 * 4, top = slot / 2 * 4;
        if (left >= columns || top >= rows) continue;
        const std::uint32_t blockColumns = std::min(4u, columns - left), blockRows = std::min(4u, rows - top);
        const auto cornerPixels = pixels.subspan(top * size.width + left);
        if ((slot + 1) * compressedBlockBytes > storedBytes) {
            countUnstored(format, cornerPixels, size.width, blockColumns, blockRows, losses);
            continue;
        }
        std::array<RgbaPixel, 16> blockPixels{};
        for (std::uint32_t i = 0; i < 16; ++i) blockPixels[i] = cornerPixels[i / 4 * size.width + i % 4];
        encodeCompressedBlock(blockPixels, blockColumns, blockRows,
                              tile.subspan(slot * compressedBlockBytes).first<compressedBlockBytes>(), losses);
    }
}

}  // namespace

void encodeTile(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns, std::uint32_t rows,
                std::span<std::uint8_t, encodedTileBytes> tile, EncodingLosses& losses) {
    const TileSize size = tileSizeOf(code);
    if (size.width == 0 || pixels.size() < std::size_t{size.width} * size.height) return;
    encodeStoredPart(code, pixels, std::min(columns, size.width), std::min(rows, size.height), tile, encodedTileBytes,
                     losses);
}

bool encodeImage(std::uint8_t code, std::uint32_t width, std::uint32_t height, std::span<const RgbaPixel> pixels,
                 std::span<std::uint8_t> payload, EncodingLosses& losses) {
    if (!isSupportedTextureFormat(code) || pixels.size() < std::uint64_t{width} * height) return false;
    const TileSize tile = tileSizeOf(code);
    const std::uint64_t tilesAcross = (std::uint64_t{width} + tile.width - 1) / tile.width;
    std::array<RgbaPixel, 64> tilePixels{};
    for (std::uint64_t tileTop = 0; tileTop < height; tileTop += tile.height) {
        const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(tile.height, height - tileTop));
        for (std::uint64_t tileLeft = 0; tileLeft < width; tileLeft += tile.width) {
            const auto columns = static_cast<std::uint32_t>(std::min<std::uint64_t>(tile.width, width - tileLeft));
            for (std::uint32_t y = 0; y < rows; ++y)
                std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>((tileTop + y) * width + tileLeft), columns,
                            tilePixels.begin() + y * tile.width);
            const std::uint64_t offset = std::min<std::uint64_t>(
                payload.size(), (tileTop / tile.height * tilesAcross + tileLeft / tile.width) * encodedTileBytes);
            const auto stored =
                static_cast<std::size_t>(std::min<std::uint64_t>(encodedTileBytes, payload.size() - offset));
            // Tiles are whole in the payload but for odd CMPR sizes, whose
            // last tiles hold only some of their blocks.
            std::array<std::uint8_t, encodedTileBytes> bytes{};
            const auto at = payload.begin() + static_cast<std::ptrdiff_t>(offset);
            std::copy_n(at, stored, bytes.begin());
            encodeStoredPart(code, tilePixels, columns, rows, bytes, stored, losses);
            std::copy_n(bytes.begin(), stored, at);
        }
    }
    return true;
}

}  // namespace fontsheet
