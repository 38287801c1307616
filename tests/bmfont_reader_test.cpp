// Reading a bitmap-font descriptor back: what the export writes reads as it
// was meant, and every fault is told with the file, the line and what was
// expected.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "bmfont/bmfont_binary.hpp"

#include "bmfont/bmfont_descriptor.hpp"
#include "bmfont/bmfont_reader.hpp"
#include "support/foreign_descriptor.hpp"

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
    const MaybeFailure failure = parseBmfontDescriptor(text, "sample.fnt", read);
    // Stops here on a failure, since the checks below index into `read`; the reader's own message
    // is printed with it.
    ASSERT_FALSE(failure) << failure->message;
    EXPECT_EQ(read.face, "sample");
    EXPECT_EQ(read.size, 20u);
    EXPECT_EQ(read.lineHeight, 20u);
    EXPECT_EQ(read.base, 20u);
    EXPECT_EQ(read.scaleW, 128u);
    EXPECT_EQ(read.scaleH, 80u);
    EXPECT_EQ(read.pageFiles, (std::vector<std::string>{"sample_0.png", "sample_1.png"}));
    ASSERT_EQ(read.characters.size(), 3u);
    const DescriptorCharacter& a = read.characters[1];
    // Lines count from 1: info, common, two page lines, chars and character 32 come before this
    // one.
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
    // Each character is copied alone so that only line ends grow; the replacement further down
    // still finds its line because the searched text holds no line end.
    for (char c : text) edited += c == '\n' ? std::string("\r\n") : std::string(1, c);
    edited += "\r\n\r\n";
    const std::string original =
        "char id=65 x=19 y=0 width=10 height=20 xoffset=0 yoffset=0 xadvance=10 page=1 chnl=15";
    // Reverses the fields and adds a leading tab, a doubled blank and a trailing blank before the
    // carriage return. Were the searched line not there, `find` would give npos and `replace`
    // would throw, so the test cannot pass on unedited text.
    edited.replace(edited.find(original), original.size(),
                   "\tchar  chnl=15 page=1 xadvance=10 yoffset=0 xoffset=0 height=20 width=10 y=0 x=19 id=65 ");
    BmfontDescriptorFile read;
    const MaybeFailure failure = parseBmfontDescriptor(edited, "sample.fnt", read);
    ASSERT_FALSE(failure) << failure->message;
    ASSERT_EQ(read.characters.size(), 3u);
    EXPECT_EQ(read.characters[1].x, 19);
    // Still 7: the byte-order mark adds no line, and a carriage return with its line feed ends one
    // line, not two.
    EXPECT_EQ(read.characters[1].line, 7u);
}

TEST(BmfontReader, EveryFaultNamesTheFileTheLineAndWhatWasExpected) {
    // One edit of the exported text and the start of the message it must bring about.
    struct FaultCase {
        std::string from;  // replaced in the exported descriptor (first occurrence)
        std::string to;
        // Compared as a prefix, so a case may stop before the end of a long message, as the one
        // listing the fields of a char line does after "id, x, y".
        std::string message;
    };
    const FaultCase cases[] = {
        {"info face", "inf face", "sample.fnt:1: expected an 'info' line first, found 'inf'"},
        {"common lineHeight", "commons lineHeight",
         "sample.fnt:2: expected a 'common' line after the 'info' line, found 'commons'"},
        {" bold=0", " bold=2", "sample.fnt:1: bold=2 in the info line: expected a whole number from 0 to 1"},
        {"padding=0,0,0,0", "padding=0,0,0",
         "sample.fnt:1: padding=0,0,0 in the info line: expected 4 whole numbers from 0 to 255 separated by commas"},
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
        {" lineHeight=20", "", "sample.fnt:2: missing field 'lineHeight' in the common line"},
        {" chnl=15\nchar id=65535", " chnl=15 outline=1\nchar id=65535",
         "sample.fnt:7: unknown field 'outline' in the char line (expected id, x, y"},
        {"x=112 y=60 width=16", "x=113 y=60 width=16",
         "sample.fnt:8: char id=65535 x=113 y=60 width=16 height=20: expected a rectangle inside its page of 128 by 80 "
         "pixels"},
        {"chars count=3", "chars count=2 x=1", "sample.fnt:5: unknown field 'x' in the chars line (expected count)"},
        {"chnl=15\n", "chnl=15\nkerning first=65 second=66\n", "sample.fnt:7: expected a 'char' line"},
    };
    const std::string text = bmfontDescriptorText(exportedDescriptor());
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(fault.to);
        // A fresh copy for each case, so edits never add up and each message answers to one fault.
        std::string edited = text;
        const std::size_t at = edited.find(fault.from);
        // A pattern that no longer occurs in the export is shown as a failed check under its
        // trace, before `replace` could throw on npos.
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, fault.from.size(), fault.to);
        BmfontDescriptorFile read;
        const MaybeFailure failure = parseBmfontDescriptor(edited, "sample.fnt", read);
        // Must hold before `failure->message` is read; an edit the reader accepts ends the test
        // here.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message.substr(0, fault.message.size()), fault.message) << failure->message;
    }
}

