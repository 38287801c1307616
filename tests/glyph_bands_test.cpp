// The glyph block reader decodes its payload band by band: whatever the band
// size, the DDS image holds exactly the bytes of a whole-image decode, and
// every other sink gets the same bytes band by band, in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <csignal>
#endif

#include "common/failure.hpp"
#include "dds/dds_image_sink.hpp"
#include "glyphs/band_layout.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "glyphs/texture_format.hpp"
#include "glyphs/tile_decoders.hpp"
#include "support/dds_expectations.hpp"
#include "support/glyph_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::GlyphBlockFields;
using testing::randomBytes;

constexpr const auto& allFormats = testing::allTextureFormats;
using testing::codeOf;

std::uint64_t payloadSizeOf(TextureFormat format, std::uint32_t width, std::uint32_t height) {
    DdsPixelFormat scratch{};
    return static_cast<std::uint64_t>(setPixelFormat(codeOf(format), width, height, scratch));
}

// One sheet of width x height, so the image is the sheet.
GlyphBlockFields oneSheet(TextureFormat format, std::uint16_t width, std::uint16_t height) {
    return testing::glyphSheetFields(codeOf(format), width, height, 0);
}

using testing::ErrorCapture;

// Everything the consumer was handed, in order.
class RecordingConsumer : public SheetSink {
public:
    struct Band {
        std::uint32_t firstRow, rowCount;
        Bytes bytes;
    };
    struct Image {
        DecodedImageInfo info;
        std::vector<Band> bands;
        int ends = 0;
        bool complete = false;
        Bytes bytes() const {
            Bytes all;
            for (const Band& band : bands) all.insert(all.end(), band.bytes.begin(), band.bytes.end());
            return all;
        }
    };

    void beginImage(const DecodedImageInfo& info) override { images.push_back({info, {}}); }
    void addBand(std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes) override {
        if (images.empty()) throw std::logic_error("a band before any image");
        if (images.back().bands.size() + 1 == throwAtBand) throw std::runtime_error("consumer gave up");
        images.back().bands.push_back({firstRow, rowCount, Bytes(bytes.begin(), bytes.end())});
    }
    void endImage(bool complete) override {
        if (images.empty()) throw std::logic_error("an end before any image");
        ++images.back().ends;
        images.back().complete = complete;
    }

    std::vector<Image> images;
    std::size_t throwAtBand = 0;  // 1 for the first band; 0 never
};

// Runs the glyph block reader in this process, in a fresh temporary working
// directory, on a font whose first block is the glyph block.
class GlyphBands : public ::testing::Test {
protected:
    // Returns what went to standard error.
    std::string readFirstBlock(const Bytes& font, std::size_t bandPayloadBytes, bool emptyImagePath = false) {
        testing::ReportCapture report;
        DdsImageSink ddsImage;
        std::vector<SheetSink*> sinks;
        if (!emptyImagePath) sinks.push_back(&ddsImage);
        if (watcher != nullptr) sinks.push_back(watcher);
        ErrorCapture errors;
        std::istringstream in(std::string(font.begin(), font.end()), std::ios::binary);
        in.seekg(32);
        FontContents contents;
        readGlyphBlock(in, contents, sinks, bandPayloadBytes);
        written = ddsImage.record().written;
        failed = ddsImage.record().failed;
        outputFailed = anyRunFailure();
        return errors.text();
    }

    std::vector<std::string> filesInDirectory() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TemporaryDirectory directory;
    testing::WorkingDirectoryScope scope{directory.path()};
    SheetSink* watcher = nullptr;  // a sink behind the DDS image
    unsigned written = 0, failed = 0;
    bool outputFailed = false;
};

// The DDS image the whole-image decoder makes of the payload bytes the block
// holds (missing bytes zero).
Bytes wholeImageDds(TextureFormat format, std::uint32_t width, std::uint32_t height, const Bytes& payload) {
    Bytes file = testing::expectedDdsHeader(format, width, height);
    testing::appendBytes(file, testing::decodeWithProgram(codeOf(format), width, height, payload));
    return file;
}

