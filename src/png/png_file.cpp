/*
 * Encodes a run of rows of an image in memory as a PNG, either into a byte vector or into a file.
 * Both ways put the request through the same check, then take the encoder or file writer through
 * its start, the rows and its end, and return the first failure met.
 */
#include "png/png_file.hpp"

#include "png/png_stream.hpp"

namespace fontsheet {
namespace {

// The refusal when rows [firstRow, firstRow + rowCount) of `image` cannot
// be a PNG for `name`.
MaybeFailure unencodable(const PixelImage& image, std::uint32_t firstRow, std::uint32_t rowCount,
                         const std::string& name) {
    if (MaybeFailure refused = PngEncoder::sizeRefusal(image.width, rowCount, image.channels, name)) return refused;
    // Added in 64 bits, so a large `firstRow` cannot wrap past the test. This has to hold before
    // image.row(firstRow) is handed on.
    if (std::uint64_t{firstRow} + rowCount > image.height || image.pixels.size() < image.rowBytes() * image.height)
        return runFailure("the pixels for " + name + " do not form an image");
    return std::nullopt;
}

}  // namespace

MaybeFailure encodePng(const PixelImage& image, std::uint32_t firstRow, std::uint32_t rowCount,
                       std::vector<std::uint8_t>& png) {
    if (MaybeFailure refused = unencodable(image, firstRow, rowCount, "a page")) return refused;
    PngBytes bytes;
    PngEncoder encoder(bytes);
    if (MaybeFailure failure = encoder.begin(image.width, rowCount, image.channels)) return failure;
    if (MaybeFailure failure = encoder.writeRows(image.row(firstRow), rowCount)) return failure;
    if (MaybeFailure failure = encoder.end()) return failure;
    // The caller's vector changes only here, so a failed encoding leaves it as it was.
    png = std::move(bytes.bytes);
    return std::nullopt;
}

MaybeFailure writePngFile(const std::filesystem::path& target, const PixelImage& image, std::uint32_t firstRow,
                          std::uint32_t rowCount) {
    if (MaybeFailure refused = unencodable(image, firstRow, rowCount, target.string())) return refused;
    PngFile png(target);
    if (MaybeFailure failure = png.open(image.width, rowCount, image.channels)) return failure;
    if (MaybeFailure failure = png.writeRows(image.row(firstRow), rowCount)) return failure;
    // commit() also ends the image and closes the file.
    return png.commit();
}

}  // namespace fontsheet
