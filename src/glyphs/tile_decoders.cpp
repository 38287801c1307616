#include "glyphs/tile_decoders.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// 32-byte lanes where the processor has them, chosen at run time. Not on
// Windows: its compilers cannot align 32-byte values spilled to the stack.
#if defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define FONTSHEET_WIDE_LANES 1
#include <immintrin.h>
#endif

#include "common/big_endian.hpp"
#include "common/byte_buffer.hpp"
#include "common/run_context.hpp"
#include "glyphs/texel_colours.hpp"
#include "glyphs/texture_format.hpp"

namespace fontsheet {
namespace {

std::uint64_t load64(const std::uint8_t* source) {
    std::uint64_t value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

void store64(std::uint8_t* destination, std::uint64_t value) { std::memcpy(destination, &value, sizeof value); }

void storeLittleEndian32(std::uint8_t* destination, std::uint32_t value) {
    destination[0] = static_cast<std::uint8_t>(value);
    destination[1] = static_cast<std::uint8_t>(value >> 8);
    destination[2] = static_cast<std::uint8_t>(value >> 16);
    destination[3] = static_cast<std::uint8_t>(value >> 24);
}

// Exchanges the two bytes of every 16-bit lane.
constexpr std::uint64_t swappedBytePairs(std::uint64_t lanes) {
    return ((lanes >> 8) & 0x00ff00ff00ff00ffULL) | ((lanes & 0x00ff00ff00ff00ffULL) << 8);
}

#if defined(__SSE2__)
// 16-byte lanes: baseline on x86-64, so no run-time dispatch is needed.
using Vector = __m128i;
Vector load128(const std::uint8_t* source) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)); }
void store128(std::uint8_t* destination, Vector value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), value);
}
Vector swappedBytePairs(Vector lanes) { return _mm_or_si128(_mm_slli_epi16(lanes, 8), _mm_srli_epi16(lanes, 8)); }
#endif

#if defined(FONTSHEET_WIDE_LANES)
bool hasWideLanes() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available && runContext().wideLanesWanted;
}
#define FONTSHEET_WIDE __attribute__((target("avx2")))
using WideVector = __m256i;
FONTSHEET_WIDE inline WideVector load256(const std::uint8_t* source) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
}
FONTSHEET_WIDE inline void store256(std::uint8_t* destination, WideVector value) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), value);
}
#endif

// Hands out the payload 32 bytes at a time; past its end, zeros.
class TileSource {
public:
    explicit TileSource(PayloadBytes payload) : payload_(payload) {}
    const std::uint8_t* tile(std::uint64_t index) { return chunk(index * tileBytes, tileBytes); }
    const std::uint8_t* chunk(std::uint64_t offset, std::size_t size) {
        if (offset + size <= payload_.size()) return payload_.data() + offset;
        std::memset(scratch_.data(), 0, size);
        if (offset < payload_.size()) std::memcpy(scratch_.data(), payload_.data() + offset, payload_.size() - offset);
        return scratch_.data();
    }

private:
    PayloadBytes payload_;
    std::array<std::uint8_t, tileBytes> scratch_{};
};

