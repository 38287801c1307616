/*
 * Turns a BmfontDescriptor into the bytes of a text, XML or binary descriptor. writeDescriptor
 * drives either writer class through one fixed sequence: info, common, pages, the character count,
 * the characters, then finish. For each line fieldsOf walks the schema and merges the font's own
 * values with the schema's defaults, so order and defaults live in the schema and not here. The
 * binary writer parses those same field strings back into numbers and narrows them without a range
 * test, so bmfontBinaryProblem has to be asked before that form is chosen.
 */
#include "bmfont/bmfont_descriptor.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <span>
#include <vector>

#include "bmfont/bmfont_binary.hpp"
#include "bmfont/bmfont_schema.hpp"

namespace fontsheet {
namespace {

// Takes an unsigned byte so that the bytes of multi-byte UTF-8, 0x80 and up, don't compare as
// negative and count as controls.
bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// The text form is written without escapes, so these characters can't be represented inside its
// quotes.
bool breaksQuoting(char c) { return c == '"' || c == '=' || isControl(static_cast<unsigned char>(c)); }

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// there is none (a stray continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF, a sequence cut short).
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // Reads the first byte unchecked: `text` must not be empty.
    const unsigned char lead = byte(0);
    // Control characters count as well-formed here; xmlText sorts them out itself.
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // range of the second byte
    // 0xc0 and 0xc1 are left out because they could only begin overlong forms of code points below
    // 0x80.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // E0 A0 80 is U+0800, the first code point that needs three bytes; a lower second byte
        // would be overlong.
        if (lead == 0xe0) low = 0xa0;
        // ED 9F BF is U+D7FF; from ED A0 on come the surrogates.
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // F0 90 80 80 is U+10000, the first code point that needs four bytes.
        if (lead == 0xf0) low = 0x90;
        // F4 8F BF BF is U+10FFFF, the last code point there is.
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // The size is compared first, so the reads of later bytes stay inside the text.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t at = 2; at < length; ++at)
        if (byte(at) < 0x80 || byte(at) > 0xbf) return 0;
    return length;
}

// One field of a descriptor line: a number or a list of numbers as they are,
// or a string, which each form quotes its own way.
struct Field {
    // A view, so the name must outlive the field; it comes from the schema or a literal. The value
    // is owned.
    std::string_view key;
    std::string value;
    bool isString = false;
};

Field number(std::string_view key, std::int64_t value) { return {key, std::to_string(value), false}; }

// Goes through the source once, so the ampersand of an inserted entity isn't escaped again.
void appendXmlEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
}

// Writes the lines of either form. The XML form nests the page lines in
// <pages> and the char lines in <chars>, which the chars line opens.
class DescriptorWriter {
public:
    // The root element opened here is closed by finish.
    explicit DescriptorWriter(BmfontForm form) : form_(form) {
        if (form_ == BmfontForm::xml) out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<font>\n";
    }

    // A page line reads page id=0 file="a.png" in the text form, where only strings are quoted.
    // The XML form quotes and escapes every value and ignores isString.
    void line(std::string_view tag, std::span<const Field> fields, bool opensGroup = false) {
        if (form_ == BmfontForm::text) {
            out_ += tag;
            for (const Field& field : fields) {
                out_ += ' ';
                out_ += field.key;
                out_ += '=';
                if (field.isString) out_ += '"';
                // Written as it stands, so strings have to be quotable beforehand. The face name
                // is made so in writeDescriptor; page file names arrive here unchanged.
                out_ += field.value;
                if (field.isString) out_ += '"';
            }
            out_ += '\n';
            return;
        }
        // inGroup_ affects only the indentation, not which elements are written.
        out_ += inGroup_ ? "    <" : "  <";
        out_ += tag;
        for (const Field& field : fields) {
            out_ += ' ';
            out_ += field.key;
            out_ += "=\"";
            appendXmlEscaped(out_, field.value);
            out_ += '"';
        }
        out_ += opensGroup ? ">\n" : "/>\n";
    }

    // The XML form's group elements; the text form has none.
    void openGroup(std::string_view tag, std::span<const Field> fields = {}) {
        if (form_ == BmfontForm::text) return;
        line(tag, fields, true);
        // Set after the opening tag is written, so that the tag itself keeps the outer
        // indentation.
        inGroup_ = true;
    }
    // For a line that carries data of its own, here the character count: the text form must still
    // print it, while the XML form makes it the group's opening tag.
    void openGroupLine(std::string_view tag, std::span<const Field> fields) {
        if (form_ == BmfontForm::text)
            line(tag, fields);
        else
            openGroup(tag, fields);
    }
    void closeGroup(std::string_view tag) {
        if (form_ == BmfontForm::text) return;
        inGroup_ = false;
        out_ += "  </";
        out_ += tag;
        out_ += ">\n";
    }

