#include "glyphs/tile_decoders.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "common/byte_buffer.hpp"
#include "glyphs/texture_format.hpp"

namespace fontsheet {
namespace {

constexpr std::size_t tileBytes = 32;

std::uint64_t load64(const std::uint8_t* source) {
    std::uint64_t value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

void store64(std::uint8_t* destination, std::uint64_t value) { std::memcpy(destination, &value, sizeof value); }

std::uint16_t bigEndian16At(const std::uint8_t* source) {
    return static_cast<std::uint16_t>((source[0] << 8) | source[1]);
}

void storeLittleEndian32(std::uint8_t* destination, std::uint32_t value) {
    destination[0] = static_cast<std::uint8_t>(value);
    destination[1] = static_cast<std::uint8_t>(value >> 8);
    destination[2] = static_cast<std::uint8_t>(value >> 16);
    destination[3] = static_cast<std::uint8_t>(value >> 24);
}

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

// One format family of the untiling walk: its tile, its texels and how a row
// of texels becomes output pixels.
struct I4Tiles {
    static constexpr std::uint32_t tileWidth = 8, tileHeight = 8, pixelBytes = 1;
    static const std::array<std::uint16_t, 256>& expanded() {
        static const std::array<std::uint16_t, 256> table = [] {
            std::array<std::uint16_t, 256> entries{};
            for (unsigned byte = 0; byte < 256; ++byte) {
                const unsigned left = (byte >> 4) * 17, right = (byte & 0xf) * 17;
                const std::uint8_t pair[2] = {static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(right)};
                std::memcpy(&entries[byte], pair, 2);
            }
            return entries;
        }();
        return table;
    }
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
            const auto& table = expanded();
            const std::uint16_t pixels[4] = {table[source[0]], table[source[1]], table[source[2]], table[source[3]]};
            std::memcpy(destination, pixels, sizeof pixels);
        }
    }
    static void partialRow(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t columns) {
        for (std::uint32_t x = 0; x < columns; ++x) {
            const unsigned nibble = x % 2 == 0 ? source[x / 2] >> 4 : source[x / 2] & 0xf;
            destination[x] = static_cast<std::uint8_t>(nibble * 17);
        }
    }
};

struct ByteTiles {
    static constexpr std::uint32_t tileWidth = 8, tileHeight = 4, pixelBytes = 1;
    static void fullRow(const std::uint8_t* source, std::uint8_t* destination) { std::memcpy(destination, source, 8); }
    static void partialRow(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t columns) {
        std::memcpy(destination, source, columns);
    }
};

struct SixteenBitTiles {
    static constexpr std::uint32_t tileWidth = 4, tileHeight = 4, pixelBytes = 2;
    static void fullRow(const std::uint8_t* source, std::uint8_t* destination) {
        const std::uint64_t texels = load64(source);
        store64(destination, ((texels >> 8) & 0x00ff00ff00ff00ffULL) | ((texels & 0x00ff00ff00ff00ffULL) << 8));
    }
    static void partialRow(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t columns) {
        for (std::uint32_t x = 0; x < columns; ++x) {
            destination[2 * x] = source[2 * x + 1];
            destination[2 * x + 1] = source[2 * x];
        }
    }
};

constexpr std::uint32_t widen5(std::uint32_t n) { return (n << 3) | (n >> 2); }
constexpr std::uint32_t widen4(std::uint32_t n) { return n * 17; }
constexpr std::uint32_t widen3(std::uint32_t n) { return (n << 5) | (n << 2) | (n >> 1); }

constexpr std::uint32_t rgb5a3ToArgb(std::uint32_t texel) {
    if (texel & 0x8000) {
        return 0xff000000u | widen5((texel >> 10) & 0x1f) << 16 | widen5((texel >> 5) & 0x1f) << 8 |
               widen5(texel & 0x1f);
    }
    return widen3((texel >> 12) & 0x7) << 24 | widen4((texel >> 8) & 0xf) << 16 | widen4((texel >> 4) & 0xf) << 8 |
           widen4(texel & 0xf);
}

struct Rgb5a3Tiles {
    static constexpr std::uint32_t tileWidth = 4, tileHeight = 4, pixelBytes = 4;
    // Every texel's output pixel, already in file byte order: one lookup a
    // pixel instead of a branch on the texel form.
    static const std::uint32_t* pixels() {
        static const std::unique_ptr<std::uint32_t[]> table = [] {
            auto entries = std::make_unique<std::uint32_t[]>(0x10000);
            for (std::uint32_t texel = 0; texel < 0x10000; ++texel)
                storeLittleEndian32(reinterpret_cast<std::uint8_t*>(&entries[texel]), rgb5a3ToArgb(texel));
            return entries;
        }();
        return table.get();
    }
    static void fullRow(const std::uint8_t* source, std::uint8_t* destination) {
        const std::uint32_t* table = pixels();
        const std::uint32_t row[4] = {table[bigEndian16At(source)], table[bigEndian16At(source + 2)],
                                      table[bigEndian16At(source + 4)], table[bigEndian16At(source + 6)]};
        std::memcpy(destination, row, sizeof row);
    }
    static void partialRow(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t columns) {
        const std::uint32_t* table = pixels();
        for (std::uint32_t x = 0; x < columns; ++x)
            std::memcpy(destination + 4 * x, &table[bigEndian16At(source + 2 * x)], 4);
    }
};

// The untiling walk: tiles row by row from the top, texels of a tile row by
// row; texels outside the image are consumed and dropped. The output is
// written row by row (each row gathers its texels from every tile across),
// which keeps the writes sequential; tiles in the payload are taken in place,
// tiles reaching past its end through zero-filled copies.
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
            for (std::uint32_t y = 0; y < rows; ++y, rowStart += rowBytes) {
                const std::uint8_t* texels = tiles + y * sourceRowBytes;
                std::uint8_t* destination = rowStart;
                for (std::uint64_t tileX = 0; tileX < fullTilesAcross; ++tileX) {
                    Tiles::fullRow(texels, destination);
                    texels += tileBytes;
                    destination += tileWidth * Tiles::pixelBytes;
                }
                if (lastColumns != 0) Tiles::partialRow(texels, destination, lastColumns);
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
    const std::uint64_t swapped = ((block >> 8) & 0x00ff00ff00ff00ffULL) | ((block & 0x00ff00ff00ff00ffULL) << 8);
    store64(destination, (swapped & colourBytes) | (reversedIndexFields(block) & ~colourBytes));
}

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
            // Whole tiles, all in the payload: one output row of blocks at a time.
            for (std::uint64_t dy = 0; dy < 2; ++dy) {
                const std::uint8_t* blocks = payload.data() + tileRowStart + dy * 2 * blockBytes;
                std::uint8_t* destination = top + dy * outputRowBytes;
                for (std::uint64_t tile = 0; tile < tilesAcross; ++tile) {
                    convertCompressedBlock(blocks + tile * tileBytes, destination + tile * 2 * blockBytes);
                    convertCompressedBlock(blocks + tile * tileBytes + blockBytes,
                                           destination + tile * 2 * blockBytes + blockBytes);
                }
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

void reverseIndexOrder(std::uint8_t& byte) { byte = reversedIndexFields(byte); }

std::uint64_t imageBytesOf(std::uint8_t code, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    switch (static_cast<TextureFormat>(code)) {
    case TextureFormat::I4:
    case TextureFormat::I8:
    case TextureFormat::IA4:
        return pixels;
    case TextureFormat::IA8:
    case TextureFormat::RGB565:
        return pixels * 2;
    case TextureFormat::RGB5A3:
        return pixels * 4;
    case TextureFormat::CMPR:
        return (std::uint64_t{width} + 3) / 4 * ((std::uint64_t{height} + 3) / 4) * 8;
    }
    return 0;
}

bool decodeAndWrite(std::uint8_t code, std::uint32_t width, std::uint32_t height, PayloadBytes payload,
                    std::FILE* output) {
    const std::int64_t outputSize = outputSizeOf(code, width, height);
    if (outputSize < 0) return false;
    const auto size = static_cast<std::size_t>(outputSize);
    const ByteBuffer buffer = ByteBuffer::allocate(size);
    if (!buffer) return false;
    const OutputBytes image(buffer.data(), size);
    // Only the padding behind the image is cleared; the decoder writes the rest.
    const std::size_t imageBytes = static_cast<std::size_t>(std::min<std::uint64_t>(imageBytesOf(code, width, height), size));
    std::memset(buffer.data() + imageBytes, 0, size - imageBytes);
    decodeTiles(code, image, payload, width, height);
    return std::fwrite(buffer.data(), 1, size, output) == size;
}

void decodeTiles(std::uint8_t code, OutputBytes output, PayloadBytes payload, std::uint32_t width,
                 std::uint32_t height) {
    switch (static_cast<TextureFormat>(code)) {
    case TextureFormat::I4:
        decodeI4(output, payload, width, height);
        break;
    case TextureFormat::I8:
    case TextureFormat::IA4:
        decode8BitTiles(output, payload, width, height);
        break;
    case TextureFormat::IA8:
    case TextureFormat::RGB565:
        decode16BitTiles(output, payload, width, height);
        break;
    case TextureFormat::RGB5A3:
        decodeRgb5a3(output, payload, width, height);
        break;
    case TextureFormat::CMPR:
        decodeCmpr(output, payload, width, height);
        break;
    }
}

}  // namespace fontsheet