// One format family of the untiling walk: its tile, how a row of one tile's
// texels becomes output pixels, and how four rows of `groupTiles` whole tiles
// side by side become output rows at once (`rowBytes` apart).
struct I4Tiles {
    static constexpr const TextureFormatFacts& facts = factsOf(TextureFormat::I4);
    static constexpr std::uint32_t tileWidth = facts.tileWidth, tileHeight = facts.tileHeight;
    static constexpr std::uint32_t pixelBytes = facts.outputBitsPerPixel / 8;
    static void fullRow(const std::uint8_t* source, std::uint8_t* destination) {
        if constexpr (std::endian::native == std::endian::little) {
            // Spread the four bytes to 16-bit lanes, then each lane's nibbles
            // to its two bytes (high nibble first), each nibble times 17.
            std::uint32_t packed;
            std::memcpy(&packed, source, 4);
            std::uint64_t lanes = packed;
            lanes = (lanes | lanes << 16) & 0x0000ffff0000ffffULL;
            lanes = (lanes | lanes << 8) & 0x00ff00ff00ff00ffULL;
            const std::uint64_t nibbles = ((lanes >> 4) & 0x000f000f000f000fULL) | (lanes & 0x000f000f000f000fULL) << 8;
            store64(destination, nibbles | nibbles << 4);
        } else {
            partialRow(source, destination, tileWidth);
        }
    }
    static void partialRow(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t columns) {
        for (std::uint32_t x = 0; x < columns; ++x) {
            const unsigned nibble = x % 2 == 0 ? source[x / 2] >> 4 : source[x / 2] & 0xf;
            destination[x] = static_cast<std::uint8_t>(nibble * 17);
        }
    }
#if defined(__SSE2__)
    // Four tiles: a 4 x 4 transpose of four of their 4-byte rows gives 16
    // bytes of each output row, which widen to 32 pixels.
    static constexpr std::uint32_t groupTiles = 4;
    static void storeExpanded(std::uint8_t* destination, Vector nibbles) {
        const Vector lowMask = _mm_set1_epi8(0x0f);
        const Vector high = _mm_and_si128(_mm_srli_epi16(nibbles, 4), lowMask);
        const Vector low = _mm_and_si128(nibbles, lowMask);
        const Vector left = _mm_unpacklo_epi8(high, low), right = _mm_unpackhi_epi8(high, low);
        store128(destination, _mm_or_si128(left, _mm_slli_epi16(left, 4)));
        store128(destination + 16, _mm_or_si128(right, _mm_slli_epi16(right, 4)));
    }
    static void wholeTiles(const std::uint8_t* tiles, std::uint8_t* destination, std::uint64_t rowBytes) {
        const Vector a = load128(tiles), b = load128(tiles + tileBytes);
        const Vector c = load128(tiles + 2 * tileBytes), d = load128(tiles + 3 * tileBytes);
        const Vector abTop = _mm_unpacklo_epi32(a, b), abBottom = _mm_unpackhi_epi32(a, b);
        const Vector cdTop = _mm_unpacklo_epi32(c, d), cdBottom = _mm_unpackhi_epi32(c, d);
        storeExpanded(destination, _mm_unpacklo_epi64(abTop, cdTop));
        storeExpanded(destination + rowBytes, _mm_unpackhi_epi64(abTop, cdTop));
        storeExpanded(destination + 2 * rowBytes, _mm_unpacklo_epi64(abBottom, cdBottom));
        storeExpanded(destination + 3 * rowBytes, _mm_unpackhi_epi64(abBottom, cdBottom));
    }
#endif
};

// Two tiles of 8-byte rows side by side: each pair of rows is one 16-byte lane
// of a tile, so interleaving the 64-bit halves gives whole output rows. The
// byte families take two pairs at a time: a whole cache line of each row.
#if defined(__SSE2__)
template <class Convert>
void pairedTiles(const std::uint8_t* tiles, std::uint8_t* destination, std::uint64_t rowBytes, Convert convert) {
    for (std::size_t pair = 0; pair < 2; ++pair, destination += 2 * rowBytes) {
        const Vector left = load128(tiles + pair * 16), right = load128(tiles + tileBytes + pair * 16);
        convert(_mm_unpacklo_epi64(left, right), destination);
        convert(_mm_unpackhi_epi64(left, right), destination + rowBytes);
    }
}
#endif

struct ByteTiles {
    static constexpr const TextureFormatFacts& facts = factsOf(TextureFormat::I8);  // IA4 alike
    static constexpr std::uint32_t tileWidth = facts.tileWidth, tileHeight = facts.tileHeight;
    static constexpr std::uint32_t pixelBytes = facts.outputBitsPerPixel / 8;
    static void fullRow(const std::uint8_t* source, std::uint8_t* destination) { std::memcpy(destination, source, 8); }
    static void partialRow(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t columns) {
        std::memcpy(destination, source, columns);
    }
#if defined(__SSE2__)
    static constexpr std::uint32_t groupTiles = 4;
    static void wholeTiles(const std::uint8_t* tiles, std::uint8_t* destination, std::uint64_t rowBytes) {
        const auto copy = [](Vector row, std::uint8_t* out) { store128(out, row); };
        pairedTiles(tiles, destination, rowBytes, copy);
        pairedTiles(tiles + 2 * tileBytes, destination + 16, rowBytes, copy);
    }
#endif
};