TEST(BandLayout, CutsTheImageIntoBandsOfWholeTileRows) {
    struct Case {
        TextureFormat format;
        std::uint32_t width, height;
        std::size_t bandPayloadBytes;
        std::uint32_t rowsPerBand;
        std::uint64_t bandCount;
    };
    const Case cases[] = {
        {TextureFormat::I4, 13, 37, 1, 8, 5},  // 64 payload bytes a tile row of 8 rows
        {TextureFormat::I4, 13, 37, 200, 24, 2},  // three tile rows fit
        {TextureFormat::I8, 16, 12, 1, 8, 2},  // two 4-row tile rows a band; the last holds one
        {TextureFormat::RGB5A3, 5, 21, 256, 16, 2},  // 8 rows take 128 bytes
        {TextureFormat::CMPR, 12, 20, 1, 8, 3},  // tiles need 192 bytes, the payload holds 120
        {TextureFormat::IA8, 64, 8, 1u << 20, 8, 1},  // a band never reaches far past the image
        {TextureFormat::I8, 0, 30, 1, 32, 1},  // no pixels: one band of every row
        {TextureFormat::RGB565, 7, 0, 1, 8, 0},  // no rows, no bands
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(codeOf(c.format)) + " " + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + " band " + std::to_string(c.bandPayloadBytes);
        const std::uint64_t payloadSize = payloadSizeOf(c.format, c.width, c.height);
        const BandLayout layout(codeOf(c.format), c.width, c.height, payloadSize, c.bandPayloadBytes);
        EXPECT_EQ(layout.rowsPerBand(), c.rowsPerBand) << label;
        ASSERT_EQ(layout.bandCount(), c.bandCount) << label;
        std::uint32_t nextRow = 0;
        std::uint64_t nextPayload = 0, imageBytes = 0;
        for (std::uint64_t index = 0; index < layout.bandCount(); ++index) {
            const ImageBand band = layout.band(index);
            EXPECT_EQ(band.firstRow, nextRow) << label;
            EXPECT_EQ(band.payloadOffset, nextPayload) << label;
            EXPECT_LE(band.payloadBytes, layout.largestBandPayload()) << label;
            EXPECT_LE(band.imageBytes, layout.largestBandImage()) << label;
            if (index + 1 < layout.bandCount()) {
                EXPECT_EQ(band.rowCount, c.rowsPerBand) << label;
            }
            nextRow += band.rowCount;
            nextPayload += band.payloadBytes;
            imageBytes += band.imageBytes;
        }
        EXPECT_EQ(nextRow, c.height) << label;
        EXPECT_EQ(nextPayload, payloadSize) << label;
        EXPECT_EQ(imageBytes, imageBytesOf(codeOf(c.format), c.width, c.height)) << label;
    }
}

// Every format at odd and even sizes, in bands of one tile row and of
// several, with the payload whole and followed by other bytes (which must
// not reach the image, even where CMPR tiles need more than the payload
// holds) or cut short by the end of the file inside a band.
TEST_F(GlyphBands, EveryBandSizeGivesTheBytesOfAWholeImageDecode) {
    struct Size {
        std::uint16_t width, height;
    };
    const Size sizes[] = {{13, 37}, {24, 40}, {1, 9}, {12, 20}, {33, 8}};
    const std::size_t bandSizes[] = {1, 300};
    std::uint32_t seed = 1;
    for (const TextureFormat format : allFormats) {
        for (const Size size : sizes) {
            const std::uint64_t payloadSize = payloadSizeOf(format, size.width, size.height);
            const Bytes payload = randomBytes(static_cast<std::size_t>(payloadSize), seed++);
            Bytes followed = payload;
            testing::appendBytes(followed, Bytes(100, 0xff));
            const std::size_t cut = static_cast<std::size_t>(payloadSize / 2 + 3);
            const Bytes cutShort(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut));
            for (const std::size_t bandSize : bandSizes) {
                const std::string label = std::to_string(codeOf(format)) + " " + std::to_string(size.width) + "x" +
                                          std::to_string(size.height) + " band " + std::to_string(bandSize);
                const GlyphBlockFields fields = oneSheet(format, size.width, size.height);

                const Bytes whole = FontWriter().block("GLY1", testing::glyphBlockBody(fields, followed)).bytes();
                EXPECT_EQ(readFirstBlock(whole, bandSize), "") << label;
                EXPECT_EQ(testing::readFile("out.dds"), wholeImageDds(format, size.width, size.height, payload))
                    << label;

                const Bytes font = FontWriter().block("GLY1", testing::glyphBlockBody(fields, cutShort)).bytes();
                EXPECT_EQ(readFirstBlock(font, bandSize), "fontsheet: glyph block at offset 32 (0x20): the file ends " +
                                                              std::to_string(cut) + " bytes into a payload of " +
                                                              std::to_string(payloadSize) +
                                                              " bytes; the rest is taken as zero\n")
                    << label;
                EXPECT_EQ(testing::readFile("out.dds"), wholeImageDds(format, size.width, size.height, cutShort))
                    << label;
                EXPECT_EQ(written, 1u) << label;
            }
        }
    }
}