    std::string finish() {
        if (form_ == BmfontForm::xml) out_ += "</font>\n";
        // Moves the buffer out, so this is the last call on a writer.
        return std::move(out_);
    }

private:
    BmfontForm form_;
    bool inGroup_ = false;
    std::string out_;
};

// Writes the lines as the binary form's records, each field taken by its
// text form's name into its record: the info, common, pages and chars blocks.
class BinaryDescriptorWriter {
public:
    // The span usually views a temporary vector that dies with the caller's statement. fields_ is
    // therefore valid only during this call, and the lookup helpers may be used only from here.
    void line(std::string_view tag, std::span<const Field> fields) {
        fields_ = fields;
        if (tag == "info") {
            // Zeroed first, so bytes that no field sets are written as 0.
            BmfontBinaryInfo info{};
            set(info.fontSize, "size");
            // With smooth and unicode set and the others 0 this gives 0x80 | 0x40 = 0xc0.
            info.flags =
                static_cast<std::uint8_t>(flag("smooth", bmfontBinarySmooth) | flag("unicode", bmfontBinaryUnicode) |
                                          flag("italic", bmfontBinaryItalic) | flag("bold", bmfontBinaryBold));
            info.charSet = 0;  // the text form's charset names it; none is named
            set(info.stretchH, "stretchH");
            info.aa = byteOf("aa");
            listOf("padding", info.padding);
            listOf("spacing", info.spacing);
            info.outline = byteOf("outline");
            append(info_, info);
            // The name has no length of its own: it follows the fixed record and ends at its NUL.
            info_ += textOf("face");
            info_ += '\0';
        } else if (tag == "common") {
            BmfontBinaryCommon common{};
            set(common.lineHeight, "lineHeight");
            set(common.base, "base");
            set(common.scaleW, "scaleW");
            set(common.scaleH, "scaleH");
            set(common.pages, "pages");
            common.flags = flag("packed", bmfontBinaryPacked);
            common.alphaChnl = byteOf("alphaChnl");
            common.redChnl = byteOf("redChnl");
            common.greenChnl = byteOf("greenChnl");
            common.blueChnl = byteOf("blueChnl");
            append(common_, common);
        } else if (tag == "page") {
            // No page number is stored. A page's number is its position in the block, so the lines
            // must come in page order.
            pages_ += textOf("file");
            pages_ += '\0';
        } else if (tag == "char") {
            BmfontBinaryChar character{};
            set(character.id, "id");
            set(character.x, "x");
            set(character.y, "y");
            set(character.width, "width");
            set(character.height, "height");
            set(character.xoffset, "xoffset");
            set(character.yoffset, "yoffset");
            set(character.xadvance, "xadvance");
            character.page = byteOf("page");
            character.chnl = byteOf("chnl");
            append(chars_, character);
        }
    }
    // The binary form has no groups; its chars block's size gives the count.
    void openGroup(std::string_view) {}
    // The count can be dropped because records have a fixed size: three characters make a block of
    // 60 bytes, 3 times 20.
    void openGroupLine(std::string_view, std::span<const Field>) {}
    void closeGroup(std::string_view) {}

