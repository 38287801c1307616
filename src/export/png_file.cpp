/*
 * Refuses empty images and ones whose pixels fall short before opening anything, then hands the
 * chosen rows to PngFile and commits last.
 */
#include "export/png_file.hpp"

#include "export/png_stream.hpp"

namespace fontsheet {

bool writePngFile(const std::filesystem::path& target, const PixelImage& image, std::uint32_t firstRow,
                  std::uint32_t rowCount, std::string& failure) {
    const std::string name = target.string();
    if (image.width == 0 || rowCount == 0) {
        failure = "an image of " + std::to_string(image.width) + " by " + std::to_string(rowCount) +
                  " pixels, which no PNG can hold, for " + name;
        return false;
    }
    // The sum is made in 64 bits so that it cannot wrap: in an image 100 high, row 90 plus 11 rows
    // is 101 and fails.
    if (image.channels < 1 || image.channels > 4 || std::uint64_t{firstRow} + rowCount > image.height ||
        image.pixels.size() < image.rowBytes() * image.height) {
        failure = "the pixels for " + name + " do not form an image";
        return false;
    }
    PngFile png(target);
    // The chain stops at the first failing step, so a commit follows only complete rows.
    if (!png.open(image.width, rowCount, image.channels) || !png.writeRows(image.row(firstRow), rowCount) ||
        !png.commit()) {
        failure = png.failure();
        return false;
    }
    return true;
}

}  // namespace fontsheet
