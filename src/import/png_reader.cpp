/*
 * Turns a PNG page, from disk or from memory, into 8-bit RGBA pixels of a size the caller already
 * knows. Cheap checks come first: file size, signature, a walk over the chunks to IEND, then the
 * header's dimensions. Only after these does stb_image decode, with its allocations routed through
 * counting functions that share one global budget set just before the decode. The caller's pixel
 * buffer and facts are written only once decoding has succeeded, so a failure leaves both as they
 * were and fills in just the message.
 */
#include "import/png_reader.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "common/big_endian.hpp"
#include "files/whole_file.hpp"

namespace fontsheet {
namespace {

// The decoder's memory, counted: every allocation carries its size in front,
// and none is granted beyond the budget of the image being decoded.
struct DecodeBudget {
    // Counts the bytes the decoder asks for; the prefix in front of each block is not included.
    std::uint64_t limit = 0;
    std::uint64_t inUse = 0;
    // Stays set until the next decode resets the budget, so a refusal can be told from other
    // decoding errors.
    bool exceeded = false;
};
// A single global, because the decoder's allocation macros pass no context. Two decodes must
// therefore not overlap.
DecodeBudget decodeBudget;

constexpr std::size_t allocationPrefix = 16;  // keeps the decoder's memory aligned

// With a limit of 100 and 70 in use, a request for 30 is granted and one for 31 is refused. The
// min keeps the unsigned subtraction from wrapping should the use ever stand above the limit.
void* budgetedAllocate(std::size_t size) {
    if (size > decodeBudget.limit - std::min(decodeBudget.limit, decodeBudget.inUse)) {
        decodeBudget.exceeded = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + allocationPrefix));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    decodeBudget.inUse += size;
    return block + allocationPrefix;
}

void budgetedFree(void* pointer) {
    if (pointer == nullptr) return;
    // The decoder holds a pointer 16 bytes into the real block, so step back to reach the stored
    // size and the address malloc returned.
    auto* block = static_cast<unsigned char*>(pointer) - allocationPrefix;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    decodeBudget.inUse -= size;
    std::free(block);
}

// Only growth is charged: with 70 of 100 in use, a block going from 40 to 60 needs 20 more and
// leaves 90 in use. On failure the old block stays valid and counted, as with realloc itself.
void* budgetedReallocate(void* pointer, std::size_t size) {
    if (pointer == nullptr) return budgetedAllocate(size);
    auto* block = static_cast<unsigned char*>(pointer) - allocationPrefix;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > decodeBudget.limit - std::min(decodeBudget.limit, decodeBudget.inUse)) {
        decodeBudget.exceeded = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + allocationPrefix));
    if (grown == nullptr) return nullptr;
    // realloc carried the old size along in the prefix; it must be replaced, or the later free
    // would subtract the wrong amount.
    std::memcpy(grown, &size, sizeof size);
    decodeBudget.inUse = decodeBudget.inUse - old + size;
    return grown + allocationPrefix;
}

}  // namespace
}  // namespace fontsheet

// The PNG decoder, compiled here only and private to this file.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// A wider or taller image already fails when its header is read, which also keeps the 64-bit size
// sums below far from overflowing.
#define STBI_MAX_DIMENSIONS 65536
// All three must be replaced together: a block from one of these functions cannot be given to
// plain free or realloc, since its pointer lies past the prefix.
#define STBI_MALLOC(size) fontsheet::budgetedAllocate(size)
#define STBI_REALLOC(pointer, size) fontsheet::budgetedReallocate(pointer, size)
#define STBI_FREE(pointer) fontsheet::budgetedFree(pointer)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fontsheet {
namespace {

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t chunkFrame = 12;  // length, type and CRC around a chunk's data

// The end of the IEND chunk, or an explanation of where the file stops short.
bool findsItsEnd(std::span<const std::uint8_t> file, std::string& problem) {
    std::uint64_t at = sizeof pngSignature;
    while (true) {
        if (file.size() - at < chunkFrame) {
            problem =
                "is cut short: it ends " + std::to_string(file.size()) + " bytes in, before its closing IEND chunk";
            return false;
        }
        const std::uint64_t length = readBigEndian32(file.data() + at);
        const bool isEnd = std::memcmp(file.data() + at + 4, "IEND", 4) == 0;
        // Keeps `at` within the file, so the subtraction at the top of the loop cannot wrap.
        if (length > file.size() - at - chunkFrame) {
            problem = "is cut short: it ends " + std::to_string(file.size()) + " bytes in, inside a chunk of " +
                      std::to_string(length) + " bytes that starts at byte " + std::to_string(at);
            return false;
        }
        // An IHDR chunk at byte 8 with 13 data bytes moves on by 25, to byte 33.
        at += chunkFrame + length;
        if (isEnd) return true;
    }
}

}  // namespace

