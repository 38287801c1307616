// Throughput of each tile decoder, in output bytes per second, on one
// 4096 x 4096 sheet and on a band of it (whole tile rows, 1 MiB of output,
// as the glyph block reader hands them over), each next to memcpy of the
// same number of bytes; and of each tile encoder, in pixels per second.
//
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DFONTSHEET_BENCHMARKS=ON
//   cmake --build build/bench -j6 --target fontsheet_decoder_benchmark
//   build/bench/bench/fontsheet_decoder_benchmark

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"
#include "glyphs/tile_encoders.hpp"
#include "sheets/pixel_conversion.hpp"

namespace {

using namespace fontsheet;

constexpr std::uint32_t sheetSize = 4096;
constexpr std::size_t bandOutputBytes = std::size_t{1} << 20;

using Decoder = void (*)(OutputBytes, PayloadBytes, std::uint32_t, std::uint32_t);

std::vector<std::uint8_t> randomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::mt19937_64 generator(42);
    for (std::size_t i = 0; i + 8 <= count; i += 8) {
        const std::uint64_t value = generator();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

std::size_t payloadSizeOf(TextureFormat format, std::uint32_t height = sheetSize) {
    DdsPixelFormat scratch{};
    return static_cast<std::size_t>(setPixelFormat(static_cast<std::uint8_t>(format), sheetSize, height, scratch));
}

std::size_t outputSizeFor(TextureFormat format, std::uint32_t height = sheetSize) {
    return static_cast<std::size_t>(outputSizeOf(static_cast<std::uint8_t>(format), sheetSize, height));
}

// Rows of a band: 1 MiB of output, a multiple of every tile height.
std::uint32_t bandHeightOf(TextureFormat format) {
    return static_cast<std::uint32_t>(bandOutputBytes / (outputSizeFor(format, 8) / 8));
}

void decodeRows(benchmark::State& state, TextureFormat format, Decoder decode, std::uint32_t height) {
    const auto payload = randomBytes(payloadSizeOf(format, height));
    std::vector<std::uint8_t> output(outputSizeFor(format, height), 1);  // touched: no page faults in the loop
    for (auto _ : state) {
        decode(OutputBytes(output.data(), output.size()), PayloadBytes(payload.data(), payload.size()), sheetSize,
               height);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}

void decoder(benchmark::State& state, TextureFormat format, Decoder decode) {
    decodeRows(state, format, decode, sheetSize);
}

void bandDecoder(benchmark::State& state, TextureFormat format, Decoder decode) {
    decodeRows(state, format, decode, bandHeightOf(format));
}

void copyBytes(benchmark::State& state, std::size_t size) {
    const auto source = randomBytes(size);
    std::vector<std::uint8_t> output(source.size(), 1);
    for (auto _ : state) {
        std::memcpy(output.data(), source.data(), source.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}

void copy(benchmark::State& state, TextureFormat format) { copyBytes(state, outputSizeFor(format)); }

void bandCopy(benchmark::State& state, TextureFormat format) {
    copyBytes(state, outputSizeFor(format, bandHeightOf(format)));
}

// The whole path of one image: buffer, decoder, one write (to the null device).
void decodeAndWriteToNull(benchmark::State& state, TextureFormat format) {
    const auto payload = randomBytes(payloadSizeOf(format));
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr) {
        state.SkipWithError("no /dev/null");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeAndWrite(static_cast<std::uint8_t>(format), sheetSize, sheetSize,
                                                PayloadBytes(payload.data(), payload.size()), sink));
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outputSizeFor(format)));
}

// The encoders, in pixels per second, on a 1024 x 1024 image of what a
// random payload shows: over that payload (nothing changed: every texel is
// compared and kept) and over a blank one (every texel encoded; for CMPR
// every block goes through the exact pass).
constexpr std::uint32_t encodedSize = 1024;

void encodeOver(benchmark::State& state, TextureFormat format, bool changed) {
    const auto code = static_cast<std::uint8_t>(format);
    DdsPixelFormat scratch{};
    const auto payloadSize = static_cast<std::size_t>(setPixelFormat(code, encodedSize, encodedSize, scratch));
    const auto original = randomBytes(payloadSize);
    const auto pixels = exportedRgbaPixels(code, encodedSize, encodedSize, original);
    std::vector<std::uint8_t> payload;
    for (auto _ : state) {
        payload = changed ? std::vector<std::uint8_t>(payloadSize, 0) : original;
        EncodingLosses losses;
        benchmark::DoNotOptimize(encodeImage(code, encodedSize, encodedSize, pixels, payload, losses));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
}

#define FONTSHEET_ENCODER(name, format)                                                                           \
    BENCHMARK_CAPTURE(encodeOver, name##_unchanged, TextureFormat::format, false)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(encodeOver, name##_changed, TextureFormat::format, true)->Unit(benchmark::kMillisecond)

FONTSHEET_ENCODER(I4, I4);
FONTSHEET_ENCODER(I8, I8);
FONTSHEET_ENCODER(IA4, IA4);
FONTSHEET_ENCODER(IA8, IA8);
FONTSHEET_ENCODER(RGB565, RGB565);
FONTSHEET_ENCODER(RGB5A3, RGB5A3);
FONTSHEET_ENCODER(CMPR, CMPR);

#define FONTSHEET_DECODER(name, format, function)                                                         \
    BENCHMARK_CAPTURE(decoder, name, TextureFormat::format, function)->Unit(benchmark::kMillisecond);     \
    BENCHMARK_CAPTURE(copy, name, TextureFormat::format)->Unit(benchmark::kMillisecond);                  \
    BENCHMARK_CAPTURE(decodeAndWriteToNull, name, TextureFormat::format)->Unit(benchmark::kMillisecond);  \
    BENCHMARK_CAPTURE(bandDecoder, name, TextureFormat::format, function)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(bandCopy, name, TextureFormat::format)->Unit(benchmark::kMicrosecond)

FONTSHEET_DECODER(I4, I4, decodeI4);
FONTSHEET_DECODER(I8, I8, decode8BitTiles);
FONTSHEET_DECODER(IA4, IA4, decode8BitTiles);
FONTSHEET_DECODER(IA8, IA8, decode16BitTiles);
FONTSHEET_DECODER(RGB565, RGB565, decode16BitTiles);
FONTSHEET_DECODER(RGB5A3, RGB5A3, decodeRgb5a3);
FONTSHEET_DECODER(CMPR, CMPR, decodeCmpr);

}  // namespace

BENCHMARK_MAIN();
