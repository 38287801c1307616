/*
 * Checks how the walk over a font's blocks finds each one and where it ends. Every test builds the
 * bytes with FontWriter, walks them with walkInMemory and compares the whole report, so a block
 * read too often fails as surely as a lost one. A size passed to block() is written as given,
 * which makes blocks that reach past the end or have invalid sizes.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/font_writer.hpp"
#include "support/report_capture.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::unmappedGlyphReport;
using testing::walkInMemory;

// The reports here all end with this same text, even that of an empty file.
std::string withReport(const std::string& blockLines) { return blockLines + unmappedGlyphReport; }

// Each font, its "Read " lines: file order, tags as text up to a zero byte,
// every tag passed over that no reader takes, the next block found by the
// block size alone.
TEST(BlockWalker, ReportsEveryBlockInFileOrderFoundByItsSize) {
    // The first block's size skips over a fake header inside its body.
    Bytes fakeHeader = FontWriter().block("FAKE").bytes();
    // bytes() starts with a file header, so all but the last 8 bytes, FAKE's own tag and size, are
    // cut off.
    fakeHeader.erase(fakeHeader.begin(), fakeHeader.end() - 8);
    const struct {
        const char* what;
        Bytes font;
        std::string lines;
    } cases[] = {
        {"the file header alone", FontWriter().bytes(), ""},
        {"less than a file header", Bytes(10, 0), ""},
        {"an empty file", Bytes(), ""},
        {"known and unknown tags, a tag with zero bytes",
         FontWriter()
             .block("INF1", Bytes(20, 0xAA))
             .block("XYZ1", Bytes(3, 1))
             .block(std::string("AB\0\0", 4), Bytes(5, 0))
             .block(std::string("\0QRS", 4))
             .block("inf1")
             .bytes(),
         "Read INF1\nRead XYZ1\nRead AB\nRead \nRead inf1\n"},
        {"a block reaching past the end is the last",
         FontWriter().block("INF1", Bytes(4, 0)).block("BIG1", Bytes(4, 0), 1000).raw(Bytes(30, 0)).bytes(),
         "Read INF1\nRead BIG1\n"},
        {"a header inside a block's body is passed over", FontWriter().block("INF1", fakeHeader).block("NEXT").bytes(),
         "Read INF1\nRead NEXT\n"},
        {"a block of its header alone", FontWriter().block("TINY", {}, 8).block("NEXT").bytes(),
         "Read TINY\nRead NEXT\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(walkInMemory(c.font), withReport(c.lines)) << c.what;
}

TEST(BlockWalker, AHeaderEndingAtTheLastByteIsCompleteAndShorterTailsAreIgnored) {
    // Appends 0 to 8 bytes of a block header: 7 are still too few, and 8 just complete it.
    for (std::size_t tail = 0; tail <= 8; ++tail) {
        FontWriter writer;
        writer.block("INF1", Bytes(4, 0));
        const Bytes header = FontWriter().block("TAIL").bytes();
        writer.raw(Bytes(header.end() - 8, header.end() - 8 + static_cast<std::ptrdiff_t>(tail)));
        const std::string expected = tail == 8 ? "Read INF1\nRead TAIL\n" : "Read INF1\n";
        EXPECT_EQ(walkInMemory(writer.bytes()), withReport(expected)) << tail << " trailing bytes";
    }
}

TEST(BlockWalker, InvalidBlockSizesEndTheWalkAfterTheirBlock) {
    // Sizes below the 8 bytes of a block header, and those from 0x80000000 up, give no next block:
    // BAD1 is still reported, NEXT is not.
    for (const std::uint32_t size : {0u, 1u, 7u, 0x80000000u, 0xffffffffu}) {
        const Bytes font = FontWriter().block("INF1").block("BAD1", Bytes(16, 0), size).block("NEXT").bytes();
        EXPECT_EQ(walkInMemory(font), withReport("Read INF1\nRead BAD1\n")) << "size " << size;
    }
}

}  // namespace
}  // namespace fontsheet