struct SixteenBitTiles {
    static constexpr const TextureFormatFacts& facts = factsOf(TextureFormat::IA8);  // RGB565 alike
    static constexpr std::uint32_t tileWidth = facts.tileWidth, tileHeight = facts.tileHeight;
    static constexpr std::uint32_t pixelBytes = facts.outputBitsPerPixel / 8;
    static void fullRow(const std::uint8_t* source, std::uint8_t* destination) {
        store64(destination, swappedBytePairs(load64(source)));
    }
    static void partialRow(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t columns) {
        for (std::uint32_t x = 0; x < columns; ++x) {
            destination[2 * x] = source[2 * x + 1];
            destination[2 * x + 1] = source[2 * x];
        }
    }
#if defined(__SSE2__)
    static constexpr std::uint32_t groupTiles = 4;
    static void wholeTiles(const std::uint8_t* tiles, std::uint8_t* destination, std::uint64_t rowBytes) {
        const auto swap = [](Vector row, std::uint8_t* out) { store128(out, swappedBytePairs(row)); };
        pairedTiles(tiles, destination, rowBytes, swap);
        pairedTiles(tiles + 2 * tileBytes, destination + 16, rowBytes, swap);
    }
#endif
};

constexpr std::uint32_t rgb5a3ToArgb(std::uint32_t texel) {
    const RgbaPixel pixel = rgbaOfRgb5a3(texel);
    return std::uint32_t{pixel.alpha} << 24 | std::uint32_t{pixel.red} << 16 | std::uint32_t{pixel.green} << 8 |
           pixel.blue;
}

#if defined(__SSE2__)
// Eight big-endian texels to eight pixels (blue, green, red, alpha): both
// texel forms are worked out in every lane, and bit 15 picks one. Each field
// is widened by one multiplication of the field in place: n * 8.25 for five
// bits, n * 17 for four, n * 36.5 for three, kept whole or shifted to the
// high byte, as the pixel's 16-bit halves (blue | green << 8, red | alpha << 8)
// need.
[[gnu::always_inline]] inline void storeRgb5a3Pixels(Vector texels, std::uint8_t* destination) {
    const Vector value = swappedBytePairs(texels);
    const Vector opaque = _mm_srai_epi16(value, 15);
    const auto bits = [&](short mask) { return _mm_and_si128(value, _mm_set1_epi16(mask)); };
    const auto high = [](Vector field, short factor) { return _mm_mulhi_epu16(field, _mm_set1_epi16(factor)); };
    const auto low = [](Vector field, short factor) { return _mm_mullo_epi16(field, _mm_set1_epi16(factor)); };
    const Vector highByte = _mm_set1_epi16(static_cast<short>(0xff00));

    const Vector opaqueBlue = high(_mm_slli_epi16(value, 11), 264);
    const Vector opaqueGreen = _mm_and_si128(low(bits(0x03e0), 66), highByte);
    const Vector opaqueRed = high(bits(0x7c00), 528);
    const Vector blue = low(bits(0x000f), 17);
    const Vector green = low(bits(0x00f0), 272);
    const Vector red = high(bits(0x0f00), 4352);
    const Vector alpha = _mm_slli_epi16(high(bits(0x7000), 584), 8);

    const auto pick = [&](Vector ifOpaque, Vector otherwise) {
        return _mm_or_si128(_mm_and_si128(opaque, ifOpaque), _mm_andnot_si128(opaque, otherwise));
    };
    const Vector blueGreen = pick(_mm_or_si128(opaqueBlue, opaqueGreen), _mm_or_si128(blue, green));
    const Vector redAlpha = pick(_mm_or_si128(opaqueRed, highByte), _mm_or_si128(red, alpha));
    store128(destination, _mm_unpacklo_epi16(blueGreen, redAlpha));
    store128(destination + 16, _mm_unpackhi_epi16(blueGreen, redAlpha));
}
#endif

