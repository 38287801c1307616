#include "bmfont/bmfont_descriptor.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "bmfont/bmfont_schema.hpp"

namespace fontsheet {
namespace {

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

bool breaksQuoting(char c) { return c == '"' || c == '=' || isControl(static_cast<unsigned char>(c)); }

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// there is none (a stray continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF, a sequence cut short).
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t at = 2; at < length; ++at)
        if (byte(at) < 0x80 || byte(at) > 0xbf) return 0;
    return length;
}

// One field of a descriptor line: a number or a list of numbers as they are,
// or a string, which each form quotes its own way.
struct Field {
    std::string_view key;
    std::string value;
    bool isString = false;
};

Field number(std::string_view key, std::int64_t value) { return {key, std::to_string(value), false}; }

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

    void line(std::string_view tag, std::span<const Field> fields, bool opensGroup = false) {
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
    void openGroup(std::string_view tag, std::span<const Field> fields = {}) {
        if (form_ == BmfontForm::text) return;
        line(tag, fields, true);
        inGroup_ = true;
    }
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
    std::replace_if(out.begin(), out.end(), breaksQuoting, '_');
    return out;
}

bool isXmlText(std::string_view text) { return xmlText(text) == text; }

std::string xmlText(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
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
// `own` gives one, else the value the schema writes.
template <typename OwnValue>
std::vector<Field> fieldsOf(std::span<const BmfontField> schema, const OwnValue& own) {
    std::vector<Field> fields;
    for (const BmfontField& field : schema) {
        if (!field.written) continue;
        const std::string value = field.exported == nullptr ? own(field.name) : std::string(field.exported);
        fields.push_back(Field{field.name, value, field.kind == FieldKind::text});
    }
    return fields;
}

}  // namespace

std::string bmfontDescriptorText(const BmfontDescriptor& descriptor, BmfontForm form) {
    const std::string cellHeight = std::to_string(descriptor.cellHeight);
    DescriptorWriter writer(form);
    writer.line("info", fieldsOf(bmfontInfoFields, [&](std::string_view name) -> std::string {
                    if (name == "face")
                        return form == BmfontForm::text ? quotableText(descriptor.face) : xmlText(descriptor.face);
                    if (name == "unicode") return descriptor.unicode ? "1" : "0";
                    return cellHeight;  // size
                }));
    writer.line("common", fieldsOf(bmfontCommonFields, [&](std::string_view name) -> std::string {
                    if (name == "base") return std::to_string(descriptor.base.value_or(descriptor.cellHeight));
                    if (name == "scaleW") return std::to_string(descriptor.pageWidth);
                    if (name == "scaleH") return std::to_string(descriptor.pageHeight);
                    if (name == "pages") return std::to_string(descriptor.pageFiles.size());
                    return cellHeight;  // lineHeight
                }));
    writer.openGroup("pages");
    for (std::size_t page = 0; page < descriptor.pageFiles.size(); ++page)
        writer.line("page", fieldsOf(bmfontPageFields, [&](std::string_view name) -> std::string {
                        return name == "id" ? std::to_string(page) : descriptor.pageFiles[page];
                    }));
    writer.closeGroup("pages");
    const Field count[] = {number("count", static_cast<std::int64_t>(descriptor.characters.size()))};
    writer.openGroupLine("chars", count);
    for (const BmfontCharacter& character : descriptor.characters) {
        writer.line("char", fieldsOf(bmfontCharFields, [&](std::string_view name) -> std::string {
                        if (name == "id") return std::to_string(character.id);
                        if (name == "x") return std::to_string(character.x);
                        if (name == "y") return std::to_string(character.y);
                        if (name == "height") return std::to_string(character.height);
                        if (name == "page") return std::to_string(character.page);
                        return std::to_string(character.width);  // width, xadvance
                    }));
    }
    writer.closeGroup("chars");
    return writer.finish();
}

}  // namespace fontsheet