// The bands a consumer gets cover the image in order, start on multiples of
// 8 rows, and are the DDS image's bytes.
void expectBandsCoverTheImage(const RecordingConsumer::Image& image, const Bytes& ddsFile, const std::string& label) {
    ASSERT_FALSE(image.bands.empty()) << label;
    std::uint32_t nextRow = 0;
    for (std::size_t index = 0; index < image.bands.size(); ++index) {
        const auto& band = image.bands[index];
        EXPECT_EQ(band.firstRow, nextRow) << label;
        EXPECT_EQ(band.firstRow % 8, 0u) << label;
        if (index + 1 < image.bands.size()) {
            EXPECT_EQ(band.rowCount % 8, 0u) << label;
        }
        nextRow += band.rowCount;
    }
    EXPECT_EQ(nextRow, image.info.height) << label;
    const std::uint64_t imageBytes = imageBytesOf(image.info.code, image.info.width, image.info.height);
    ASSERT_GE(ddsFile.size(), 128 + imageBytes) << label;
    EXPECT_EQ(image.bytes(),
              Bytes(ddsFile.begin() + 128, ddsFile.begin() + 128 + static_cast<std::ptrdiff_t>(imageBytes)))
        << label;
    EXPECT_EQ(image.ends, 1) << label;
    EXPECT_TRUE(image.complete) << label;
}

TEST_F(GlyphBands, TheConsumerGetsTheDdsImageBandByBand) {
    struct Case {
        TextureFormat format;
        std::uint16_t width, sheetHeight;
        std::uint32_t lastGlyph;  // one glyph a sheet
        std::size_t bandPayloadBytes;
    };
    const Case cases[] = {
        {TextureFormat::I8, 24, 12, 2, 1},  // three sheets of 12 rows in bands of 8
        {TextureFormat::CMPR, 13, 37, 0, 1},  // partial DXT1 block rows at the bottom
        {TextureFormat::RGB5A3, 5, 21, 1, 512},  // bands of 32 rows
        {TextureFormat::I4, 40, 16, 0, 1u << 20},  // one band
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(codeOf(c.format)) + " band " + std::to_string(c.bandPayloadBytes);
        const GlyphBlockFields fields =
            testing::glyphSheetFields(codeOf(c.format), c.width, c.sheetHeight, c.lastGlyph);
        const std::uint32_t height = c.sheetHeight * (c.lastGlyph + 1);
        const Bytes payload = randomBytes(static_cast<std::size_t>(payloadSizeOf(c.format, c.width, height)), 7);
        RecordingConsumer consumer;
        watcher = &consumer;
        readFirstBlock(FontWriter().block("GLY1", testing::glyphBlockBody(fields, payload)).bytes(),
                       c.bandPayloadBytes);
        ASSERT_EQ(consumer.images.size(), 1u) << label;
        const DecodedImageInfo& info = consumer.images[0].info;
        EXPECT_EQ(info.code, codeOf(c.format)) << label;
        EXPECT_EQ(info.width, c.width) << label;
        EXPECT_EQ(info.height, height) << label;
        EXPECT_EQ(info.sheetCount, c.lastGlyph + 1) << label;
        EXPECT_EQ(info.sheetHeight, c.sheetHeight) << label;
        const Bytes ddsFile = testing::readFile("out.dds");
        EXPECT_EQ(ddsFile, wholeImageDds(c.format, c.width, height, payload)) << label;
        expectBandsCoverTheImage(consumer.images[0], ddsFile, label);
    }
}

