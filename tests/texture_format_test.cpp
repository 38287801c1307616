/*
 * Checks the texture format table and the DDS header code against fixed sizes and expected bytes.
 * setPixelFormat is tested in two roles, as it returns the payload size and fills the header's
 * pixel format, so the tests first build a header with buildDdsHeader and pass in its ddspf.
 * Header tests then compare the serialized bytes or the fields, and the last test ties the table
 * to the list of formats.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "glyphs/texture_format.hpp"
#include "support/dds_expectations.hpp"
#include "support/tile_encoders.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;

constexpr const auto& allFormats = testing::allTextureFormats;

std::int64_t sourceSize(std::uint32_t code, std::uint32_t width, std::uint32_t height) {
    DdsHeader header = buildDdsHeader(width, height, 1);
    return setPixelFormat(code, width, height, header.ddspf);
}

TEST(SourceSize, FollowsTheRoundingOfEachFormat) {
    struct Case {
        std::uint32_t code, width, height;
        std::int64_t size;
    };
    // I4 at 10 x 10 rounds up to 16 x 16 pixels at half a byte, 128 bytes. CMPR rounds to 4 x 4
    // blocks, not to its 8 x 8 tiles: 12 x 12 is 9 blocks of 8 bytes, 72. 0x0100 counts as code 0,
    // since only the low byte selects. 65535 rounds up to 65536, so code 4 gives 65536 * 65536 *
    // 2.
    const Case cases[] = {
        {0, 10, 10, 128},
        {1, 10, 6, 128},
        {2, 10, 6, 128},
        {3, 5, 5, 128},
        {4, 5, 5, 128},
        {5, 5, 5, 128},
        {14, 12, 12, 72},
        {0, 256, 256, 32768},
        {1, 256, 256, 65536},
        {2, 256, 256, 65536},
        {3, 256, 256, 131072},
        {4, 256, 256, 131072},
        {5, 256, 256, 131072},
        {14, 256, 256, 32768},
        {0, 8, 8, 32},
        {14, 8, 8, 32},
        {0x0100, 10, 10, 128},
        {0x010e, 12, 12, 72},
        {0, 1, 1, 32},
        {14, 1, 1, 8},
        // wider than 32 bits, never wrapped and never -1
        {4, 65535, 65535, 8589934592},
        {5, 65535, 0x7fffffff, 65536LL * 0x80000000LL * 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sourceSize(c.code, c.width, c.height), c.size) << c.code << " " << c.width << "x" << c.height;
    }
    // An empty image has size 0, which keeps it apart from the -1 of an unsupported code.
    for (TextureFormat format : allFormats) EXPECT_EQ(sourceSize(static_cast<std::uint8_t>(format), 0, 0), 0);
}

// 15 x 8 rounds to 16 x 8 pixels, 128 bytes out for 64 of I4 payload; 5 x 5 rounds to 8 x 8, 256
// bytes for 128 of RGB5A3.
TEST(OutputSize, IsTwiceThePayloadForI4AndRgb5a3) {
    EXPECT_EQ(outputSizeOf(0, 15, 8), 128);
    EXPECT_EQ(outputSizeOf(1, 10, 4), 64);
    EXPECT_EQ(outputSizeOf(3, 5, 5), 128);
    EXPECT_EQ(outputSizeOf(5, 5, 5), 256);
    EXPECT_EQ(outputSizeOf(14, 12, 12), 72);
    EXPECT_EQ(outputSizeOf(6, 8, 8), -1);
}

TEST(PixelFormat, UnsupportedCodesReturnMinusOneAndLeaveTheRecord) {
    const DdsHeader fresh = buildDdsHeader(16, 16, 1);
    // Three rounds of the low byte, so higher bits cannot make a bad code pass.
    for (std::uint32_t code = 0; code < 0x300; ++code) {
        const std::uint32_t low = code & 0xff;
        if (low <= 5 || low == 14) continue;
        DdsHeader header = fresh;
        EXPECT_EQ(setPixelFormat(code, 16, 16, header.ddspf), -1) << code;
        EXPECT_EQ(std::memcmp(&header, &fresh, sizeof header), 0) << code;
    }
}

TEST(DdsHeaderBytes, MatchTheFileLayoutForEveryFormat) {
    for (TextureFormat format : allFormats) {
        // 13 x 7 fits no tile size evenly.
        for (auto [width, height] : {std::pair{256u, 512u}, std::pair{13u, 7u}}) {
            DdsHeader header = buildDdsHeader(width, height, 1);
            setPixelFormat(static_cast<std::uint8_t>(format), width, height, header.ddspf);
            const auto bytes = ddsHeaderBytes(header);
            EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), testing::expectedDdsHeader(format, width, height))
                << static_cast<int>(format);
        }
    }
}

// Offsets count from the start of the file, the four magic bytes included. Numbers are
// little-endian, so the flags read 0x00021007 and the caps 0x00401000.
TEST(DdsHeaderBytes, HoldTheSizeFlagsAndCapsAtTheirOffsets) {
    const auto bytes = ddsHeaderBytes(buildDdsHeader(256, 512, 1));
    const Bytes at = Bytes(bytes.begin(), bytes.end());
    EXPECT_EQ(Bytes(at.begin(), at.begin() + 4), testing::bytesOf("DDS "));
    EXPECT_EQ(Bytes(at.begin() + 4, at.begin() + 8), (Bytes{124, 0, 0, 0}));
    EXPECT_EQ(Bytes(at.begin() + 8, at.begin() + 12), (Bytes{0x07, 0x10, 0x02, 0x00}));
    EXPECT_EQ(Bytes(at.begin() + 12, at.begin() + 16), (Bytes{0x00, 0x02, 0, 0}));  // height 512
    EXPECT_EQ(Bytes(at.begin() + 16, at.begin() + 20), (Bytes{0x00, 0x01, 0, 0}));  // width 256
    EXPECT_EQ(Bytes(at.begin() + 28, at.begin() + 32), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Bytes(at.begin() + 76, at.begin() + 80), (Bytes{32, 0, 0, 0}));
    EXPECT_EQ(Bytes(at.begin() + 108, at.begin() + 112), (Bytes{0x00, 0x10, 0x40, 0x00}));
    // 80, 84, 88 and 104 lie in the pixel format, still zero because setPixelFormat has not run.
    for (std::size_t offset : {20, 24, 80, 84, 88, 104, 112, 124}) {
        EXPECT_EQ(Bytes(at.begin() + offset, at.begin() + offset + 4), (Bytes{0, 0, 0, 0})) << offset;
    }
}

TEST(PixelFormat, CmprWritesTheFourCharacterCodeAndNoMasks) {
    DdsHeader header = buildDdsHeader(8, 8, 1);
    setPixelFormat(0x010e, 8, 8, header.ddspf);
    EXPECT_EQ(header.ddspf.dwFlags, 0x4u);
    EXPECT_EQ(std::memcmp(header.ddspf.dwFourCC, "DXT1", 4), 0);
    // The OR is zero only when each field is.
    EXPECT_EQ(header.ddspf.dwRGBBitCount | header.ddspf.dwRBitMask | header.ddspf.dwGBitMask | header.ddspf.dwBBitMask |
                  header.ddspf.dwABitMask,
              0u);
    EXPECT_EQ(header.ddspf.dwSize, 32u);
}

}  // namespace
}  // namespace fontsheet

namespace fontsheet {
namespace {

// (That every tile is 32 bytes the table's own static_assert holds.)
TEST(FormatTable, HoldsExactlyTheSupportedCodes) {
    std::size_t supported = 0;
    for (std::uint32_t code = 0; code < 512; ++code) {
        const TextureFormatFacts* facts = factsOf(code);
        EXPECT_EQ(facts != nullptr, isSupportedTextureFormat(static_cast<std::uint8_t>(code))) << code;
        if (facts == nullptr) continue;
        EXPECT_EQ(static_cast<std::uint32_t>(facts->format), code & 0xff);
        // Codes from 256 up repeat the low byte and would be counted twice.
        if (code < 256) ++supported;
        // A tile's output is a whole number of blocks.
        EXPECT_EQ(static_cast<std::uint64_t>(outputSizeOf(code, facts->tileWidth, facts->tileHeight)),
                  imageBytesOf(static_cast<std::uint8_t>(code), facts->tileWidth, facts->tileHeight))
            << facts->name;
    }
    EXPECT_EQ(supported, std::size(allFormats));
    for (const TextureFormat format : allFormats) EXPECT_EQ(factsOf(format).format, format);
}

}  // namespace
}  // namespace fontsheet
