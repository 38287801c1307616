/*
 * Turns edited pixels back into tiled texture bytes, in place over the payload they came from.
 * encodeImage cuts the image into tiles, copies the payload bytes a tile has, runs the encoder
 * from the format's table entry and writes those bytes back. A texel or compressed block that
 * already shows the wanted pixels keeps its bytes, so the tile passed in must hold the present
 * encoding. Compressed blocks go through three stages: keep, search for an exact encoding, then
 * approximate with squish. What could not be kept is added to the caller's EncodingLosses, which
 * is not reset here.
 */
#include "glyphs/tile_encoders.hpp"

#include <algorithm>
#include <optional>

#include <squish.h>

#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"

namespace fontsheet {
namespace {

// The raster format of a code; nullptr for block-compressed and unsupported ones.
const TextureFormatFacts* rasterFactsOf(std::uint8_t code) {
    const TextureFormatFacts* facts = factsOf(code);
    // Block-compressed formats are turned away because their bytes hold blocks, not separate
    // texels that could be converted one by one.
    return facts != nullptr && !facts->blockCompressed() ? facts : nullptr;
}

// Whether a texel showing `shown` holds `wanted`: some encodings hold no alpha.
bool holds(const TextureFormatFacts& facts, RgbaPixel shown, RgbaPixel wanted) {
    // Taking over the wanted alpha makes the comparison below depend on the colour alone. Without
    // it, a translucent pixel in a format with no alpha would count as changed on each run and as
    // inexact after writing.
    if (facts.dropsAlpha) shown.alpha = wanted.alpha;
    return shown == wanted;
}

// Where a raster texel lies in its tile, and how wide it is.
struct TexelPlace {
    // For 16-bit texels this is the first of two bytes, the high one.
    std::size_t byte;
    unsigned bits;  // 4, 8 or 16
    unsigned shift;  // 4-bit texels: 4 for the high nibble, 0 for the low
};

TexelPlace placeOf(const TextureFormatFacts& facts, std::uint32_t x, std::uint32_t y) {
    // Texels run row by row over the full tile width, even where the image covers less of the
    // tile. In a 4-bit tile 8 wide, x = 3, y = 1 is texel 11: 44 bits in, so byte 5, and the low
    // nibble because x is odd.
    const unsigned bits = facts.payloadBitsPerTexel;
    // Two 4-bit texels a byte, the left one high.
    return {(std::size_t{y} * facts.tileWidth + x) * bits / 8, bits, bits == 4 && x % 2 == 0 ? 4u : 0u};
}

// The result is the raw texel value, right-aligned, in the form that pixelOfTexel of the format
// takes and writeTexel puts back.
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
        // The neighbouring texel shares the byte, so its nibble is masked out of the change:
        // writing 3 at shift 4 into 0xAB gives 0x3B. The texel must fit in four bits, or it would
        // spill into the other nibble.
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

// Texels outside columns x rows keep their bytes. The pixels are laid out with the full tile width
// as row length, whatever the number of columns.
void encodeWholeRasterTile(const TextureFormatFacts& facts, std::span<const RgbaPixel> pixels, std::uint32_t columns,
                           std::uint32_t rows, std::span<std::uint8_t, encodedTileBytes> tile, EncodingLosses& losses) {
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < columns; ++x) {
            const RgbaPixel wanted = pixels[y * facts.tileWidth + x];
            // Noted before the check below, so the loss is reported even when the texel already
            // shows the right colour and is kept.
            if (facts.dropsAlpha && wanted.alpha != 255) losses.alphaDropped = true;
            const TexelPlace place = placeOf(facts, x, y);
            // Several texel values may show the same pixel. Keeping one that already fits leaves
            // unedited parts byte for byte as they were.
            if (holds(facts, facts.pixelOfTexel(readTexel(tile, place)), wanted)) continue;
            const unsigned texel = facts.texelOfPixel(wanted);
            writeTexel(tile, place, texel);
            // The new texel is decoded again to learn whether the format could hold the pixel; if
            // not, the converted value stays and is counted.
            if (!holds(facts, facts.pixelOfTexel(texel), wanted)) ++losses.inexactPixels;
        }
    }
}

// --- compressed blocks ---------------------------------------------------

constexpr unsigned transparentIndex = 3;

