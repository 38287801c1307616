#include "export/png_file.hpp"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "common/replacement_file.hpp"

// The PNG encoder, compiled here only and private to this file.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fontsheet {
namespace {

// The encoder sizes its buffers in int: the filtered rows (a filter byte
// before each row) must fit, with room for compressed data that may come out
// somewhat larger than its input.
constexpr std::uint64_t largestFilteredBytes = std::numeric_limits<int>::max() / 2;

struct PngSink {
    std::FILE* file;
    std::uint64_t written = 0;
    bool failed = false;
    int error = 0;  // the system's reason for the failed write
};

void writeToSink(void* context, void* data, int size) {
    auto& sink = *static_cast<PngSink*>(context);
    if (sink.failed || size <= 0) return;
    const auto count = static_cast<std::size_t>(size);
    errno = 0;
    if (std::fwrite(data, 1, count, sink.file) != count) {
        sink.failed = true;
        sink.error = errno;
    }
    sink.written += count;
}

void appendToBytes(void* context, void* data, int size) {
    if (size <= 0) return;
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

// Why rows [firstRow, firstRow + rowCount) of `image` cannot be a PNG for
// `name`; empty when they can.
std::string unencodable(const PixelImage& image, std::uint32_t firstRow, std::uint32_t rowCount,
                        const std::string& name) {
    if (image.width == 0 || rowCount == 0) {
        return "an image of " + std::to_string(image.width) + " by " + std::to_string(rowCount) +
               " pixels, which no PNG can hold, for " + name;
    }
    // Divided, not multiplied: the product may not fit 64 bits.
    if (rowCount > largestFilteredBytes / (image.rowBytes() + 1)) {
        return "an image of " + std::to_string(image.width) + " by " + std::to_string(rowCount) +
               " pixels is too large for the PNG encoder (more than " + std::to_string(largestFilteredBytes) +
               " bytes of rows) for " + name;
    }
    if (image.channels < 1 || image.channels > 4 || std::uint64_t{firstRow} + rowCount > image.height ||
        image.pixels.size() < image.rowBytes() * image.height) {
        return "the pixels for " + name + " do not form an image";
    }
    return {};
}

}  // namespace

MaybeFailure encodePng(const PixelImage& image, std::uint32_t firstRow, std::uint32_t rowCount,
                       std::vector<std::uint8_t>& png) {
    if (std::string problem = unencodable(image, firstRow, rowCount, "a page"); !problem.empty())
        return runFailure(std::move(problem));
    png.clear();
    try {
        const int encoded = stbi_write_png_to_func(appendToBytes, &png, static_cast<int>(image.width),
                                                   static_cast<int>(rowCount), image.channels, image.row(firstRow),
                                                   static_cast<int>(image.rowBytes()));
        if (encoded == 0) return runFailure("cannot allocate the memory to compress a PNG image");
    } catch (const std::bad_alloc&) {
        return runFailure("cannot allocate the memory for a compressed PNG image");
    }
    return std::nullopt;
}

MaybeFailure writePngFile(const std::filesystem::path& target, const PixelImage& image, std::uint32_t firstRow,
                          std::uint32_t rowCount) {
    const std::string name = target.string();
    if (std::string problem = unencodable(image, firstRow, rowCount, name); !problem.empty())
        return runFailure(std::move(problem));
    ReplacementFile file(target);
    if (MaybeFailure failure = file.create()) return failure;
    PngSink sink{file.file()};
    const int encoded = stbi_write_png_to_func(writeToSink, &sink, static_cast<int>(image.width),
                                               static_cast<int>(rowCount), image.channels, image.row(firstRow),
                                               static_cast<int>(image.rowBytes()));
    if (encoded == 0) {
        return runFailure("cannot allocate the memory to compress " + name);  // the temporary file goes with `file`
    }
    if (sink.failed) {
        return runFailure("cannot write " + std::to_string(sink.written) + " bytes of PNG data for " + name + ": " +
                          systemReason(sink.error));
    }
    return file.commit();
}

}  // namespace fontsheet