bool decodePngPage(std::span<const std::uint8_t> file, const std::string& name, std::uint32_t width,
                   std::uint32_t height, std::span<std::uint8_t> rgba, PngPageFacts& facts, std::string& failure) {
    if (file.size() < sizeof pngSignature || std::memcmp(file.data(), pngSignature, sizeof pngSignature) != 0) {
        failure = name + " is not a PNG file (it does not start with the PNG signature)";
        return false;
    }
    std::string problem;
    if (!findsItsEnd(file, problem)) {
        failure = name + " " + problem;
        return false;
    }
    // The decoder takes the length as an int, so the cast below needs this bound.
    if (file.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        failure = name + " is larger than the PNG decoder reads (" + std::to_string(std::numeric_limits<int>::max()) +
                  " bytes)";
        return false;
    }
    int pngWidth = 0, pngHeight = 0, channels = 0;
    const int size = static_cast<int>(file.size());
    if (stbi_info_from_memory(file.data(), size, &pngWidth, &pngHeight, &channels) == 0) {
        failure = name + " has no PNG header that can be read (" + stbi_failure_reason() + ")";
        return false;
    }
    if (static_cast<std::uint32_t>(pngWidth) != width || static_cast<std::uint32_t>(pngHeight) != height) {
        failure = name + " is " + std::to_string(pngWidth) + " by " + std::to_string(pngHeight) + " pixels; expected " +
                  std::to_string(width) + " by " + std::to_string(height);
        return false;
    }
    const std::uint64_t pixelBytes = std::uint64_t{width} * height * 4;
    if (rgba.size() < pixelBytes) {
        failure = name + ": no room for its pixels";
        return false;
    }
    // At 16 bits a channel the inflated rows take twice the 8-bit pixels (and
    // a filter byte a row); the decoder holds them, a copy at 8 bits and the
    // result, and grows its inflate buffer by doubling.
    const std::uint64_t inflated = std::uint64_t{height} * (1 + std::uint64_t{width} * 8) + 64;
    // Starting afresh also clears a refusal left by an earlier page.
    decodeBudget = DecodeBudget{};
    // For 256 by 256 pixels, inflated is 524608 and pixelBytes 262144, giving a limit of 3146688
    // bytes including the spare mebibyte.
    decodeBudget.limit = 3 * inflated + 2 * pixelBytes + (std::uint64_t{1} << 20);
    int decodedWidth = 0, decodedHeight = 0;
    // The final 4 asks for RGBA whatever the file holds, so the result is exactly pixelBytes long.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), size, &decodedWidth, &decodedHeight, &channels, 4);
    if (pixels == nullptr) {
        if (decodeBudget.exceeded) {
            failure = name + " inflates to more than the " + std::to_string(decodeBudget.limit) + " bytes a PNG of " +
                      std::to_string(width) + " by " + std::to_string(height) +
                      " pixels can need; refused as a decompression bomb";
        } else {
            failure = name + " cannot be decoded: " + stbi_failure_reason() + " (a damaged or cut short PNG)";
        }
        return false;
    }
    std::memcpy(rgba.data(), pixels, static_cast<std::size_t>(pixelBytes));
    stbi_image_free(pixels);
    // Alpha bytes sit at offsets 3, 7, 11 and so on; one below 255 settles the question.
    for (std::uint64_t alpha = 3; alpha < pixelBytes; alpha += 4) {
        if (rgba[alpha] != 255) {
            facts.anyTranslucent = true;
            break;
        }
    }
    // The header's channels leave out a palette's or a grey image's
    // transparent colour, which shows as translucent pixels.
    facts.alphaChannel = channels == 2 || channels == 4 || facts.anyTranslucent;
    return true;
}

// The file size is bounded before its contents are decoded: a 256 by 256 page may take up to
// 2097664 bytes on disk. Each outcome other than a full read ends here with its own message.
bool readPngPage(const std::filesystem::path& path, const std::string& name, std::uint32_t width, std::uint32_t height,
                 std::span<std::uint8_t> rgba, PngPageFacts& facts, std::string& failure) {
    // A PNG is never much larger than its pixels at 16 bits a channel.
    const std::uint64_t largestFile = std::uint64_t{height} * (1 + std::uint64_t{width} * 8) * 2 + (1u << 20);
    std::vector<std::uint8_t> bytes;
    std::uintmax_t fileSize = 0;
    switch (readWholeFile(path, largestFile, bytes, fileSize)) {
    case WholeFileOutcome::read:
        break;
    case WholeFileOutcome::missing:
        failure = "page " + name + " is missing";
        return false;
    case WholeFileOutcome::notRegular:
        failure = "page " + name + " is not a regular file";
        return false;
    case WholeFileOutcome::tooLarge:
        failure = "page " + name + " holds " + std::to_string(fileSize) + " bytes, more than a PNG of " +
                  std::to_string(width) + " by " + std::to_string(height) + " pixels needs (" +
                  std::to_string(largestFile) + ")";
        return false;
    case WholeFileOutcome::unreadable:
        failure = "cannot read page " + name;
        return false;
    }
    return decodePngPage(bytes, "page " + name, width, height, rgba, facts, failure);
}

}  // namespace fontsheet