TEST_F(GlyphBands, EveryBlockOfASupportedFormatIsHandedOverInFileOrder) {
    const GlyphBlockFields first = oneSheet(TextureFormat::IA8, 9, 10);
    GlyphBlockFields unsupported = oneSheet(TextureFormat::IA8, 9, 10);
    unsupported.textureFormat = 6;
    const GlyphBlockFields last = oneSheet(TextureFormat::I4, 16, 16);
    const Bytes firstPayload = randomBytes(static_cast<std::size_t>(payloadSizeOf(TextureFormat::IA8, 9, 10)), 3);
    const Bytes lastPayload = randomBytes(static_cast<std::size_t>(payloadSizeOf(TextureFormat::I4, 16, 16)), 4);
    RecordingConsumer consumer;
    testing::walkInMemory(FontWriter()
                              .block("GLY1", testing::glyphBlockBody(first, firstPayload))
                              .block("GLY1", testing::glyphBlockBody(unsupported, firstPayload))
                              .block("GLY1", testing::glyphBlockBody(last, lastPayload))
                              .bytes(),
                          {&consumer});
    ASSERT_EQ(consumer.images.size(), 2u);
    EXPECT_EQ(consumer.images[0].info.code, codeOf(TextureFormat::IA8));
    expectBandsCoverTheImage(consumer.images[0], wholeImageDds(TextureFormat::IA8, 9, 10, firstPayload), "first");
    EXPECT_EQ(consumer.images[1].info.code, codeOf(TextureFormat::I4));
    expectBandsCoverTheImage(consumer.images[1], testing::readFile("out.dds"), "last");
}

TEST_F(GlyphBands, AnEmptyImagePathWritesNoFileButStillHandsTheSheetsOver) {
    testing::writeFile("out.dds", testing::bytesOf("earlier image"));
    const GlyphBlockFields fields = oneSheet(TextureFormat::RGB565, 20, 30);
    const Bytes payload = randomBytes(static_cast<std::size_t>(payloadSizeOf(TextureFormat::RGB565, 20, 30)), 5);
    RecordingConsumer consumer;
    watcher = &consumer;
    EXPECT_EQ(readFirstBlock(FontWriter().block("GLY1", testing::glyphBlockBody(fields, payload)).bytes(), 1, true),
              "");
    EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"out.dds"});
    EXPECT_EQ(testing::readFile("out.dds"), testing::bytesOf("earlier image"));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(failed, 0u);
    EXPECT_FALSE(outputFailed);
    ASSERT_EQ(consumer.images.size(), 1u);
    EXPECT_GT(consumer.images[0].bands.size(), 1u);
    expectBandsCoverTheImage(consumer.images[0], wholeImageDds(TextureFormat::RGB565, 20, 30, payload), "rgb565");
}

TEST_F(GlyphBands, AnImageAbandonedPartWayIsEndedSoAndLeavesTheEarlierFile) {
    testing::writeFile("out.dds", testing::bytesOf("earlier image"));
    const GlyphBlockFields fields = oneSheet(TextureFormat::I8, 16, 40);
    const Bytes payload = randomBytes(static_cast<std::size_t>(payloadSizeOf(TextureFormat::I8, 16, 40)), 6);
    RecordingConsumer consumer;
    consumer.throwAtBand = 3;
    watcher = &consumer;
    EXPECT_THROW(readFirstBlock(FontWriter().block("GLY1", testing::glyphBlockBody(fields, payload)).bytes(), 1),
                 std::runtime_error);
    ASSERT_EQ(consumer.images.size(), 1u);
    EXPECT_EQ(consumer.images[0].bands.size(), 2u);
    EXPECT_EQ(consumer.images[0].ends, 1);
    EXPECT_FALSE(consumer.images[0].complete);
    EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"out.dds"});
    EXPECT_EQ(testing::readFile("out.dds"), testing::bytesOf("earlier image"));
}

#if !defined(_WIN32)
// A file-size limit in this process makes the image's write fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        applied_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool applied() const { return applied_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
    bool applied_ = false;
};