    // A block's size stands before its content, which is why the bodies are collected separately
    // and joined only here. No kerning block is written.
    std::string finish() {
        std::string out(reinterpret_cast<const char*>(bmfontBinaryMagic), sizeof bmfontBinaryMagic);
        out += static_cast<char>(bmfontBinaryVersion);
        block(out, BmfontBinaryBlock::info, info_);
        block(out, BmfontBinaryBlock::common, common_);
        block(out, BmfontBinaryBlock::pages, pages_);
        block(out, BmfontBinaryBlock::chars, chars_);
        return out;
    }

private:
    template <typename Record>
    static void append(std::string& out, const Record& record) {
        // Copies the record's memory as it is. This relies on the records having no padding, which
        // the size assertions beside their declarations ensure.
        out.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    static void block(std::string& out, BmfontBinaryBlock type, const std::string& body) {
        BmfontBinaryBlockHeader header{};
        header.type = static_cast<std::uint8_t>(type);
        // Counts the body only, without the five header bytes.
        header.size.set(static_cast<std::uint32_t>(body.size()));
        append(out, header);
        out += body;
    }

    const std::string& textOf(std::string_view key) const {
        for (const Field& field : fields_)
            if (field.key == key) return field.value;
        // Static, so that the reference returned for an absent key stays valid.
        static const std::string none;
        return none;
    }
    // The numbers of a field, as the text form writes them: one, or a list
    // separated by commas.
    std::vector<std::int64_t> numbersOf(std::string_view key) const {
        std::vector<std::int64_t> numbers;
        const std::string& text = textOf(key);
        const char* const end = text.data() + text.size();
        // For "1,2" from_chars stops at the comma with 1, the comma is skipped, and 2 follows.
        // Empty text gives no numbers. A character that isn't part of a number yields a 0 and is
        // stepped over, so the loop always advances.
        for (const char* at = text.data(); at < end;) {
            std::int64_t number = 0;
            at = std::from_chars(at, end, number).ptr;
            numbers.push_back(number);
            if (at < end) ++at;  // the comma
        }
        return numbers;
    }
    // An absent or empty field reads as 0, which is how a schema field without a default reaches
    // its record.
    std::int64_t numberOf(std::string_view key) const {
        const std::vector<std::int64_t> numbers = numbersOf(key);
        return numbers.empty() ? 0 : numbers.front();
    }
    template <typename Host, int bytes>
    void set(LittleEndian<Host, bytes>& field, std::string_view key) const {
        // Narrows to the field's width; a value that doesn't fit would lose its high bits.
        field.set(static_cast<Host>(numberOf(key)));
    }
    std::uint8_t byteOf(std::string_view key) const { return static_cast<std::uint8_t>(numberOf(key)); }
    std::uint8_t flag(std::string_view key, std::uint8_t bit) const { return numberOf(key) != 0 ? bit : 0; }
    template <std::size_t count>
    void listOf(std::string_view key, std::uint8_t (&bytes)[count]) const {
        const std::vector<std::int64_t> numbers = numbersOf(key);
        // A shorter list leaves the remaining bytes at 0, and a longer one is cut at the array's
        // size.
        for (std::size_t i = 0; i < count && i < numbers.size(); ++i) bytes[i] = static_cast<std::uint8_t>(numbers[i]);
    }

    std::span<const Field> fields_;
    // One body for each block, kept apart because blocks grow independently before finish joins
    // them.
    std::string info_, common_, pages_, chars_;
};

}  // namespace

bool isQuotable(std::string_view text) { return std::none_of(text.begin(), text.end(), breaksQuoting); }

// Replaces byte for byte, so the length stays the same: a=b becomes a_b. Multi-byte characters
// pass through.
std::string quotableText(std::string_view text) {
    std::string out(text);
    std::replace_if(out.begin(), out.end(), breaksQuoting, '_');
    return out;
}

// Comparing is exact, because xmlText never replaces an underscore, so any replacement shows as a
// difference.
bool isXmlText(std::string_view text) { return xmlText(text) == text; }

