#include "png/png_file.hpp"

#include "png/png_stream.hpp"

namespace fontsheet {
namespace {

// Why rows [firstRow, firstRow + rowCount) of `image` cannot be a PNG for
// `name`; empty when they can.
std::string unencodable(const PixelImage& image, std::uint32_t firstRow, std::uint32_t rowCount,
                        const std::string& name) {
    if (image.width == 0 || rowCount == 0) {
        return "an image of " + std::to_string(image.width) + " by " + std::to_string(rowCount) +
               " pixels, which no PNG can hold, for " + name;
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
    PngBytes bytes;
    PngEncoder encoder(bytes);
    if (MaybeFailure failure = encoder.begin(image.width, rowCount, image.channels)) return failure;
    if (MaybeFailure failure = encoder.writeRows(image.row(firstRow), rowCount)) return failure;
    if (MaybeFailure failure = encoder.end()) return failure;
    png = std::move(bytes.bytes);
    return std::nullopt;
}

MaybeFailure writePngFile(const std::filesystem::path& target, const PixelImage& image, std::uint32_t firstRow,
                          std::uint32_t rowCount) {
    if (std::string problem = unencodable(image, firstRow, rowCount, target.string()); !problem.empty())
        return runFailure(std::move(problem));
    PngFile png(target);
    if (MaybeFailure failure = png.open(image.width, rowCount, image.channels)) return failure;
    if (MaybeFailure failure = png.writeRows(image.row(firstRow), rowCount)) return failure;
    return png.commit();
}

}  // namespace fontsheet