TEST(BmfontReader, TakesWhatOtherGeneratorsWrite) {
    // The counterpart of the fault table: an edit that must still read, and how many fields the
    // reader should count as unknown in it.
    struct LenientCase {
        std::string from;  // replaced in the exported descriptor (first occurrence)
        std::string to;
        // Stays 0 for fields the reader knows but the export does not write, such as outline or
        // alphaChnl in these cases; vendorHint and another make 2.
        std::uint32_t unknownFields = 0;
        std::uint64_t kerningPairs = 0;
    };
    // Shows where the reader is lenient: unknown fields of info and page lines are counted, while
    // the test above has them refused in chars and char lines. Likewise bold may be missing but
    // lineHeight may not. Without the chars line no count is announced, and the char lines are
    // taken as they come. The last case replaces a text with itself, so the unedited export passes
    // through the same checks.
    const LenientCase cases[] = {
        {" bold=0", ""},  // fields other than the geometry may be left out
        {" bold=0", " bold=0 outline=2"},
        {" packed=0", " packed=0 alphaChnl=1 redChnl=0 greenChnl=0 blueChnl=0"},
        {" bold=0", " bold=0 vendorHint=7 another=x", 2},
        {"file=\"sample_1.png\"", "file=\"sample_1.png\" tag=1", 1},
        {"face=\"sample\"", "face=sample"},
        {"file=\"sample_1.png\"", "file=sample_1.png"},
        {"size=20", "size=-20"},
        {"chars count=3\n", ""},
        {"chnl=15\n", "chnl=15\n", 0, 0},
    };
    const std::string text = bmfontDescriptorText(exportedDescriptor());
    for (const LenientCase& lenient : cases) {
        SCOPED_TRACE(lenient.to);
        std::string edited = text;
        // Has no check of its own for a missing pattern: `replace` throws on npos, which fails the
        // test.
        edited.replace(edited.find(lenient.from), lenient.from.size(), lenient.to);
        BmfontDescriptorFile read;
        const MaybeFailure failure = parseBmfontDescriptor(edited, "sample.fnt", read);
        ASSERT_FALSE(failure) << failure->message;
        EXPECT_EQ(read.unknownFields, lenient.unknownFields);
        // The same for every case: whatever the edit, no page, character or face may be lost or
        // changed by it, with or without quotes around the value.
        ASSERT_EQ(read.pageFiles, (std::vector<std::string>{"sample_0.png", "sample_1.png"}));
        ASSERT_EQ(read.characters.size(), 3u);
        EXPECT_EQ(read.characters[2].id, 65535u);
        EXPECT_EQ(read.face, "sample");
    }
    BmfontDescriptorFile read;
    // Kerning lines belong after the last char line; before it they are a fault, as the table
    // above has it. The second pair gives its fields in another order and with a doubled blank.
    ASSERT_FALSE(parseBmfontDescriptor(text + "kernings count=2\nkerning first=65 second=32 amount=-1\n"
                                              "kerning second=65 first=32  amount=2\n",
                                       "sample.fnt", read));
    EXPECT_EQ(read.kerningPairs, 2u);
    // A kerning line is also taken without a kernings line to announce it. `read` still holds the
    // two pairs of the parse before, so a result of 1 and not 3 shows that a parse replaces what
    // was there.
    ASSERT_FALSE(parseBmfontDescriptor(text + "kerning first=65 second=32 amount=-1\n", "sample.fnt", read));
    EXPECT_EQ(read.kerningPairs, 1u);
    // Keeps only the info line of the export, line end included, and goes on with a common line in
    // another order and one page. Neither a chars line nor a character follows, and that is
    // accepted.
    ASSERT_FALSE(parseBmfontDescriptor(text.substr(0, text.find("\n") + 1) + "common pages=1 base=3 scaleH=9 "
                                           "scaleW=8 lineHeight=4 vendor=1\npage file=a.png id=0\n",
                                       "sample.fnt", read));
    // The first unknown field is kept with its file and line, written the way a fault's place is.
    EXPECT_EQ(read.firstUnknownField, "sample.fnt:2: 'vendor'");
    EXPECT_EQ(read.base, 3u);
    // Empty although the earlier parses left three characters in the same `read`.
    EXPECT_TRUE(read.characters.empty());
}