#if defined(FONTSHEET_WIDE_LANES)
FONTSHEET_WIDE inline WideVector wideBits(WideVector value, short mask) {
    return _mm256_and_si256(value, _mm256_set1_epi16(mask));
}
FONTSHEET_WIDE inline WideVector wideHigh(WideVector field, short factor) {
    return _mm256_mulhi_epu16(field, _mm256_set1_epi16(factor));
}
FONTSHEET_WIDE inline WideVector wideLow(WideVector field, short factor) {
    return _mm256_mullo_epi16(field, _mm256_set1_epi16(factor));
}

// storeRgb5a3Pixels for sixteen texels, two rows of eight (one a 16-byte
// half): each row's 32 bytes of pixels to its own destination.
FONTSHEET_WIDE inline void storeRgb5a3PixelsWide(WideVector texels, std::uint8_t* firstRow, std::uint8_t* secondRow) {
    const WideVector value = _mm256_or_si256(_mm256_slli_epi16(texels, 8), _mm256_srli_epi16(texels, 8));
    const WideVector opaque = _mm256_srai_epi16(value, 15);
    const WideVector highByte = _mm256_set1_epi16(static_cast<short>(0xff00));

    const WideVector opaqueBlue = wideHigh(_mm256_slli_epi16(value, 11), 264);
    const WideVector opaqueGreen = _mm256_and_si256(wideLow(wideBits(value, 0x03e0), 66), highByte);
    const WideVector opaqueRed = wideHigh(wideBits(value, 0x7c00), 528);
    const WideVector blue = wideLow(wideBits(value, 0x000f), 17);
    const WideVector green = wideLow(wideBits(value, 0x00f0), 272);
    const WideVector red = wideHigh(wideBits(value, 0x0f00), 4352);
    const WideVector alpha = _mm256_slli_epi16(wideHigh(wideBits(value, 0x7000), 584), 8);

    const WideVector blueGreen =
        _mm256_blendv_epi8(_mm256_or_si256(blue, green), _mm256_or_si256(opaqueBlue, opaqueGreen), opaque);
    const WideVector redAlpha =
        _mm256_blendv_epi8(_mm256_or_si256(red, alpha), _mm256_or_si256(opaqueRed, highByte), opaque);
    const WideVector left = _mm256_unpacklo_epi16(blueGreen, redAlpha),
                     right = _mm256_unpackhi_epi16(blueGreen, redAlpha);
    store256(firstRow, _mm256_permute2x128_si256(left, right, 0x20));
    store256(secondRow, _mm256_permute2x128_si256(left, right, 0x31));
}

// Pairs of whole RGB5A3 tiles across a tile row; answers the tiles done.
FONTSHEET_WIDE std::uint64_t untileRgb5a3Wide(const std::uint8_t* tiles, std::uint8_t* destination,
                                              std::uint64_t rowBytes, std::uint64_t count) {
    constexpr std::uint64_t pairOutputBytes = 2 * 4 * 4;
    const std::uint64_t pairs = count / 2;
    for (std::uint64_t pair = 0; pair < pairs; ++pair) {
        // Rows 0 and 1 of a tile are its first 16 bytes, rows 2 and 3 the next.
        const WideVector left = load256(tiles + pair * 2 * tileBytes),
                         right = load256(tiles + pair * 2 * tileBytes + tileBytes);
        std::uint8_t* out = destination + pair * pairOutputBytes;
        storeRgb5a3PixelsWide(_mm256_unpacklo_epi64(left, right), out, out + 2 * rowBytes);
        storeRgb5a3PixelsWide(_mm256_unpackhi_epi64(left, right), out + rowBytes, out + 3 * rowBytes);
    }
    return pairs * 2;
}
#endif