// A block with its fields taken apart: two 16-bit endpoint colours and sixteen palette indices
// from 0 to 3, row by row from the top left. The order of the endpoints also carries the mode:
// colour0 > colour1 means four colours, otherwise three and a transparent entry.
struct CompressedBlock {
    unsigned colour0 = 0, colour1 = 0;
    std::array<unsigned, 16> indices{};
};

CompressedBlock unpackBlock(std::span<const std::uint8_t, compressedBlockBytes> bytes) {
    CompressedBlock block;
    block.colour0 = unsigned{bytes[0]} << 8 | bytes[1];
    block.colour1 = unsigned{bytes[2]} << 8 | bytes[3];
    // One byte per row, leftmost texel in the top two bits: index 5 is row 1, column 1, read from
    // byte 5 with a shift of 4.
    for (unsigned i = 0; i < 16; ++i) block.indices[i] = (bytes[4 + i / 4] >> (6 - 2 * (i % 4))) & 3;
    return block;
}

// The exact inverse of unpackBlock. Indices must stay within 0 to 3, as a larger one would run
// into its neighbour's bits.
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
    // The palette is derived from both endpoints and their order, so swapping them without
    // remapping the indices changes the picture.
    const auto palette = compressedBlockPalette(block.colour0, block.colour1);
    std::array<RgbaPixel, 16> pixels;
    for (unsigned i = 0; i < 16; ++i) pixels[i] = palette[block.indices[i]];
    return pixels;
}

using InsideMask = std::array<bool, 16>;

// Marks the texels of a 4x4 block that the image covers, counted from the top left. With 2 columns
// and 3 rows, indices 0, 1, 4, 5, 8 and 9 are inside.
InsideMask insideMaskOf(std::uint32_t columns, std::uint32_t rows) {
    InsideMask inside{};
    for (unsigned i = 0; i < 16; ++i) inside[i] = i % 4 < columns && i / 4 < rows;
    return inside;
}