// `check` on `foreign` read from each of the three forms.
void forEachForm(const testing::ForeignDescriptor& foreign,
                 const std::function<void(testing::ForeignForm, const BmfontDescriptorFile&)>& check) {
    // The form is the only thing that varies, so a difference between two rounds comes from
    // writing or reading that form, and the trace names it.
    for (const auto form : {testing::ForeignForm::text, testing::ForeignForm::xml, testing::ForeignForm::binary}) {
        SCOPED_TRACE(testing::foreignFormName(form));
        BmfontDescriptorFile read;
        const MaybeFailure failure =
            parseBmfontDescriptor(testing::foreignDescriptorBytes(foreign, form), "foreign.fnt", read);
        // Returns from this helper alone: the remaining forms are skipped, but the calling test
        // goes on after the call.
        ASSERT_FALSE(failure) << failure->message;
        check(form, read);
    }
}

// The same descriptor written by another generator in each of the three
// forms reads the same.
TEST(BmfontReader, TheThreeFormsReadAlike) {
    testing::ForeignDescriptor foreign;
    // The ampersand and angle brackets are markup in XML, so that form must carry them as
    // references and the reader must turn them back.
    foreign.face = "Foreign & <Face>";
    // First and last padding differ, so a reader that reversed the four values would be noticed.
    foreign.padding[0] = 2;
    foreign.padding[3] = 1;
    foreign.spacing[0] = 3;
    foreign.pages = {"f_0.png", "f_1.png"};
    // Ids out of ascending order show that the file's order is kept, and 0x104 and 0x141 need more
    // than one byte. Negative offsets need a signed reading. The last rectangle ends exactly at
    // the page's corner, 54 + 10 = 64 and 50 + 14 = 64, and must be accepted.
    foreign.characters = {{0x104, 0, 0, 9, 15, -1, 2, 8, 0, 15}, {0x141, 10, 20, 11, 14, 0, -3, 9, 1, 8},
                          {65, 54, 50, 10, 14, 1, 0, 11, 1, 15}};
    foreign.kernings = {{65, 0x104, -1}, {0x141, 65, 2}};
    forEachForm(foreign, [&](testing::ForeignForm form, const BmfontDescriptorFile& read) {
        EXPECT_EQ(read.face, foreign.face);
        // Size, line height, base and page width are not set in this test; they are what
        // ForeignDescriptor starts with, as is the 1 in the spacing below.
        EXPECT_EQ(read.size, 16);
        EXPECT_EQ(read.lineHeight, 18u);
        EXPECT_EQ(read.base, 14u);
        EXPECT_EQ(read.scaleW, 64u);
        EXPECT_EQ(read.padding, (std::array<std::uint32_t, 4>{2, 0, 0, 1}));
        EXPECT_EQ(read.spacing, (std::array<std::uint32_t, 2>{3, 1}));
        EXPECT_EQ(read.pageFiles, foreign.pages);
        EXPECT_EQ(read.kerningPairs, 2u);
        EXPECT_EQ(read.unknownFields, form == testing::ForeignForm::text ? 1u : 0u);  // the vendor's hint
        // Leaves only this call of the lambda when it fails, so the next form is still checked; it
        // keeps the loop below from indexing past the end.
        ASSERT_EQ(read.characters.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const testing::ForeignCharacter& wanted = foreign.characters[i];
            const DescriptorCharacter& got = read.characters[i];
            EXPECT_EQ(got.id, wanted.id);
            EXPECT_EQ(got.x, wanted.x);
            EXPECT_EQ(got.y, wanted.y);
            EXPECT_EQ(got.width, wanted.width);
            EXPECT_EQ(got.height, wanted.height);
            EXPECT_EQ(got.xoffset, wanted.xoffset);
            EXPECT_EQ(got.yoffset, wanted.yoffset);
            EXPECT_EQ(got.xadvance, wanted.xadvance);
            EXPECT_EQ(got.page, wanted.page);
            EXPECT_EQ(got.chnl, wanted.chnl);
        }
    });
}