struct Rgb5a3Tiles {
    static constexpr const TextureFormatFacts& facts = factsOf(TextureFormat::RGB5A3);
    static constexpr std::uint32_t tileWidth = facts.tileWidth, tileHeight = facts.tileHeight;
    static constexpr std::uint32_t pixelBytes = facts.outputBitsPerPixel / 8;
    static void fullRow(const std::uint8_t* source, std::uint8_t* destination) { partialRow(source, destination, 4); }
    static void partialRow(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t columns) {
        for (std::uint32_t x = 0; x < columns; ++x)
            storeLittleEndian32(destination + 4 * x, rgb5a3ToArgb(readBigEndian16(source + 2 * x)));
    }
#if defined(__SSE2__)
    static constexpr std::uint32_t groupTiles = 2;
    static void wholeTiles(const std::uint8_t* tiles, std::uint8_t* destination, std::uint64_t rowBytes) {
        pairedTiles(tiles, destination, rowBytes, [](Vector row, std::uint8_t* out) { storeRgb5a3Pixels(row, out); });
    }
#endif
#if defined(FONTSHEET_WIDE_LANES)
    static std::uint64_t wideTiles(const std::uint8_t* tiles, std::uint8_t* destination, std::uint64_t rowBytes,
                                   std::uint64_t count) {
        return hasWideLanes() ? untileRgb5a3Wide(tiles, destination, rowBytes, count) : 0;
    }
#endif
};

// Whole tiles side by side, all rows: four rows at a time across all tiles
// (few write streams, the tile row's payload read again from the cache), a
// group of tiles at a time where the family has one, then tile by tile.
template <class Tiles>
void untileWholeTiles(const std::uint8_t* tiles, std::uint8_t* destination, std::uint64_t rowBytes,
                      std::uint64_t count) {
    constexpr std::uint64_t tileOutputBytes = std::uint64_t{Tiles::tileWidth} * Tiles::pixelBytes;
    constexpr std::size_t sourceRowBytes = tileBytes / Tiles::tileHeight;
    std::uint64_t tile = 0;
    if constexpr (requires { Tiles::wideTiles(tiles, destination, rowBytes, count); })
        tile = Tiles::wideTiles(tiles, destination, rowBytes, count);
    if constexpr (requires { Tiles::wholeTiles(tiles, destination, rowBytes); }) {
        constexpr std::uint32_t groupRows = 4;
        const std::uint64_t groups = count / Tiles::groupTiles;
        for (std::uint32_t y = 0; y < Tiles::tileHeight; y += groupRows) {
            for (std::uint64_t group = tile / Tiles::groupTiles; group < groups; ++group) {
                Tiles::wholeTiles(tiles + group * Tiles::groupTiles * tileBytes + y * sourceRowBytes,
                                  destination + y * rowBytes + group * Tiles::groupTiles * tileOutputBytes, rowBytes);
            }
        }
        tile = groups * Tiles::groupTiles;
    }
    for (std::uint32_t y = 0; y < Tiles::tileHeight; ++y) {
        for (std::uint64_t rest = tile; rest < count; ++rest)
            Tiles::fullRow(tiles + rest * tileBytes + y * sourceRowBytes,
                           destination + y * rowBytes + rest * tileOutputBytes);
    }
}

