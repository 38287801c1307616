// The sample fonts under samples/: they are what the generator makes, and
// each shows a real glyph for the letter A.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/program_runner.hpp"
#ifdef FONTSHEET_SAMPLE_GENERATOR
#include "tools/sample_fonts.hpp"
#endif

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::readFile;
using testing::TemporaryDirectory;

const std::filesystem::path samplesDirectory = FONTSHEET_SAMPLES_DIRECTORY;

// Directory iteration has no fixed order, so the paths are sorted to make runs visit the samples
// alike. Files with another extension are skipped.
std::vector<std::filesystem::path> committedSamples() {
    std::vector<std::filesystem::path> samples;
    for (const auto& entry : std::filesystem::directory_iterator(samplesDirectory)) {
        if (entry.path().extension() == ".fsh") samples.push_back(entry.path());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

// The top byte is widened to unsigned before its shift, because as an int a byte of 0x80 or more
// would move into the sign bit. The caller must make sure that four bytes exist at the offset.
std::uint32_t littleEndian32(const Bytes& bytes, std::size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (std::uint32_t{bytes[offset + 3]} << 24);
}

// One pixel of "out.dds" as raw bytes, a DXT1 pixel as its decoded colour.
class DdsPixels {
public:
    // The offsets are those of a DDS file: height at 12, width at 16, the four-character code at
    // 84 and the bits per pixel at 88. Nothing checks the length, so the file must hold a full
    // header. For DXT1 the pixel size goes unused.
    explicit DdsPixels(Bytes file) : file_(std::move(file)) {
        height_ = littleEndian32(file_, 12);
        width_ = littleEndian32(file_, 16);
        compressed_ = std::memcmp(&file_[84], "DXT1", 4) == 0;
        pixelBytes_ = littleEndian32(file_, 88) / 8;
    }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // The result is meant for comparing pixels of one image: it holds the raw bytes of an
    // uncompressed pixel, but three scaled channels for DXT1. Coordinates are not checked, so
    // callers keep them inside the image.
    std::vector<unsigned> at(std::uint32_t x, std::uint32_t y) const {
        if (!compressed_) {
            // Pixels follow the 128 header bytes with no padding between rows. At width 16 and one
            // byte per pixel, (3, 2) lies at 128 + 2 * 16 + 3 = 163.
            const std::size_t offset = 128 + (std::size_t{y} * width_ + x) * pixelBytes_;
            return {file_.begin() + static_cast<std::ptrdiff_t>(offset),
                    file_.begin() + static_cast<std::ptrdiff_t>(offset + pixelBytes_)};
        }
        // DXT1 stores 4x4 pixels in 8 bytes: two colours, then one byte of 2-bit indices per row.
        // At width 16, pixel (5, 6) is in block 1 * 4 + 1 = 5, at byte 168; its index is in byte
        // 168 + 4 + 2 = 174, shifted down by 2.
        const std::size_t block = 128 + (std::size_t{y / 4} * (width_ / 4) + x / 4) * 8;
        const unsigned first = file_[block] | (file_[block + 1] << 8);
        const unsigned second = file_[block + 2] | (file_[block + 3] << 8);
        const unsigned index = (file_[block + 4 + y % 4] >> (2 * (x % 4))) & 3;
        std::vector<unsigned> colour;
        // The colours are packed as 5, 6 and 5 bits, so only the middle channel, at shift 5, takes
        // the six-bit mask.
        for (const unsigned shift : {11u, 5u, 0u}) {
            const unsigned mask = shift == 5 ? 0x3F : 0x1F;
            const unsigned a = (first >> shift) & mask;
            const unsigned b = (second >> shift) & mask;
            // The weights are thirds left undivided, so that no rounding makes different colours
            // equal: with a = 31 and b = 0, index 2 gives 62.
            const unsigned weights[4][2] = {{3, 0}, {0, 3}, {2, 1}, {1, 2}};
            colour.push_back(weights[index][0] * a + weights[index][1] * b);
        }
        return colour;
    }

private:
    Bytes file_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool compressed_ = false;
    std::uint32_t pixelBytes_ = 0;
};

#ifdef FONTSHEET_SAMPLE_GENERATOR
TEST(SampleFonts, TheCommittedSamplesAreWhatTheGeneratorMakes) {
    const TemporaryDirectory generated;
    tools::writeSampleFonts(generated.path(), FONTSHEET_TYPEFACE_DIRECTORY);

    std::set<std::string> committedNames;
    for (const auto& sample : committedSamples()) committedNames.insert(sample.filename().string());
    std::set<std::string> generatedNames;
    for (const auto& entry : std::filesystem::directory_iterator(generated.path())) {
        generatedNames.insert(entry.path().filename().string());
    }
    // Stops here when the names differ, so the loop below reads only files present in both
    // directories.
    ASSERT_EQ(committedNames, generatedNames) << "run fontsheet_make_samples from the repository root";
    for (const std::string& name : generatedNames) {
        EXPECT_TRUE(readFile(generated / name) == readFile(samplesDirectory / name))
            << name << " differs; run fontsheet_make_samples from the repository root";
    }
}
#endif

TEST(SampleFontsEndToEnd, EverySampleShowsAGlyphWithInkForTheLetterA) {
    const std::vector<std::filesystem::path> samples = committedSamples();
    // Without a minimum, an empty directory would let the loop pass without checking anything.
    ASSERT_GE(samples.size(), 7u);
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.filename().string());
        const TemporaryDirectory directory;
        const auto run = testing::runOnFont(readFile(sample), directory);
        ASSERT_EQ(run.exitStatus, 0);
        const std::string& report = run.standardOutput;
        const std::size_t sheetLine = report.find(" tiles per texture, ");
        // The report can print "Index of A: " twice, first with the index alone and then with the
        // sheet and position. Searching from the end finds the fuller line, the one the seven
        // conversions below need.
        const std::size_t glyphLines = report.rfind("Index of A: ");
        ASSERT_NE(sheetLine, std::string::npos) << report;
        ASSERT_NE(glyphLines, std::string::npos) << report;
        unsigned sheetWidth = 0, sheetHeight = 0, index = 0, sheet = 0, inSheet = 0, left = 0, top = 0, right = 0,
                 bottom = 0;
        // The sheet size is read as hexadecimal, so "100" means 256, while the glyph's figures
        // below are read as decimal.
        ASSERT_EQ(std::sscanf(report.c_str() + sheetLine, " tiles per texture, %xx%x", &sheetWidth, &sheetHeight), 2);
        ASSERT_EQ(std::sscanf(report.c_str() + glyphLines, "Index of A: %u %u %u\n(%u, %u) (%u, %u)", &index, &sheet,
                              &inSheet, &left, &top, &right, &bottom),
                  7)
            << report;
        // The printed corners are relative to the glyph's own sheet, and the image stacks its
        // sheets downwards. On sheet 1 of height 128, a top of 10 becomes row 138.
        top += sheet * sheetHeight;
        bottom += sheet * sheetHeight;

        const DdsPixels image(readFile(directory / "out.dds"));
        // Right and bottom are exclusive, so they may equal the image's size. These checks also
        // keep the pixel reads below within the image.
        ASSERT_LE(right, image.width());
        ASSERT_LE(bottom, image.height());
        ASSERT_LT(left, right);
        // The corner of the first cell is background in every sample.
        const std::vector<unsigned> background = image.at(0, 0);
        int inked = 0;
        for (std::uint32_t y = top; y < bottom; ++y) {
            for (std::uint32_t x = left; x < right; ++x) inked += image.at(x, y) != background;
        }
        EXPECT_GE(inked, 20) << "too little ink for an A";
    }
}

}  // namespace
}  // namespace fontsheet
