// Throughput of each tile decoder, in output bytes per second, on one
// 4096 x 4096 sheet, next to memcpy of the same number of bytes.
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

namespace {

using namespace fontsheet;

constexpr std::uint32_t sheetSize = 4096;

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

std::size_t payloadSizeOf(TextureFormat format) {
    DdsPixelFormat scratch{};
    return static_cast<std::size_t>(setPixelFormat(static_cast<std::uint8_t>(format), sheetSize, sheetSize, scratch));
}

std::size_t outputSizeFor(TextureFormat format) {
    return static_cast<std::size_t>(outputSizeOf(static_cast<std::uint8_t>(format), sheetSize, sheetSize));
}

void decoder(benchmark::State& state, TextureFormat format, Decoder decode) {
    const auto payload = randomBytes(payloadSizeOf(format));
    std::vector<std::uint8_t> output(outputSizeFor(format), 1);  // touched: no page faults in the loop
    for (auto _ : state) {
        decode(OutputBytes(output.data(), output.size()), PayloadBytes(payload.data(), payload.size()), sheetSize,
               sheetSize);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}

void copy(benchmark::State& state, TextureFormat format) {
    const auto source = randomBytes(outputSizeFor(format));
    std::vector<std::uint8_t> output(source.size(), 1);
    for (auto _ : state) {
        std::memcpy(output.data(), source.data(), source.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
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

#define FONTSHEET_DECODER(name, format, function)                                           \
    BENCHMARK_CAPTURE(decoder, name, TextureFormat::format, function)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(copy, name, TextureFormat::format)->Unit(benchmark::kMillisecond);              \
    BENCHMARK_CAPTURE(decodeAndWriteToNull, name, TextureFormat::format)->Unit(benchmark::kMillisecond)

FONTSHEET_DECODER(I4, I4, decodeI4);
FONTSHEET_DECODER(I8, I8, decode8BitTiles);
FONTSHEET_DECODER(IA8, IA8, decode16BitTiles);
FONTSHEET_DECODER(RGB5A3, RGB5A3, decodeRgb5a3);
FONTSHEET_DECODER(CMPR, CMPR, decodeCmpr);

}  // namespace

BENCHMARK_MAIN();