// The untiling walk: tiles row by row from the top, texels of a tile row by
// row; texels outside the image are consumed and dropped. Whole tile rows in
// the payload are converted in place, a few tiles across at a time (all their
// rows at once, a few sequential write streams); a tile row cut by the bottom
// edge goes row by row, and tiles reaching past the payload's end through
// zero-filled copies.
template <class Tiles>
void untile(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t tileWidth = Tiles::tileWidth, tileHeight = Tiles::tileHeight;
    constexpr std::size_t sourceRowBytes = tileBytes / tileHeight;
    const std::uint64_t rowBytes = std::uint64_t{width} * Tiles::pixelBytes;
    if (rowBytes == 0 || height == 0 || output.size() < rowBytes * height) return;
    const std::uint64_t fullTilesAcross = width / tileWidth;
    const std::uint32_t lastColumns = width % tileWidth;
    const std::uint64_t tilesAcross = fullTilesAcross + (lastColumns != 0 ? 1 : 0);
    TileSource source(payload);
    for (std::uint32_t tileY = 0; tileY < height; tileY += std::min(tileHeight, height - tileY)) {
        const std::uint32_t rows = std::min(tileHeight, height - tileY);
        const std::uint64_t firstTile = std::uint64_t{tileY / tileHeight} * tilesAcross;
        std::uint8_t* rowStart = output.data() + rowBytes * tileY;
        if ((firstTile + tilesAcross) * tileBytes <= payload.size()) {
            const std::uint8_t* tiles = payload.data() + firstTile * tileBytes;
            if (rows == tileHeight) {
                untileWholeTiles<Tiles>(tiles, rowStart, rowBytes, fullTilesAcross);
            } else {
                for (std::uint32_t y = 0; y < rows; ++y) {
                    for (std::uint64_t tileX = 0; tileX < fullTilesAcross; ++tileX)
                        Tiles::fullRow(tiles + tileX * tileBytes + y * sourceRowBytes,
                                       rowStart + y * rowBytes + tileX * tileWidth * Tiles::pixelBytes);
                }
            }
            if (lastColumns != 0) {
                const std::uint8_t* lastTile = tiles + fullTilesAcross * tileBytes;
                for (std::uint32_t y = 0; y < rows; ++y)
                    Tiles::partialRow(lastTile + y * sourceRowBytes,
                                      rowStart + y * rowBytes + fullTilesAcross * tileWidth * Tiles::pixelBytes,
                                      lastColumns);
            }
            continue;
        }
        for (std::uint64_t tileX = 0; tileX < tilesAcross; ++tileX) {
            const std::uint8_t* tile = source.tile(firstTile + tileX);
            const std::uint32_t columns = tileX < fullTilesAcross ? tileWidth : lastColumns;
            std::uint8_t* destination = rowStart + tileX * tileWidth * Tiles::pixelBytes;
            for (std::uint32_t y = 0; y < rows; ++y)
                Tiles::partialRow(tile + y * sourceRowBytes, destination + y * rowBytes, columns);
        }
    }
}

// Reverses the 2-bit fields inside every byte.
template <class Unsigned>
constexpr Unsigned reversedIndexFields(Unsigned bytes) {
    constexpr auto pairs = static_cast<Unsigned>(0x3333333333333333ULL);
    constexpr auto nibbles = static_cast<Unsigned>(0x0f0f0f0f0f0f0f0fULL);
    bytes = static_cast<Unsigned>(((bytes >> 2) & pairs) | ((bytes & pairs) << 2));
    return static_cast<Unsigned>(((bytes >> 4) & nibbles) | ((bytes & nibbles) << 4));
}

// A compressed block becomes a DXT1 block: colours little-endian, each row's
// leftmost index in the lowest bits. The colours are the block's first four
// bytes, the indices its last four, wherever the host puts them in a word.
void convertCompressedBlock(const std::uint8_t* source, std::uint8_t* destination) {
    constexpr std::uint64_t colourBytes =
        std::endian::native == std::endian::little ? 0x00000000ffffffffULL : 0xffffffff00000000ULL;
    const std::uint64_t block = load64(source);
    store64(destination, (swappedBytePairs(block) & colourBytes) | (reversedIndexFields(block) & ~colourBytes));
}

// Two blocks side by side in a tile, 16 bytes, to the same two in the output.
// The index fields are reversed by two multiplications of masked halves:
// x * 68 puts fields 0 and 1 of every byte at once where fields 3 and 2 are
// wanted, x * 0x4400 / 2^16 fields 3 and 2 where 1 and 0 are; the shifted
// copies never overlap, so nothing carries.
void convertCompressedBlockPair(const std::uint8_t* source, std::uint8_t* destination) {
#if defined(__SSE2__)
    const Vector blocks = load128(source);
    const Vector colourBytes = _mm_set_epi32(0, -1, 0, -1);
    const Vector lowFields = _mm_set1_epi8(0x0f), highFields = _mm_set1_epi8(static_cast<char>(0xf0));
    const Vector movedUp = _mm_mullo_epi16(_mm_and_si128(blocks, lowFields), _mm_set1_epi16(68));
    const Vector movedDown = _mm_mulhi_epu16(_mm_and_si128(blocks, highFields), _mm_set1_epi16(0x4400));
    const Vector indices = _mm_or_si128(_mm_and_si128(movedUp, highFields), _mm_and_si128(movedDown, lowFields));
    store128(destination, _mm_or_si128(_mm_and_si128(colourBytes, swappedBytePairs(blocks)),
                                       _mm_andnot_si128(colourBytes, indices)));
#else
    convertCompressedBlock(source, destination);
    convertCompressedBlock(source + 8, destination + 8);
#endif
}

