// Opening the font: a stream that cannot be sought is read into memory
// within a bound, and the memory stream then seeks as a file does.

#include "driver/font_input.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/memory_stream.hpp"
#include "support/program_runner.hpp"

namespace fontsheet {
namespace {

using testing::TemporaryDirectory;

const std::string fontBytes = "forty-two bytes of something a FIFO holds";

struct BoundCase {
    std::uint64_t limit;
    bool accepted;
};

class UnseekableBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(UnseekableBound, AcceptsUpToTheLimitAndRefusesOneByteMore) {
    const BoundCase& bound = GetParam();
    const TemporaryDirectory directory;
    const std::string fifo = (directory / "font.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << fontBytes; });

    Failure failure;
    std::unique_ptr<std::istream> font = openFont(fifo, failure, bound.limit);
    writer.join();
    if (bound.accepted) {
        ASSERT_NE(font, nullptr) << failure.message;
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*font), {}), fontBytes);
    } else {
        EXPECT_EQ(font, nullptr);
        EXPECT_EQ(failure.message, "cannot read '" + fifo + "': more than " + std::to_string(bound.limit) +
                               " bytes from a stream that cannot be sought");
    }
}

INSTANTIATE_TEST_SUITE_P(FontInput, UnseekableBound,
                         ::testing::Values(BoundCase{fontBytes.size() + 1, true}, BoundCase{fontBytes.size(), true},
                                           BoundCase{fontBytes.size() - 1, false}, BoundCase{0, false}));

TEST(FontInput, TheDefaultBoundIsOneGibibyte) { EXPECT_EQ(unseekableFontLimitBytes, 1073741824u); }

TEST(FontInput, MemoryStreamSeeksLikeAFileAlsoBeyondTheEnd) {
    MemoryInputStream in(std::vector<char>(fontBytes.begin(), fontBytes.end()));
    char byte = 0;
    in.seekg(100);
    EXPECT_EQ(in.tellg(), std::streampos(100));
    EXPECT_FALSE(in.get(byte));

    in.clear();
    in.seekg(-2, std::ios::end);
    EXPECT_EQ(in.tellg(), std::streampos(fontBytes.size() - 2));
    EXPECT_TRUE(in.get(byte));
    EXPECT_EQ(byte, fontBytes[fontBytes.size() - 2]);

    in.seekg(3, std::ios::beg);
    in.seekg(2, std::ios::cur);
    EXPECT_TRUE(in.get(byte));
    EXPECT_EQ(byte, fontBytes[5]);

    in.seekg(-1, std::ios::beg);  // before the start: refused, position kept
    EXPECT_TRUE(in.fail());
    in.clear();
    EXPECT_EQ(in.tellg(), std::streampos(6));
}

}  // namespace
}  // namespace fontsheet
