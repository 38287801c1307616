// Reading a bitmap-font descriptor back: what the export writes reads as it
// was meant, and every fault is told with the file, the line and what was
// expected.

#include <gtest/gtest.h>

#include <string>

#include "export/bmfont_descriptor.hpp"
#include "import/bmfont_reader.hpp"

namespace fontsheet {
namespace {

BmfontDescriptor exportedDescriptor() {
    BmfontDescriptor descriptor;
    descriptor.face = "sample";
    descriptor.cellHeight = 20;
    descriptor.pageWidth = 128;
    descriptor.pageHeight = 80;
    descriptor.pageFiles = {"sample_0.png", "sample_1.png"};
    descriptor.characters = {{32, 0, 0, 4, 20, 0}, {65, 19, 0, 10, 20, 1}, {65535, 112, 60, 16, 20, 1}};
    return descriptor;
}

TEST(BmfontReader, ReadsWhatTheExportWrites) {
    const std::string text = bmfontDescriptorText(exportedDescriptor());
    BmfontDescriptorFile read;
    std::string failure;
    ASSERT_TRUE(parseBmfontDescriptor(text, "sample.fnt", read, failure)) << failure;
    EXPECT_EQ(read.face, "sample");
    EXPECT_EQ(read.size, 20u);
    EXPECT_EQ(read.lineHeight, 20u);
    EXPECT_EQ(read.base, 20u);
    EXPECT_EQ(read.scaleW, 128u);
    EXPECT_EQ(read.scaleH, 80u);
    EXPECT_EQ(read.pageFiles, (std::vector<std::string>{"sample_0.png", "sample_1.png"}));
    ASSERT_EQ(read.characters.size(), 3u);
    const DescriptorCharacter& a = read.characters[1];
    EXPECT_EQ(a.line, 7u);
    EXPECT_EQ(a.id, 65u);
    EXPECT_EQ(a.x, 19);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.height, 20);
    EXPECT_EQ(a.xoffset, 0);
    EXPECT_EQ(a.yoffset, 0);
    EXPECT_EQ(a.xadvance, 10);
    EXPECT_EQ(a.page, 1u);
    EXPECT_EQ(a.chnl, 15u);
    EXPECT_EQ(read.characters[2].id, 65535u);
    // The fields the font has no place for are kept to be compared.
    EXPECT_EQ(read.settings.size(), 10u);
}

TEST(BmfontReader, TakesWhatEditorsChangeAroundTheFields) {
    std::string text = bmfontDescriptorText(exportedDescriptor());
    // Windows line ends, a byte-order mark, blank lines, tabs and fields in another order.
    std::string edited = "\xEF\xBB\xBF";
    for (char c : text) edited += c == '\n' ? std::string("\r\n") : std::string(1, c);
    edited += "\r\n\r\n";
    const std::string original =
        "char id=65 x=19 y=0 width=10 height=20 xoffset=0 yoffset=0 xadvance=10 page=1 chnl=15";
    edited.replace(edited.find(original), original.size(),
                   "\tchar  chnl=15 page=1 xadvance=10 yoffset=0 xoffset=0 height=20 width=10 y=0 x=19 id=65 ");
    BmfontDescriptorFile read;
    std::string failure;
    ASSERT_TRUE(parseBmfontDescriptor(edited, "sample.fnt", read, failure)) << failure;
    ASSERT_EQ(read.characters.size(), 3u);
    EXPECT_EQ(read.characters[1].x, 19);
    EXPECT_EQ(read.characters[1].line, 7u);
}

TEST(BmfontReader, EveryFaultNamesTheFileTheLineAndWhatWasExpected) {
    struct FaultCase {
        std::string from;  // replaced in the exported descriptor (first occurrence)
        std::string to;
        std::string message;
    };
    const FaultCase cases[] = {
        {"info face", "inf face", "sample.fnt:1: expected an 'info' line first, found 'inf'"},
        {"common lineHeight", "commons lineHeight",
         "sample.fnt:2: expected a 'common' line after the 'info' line, found 'commons'"},
        {" bold=0", "", "sample.fnt:1: missing field 'bold' in the info line"},
        {" bold=0", " bold=0 outline=0", "sample.fnt:1: unknown field 'outline' in the info line (expected face, size"},
        {" bold=0", " bold=2", "sample.fnt:1: bold=2 in the info line: expected a whole number from 0 to 1"},
        {"padding=0,0,0,0", "padding=0,0,0",
         "sample.fnt:1: padding=0,0,0 in the info line: expected 4 whole numbers from 0 to 255 separated by commas"},
        {"face=\"sample\"", "face=sample",
         "sample.fnt:1: face=sample in the info line: expected a text in double quotes"},
        {"file=\"sample_1.png\"", "file=\"sample_1.png",
         "sample.fnt:4: the value of 'file' in the page line has no closing quote"},
        {"face=\"sample\"", "face=\"sa\"mple",
         "sample.fnt:1: expected a blank after the quoted value of 'face' in the info line"},
        {"scaleW=128", "scaleW=128 scaleW=128", "sample.fnt:2: field 'scaleW' given twice in the common line"},
        {"scaleW=128", "scaleW=65536",
         "sample.fnt:2: scaleW=65536 in the common line: expected a whole number from 0 to 65535"},
        {"scaleW=128", "scaleW=\"128\"",
         "sample.fnt:2: scaleW=\"128\" in the common line: expected a number, not a quoted text"},
        {"scaleW=128", "scaleW=12x",
         "sample.fnt:2: scaleW=12x in the common line: expected a whole number from 0 to 65535"},
        {"scaleW=128", "scaleW=99999999999999999999999",
         "sample.fnt:2: scaleW=99999999999999999999999 in the common line: expected a whole number from 0 to 65535"},
        {"scaleW=128", "scaleW", "sample.fnt:2: expected a field NAME=VALUE in the common line, found 'scaleW'"},
        {"pages=2", "pages=3",
         "sample.fnt:5: expected a 'page' line (3 of the 3 that pages=3 announces), found 'chars'"},
        {"page id=1", "page id=0", "sample.fnt:4: page id=0 repeats the page of line 3"},
        {"page id=1", "page id=2", "sample.fnt:4: page id=2: expected a page id from 0 to 1"},
        {"chars count=3", "chars count=4",
         "sample.fnt:9: expected a 'char' line (4 of the 4 that count=4 on line 5 announces), found the end of the "
         "descriptor"},
        {"chars count=3", "chars count=2",
         "sample.fnt:8: expected the end of the descriptor after its 2 char lines, found 'char'"},
        {"char id=65 ", "char id=32 ", "sample.fnt:7: char id=32 repeats the id of line 6"},
        {"char id=65535 ", "char id=65536 ",
         "sample.fnt:8: id=65536 in the char line: expected a character code from 0 to 65535"},
        {"char id=65 ", "char id=-1 ",
         "sample.fnt:7: id=-1 in the char line: expected a character code from 0 to 65535"},
        {" xadvance=10", "", "sample.fnt:7: missing field 'xadvance' in the char line"},
        {" page=1 chnl=15\nchar id=65535", " page=2 chnl=15\nchar id=65535",
         "sample.fnt:7: char id=65 page=2: expected a page from 0 to 1"},
        {" chnl=15\nchar id=65535", " chnl=16\nchar id=65535",
         "sample.fnt:7: chnl=16 in the char line: expected a whole number from 0 to 15"},
        {"chnl=15\n", "chnl=15\nkerning first=65 second=66 amount=-1\n",
         "sample.fnt:7: expected a 'char' line (2 of the 3 that count=3 on line 5 announces), found 'kerning'"},
    };
    const std::string text = bmfontDescriptorText(exportedDescriptor());
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(fault.to);
        std::string edited = text;
        const std::size_t at = edited.find(fault.from);
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, fault.from.size(), fault.to);
        BmfontDescriptorFile read;
        std::string failure;
        EXPECT_FALSE(parseBmfontDescriptor(edited, "sample.fnt", read, failure));
        EXPECT_EQ(failure.substr(0, fault.message.size()), fault.message) << failure;
    }
}

TEST(BmfontReader, AnEmptyDescriptorAsksForItsFirstLine) {
    BmfontDescriptorFile read;
    std::string failure;
    EXPECT_FALSE(parseBmfontDescriptor("", "empty.fnt", read, failure));
    EXPECT_EQ(failure, "empty.fnt:1: expected an 'info' line first, found the end of the descriptor");
}

}  // namespace
}  // namespace fontsheet