// Compares alpha too, and ignores texels outside the mask. Used both to keep an unchanged block
// and to confirm a newly found one.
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
    // Trying each pair of codes is affordable: at most 32 x 32 pairs for a 5-bit channel and 64 x
    // 64 for the 6-bit one. The first match wins, so the lowest code0 that works is taken.
    const unsigned codes = 1u << bits;
    const auto widen = [bits](unsigned code) -> unsigned { return bits == 5 ? widen5(code) : widen6(code); };
    const auto fits = [&](unsigned slot, unsigned value) {
        // An unused slot accepts whatever value the endpoints give it.
        return wanted[slot] < 0 || unsigned(wanted[slot]) == value;
    };
    for (unsigned code0 = 0; code0 < codes; ++code0) {
        const unsigned first = widen(code0);
        // Testing the endpoint before the inner loop skips a whole row of pairs when slot 0 is in
        // use.
        if (!fits(0, first)) continue;
        for (unsigned code1 = 0; code1 < codes; ++code1) {
            const unsigned second = widen(code1);
            if (!fits(1, second)) continue;
            if (fourColours) {
                if (fits(2, thirdOfTheWay(first, second)) && fits(3, thirdOfTheWay(second, first)))
                    return ChannelCodes{code0, code1};
            } else if (fits(2, halfway(first, second))) {
                // Slot 3 is not tested in this mode, since it is the transparent entry and no
                // colour is assigned to it.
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
    // Red, green and blue can be solved apart because a palette entry mixes the channels
    // independently. One channel without a solution rules out the whole slot assignment.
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
    // Five bits of red, six of green, five of blue, red on top. The channels are solved without
    // regard to which packed colour is larger; orderedBlock settles that afterwards.
    block.colour0 = red->code0 << 11 | green->code0 << 5 | blue->code0;
    block.colour1 = red->code1 << 11 | green->code1 << 5 | blue->code1;
    return block;
}

// The palette slot of every colour, with the endpoints put in the order the
// mode needs (swapping them swaps slots 0 and 1, and 2 and 3 of four).
CompressedBlock orderedBlock(bool fourColours, CompressedBlock block, std::span<unsigned> slots) {
    // Equal endpoints cannot select the four-colour mode, which needs colour0 to be strictly
    // larger.
    if (fourColours && block.colour0 == block.colour1) {
        // One colour throughout: the three-colour mode shows it as slot 0.
        for (unsigned& slot : slots) slot = 0;
        return block;
    }
    // In three-colour mode equal endpoints are already in order, so they are left alone.
    const bool swap = fourColours ? block.colour0 < block.colour1 : block.colour0 > block.colour1;
    if (swap) {
        std::swap(block.colour0, block.colour1);
        // In four-colour mode slot ^ 1 exchanges 0 with 1 and 2 with 3, because each in-between
        // colour lies nearer to one endpoint. In three-colour mode the midpoint, slot 2, stays
        // where it is.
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
        // Transparent black takes no colour slot; it gets the fixed transparent index later. A
        // transparent pixel with some colour left in it does not match and fails the alpha test
        // below.
        if (pixel == RgbaPixel{0, 0, 0, 0}) {
            transparent = true;
            continue;
        }
        if (pixel.alpha != 255) return std::nullopt;
        if (std::find(colours.begin(), colours.begin() + colourCount, pixel) != colours.begin() + colourCount) continue;
        // A fifth distinct colour cannot fit any palette.
        if (colourCount == colours.size()) return std::nullopt;
        colours[colourCount++] = pixel;
    }
    const std::span<const RgbaPixel> distinct(colours.data(), colourCount);
    // Three colours are tried first, and the four-colour mode only if that finds nothing. With no
    // opaque colour at all, both endpoints solve to zero and the inside texels take the
    // transparent index.
    for (const bool fourColours : {false, true}) {
        // The four-colour palette has no transparent entry.
        if (fourColours && transparent) break;
        const unsigned slotCount = fourColours ? 4 : 3;
        if (colourCount > slotCount) continue;
        // Every injective assignment of the colours to palette slots.
        std::array<unsigned, 4> slotOrder{0, 1, 2, 3};
        // The slot chosen for a colour matters, as a value may be reachable as an in-between
        // colour but not as an endpoint.
        do {
            std::array<unsigned, 4> slots = slotOrder;
            if (const auto solved = blockForSlots(fourColours, distinct, std::span(slots.data(), colourCount))) {
                CompressedBlock block = orderedBlock(fourColours, *solved, std::span(slots.data(), colourCount));
                for (unsigned i = 0; i < 16; ++i) {
                    if (!inside[i]) {
                        // Texels beyond the image edge keep their stored index bits, although new
                        // endpoints may change the colour these bits show.
                        block.indices[i] = present.indices[i];
                    } else if (pixels[i] == RgbaPixel{0, 0, 0, 0}) {
                        block.indices[i] = transparentIndex;
                    } else {
                        const auto at = std::find(colours.begin(), colours.begin() + colourCount, pixels[i]);
                        block.indices[i] = slots[static_cast<std::size_t>(at - colours.begin())];
                    }
                }
                // The channels were solved before the endpoints were put in order, so the finished
                // block is checked through the real palette before it is accepted.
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
        // Bit i stands for pixel i, so pixels beyond the image edge do not pull the fitted
        // colours.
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
    // An unsupported code gives the default size; encodeTile takes a width of zero as its sign to
    // do nothing.
    return facts != nullptr ? TileSize{facts->tileWidth, facts->tileHeight} : TileSize{};
}

RgbaPixel pixelOfTexel(std::uint8_t code, unsigned texel) {
    const TextureFormatFacts* facts = rasterFactsOf(code);
    // Block-compressed codes get the default pixel like unsupported ones, since they have no
    // single texel to convert.
    return facts != nullptr ? facts->pixelOfTexel(texel) : RgbaPixel{};
}

unsigned texelOfPixel(std::uint8_t code, RgbaPixel pixel) {
    const TextureFormatFacts* facts = rasterFactsOf(code);
    return facts != nullptr ? facts->texelOfPixel(pixel) : 0;
}

std::array<RgbaPixel, 16> pixelsOfCompressedBlock(std::span<const std::uint8_t, compressedBlockBytes> block) {
    return pixelsOf(unpackBlock(block));
}

// The block is read as well as written: its present bytes decide whether anything changes and
// supply the indices outside columns x rows. Losses are counted only when neither keeping the
// block nor an exact encoding works.
void encodeCompressedBlock(std::span<const RgbaPixel, 16> pixels, std::uint32_t columns, std::uint32_t rows,
                           std::span<std::uint8_t, compressedBlockBytes> block, EncodingLosses& losses) {
    const InsideMask inside = insideMaskOf(columns, rows);
    const CompressedBlock present = unpackBlock(block);
    // Besides saving the search, this keeps the original bytes where another encoding of the same
    // pixels would differ.
    if (showsPixels(present, pixels, inside)) return;
    if (const auto exact = exactBlock(pixels, inside, present)) {
        packBlock(*exact, block);
        return;
    }
    const CompressedBlock approximated = approximatedBlock(pixels, inside, present);
    packBlock(approximated, block);
    ++losses.approximatedBlocks;
    // The approximation may still hit some pixels exactly, so they are compared one by one instead
    // of counting the whole block as inexact.
    const auto shown = pixelsOf(approximated);
    for (unsigned i = 0; i < 16; ++i)
        if (inside[i] && shown[i] != pixels[i]) ++losses.inexactPixels;
}

namespace {

// Counts the inside pixels of a tile (or of a block's `columns` x `rows`)
// that do not show as `shown`, what zero bytes show.
void countUnstored(const TextureFormatFacts& facts, RgbaPixel shown, std::span<const RgbaPixel> pixels,
                   std::uint32_t rowLength, std::uint32_t columns, std::uint32_t rows, EncodingLosses& losses) {
    // Missing payload bytes decode as zero, so a pixel equal to what zero bytes show is no loss
    // even though nothing is stored for it.
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < columns; ++x)
            if (!holds(facts, shown, pixels[y * rowLength + x])) ++losses.unstoredPixels;
}

// A tile of which only the first `storedBytes` lie in the payload.
void encodeStoredPart(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns, std::uint32_t rows,
                      std::span<std::uint8_t, encodedTileBytes> tile, std::size_t storedBytes, EncodingLosses& losses) {
    // The table entry is used without a null check, so the code must be a supported one;
    // encodeTile and encodeImage turn others away before they get here.
    factsOf(code)->encodeTile(code, pixels, columns, rows, tile, storedBytes, losses);
}

}  // namespace

// A raster tile is encoded only when whole in the payload.
void encodeRasterTile(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns, std::uint32_t rows,
                      std::span<std::uint8_t, encodedTileBytes> tile, std::size_t storedBytes, EncodingLosses& losses) {
    const TextureFormatFacts& facts = *factsOf(code);
    // A partly stored raster tile keeps its bytes, and its pixels are measured against what texel
    // value 0 shows.
    if (storedBytes == encodedTileBytes)
        encodeWholeRasterTile(facts, pixels, columns, rows, tile, losses);
    else
        countUnstored(facts, facts.pixelOfTexel(0), pixels, facts.tileWidth, columns, rows, losses);
}

// Blocks past the stored bytes are not encoded; their changed pixels are
// unstored.
void encodeCompressedTile(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns,
                          std::uint32_t rows, std::span<std::uint8_t, encodedTileBytes> tile, std::size_t storedBytes,
                          EncodingLosses& losses) {
    static constexpr std::array<std::uint8_t, compressedBlockBytes> zeroBlock{};
    const TextureFormatFacts& facts = *factsOf(code);
    const TileSize size{facts.tileWidth, facts.tileHeight};
    // Four blocks: top left, top right, bottom left, bottom right.
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        // Slot 3, for instance, has its corner at column 4, row 4.
        const std::uint32_t left = slot % 2 * 4, top = slot / 2 * 4;
        // A block wholly beyond the image has no pixels to encode, so its bytes stay as they are.
        if (left >= columns || top >= rows) continue;
        const std::uint32_t blockColumns = std::min(4u, columns - left), blockRows = std::min(4u, rows - top);
        // The span keeps the tile's row length, so a step down is size.width pixels: in a tile 8
        // wide, slot 3 starts at pixel 36.
        const auto cornerPixels = pixels.subspan(top * size.width + left);
        // The end of the block is what counts, so a block cut in the middle is treated as missing.
        // With 8-byte blocks and 16 stored bytes, slots 0 and 1 are encoded and slots 2 and 3 are
        // not.
        if ((slot + 1) * compressedBlockBytes > storedBytes) {
            // A block of zeros has index 0 throughout, so its first pixel stands for the other
            // fifteen.
            countUnstored(facts, pixelsOfCompressedBlock(zeroBlock)[0], cornerPixels, size.width, blockColumns,
                          blockRows, losses);
            continue;
        }
        std::array<RgbaPixel, 16> blockPixels{};
        // Copies the full 4x4 square even at the image edge, so `pixels` must span the whole tile;
        // the inside mask later discards the surplus.
        for (std::uint32_t i = 0; i < 16; ++i) blockPixels[i] = cornerPixels[i / 4 * size.width + i % 4];
        encodeCompressedBlock(blockPixels, blockColumns, blockRows,
                              tile.subspan(slot * compressedBlockBytes).first<compressedBlockBytes>(), losses);
    }
}

void encodeTile(std::uint8_t code, std::span<const RgbaPixel> pixels, std::uint32_t columns, std::uint32_t rows,
                std::span<std::uint8_t, encodedTileBytes> tile, EncodingLosses& losses) {
    const TileSize size = tileSizeOf(code);
    // Without a known tile size or a full tile of pixels, the tile and the losses stay untouched
    // and the caller gets no signal.
    if (size.width == 0 || pixels.size() < std::size_t{size.width} * size.height) return;
    // Columns and rows beyond the tile are cut to its size. The tile span is of full length, so
    // the whole of it counts as stored.
    encodeStoredPart(code, pixels, std::min(columns, size.width), std::min(rows, size.height), tile, encodedTileBytes,
                     losses);
}

bool encodeImage(std::uint8_t code, std::uint32_t width, std::uint32_t height, std::span<const RgbaPixel> pixels,
                 std::span<std::uint8_t> payload, EncodingLosses& losses) {
    // The product is taken in 64 bits, so large dimensions cannot wrap around and pass the size
    // check. Nothing has been written when this returns false.
    if (!isSupportedTextureFormat(code) || pixels.size() < std::uint64_t{width} * height) return false;
    const TileSize tile = tileSizeOf(code);
    // Rounds up, so a partial tile at the right edge has its place in the payload: a width of 20
    // with tiles 8 wide gives 3.
    const std::uint64_t tilesAcross = (std::uint64_t{width} + tile.width - 1) / tile.width;
    // Reused from tile to tile without clearing. At the right and bottom edges it still holds
    // pixels of earlier tiles, which the encoders ignore because they are told the real columns
    // and rows.
    std::array<RgbaPixel, 64> tilePixels{};
    for (std::uint64_t tileTop = 0; tileTop < height; tileTop += tile.height) {
        const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(tile.height, height - tileTop));
        for (std::uint64_t tileLeft = 0; tileLeft < width; tileLeft += tile.width) {
            const auto columns = static_cast<std::uint32_t>(std::min<std::uint64_t>(tile.width, width - tileLeft));
            for (std::uint32_t y = 0; y < rows; ++y)
                std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>((tileTop + y) * width + tileLeft), columns,
                            tilePixels.begin() + y * tile.width);
            // Tiles lie row after row in the payload. Capping the offset at the payload size keeps
            // the subtraction below from wrapping: with 40 bytes and 32-byte tiles, tile 1 has 8
            // stored bytes and tile 2 has none.
            const std::uint64_t offset = std::min<std::uint64_t>(
                payload.size(), (tileTop / tile.height * tilesAcross + tileLeft / tile.width) * encodedTileBytes);
            const auto stored =
                static_cast<std::size_t>(std::min<std::uint64_t>(encodedTileBytes, payload.size() - offset));
            // Tiles are whole in the payload but for odd CMPR sizes, whose
            // last tiles hold only some of their blocks.
            std::array<std::uint8_t, encodedTileBytes> bytes{};
            const auto at = payload.begin() + static_cast<std::ptrdiff_t>(offset);
            // The encoders compare with the present bytes, so these must be loaded first; the part
            // beyond the payload stays zero, as the decoders assume.
            std::copy_n(at, stored, bytes.begin());
            encodeStoredPart(code, tilePixels, columns, rows, bytes, stored, losses);
            // Only the stored bytes go back, so nothing is written past the payload's end. A short
            // payload still returns true, and the pixels it could not take are found in the
            // losses.
            std::copy_n(bytes.begin(), stored, at);
        }
    }
    return true;
}

}  // namespace fontsheet