TEST_F(GlyphBands, AFailedWriteSaysWhatWasWrittenAndWhyAndTheConsumerStillGetsTheImage) {
    testing::writeFile("out.dds", testing::bytesOf("earlier image"));
    const GlyphBlockFields fields = oneSheet(TextureFormat::I8, 256, 256);  // one band of 65536 bytes
    const Bytes payload = randomBytes(65536, 8);
    const Bytes font = FontWriter().block("GLY1", testing::glyphBlockBody(fields, payload)).bytes();
    RecordingConsumer consumer;
    watcher = &consumer;
    std::string errors;
    {
        const FileSizeLimit limit(10000);
        if (!limit.applied()) GTEST_SKIP() << "no file-size limit";
        errors = readFirstBlock(font, defaultBandPayloadBytes);
    }
    // The temporary file's name has a random part.
    const std::string start = "fontsheet: glyph block at offset 32 (0x20): cannot write 65536 bytes to out.dds.tmp.";
    const std::string end = ": " + std::string(std::strerror(EFBIG)) + "; out.dds left as it was\n";
    EXPECT_EQ(errors.rfind(start, 0), 0u) << errors;
    EXPECT_TRUE(errors.size() > start.size() + end.size() && errors.ends_with(end)) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(failed, 1u);
    EXPECT_TRUE(outputFailed);
    EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"out.dds"});
    EXPECT_EQ(testing::readFile("out.dds"), testing::bytesOf("earlier image"));
    ASSERT_EQ(consumer.images.size(), 1u);
    expectBandsCoverTheImage(consumer.images[0], wholeImageDds(TextureFormat::I8, 256, 256, payload), "i8");
}
#endif

// A 64 MiB I8 font (four 4096 x 4096 sheets) is converted in bands: the whole
// run stays far below the size of the payload or the image.
TEST(GlyphBandsEndToEnd, ALargeFontIsConvertedInLittleMemory) {
    constexpr std::uint16_t side = 4096;
    constexpr std::uint32_t sheets = 4;
    constexpr std::size_t tileRowBytes = side * 4;  // 8 x 4 tiles: a tile row is 4 pixel rows
    constexpr std::uint32_t tileRows = side * sheets / 4;
    const testing::TemporaryDirectory directory;
    const GlyphBlockFields fields = testing::glyphSheetFields(codeOf(TextureFormat::I8), side, side, sheets - 1);
    // The font goes to disk a tile row at a time, so this process stays small
    // too (the child's peak counts what the test process held at the fork).
    {
        const Bytes start = FontWriter()
                                .block("GLY1", testing::glyphBlockBody(fields, {}),
                                       static_cast<std::uint32_t>(32 + tileRowBytes * tileRows))
                                .bytes();
        std::ofstream font(directory / "font.bin", std::ios::binary);
        font.write(reinterpret_cast<const char*>(start.data()), static_cast<std::streamsize>(start.size()));
        std::string tileRow(tileRowBytes, '\0');
        for (std::uint32_t row = 0; row < tileRows; ++row) {
            std::fill(tileRow.begin(), tileRow.end(), static_cast<char>(row * 7 + 1));
            font.write(tileRow.data(), static_cast<std::streamsize>(tileRow.size()));
        }
        ASSERT_TRUE(font.good());
    }
    const auto run = testing::runProgram({"font.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, testing::noCharacterMapNote);
    // A sanitized test process is itself larger than the bound: the bound then
    // applies on top of the copy the child starts as.
    std::uint64_t bound = 32u << 20;
#if defined(__SANITIZE_ADDRESS__)
    bound += run.residentAtForkBytes;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    bound += run.residentAtForkBytes;
#endif
#endif
    EXPECT_LT(run.peakMemoryBytes, bound) << "peak of " << run.peakMemoryBytes << " bytes";

    // Every pixel row holds its tile row's byte.
    std::ifstream image(directory / "out.dds", std::ios::binary);
    Bytes header(128);
    image.read(reinterpret_cast<char*>(header.data()), 128);
    EXPECT_EQ(header, testing::expectedDdsHeader(TextureFormat::I8, side, side * sheets));
    std::string row(side, '\0');
    std::uint32_t wrongRows = 0;
    for (std::uint32_t y = 0; y < side * sheets; ++y) {
        image.read(row.data(), side);
        const char expected = static_cast<char>(y / 4 * 7 + 1);
        if (!image || std::any_of(row.begin(), row.end(), [&](char pixel) { return pixel != expected; })) ++wrongRows;
    }
    EXPECT_EQ(wrongRows, 0u);
    EXPECT_EQ(image.peek(), std::char_traits<char>::eof());
}

}  // namespace
}  // namespace fontsheet
