/*
 * Turns one descriptor structure into the bytes of a bitmap-font descriptor in text, XML or binary
 * form. The public function picks the form and hands the same structure to one of three writers,
 * which share no state and go through it in the same order: info, common, pages, characters,
 * kernings. The text and XML writers join strings, while the binary writer fills fixed records and
 * wraps them in blocks with a type and a size. Values are written as given, without checking that
 * they agree with each other.
 */
#include "support/foreign_descriptor.hpp"

#include <cstring>

#include "bmfont/bmfont_binary.hpp"

namespace fontsheet::testing {
namespace {

// Joins with commas and no trailing one: 1, 2, 3, 4 becomes "1,2,3,4", and a count of zero gives
// an empty string. The count must not exceed the array behind the pointer.
std::string list(const int* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += std::to_string(values[i]);
    }
    return text;
}

// The face stands in quotes and may hold blanks, but a quote inside it is not escaped here. Page
// names are written bare, so they must hold no blanks.
std::string textForm(const ForeignDescriptor& d) {
    // Names without blanks unquoted, fields padded and in an order of their own.
    std::string text = "info face=\"" + d.face + "\" size=" + std::to_string(d.size) +
                       " bold=0 italic=0 charset=\"\" unicode=" + (d.unicode ? "1" : "0") +
                       " stretchH=100 smooth=1 aa=1 padding=" + list(d.padding, 4) +
                       " spacing=" + list(d.spacing, 2) + " outline=" + std::to_string(d.outline) + "\n";
    // vendorHint is not a field of the BMFont format, so a reader has to pass over a key it does
    // not know. Only this form carries it.
    text += "common lineHeight=" + std::to_string(d.lineHeight) + " base=" + std::to_string(d.base) +
            " scaleW=" + std::to_string(d.scaleW) + " scaleH=" + std::to_string(d.scaleH) +
            " pages=" + std::to_string(d.pages.size()) +
            " packed=0 alphaChnl=1 redChnl=0 greenChnl=0 blueChnl=0 vendorHint=7\n";
    // A page's id is its position in the vector, and that is the number a character's page field
    // refers to.
    for (std::size_t i = 0; i < d.pages.size(); ++i) text += "page id=" + std::to_string(i) + " file=" + d.pages[i] + "\n";
    text += "chars count=" + std::to_string(d.characters.size()) + "\n";
    for (const ForeignCharacter& c : d.characters) {
        text += "char id=" + std::to_string(c.id) + "   x=" + std::to_string(c.x) + "    y=" + std::to_string(c.y) +
                "  width=" + std::to_string(c.width) + "  height=" + std::to_string(c.height) +
                "  xoffset=" + std::to_string(c.xoffset) + "  yoffset=" + std::to_string(c.yoffset) +
                "  xadvance=" + std::to_string(c.xadvance) + "  page=" + std::to_string(c.page) +
                "  chnl=" + std::to_string(c.chnl) + "\n";
    }
    // Without kernings the whole section is left out, count line included, rather than written
    // with a count of zero.
    if (!d.kernings.empty()) {
        text += "kernings count=" + std::to_string(d.kernings.size()) + "\n";
        for (const ForeignKerning& k : d.kernings)
            text += "kerning first=" + std::to_string(k.first) + "  second=" + std::to_string(k.second) +
                    "  amount=" + std::to_string(k.amount) + "\n";
    }
    return text;
}

std::string xmlForm(const ForeignDescriptor& d) {
    // Starts with a blank so that attributes can be joined directly behind an element's name.
    // Escaping goes over the original characters once, so an inserted ampersand is not escaped
    // again: a<b&c becomes a&#60;b&amp;c. The replacements mix named, decimal and hexadecimal
    // references, so a reader has to resolve all three kinds.
    auto attribute = [](const char* name, const std::string& value) {
        std::string escaped;
        for (const char c : value) {
            if (c == '&') escaped += "&amp;";
            else if (c == '<') escaped += "&#60;";
            else if (c == '>') escaped += "&#x3e;";
            else if (c == '"') escaped += "&quot;";
            else escaped += c;
        }
        return std::string(" ") + name + "=\"" + escaped + "\"";
    };
    auto number = [&](const char* name, int value) { return attribute(name, std::to_string(value)); };
    std::string text = "<?xml version=\"1.0\"?>\n<!-- written by a generator of the tests -->\n<font>\n";
    text += "  <info" + attribute("face", d.face) + number("size", d.size) + number("bold", 0) + number("italic", 0) +
            attribute("charset", "") + number("unicode", d.unicode ? 1 : 0) + number("stretchH", 100) +
            number("smooth", 1) + number("aa", 1) + attribute("padding", list(d.padding, 4)) +
            attribute("spacing", list(d.spacing, 2)) + number("outline", d.outline) + "/>\n";
    text += "  <common" + number("lineHeight", d.lineHeight) + number("base", d.base) + number("scaleW", d.scaleW) +
            number("scaleH", d.scaleH) + number("pages", static_cast<int>(d.pages.size())) + number("packed", 0) +
            number("alphaChnl", 1) + number("redChnl", 0) + number("greenChnl", 0) + number("blueChnl", 0) + "/>\n";
    text += "  <pages>\n";
    // Unlike the other elements, this one has a blank before the closing slash, which XML allows
    // as well.
    for (std::size_t i = 0; i < d.pages.size(); ++i)
        text += "    <page" + number("id", static_cast<int>(i)) + attribute("file", d.pages[i]) + " />\n";
    text += "  </pages>\n  <chars" + number("count", static_cast<int>(d.characters.size())) + ">\n";
    for (const ForeignCharacter& c : d.characters) {
        // The helper takes an int, so the id, page and channel values must fit one, although the
        // structure holds them as unsigned 32-bit numbers.
        text += "    <char" + number("id", static_cast<int>(c.id)) + number("x", c.x) + number("y", c.y) +
                number("width", c.width) + number("height", c.height) + number("xoffset", c.xoffset) +
                number("yoffset", c.yoffset) + number("xadvance", c.xadvance) +
                number("page", static_cast<int>(c.page)) + number("chnl", static_cast<int>(c.chnl)) + "/>\n";
    }
    text += "  </chars>\n";
    // As in the text form, an empty list writes no element at all.
    if (!d.kernings.empty()) {
        text += "  <kernings" + number("count", static_cast<int>(d.kernings.size())) + ">\n";
        for (const ForeignKerning& k : d.kernings)
            text += "    <kerning" + number("first", static_cast<int>(k.first)) +
                    number("second", static_cast<int>(k.second)) + number("amount", k.amount) + "/>\n";
        text += "  </kernings>\n";
    }
    return text + "</font>\n";
}

template <typename Record>
void append(std::string& out, const Record& record) {
    // Copies the record exactly as it lies in memory, so its type must have the file's layout byte
    // for byte, with no padding between fields. It must also hold its data directly, since a
    // pointer or string member would be written as an address.
    out.append(reinterpret_cast<const char*>(&record), sizeof record);
}

void block(std::string& out, BmfontBinaryBlock type, const std::string& body) {
    BmfontBinaryBlockHeader header{};
    header.type = static_cast<std::uint8_t>(type);
    // The size counts the body alone, without the header in front of it, so the body has to be
    // complete before this is called.
    header.size.set(static_cast<std::uint32_t>(body.size()));
    append(out, header);
    out += body;
}

std::string binaryForm(const ForeignDescriptor& d) {
    // The length is given explicitly, so the magic needs no terminator. The version follows as the
    // fourth byte, and the first block starts at offset 4.
    std::string out(reinterpret_cast<const char*>(bmfontBinaryMagic), 3);
    out += static_cast<char>(bmfontBinaryVersion);
    // Value initialisation zeroes the record, so fields not set below are written as zero instead
    // of stray memory. The other records here rely on the same.
    BmfontBinaryInfo info{};
    info.fontSize.set(static_cast<std::int16_t>(d.size));
    // Smoothing is set regardless of the descriptor, matching smooth=1 in the other two forms;
    // only the unicode bit depends on it.
    info.flags = static_cast<std::uint8_t>(bmfontBinarySmooth | (d.unicode ? bmfontBinaryUnicode : 0));
    info.stretchH.set(100);
    info.aa = 1;
    // Each value is cut to one byte, so paddings, spacings and the outline must lie between 0 and
    // 255 to agree with the other forms: 256 would be written as 0.
    for (int i = 0; i < 4; ++i) info.padding[i] = static_cast<std::uint8_t>(d.padding[i]);
    for (int i = 0; i < 2; ++i) info.spacing[i] = static_cast<std::uint8_t>(d.spacing[i]);
    info.outline = static_cast<std::uint8_t>(d.outline);
    std::string body;
    append(body, info);
    // The name has no length field. It follows the fixed part and ends at the null byte, so
    // "Foreign Face" adds 12 + 1 = 13 bytes to the block's size.
    body += d.face;
    body += '\0';
    block(out, BmfontBinaryBlock::info, body);
    BmfontBinaryCommon common{};
    // These fields are 16 bits wide, so a value above 65535 would wrap here while the text and XML
    // forms print it in full.
    common.lineHeight.set(static_cast<std::uint16_t>(d.lineHeight));
    common.base.set(static_cast<std::uint16_t>(d.base));
    common.scaleW.set(static_cast<std::uint16_t>(d.scaleW));
    common.scaleH.set(static_cast<std::uint16_t>(d.scaleH));
    common.pages.set(static_cast<std::uint16_t>(d.pages.size()));
    common.alphaChnl = 1;
    // One string serves all the blocks, so it must be emptied before each; otherwise the previous
    // block's bytes would be written again and counted in the size.
    body.clear();
    append(body, common);
    block(out, BmfontBinaryBlock::common, body);
    body.clear();
    // No ids are written: the order of the names gives them, and a null byte ends each one. For
    // "a.png" and "b.png" the body is 6 + 6 = 12 bytes.
    for (const std::string& page : d.pages) body += page + '\0';
    block(out, BmfontBinaryBlock::pages, body);
    body.clear();
    for (const ForeignCharacter& c : d.characters) {
        BmfontBinaryChar record{};
        record.id.set(c.id);
        record.x.set(static_cast<std::uint16_t>(c.x));
        record.y.set(static_cast<std::uint16_t>(c.y));
        record.width.set(static_cast<std::uint16_t>(c.width));
        record.height.set(static_cast<std::uint16_t>(c.height));
        // The offsets and the advance go through a signed type, so -2 stays -2, while position and
        // size are unsigned and must not be negative.
        record.xoffset.set(static_cast<std::int16_t>(c.xoffset));
        record.yoffset.set(static_cast<std::int16_t>(c.yoffset));
        record.xadvance.set(static_cast<std::int16_t>(c.xadvance));
        // Only the low byte is kept, so page 256 would come out as page 0.
        record.page = static_cast<std::uint8_t>(c.page);
        record.chnl = static_cast<std::uint8_t>(c.chnl);
        append(body, record);
    }
    // No count is stored, unlike in the other forms; a reader gets it by dividing the block's size
    // by the size of one record.
    block(out, BmfontBinaryBlock::chars, body);
    // The kerning block is left out entirely when there are no pairs, so the character block is
    // then the last one.
    if (!d.kernings.empty()) {
        body.clear();
        for (const ForeignKerning& k : d.kernings) {
            BmfontBinaryKerningPair record{};
            record.first.set(k.first);
            record.second.set(k.second);
            record.amount.set(static_cast<std::int16_t>(k.amount));
            append(body, record);
        }
        block(out, BmfontBinaryBlock::kerningPairs, body);
    }
    return out;
}

}  // namespace

std::string foreignDescriptorBytes(const ForeignDescriptor& descriptor, ForeignForm form) {
    switch (form) {
    case ForeignForm::text:
        return textForm(descriptor);
    case ForeignForm::xml:
        return xmlForm(descriptor);
    case ForeignForm::binary:
        return binaryForm(descriptor);
    }
    // Reached only by a value outside the enumeration, since each of its three forms returns
    // above; the result is then empty.
    return {};
}

const char* foreignFormName(ForeignForm form) {
    // Anything other than text or xml is named binary. The result points to a string literal, so
    // the caller must not free it.
    return form == ForeignForm::text ? "text" : form == ForeignForm::xml ? "xml" : "binary";
}

}  // namespace fontsheet::testing