#if defined(FONTSHEET_WIDE_LANES)
// convertCompressedBlockPair for whole tiles, two at a time: byte shuffles
// exchange the colour bytes and look the index fields up a nibble at a time.
FONTSHEET_WIDE std::uint64_t convertCompressedTilesWide(const std::uint8_t* tiles, std::uint8_t* top,
                                                        std::uint8_t* bottom, std::uint64_t count) {
    // A low nibble's two fields reversed into the high nibble, and a high
    // nibble's (shifted down) into the low one.
    constexpr auto nibbleTable = [](bool toHigh) {
        std::array<std::uint8_t, 32> table{};
        for (unsigned n = 0; n < 32; ++n) {
            const unsigned reversed = (n & 3) << 2 | (n & 15) >> 2;
            table[n] = static_cast<std::uint8_t>(toHigh ? reversed << 4 : reversed);
        }
        return table;
    };
    static constexpr std::array<std::uint8_t, 32> toHigh = nibbleTable(true), toLow = nibbleTable(false);
    static constexpr std::array<std::uint8_t, 32> colourSwap = {
        1, 0, 3, 2, 0x80, 0x80, 0x80, 0x80, 9, 8, 11, 10, 0x80, 0x80, 0x80, 0x80,
        1, 0, 3, 2, 0x80, 0x80, 0x80, 0x80, 9, 8, 11, 10, 0x80, 0x80, 0x80, 0x80};
    const WideVector highTable = load256(toHigh.data()), lowTable = load256(toLow.data());
    const WideVector swap = load256(colourSwap.data());
    const WideVector indexBytes = _mm256_set1_epi64x(static_cast<long long>(0xffffffff00000000ULL));
    const WideVector nibble = _mm256_set1_epi8(0x0f);
    const std::uint64_t pairs = count / 2;
    for (std::uint64_t pair = 0; pair < pairs; ++pair) {
        WideVector converted[2];
        for (int half = 0; half < 2; ++half) {
            const WideVector blocks = load256(tiles + (pair * 2 + half) * tileBytes);
            const WideVector reversed =
                _mm256_or_si256(_mm256_shuffle_epi8(highTable, _mm256_and_si256(blocks, nibble)),
                                _mm256_shuffle_epi8(lowTable, _mm256_and_si256(_mm256_srli_epi16(blocks, 4), nibble)));
            converted[half] =
                _mm256_or_si256(_mm256_shuffle_epi8(blocks, swap), _mm256_and_si256(reversed, indexBytes));
        }
        const WideVector left = converted[0], right = converted[1];
        store256(top + pair * 2 * 16, _mm256_permute2x128_si256(left, right, 0x20));
        store256(bottom + pair * 2 * 16, _mm256_permute2x128_si256(left, right, 0x31));
    }
    return pairs * 2;
}
#endif

}  // namespace

void decodeI4(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height) {
    untile<I4Tiles>(output, payload, width, height);
}

void decode8BitTiles(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height) {
    untile<ByteTiles>(output, payload, width, height);
}

void decode16BitTiles(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height) {
    untile<SixteenBitTiles>(output, payload, width, height);
}

void decodeRgb5a3(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height) {
    untile<Rgb5a3Tiles>(output, payload, width, height);
}

