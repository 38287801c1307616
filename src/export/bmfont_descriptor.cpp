/*
 * Turns a bitmap font's descriptor into one string, either as key=value lines or as XML, from a
 * single sequence of calls. Fields carry a raw value and a string mark, and DescriptorWriter alone
 * knows how each form quotes, nests and ends them. The writer does not check values: strings must
 * be made fit beforehand, by the quotable pair of functions for the text form and by the XML pair
 * for the other. XML text is checked byte by byte as UTF-8, because that is the encoding the
 * written header declares.
 */
#include "export/bmfont_descriptor.hpp"

#include <algorithm>
#include <initializer_list>

namespace fontsheet {
namespace {

// The parameter is unsigned so that bytes from 0x80 up, as in UTF-8 letters, compare above 0x20
// and do not pass for control characters.
bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

bool breaksQuoting(char c) { return c == '"' || c == '=' || isControl(static_cast<unsigned char>(c)); }

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// there is none (a stray continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF, a sequence cut short).
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // Read without a size test, so `text` must not be empty; the loop in xmlText guarantees that.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // range of the second byte
    // 0xc0 and 0xc1 are excluded, as they could only start overlong forms of codes below 0x80.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // After 0xe0 a second byte below 0xa0 would encode a code under 0x800, which two bytes
        // already hold. After 0xed one above 0x9f would give a surrogate, U+D800 to U+DFFF.
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // The same idea for four bytes: after 0xf0 a second byte below 0x90 stays under U+10000
        // and is overlong, and after 0xf4 one above 0x8f passes U+10FFFF.
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // The size is tested first, so the second byte is read only when it exists.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t at = 2; at < length; ++at)
        if (byte(at) < 0x80 || byte(at) > 0xbf) return 0;
    return length;
}

// One field of a descriptor line: a number or a list of numbers as they are,
// or a string, which each form quotes its own way.
struct Field {
    // A view, not a copy: the key must outlive the field, as the literals used here do.
    std::string_view key;
    std::string value;
    bool isString = false;
};

Field number(std::string_view key, std::int64_t value) { return {key, std::to_string(value), false}; }
Field string(std::string_view key, std::string_view value) { return {key, std::string(value), true}; }

// Works byte by byte, which is sound for UTF-8 because the bytes of longer sequences are all 0x80
// or above and match no case. Control characters and malformed bytes pass through unchanged.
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
    explicit DescriptorWriter(BmfontForm form) : form_(form) {
        if (form_ == BmfontForm::xml) out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<font>\n";
    }

    // Writes one line or element. With tag page and id 0, the text form gives page id=0, while the
    // XML form quotes the number too and closes the element at once, unless `opensGroup` leaves it
    // open for closeGroup.
    void line(std::string_view tag, std::initializer_list<Field> fields, bool opensGroup = false) {
        if (form_ == BmfontForm::text) {
            out_ += tag;
            for (const Field& field : fields) {
                out_ += ' ';
                out_ += field.key;
                out_ += '=';
                if (field.isString) out_ += '"';
                out_ += field.value;
                if (field.isString) out_ += '"';
            }
            out_ += '\n';
            return;
        }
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
    void openGroup(std::string_view tag, std::initializer_list<Field> fields = {}) {
        if (form_ == BmfontForm::text) return;
        // Written before the flag is set, so the group's own element is indented by two spaces and
        // only its children by four.
        line(tag, fields, true);
        inGroup_ = true;
    }
    // For a group whose opening element carries data that the text form needs as well, such as the
    // character count.
    void openGroupLine(std::string_view tag, std::initializer_list<Field> fields) {
        if (form_ == BmfontForm::text)
            line(tag, fields);
        else
            openGroup(tag, fields);
    }
    // Groups cannot be nested: one flag holds the whole state, and closing any group returns to
    // the outer indentation.
    void closeGroup(std::string_view tag) {
        if (form_ == BmfontForm::text) return;
        inGroup_ = false;
        out_ += "  </";
        out_ += tag;
        out_ += ">\n";
    }

    // Moves the text out, so the writer is spent after this call.
    std::string finish() {
        if (form_ == BmfontForm::xml) out_ += "</font>\n";
        return std::move(out_);
    }

private:
    BmfontForm form_;
    bool inGroup_ = false;
    std::string out_;
};

}  // namespace

bool isQuotable(std::string_view text) { return std::none_of(text.begin(), text.end(), breaksQuoting); }

std::string quotableText(std::string_view text) {
    std::string out(text);
    // One '_' for each byte, so the length stays the same: a=b becomes a_b.
    std::replace_if(out.begin(), out.end(), breaksQuoting, '_');
    return out;
}

bool isXmlText(std::string_view text) { return xmlText(text) == text; }

std::string xmlText(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        // A bad byte is replaced alone and decoding resumes at the next one, so the byte 0xe4
        // followed by A gives _A and the A is not lost. Tabs and line ends count as control
        // characters here and are replaced too.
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

// The face name is made fit here, but page file names are written as they are, so the caller must
// have checked them for the chosen form. A page's id is its position in `pageFiles`, which is what
// each character's page number refers to.
std::string bmfontDescriptorText(const BmfontDescriptor& descriptor, BmfontForm form) {
    const std::int64_t cellHeight = descriptor.cellHeight;
    DescriptorWriter writer(form);
    writer.line("info",
                {string("face", form == BmfontForm::text ? quotableText(descriptor.face) : xmlText(descriptor.face)),
                 number("size", cellHeight), number("bold", 0), number("italic", 0), string("charset", ""),
                 number("unicode", descriptor.unicode ? 1 : 0), number("stretchH", 100), number("smooth", 0),
                 number("aa", 1), Field{"padding", "0,0,0,0"}, Field{"spacing", "0,0"}});
    writer.line("common",
                {number("lineHeight", cellHeight), number("base", cellHeight), number("scaleW", descriptor.pageWidth),
                 number("scaleH", descriptor.pageHeight),
                 number("pages", static_cast<std::int64_t>(descriptor.pageFiles.size())), number("packed", 0)});
    writer.openGroup("pages");
    for (std::size_t page = 0; page < descriptor.pageFiles.size(); ++page)
        writer.line("page",
                    {number("id", static_cast<std::int64_t>(page)), string("file", descriptor.pageFiles[page])});
    writer.closeGroup("pages");
    writer.openGroupLine("chars", {number("count", static_cast<std::int64_t>(descriptor.characters.size()))});
    for (const BmfontCharacter& character : descriptor.characters) {
        // The advance repeats the width: a glyph 9 pixels wide moves the pen by 9, and one of
        // width 0 does not move it.
        writer.line("char", {number("id", character.id), number("x", character.x), number("y", character.y),
                             number("width", character.width), number("height", character.height), number("xoffset", 0),
                             number("yoffset", 0), number("xadvance", character.width), number("page", character.page),
                             number("chnl", 15)});
    }
    writer.closeGroup("chars");
    return writer.finish();
}

}  // namespace fontsheet