std::string xmlText(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        // One underscore for each bad byte, after which scanning resumes at the next: 41 FF 42
        // becomes A_B, and a three-byte sequence cut to two bytes becomes two underscores. Tabs
        // and line breaks are replaced too.
        if (length == 0 || (length == 1 && isControl(static_cast<unsigned char>(text[0])))) {
            out += '_';
            text.remove_prefix(1);
            continue;
        }
        out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

namespace {

// The fields of one line in the schema's order: the font's value where
// `own` gives one, else the value the schema writes. A field the export
// does not write by default is written when `own` gives it a value, and in
// `every` form (the binary form's records hold every field).
template <typename OwnValue>
std::vector<Field> fieldsOf(std::span<const BmfontField> schema, const OwnValue& own, bool every) {
    std::vector<Field> fields;
    for (const BmfontField& field : schema) {
        // An empty optional means the font has no value of its own for this field; an empty string
        // counts as a value and is written.
        std::optional<std::string> value = own(field.name);
        // Text and XML leave such a field out. The binary form keeps it, so that its record gets
        // the schema's default and not merely 0.
        if (!field.written && !value && !every) continue;
        if (!value) value = field.exported == nullptr ? "" : field.exported;
        fields.push_back(Field{field.name, std::move(*value), field.kind == FieldKind::text});
    }
    return fields;
}

using MaybeText = std::optional<std::string>;

// Both writers are used through the same method names, so a call added here needs a counterpart in
// each class, even an empty one.
template <typename Writer>
std::string writeDescriptor(Writer writer, const BmfontDescriptor& descriptor, BmfontForm form) {
    const bool every = form == BmfontForm::binary;
    const std::string cellHeight = std::to_string(descriptor.cellHeight);
    writer.line("info", fieldsOf(
                            bmfontInfoFields,
                            [&](std::string_view name) -> MaybeText {
                                if (name == "face") {
                                    if (form == BmfontForm::text) return quotableText(descriptor.face);
                                    // Quotes and ampersands may stay here, unlike in the text
                                    // form, because the XML writer escapes them.
                                    if (form == BmfontForm::xml) return xmlText(descriptor.face);
                                    std::string face = descriptor.face;  // NUL ends the binary form's strings
                                    std::replace(face.begin(), face.end(), '\0', '_');
                                    return face;
                                }
                                if (name == "unicode") return descriptor.unicode ? "1" : "0";
                                if (name == "size") return cellHeight;
                                return std::nullopt;
                            },
                            every));
    // Absent channels leave these four fields to the schema.
    const std::optional<BmfontChannels>& channels = descriptor.channels;
    writer.line("common", fieldsOf(
                              bmfontCommonFields,
                              [&](std::string_view name) -> MaybeText {
                                  if (name == "lineHeight") return cellHeight;
                                  // Without a known baseline the base is the full cell height, the
                                  // bottom edge of the cell.
                                  if (name == "base")
                                      return std::to_string(descriptor.base.value_or(descriptor.cellHeight));
                                  if (name == "scaleW") return std::to_string(descriptor.pageWidth);
                                  if (name == "scaleH") return std::to_string(descriptor.pageHeight);
                                  if (name == "pages") return std::to_string(descriptor.pageFiles.size());
                                  // Has to come before the channel names, which dereference the
                                  // optional.
                                  if (!channels) return std::nullopt;
                                  if (name == "alphaChnl") return std::to_string(channels->alpha);
                                  if (name == "redChnl") return std::to_string(channels->red);
                                  if (name == "greenChnl") return std::to_string(channels->green);
                                  if (name == "blueChnl") return std::to_string(channels->blue);
                                  return std::nullopt;
                              },
                              every));
    writer.openGroup("pages");
    for (std::size_t page = 0; page < descriptor.pageFiles.size(); ++page)
        writer.line("page", fieldsOf(
                                bmfontPageFields,
                                [&](std::string_view name) -> MaybeText {
                                    // Any name but id receives the file name, so a further page
                                    // field would need a branch of its own.
                                    return name == "id" ? std::to_string(page) : descriptor.pageFiles[page];
                                },
                                every));
    writer.closeGroup("pages");
    const Field count[] = {number("count", static_cast<std::int64_t>(descriptor.characters.size()))};
    writer.openGroupLine("chars", count);
    for (const BmfontCharacter& character : descriptor.characters) {
        writer.line("char", fieldsOf(
                                bmfontCharFields,
                                [&](std::string_view name) -> MaybeText {
                                    if (name == "id") return std::to_string(character.id);
                                    if (name == "x") return std::to_string(character.x);
                                    if (name == "y") return std::to_string(character.y);
                                    // The advance is the cell's width: a glyph 12 pixels wide
                                    // moves the pen by 12.
                                    if (name == "width" || name == "xadvance") return std::to_string(character.width);
                                    if (name == "height") return std::to_string(character.height);
                                    if (name == "page") return std::to_string(character.page);
                                    // Fields not named above, such as the offsets, take the
                                    // schema's value.
                                    return std::nullopt;
                                },
                                every));
    }
    writer.closeGroup("chars");
    return writer.finish();
}

}  // namespace

// Returns the first problem as a message, or an empty string when the descriptor fits the form.
std::string bmfontBinaryProblem(const BmfontDescriptor& descriptor) {
    // The size field is signed 16-bit, so 32767 passes and 32768 doesn't.
    if (descriptor.cellHeight > static_cast<std::uint32_t>(std::numeric_limits<std::int16_t>::max())) {
        return "the cells are " + std::to_string(descriptor.cellHeight) +
               " pixels tall, more than the 32767 the binary form's size field holds";
    }
    const std::vector<std::string>& pages = descriptor.pageFiles;
    // A character names its page in one byte, 0 to 255, hence one page more than the largest
    // number.
    if (pages.size() > std::size_t{std::numeric_limits<std::uint8_t>::max()} + 1)
        return "the binary form numbers at most 256 pages";
    for (const std::string& page : pages) {
        // Comparing with the first name is enough to find any difference. Without pages the loop
        // doesn't run, so front() is never called on an empty list.
        if (page.size() != pages.front().size()) {
            return "the binary form holds page names of one length only, and " + pages.front() + " and " + page +
                   " differ";
        }
    }
    return {};
}

std::string bmfontDescriptorText(const BmfontDescriptor& descriptor, BmfontForm form) {
    // Must branch off first: DescriptorWriter knows only text and XML and would write XML-like
    // lines for any other form.
    if (form == BmfontForm::binary) return writeDescriptor(BinaryDescriptorWriter{}, descriptor, form);
    return writeDescriptor(DescriptorWriter(form), descriptor, form);
}

}  // namespace fontsheet
