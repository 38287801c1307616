// Opening the font: a stream that cannot be sought is read into memory
// within a bound, and the memory stream then seeks as a file does.

#include "driver/font_input.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "files/memory_stream.hpp"
#include "support/program_runner.hpp"

namespace fontsheet {
namespace {

using testing::TemporaryDirectory;

const std::string fontBytes = "forty-two bytes of something a FIFO holds";

// A limit in bytes and whether a stream holding exactly fontBytes must be accepted under it.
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
    // Opening a FIFO blocks until its other end is opened too, so the writing side needs a thread
    // of its own while openFont reads here.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << fontBytes; });

    Expected<FontStream> font = openFont(fifo, bound.limit);
    // The join comes before the first assertion on the result: a failed ASSERT leaves the
    // function, and destroying a thread that is still joinable ends the whole program.
    writer.join();
    if (bound.accepted) {
        ASSERT_TRUE(font) << font.failure().message;
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(**font), {}), fontBytes);
    } else {
        ASSERT_FALSE(font);
        EXPECT_EQ(font.failure().message, "cannot read '" + fifo + "': more than " + std::to_string(bound.limit) +
                                              " bytes from a stream that cannot be sought");
    }
}

// The text has 41 characters, so the limits are 42, 41, 40 and 0: the bound itself is still
// accepted, one byte less is not.
INSTANTIATE_TEST_SUITE_P(FontInput, UnseekableBound,
                         ::testing::Values(BoundCase{fontBytes.size() + 1, true}, BoundCase{fontBytes.size(), true},
                                           BoundCase{fontBytes.size() - 1, false}, BoundCase{0, false}));

TEST(FontInput, TheDefaultBoundIsOneGibibyte) { EXPECT_EQ(unseekableFontLimitBytes, 1073741824u); }

TEST(FontInput, MemoryStreamSeeksLikeAFileAlsoBeyondTheEnd) {
    MemoryInputStream in(std::vector<char>(fontBytes.begin(), fontBytes.end()));
    char byte = 0;
    // Seeking beyond the end succeeds and the position is reported as asked; only the read that
    // follows fails.
    in.seekg(100);
    EXPECT_EQ(in.tellg(), std::streampos(100));
    EXPECT_FALSE(in.get(byte));

    // The failed read left the stream in a failed state, in which seekg does nothing and tellg
    // gives -1.
    in.clear();
    in.seekg(-2, std::ios::end);
    EXPECT_EQ(in.tellg(), std::streampos(fontBytes.size() - 2));
    EXPECT_TRUE(in.get(byte));
    EXPECT_EQ(byte, fontBytes[fontBytes.size() - 2]);

    // 3 from the start and 2 further on is index 5; reading that byte moves the position to 6,
    // which the refused seek below must keep.
    in.seekg(3, std::ios::beg);
    in.seekg(2, std::ios::cur);
    EXPECT_TRUE(in.get(byte));
    EXPECT_EQ(byte, fontBytes[5]);

    in.seekg(-1, std::ios::beg);  // before the start: refused, position kept
    EXPECT_TRUE(in.fail());
    in.clear();
    EXPECT_EQ(in.tellg(), std::streampos(6));
}

// A stream read from a pipe is held in pieces; across their boundaries every
// seek and read gives what one block of the same bytes gives.
TEST(FontInput, MemoryStreamInPiecesReadsAsOneBlockFromEveryPosition) {
    // The sizes add up to the 41 characters of fontBytes. The empty piece and the piece of one
    // byte make a read cross several boundaries at once.
    const std::vector<std::size_t> pieceSizes = {3, 0, 1, 17, 20};
    std::vector<std::vector<char>> pieces;
    std::size_t at = 0;
    for (std::size_t size : pieceSizes) {
        pieces.emplace_back(fontBytes.begin() + static_cast<std::ptrdiff_t>(at),
                            fontBytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    ASSERT_EQ(at, fontBytes.size());
    MemoryInputStream inPieces(pieces);
    const std::size_t size = fontBytes.size();
    // Starts and ends run up to two bytes past the end, so reads that are cut short or get nothing
    // are covered as well.
    for (std::size_t start = 0; start <= size + 2; ++start) {
        for (std::size_t length = 0; length <= size + 2 - start; ++length) {
            SCOPED_TRACE(std::to_string(start) + " " + std::to_string(length));
            inPieces.clear();
            inPieces.seekg(static_cast<std::streamoff>(start));
            ASSERT_EQ(inPieces.tellg(), std::streampos(static_cast<std::streamoff>(start)));
            std::string got(length, '\0');
            inPieces.read(got.data(), static_cast<std::streamsize>(length));
            // substr throws for a start beyond the size, so that case is answered with an empty
            // string here.
            const std::string expected = start < size ? fontBytes.substr(start, length) : std::string();
            EXPECT_EQ(got.substr(0, static_cast<std::size_t>(inPieces.gcount())), expected);
            // Only a read that got all its bytes leaves the stream good; after a short one the
            // relative seek would be ignored.
            if (start + length <= size) {
                inPieces.seekg(-static_cast<std::streamoff>(length), std::ios::cur);
                EXPECT_EQ(inPieces.tellg(), std::streampos(static_cast<std::streamoff>(start)));
            }
        }
    }
    inPieces.clear();
    inPieces.seekg(-1, std::ios::end);
    EXPECT_EQ(inPieces.get(), fontBytes.back());
    EXPECT_EQ(inPieces.get(), std::char_traits<char>::eof());
    // Pieces without a byte still make a stream that can be sought, and its first read meets the
    // end.
    MemoryInputStream empty(std::vector<std::vector<char>>{{}, {}});
    empty.seekg(5);
    EXPECT_EQ(empty.tellg(), std::streampos(5));
    EXPECT_EQ(empty.get(), std::char_traits<char>::eof());
}

}  // namespace
}  // namespace fontsheet