// One pass: each block is placed and converted at once, which gives the same
// bytes as placing all blocks first and converting the output afterwards.
void decodeCmpr(OutputBytes output, PayloadBytes payload, std::uint32_t width, std::uint32_t height) {
    constexpr std::size_t blockBytes = 8;
    const std::uint64_t blocksAcross = (std::uint64_t{width} + 3) / 4;
    const std::uint64_t blocksDown = (std::uint64_t{height} + 3) / 4;
    if (blocksAcross == 0 || blocksDown == 0 || output.size() < blocksAcross * blocksDown * blockBytes) return;
    const std::uint64_t tilesAcross = (blocksAcross + 1) / 2;
    const std::uint64_t outputRowBytes = blocksAcross * blockBytes;
    TileSource source(payload);
    for (std::uint64_t row0 = 0; row0 < blocksDown; row0 += 2) {
        std::uint8_t* top = output.data() + row0 * outputRowBytes;
        const std::uint64_t tileRowStart = row0 / 2 * tilesAcross * tileBytes;
        const bool bothRows = row0 + 1 < blocksDown;
        if (bothRows && blocksAcross % 2 == 0 && tileRowStart + tilesAcross * tileBytes <= payload.size()) {
            // Whole tiles, all in the payload: a tile's top pair of blocks to
            // the upper row of blocks, its bottom pair to the lower.
            const std::uint8_t* tiles = payload.data() + tileRowStart;
            std::uint64_t tile = 0;
#if defined(FONTSHEET_WIDE_LANES)
            if (hasWideLanes()) tile = convertCompressedTilesWide(tiles, top, top + outputRowBytes, tilesAcross);
#endif
            for (; tile < tilesAcross; ++tile) {
                convertCompressedBlockPair(tiles + tile * tileBytes, top + tile * 2 * blockBytes);
                convertCompressedBlockPair(tiles + tile * tileBytes + 2 * blockBytes,
                                           top + outputRowBytes + tile * 2 * blockBytes);
            }
            continue;
        }
        // A tile row at the bottom edge, with a half tile at the right edge,
        // or reaching past the payload.
        for (std::uint64_t tile = 0; tile < tilesAcross; ++tile) {
            for (std::uint64_t slot = 0; slot < 4; ++slot) {
                const std::uint64_t row = row0 + slot / 2, column = tile * 2 + slot % 2;
                if (row >= blocksDown || column >= blocksAcross) continue;
                convertCompressedBlock(source.chunk(tileRowStart + tile * tileBytes + slot * blockBytes, blockBytes),
                                       top + (slot / 2) * outputRowBytes + column * blockBytes);
            }
        }
    }
}

bool preferWideLanes(bool prefer) {
#if defined(FONTSHEET_WIDE_LANES)
    runContext().wideLanesWanted = prefer;
    return hasWideLanes();
#else
    (void)prefer;
    return false;
#endif
}

void reverseIndexOrder(std::uint8_t& byte) { byte = reversedIndexFields(byte); }

bool decodeAndWrite(std::uint8_t code, std::uint32_t width, std::uint32_t height, PayloadBytes payload,
                    std::FILE* output) {
    const std::int64_t outputSize = outputSizeOf(code, width, height);
    if (outputSize < 0) return false;
    const auto size = static_cast<std::size_t>(outputSize);
    const ByteBuffer buffer = ByteBuffer::allocate(size);
    if (!buffer) return false;
    const OutputBytes image(buffer.data(), size);
    // Only the padding behind the image is cleared; the decoder writes the rest.
    const std::size_t imageBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(imageBytesOf(code, width, height), size));
    std::memset(buffer.data() + imageBytes, 0, size - imageBytes);
    decodeTiles(code, image, payload, width, height);
    return std::fwrite(buffer.data(), 1, size, output) == size;
}

// The shared untiling walks hold for both formats of their family.
static_assert(factsOf(TextureFormat::IA4).tileWidth == ByteTiles::tileWidth &&
              factsOf(TextureFormat::IA4).tileHeight == ByteTiles::tileHeight &&
              factsOf(TextureFormat::IA4).outputBitsPerPixel / 8 == ByteTiles::pixelBytes);
static_assert(factsOf(TextureFormat::RGB565).tileWidth == SixteenBitTiles::tileWidth &&
              factsOf(TextureFormat::RGB565).tileHeight == SixteenBitTiles::tileHeight &&
              factsOf(TextureFormat::RGB565).outputBitsPerPixel / 8 == SixteenBitTiles::pixelBytes);

void decodeTiles(std::uint8_t code, OutputBytes output, PayloadBytes payload, std::uint32_t width,
                 std::uint32_t height) {
    if (const TextureFormatFacts* facts = factsOf(code)) facts->decode(output, payload, width, height);
}

}  // namespace fontsheet