// A face far longer than a line of its own, with a reference, quotes or a
// NUL's neighbour at its end, reads back whole in each form; the fields after
// it read as well.
TEST(BmfontReader, ALongFaceReadsWholeInEachForm) {
    testing::ForeignDescriptor foreign;
    // 3 × 1048576 letters and six characters more, 3145734 bytes in all; the ampersand at the very
    // end shows that the tail is decoded too, not cut off.
    foreign.face = std::string(std::size_t{3} << 20, 'f') + " & end";
    foreign.size = 20;
    foreign.pages = {"f_0.png"};
    foreign.characters = {{65, 0, 0, 9, 15, 0, 0, 9, 0, 15}};
    forEachForm(foreign, [&](testing::ForeignForm, const BmfontDescriptorFile& read) {
        // Compares inside EXPECT_TRUE so that a mismatch prints the length and not two texts of
        // three megabytes.
        EXPECT_TRUE(read.face == foreign.face) << read.face.size() << " bytes";
        EXPECT_EQ(read.size, 20);
        EXPECT_EQ(read.pageFiles, foreign.pages);
        ASSERT_EQ(read.characters.size(), 1u);
        EXPECT_EQ(read.characters[0].id, 65u);
    });
}

// The binary form's faults name the byte where the fault lies.
TEST(BmfontReader, TheBinaryFormsFaultsNameTheirByte) {
    testing::ForeignDescriptor foreign;
    foreign.pages = {"f_0.png"};
    foreign.characters = {{65, 0, 0, 9, 15, 0, 0, 8, 0, 15}, {66, 10, 0, 9, 15, 0, 0, 8, 0, 15}};
    const std::string good = testing::foreignDescriptorBytes(foreign, testing::ForeignForm::binary);
    // Counts back from the end of the file, which works because this descriptor has no kernings
    // and the chars block is therefore last: two records of 20 bytes with the block's header
    // before them.
    const std::size_t charsBlock = good.size() - 2 * sizeof(BmfontBinaryChar) - sizeof(BmfontBinaryBlockHeader);
    const std::size_t secondChar = good.size() - sizeof(BmfontBinaryChar);
    struct BinaryCase {
        std::string bytes;
        std::string message;
    };
    std::string repeated = good;
    // Overwrites the low byte of the id, turning 66 into 65. The message gives the byte of both
    // records, 20 apart.
    repeated[secondChar] = 65;
    std::string outside = good;
    // With its width of 9 the rectangle now ends at 69, past the page's 64.
    outside[secondChar + 4] = 60;  // x
    std::string version = good;
    // The version is the byte right after the letters BMF.
    version[3] = 2;
    std::string longBlock = good;
    // The low byte of the block's length, which follows the block's one-byte id. It now claims 41
    // bytes where 40 are left.
    longBlock[charsBlock + 1] = 41;
    // One byte is cut off and the length lowered to 39 to match. The block then ends with the
    // file, so the fault met is the broken record size and not a block reaching past the end.
    std::string oddBlock = good.substr(0, good.size() - 1);
    oddBlock[charsBlock + 1] = 39;
    // The first case is one byte short of the header. The last keeps the 4-byte header and joins
    // the chars block straight to it, so that block stands at byte 4 where info is due.
    const BinaryCase cases[] = {
        {"BMF", "f.fnt: byte 0: expected the 4-byte header of the binary form, found the end of the file"},
        {version, "f.fnt: byte 3: the binary form's version is 2; expected version 3"},
        {repeated, "f.fnt: byte " + std::to_string(secondChar) + ": char id=65 repeats the id of record " +
                       std::to_string(secondChar - sizeof(BmfontBinaryChar))},
        {outside, "f.fnt: byte " + std::to_string(secondChar) +
                      ": char id=66 x=60 y=0 width=9 height=15: expected a rectangle inside its page of 64 by 64 pixels"},
        {longBlock, "f.fnt: byte " + std::to_string(charsBlock) + ": block 4 of 41 bytes reaches past the end of the "
                                                                  "file, 40 bytes on"},
        {oddBlock, "f.fnt: byte " + std::to_string(charsBlock) +
                       ": the chars block holds 39 bytes; expected a multiple of 20"},
        {good.substr(0, 4) + good.substr(charsBlock), "f.fnt: byte 4: expected an 'info' record first, found 'chars'"},
    };
    for (const BinaryCase& fault : cases) {
        SCOPED_TRACE(fault.message);
        BmfontDescriptorFile read;
        const MaybeFailure failure = parseBmfontDescriptor(fault.bytes, "f.fnt", read);
        ASSERT_TRUE(failure);
        // The whole message must match here, not only its start as in the table for the text form.
        EXPECT_EQ(failure->message, fault.message);
    }
}

TEST(BmfontReader, AnEmptyDescriptorAsksForItsFirstLine) {
    BmfontDescriptorFile read;
    const MaybeFailure failure = parseBmfontDescriptor("", "empty.fnt", read);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "empty.fnt:1: expected an 'info' line first, found the end of the descriptor");
}

}  // namespace
}  // namespace fontsheet
