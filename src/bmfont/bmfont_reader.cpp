/*
 * Reads a bitmap font descriptor in its text, XML or binary form and checks it into one
 * BmfontDescriptorFile. The form is told from the first bytes; then one of three splitters
 * (textLines, xmlLines, binaryLines) turns the bytes into the same list of RawLine, so that the
 * rest of the reading knows a single shape. parseBmfontDescriptor walks that list once, in the
 * order info, common, pages, chars, kernings, and has LineFields check each line against a table
 * of field rules. Names and values stay views into the input or into the Spelled texts until they
 * are copied into the descriptor, so both must live as long as the lines do. The first problem
 * ends the reading with a Failure that names its place; an empty MaybeFailure means success.
 */
#include "bmfont/bmfont_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <optional>
#include <span>

#include "bmfont/bmfont_binary.hpp"
#include "common/diagnostics.hpp"
#include "common/utf8.hpp"
#include "files/utf8_path.hpp"

namespace fontsheet {
namespace {

// One line of any form as fields: a text line, an XML element, a binary
// record. Names and values are views into the descriptor's bytes, so that a
// huge field is not copied; a value that is not there as it stands (an XML
// value with references, a binary record's number) is kept in the
// descriptor's `Spelled` texts.
struct RawField {
    std::string_view name;
    std::string_view value;  // quotes removed, XML references resolved
    bool quoted = false;  // in the text form only: the value stood in double quotes
};
// What the three splitters hand to parseBmfontDescriptor. It owns none of its text: moving a
// RawLine is cheap and keeps its views valid, but it must not outlive the descriptor's bytes.
struct RawLine {
    // The first word of a text line, the name of an XML element, or the name the binary splitter
    // gives a record, such as "char".
    std::string_view kind;
    std::vector<RawField> fields;
    // A line number counted from 1, or in the binary form a byte offset past the file's header. It
    // is never 0 for a line the splitters made, and the checks for repeated pages and characters
    // rely on that.
    std::uint32_t line = 0;
};
// Values spelled out while splitting; a deque, so a view into one stays valid.
using Spelled = std::deque<std::string>;

// Separates fields within a text line. Line breaks are not among the blanks, as textLines has
// already cut the text at them.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Includes line breaks, unlike isBlank, because an XML element may spread its attributes over
// several lines.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Descriptor text in a message: control bytes escaped where standard error
// is a terminal.
std::string shown(std::string_view text) { return fontTextForDiagnostics(text); }

// Joins the rules' names with ", " to list the accepted fields in the message about an unknown
// one.
std::string fieldNames(std::span<const BmfontField> rules) {
    std::string names;
    for (const BmfontField& rule : rules) names += (names.empty() ? "" : ", ") + std::string(rule.name);
    return names;
}

// The result is a view into the same bytes, shortened by 3 when the mark is there, so it costs no
// copy. The mark has to go before splitting, or it would become part of the first line's kind and
// "info" would not be recognised.
std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // editors may add a byte-order mark
    return text;
}

// Compares the first 3 bytes only; the version byte after them is left to binaryLines, which can
// then report a wrong version instead of having the file read as text. The size test comes first
// so that memcmp stays within the bytes.
bool isBinaryForm(std::string_view bytes) {
    return bytes.size() >= 3 && std::memcmp(bytes.data(), bmfontBinaryMagic, 3) == 0;
}

// Decides by the first character that is not white space: '<' means XML. A text descriptor has to
// start with the word "info", so the two cannot be confused.
bool isXmlForm(std::string_view text) {
    text = withoutByteOrderMark(text);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && text[start] == '<';
}

// Builds the failures of one descriptor, so that the splitters and checks can report a place
// without knowing how each form counts its places.
class Failing {
public:
    // Keeps a reference to the file name, not a copy: the string passed in must outlive this
    // object.
    Failing(const std::string& fileName, DescriptorForm form) : fileName_(fileName), form_(form) {}

    std::string place(std::uint32_t line) const {
        return form_ == DescriptorForm::binary ? fileName_ + ": byte " + std::to_string(line) + ": "
                                               : fileName_ + ":" + std::to_string(line) + ": ";
    }
    Failure at(std::uint32_t line, const std::string& message) const { return runFailure(place(line) + message); }
    // "line", or what stands for one in the other forms.
    std::string lineWord() const {
        // Also used in the plural by adding an "s", so a new word here must form its plural that
        // way.
        return form_ == DescriptorForm::text ? "line" : form_ == DescriptorForm::xml ? "element" : "record";
    }

private:
    const std::string& fileName_;
    DescriptorForm form_;
};

// The text form: one line a line, fields NAME=VALUE split at blanks outside
// double quotes.
MaybeFailure textLines(std::string_view text, const Failing& failing, std::vector<RawLine>& lines,
                       std::uint32_t& lastLine, Spelled&) {
    // From here on `text` is what is left to read: each turn of the loop cuts one line off its
    // front, and an empty rest ends the loop.
    text = withoutByteOrderMark(text);
    std::uint32_t number = 0;
    while (!text.empty()) {
        // Counted before blank lines are skipped, so that the numbers in messages match what an
        // editor shows.
        ++number;
        const std::size_t end = text.find('\n');
        // Without a further '\n', `end` is npos and substr takes all that is left, so a last line
        // without a line break is read like the others.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Drops the '\r' of a line ended by "\r\n"; otherwise it would stick to the last value and
        // make a number such as "12\r" unreadable.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
        if (line.empty()) continue;
        RawLine raw;
        raw.line = number;
        std::size_t at = 0;
        while (at < line.size() && !isBlank(line[at])) ++at;
        // The kind is not checked here; parseBmfontDescriptor refuses a line whose kind does not
        // belong at its place.
        raw.kind = line.substr(0, at);
        const std::string where = "in the " + shown(raw.kind) + " line";
        // Each turn takes one field. The line page id=0 file="p 0.png" gives the kind page and the
        // fields id with the value 0 and file with the quoted value p 0.png, whose blank does not
        // end it.
        while (true) {
            while (at < line.size() && isBlank(line[at])) ++at;
            if (at == line.size()) break;
            const std::size_t keyStart = at;
            while (at < line.size() && !isBlank(line[at]) && line[at] != '=') ++at;
            const std::string_view key = line.substr(keyStart, at - keyStart);
            // The key ended at a blank, at the end of the line or at '='. Only the last, with at
            // least one character before it, makes a field, so "bold", "bold =1" and "=1" are all
            // refused.
            if (at == line.size() || line[at] != '=' || key.empty()) {
                return failing.at(number, "expected a field NAME=VALUE " + where + ", found '" + shown(key) + "'");
            }
            ++at;  // '='
            RawField field{key, {}, false};
            if (at < line.size() && line[at] == '"') {
                // There is no escape inside quotes: the next double quote ends the value, whatever
                // stands before it. Since the search stays within the line, a missing quote cannot
                // swallow the lines that follow.
                const std::size_t close = line.find('"', at + 1);
                if (close == std::string_view::npos)
                    return failing.at(number, "the value of '" + shown(key) + "' " + where + " has no closing quote");
                field.value = line.substr(at + 1, close - at - 1);
                at = close + 1;
                // Without this test, a="b"c=1 would be read as two fields, although nothing
                // separates them.
                if (at < line.size() && !isBlank(line[at]))
                    return failing.at(number,
                                      "expected a blank after the quoted value of '" + shown(key) + "' " + where);
                // Remembered so that LineFields can refuse a quoted text where a number belongs.
                field.quoted = true;
            } else {
                const std::size_t valueStart = at;
                while (at < line.size() && !isBlank(line[at])) ++at;
                // Runs to the next blank, so the value may be empty or hold further '='
                // characters; whether that suits the field is decided by its rule.
                field.value = line.substr(valueStart, at - valueStart);
            }
            raw.fields.push_back(std::move(field));
        }
        lines.push_back(std::move(raw));
    }
    // Blank lines at the end count too, so that a failure about the end of the descriptor points
    // behind them.
    lastLine = number;
    return std::nullopt;
}

// Replaces the five named references and numeric ones; false for any other.
bool resolveXmlReferences(std::string_view value, std::string& out) {
    // Each turn copies the text up to the next '&' and then resolves one reference. What was
    // written to `out` is not looked at again, so "&amp;lt;" becomes "&lt;" and not "<". On false,
    // `out` may hold the part resolved so far.
    while (!value.empty()) {
        const std::size_t amp = value.find('&');
        out.append(value.substr(0, amp));
        if (amp == std::string_view::npos) break;
        const std::size_t semicolon = value.find(';', amp);
        if (semicolon == std::string_view::npos) return false;
        const std::string_view name = value.substr(amp + 1, semicolon - amp - 1);
        value.remove_prefix(semicolon + 1);
        static constexpr std::pair<std::string_view, char> named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto found = std::find_if(std::begin(named), std::end(named), [&](auto& n) { return n.first == name; });
        if (found != std::end(named)) {
            out += found->second;
            continue;
        }
        if (name.size() < 2 || name[0] != '#') return false;
        // "#x41" and "#65" both give the code point 65, the letter A.
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint32_t point = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), point, hex ? 16 : 10);
        // Refuses references without digits ("&#;", "&#x;"), with trailing characters, or too
        // large for 32 bits, and then values that are no character: 0, those above 0x10ffff, and
        // the surrogates 0xd800 to 0xdfff, which have no UTF-8 form. appendUtf8 is thus only given
        // code points that can be encoded.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || point == 0 ||
            point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        appendUtf8(out, point);
    }
    return true;
}

// The XML form: each element a line, its attributes the fields. The font
// and pages elements only group; chars and kernings carry their count.
MaybeFailure xmlLines(std::string_view text, const Failing& failing, std::vector<RawLine>& lines,
                      std::uint32_t& lastLine, Spelled& spelled) {
    text = withoutByteOrderMark(text);
    std::uint32_t line = 1;
    std::size_t at = 0;
    // Moves `at` forward and counts the line breaks passed on the way, which keeps `line` the
    // number of the line `at` stands in. `at` must change only through this function, and never
    // backwards, or the numbers in messages would drift.
    auto advanceTo = [&](std::size_t to) {
        line += static_cast<std::uint32_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(at),
                                                      text.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
        at = to;
    };
    while (true) {
        const std::size_t open = text.find('<', at);
        const std::size_t stop = open == std::string_view::npos ? text.size() : open;
        // Only white space may stand between elements. The first other character is reported at
        // its own line, with at most 20 bytes of the text it starts.
        for (std::size_t i = at; i < stop; ++i) {
            if (!isXmlSpace(text[i])) {
                advanceTo(i);
                return failing.at(line, "expected an element, found text '" +
                                            shown(text.substr(i, std::min<std::size_t>(stop - i, 20))) + "'");
            }
        }
        advanceTo(stop);
        // No further '<': the rest was white space, and advanceTo has already counted its line
        // breaks for lastLine.
        if (open == std::string_view::npos) break;
        const std::string_view rest = text.substr(open);
        // Skips from the '<' to just behind `closing`. When that is not found, `line` is still the
        // line of the '<', so the failure points at the opening and not at the end of the file.
        auto skipPast = [&](std::string_view closing, const char* what) -> MaybeFailure {
            const std::size_t end = text.find(closing, open);
            if (end == std::string_view::npos) return failing.at(line, std::string(what) + " is not closed");
            advanceTo(end + closing.size());
            return std::nullopt;
        };
        // Has to be tested before "<!", which a comment also starts with: a comment ends at "-->"
        // and may hold '>' characters before it.
        if (rest.substr(0, 4) == "<!--") {
            if (MaybeFailure failure = skipPast("-->", "a comment")) return failure;
            continue;
        }
        if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
            if (MaybeFailure failure = skipPast(">", "a declaration")) return failure;
            continue;
        }
        // Closing tags carry no fields and are not matched to their opening tags; the order of the
        // elements is what parseBmfontDescriptor checks.
        if (rest.substr(0, 2) == "</") {
            if (MaybeFailure failure = skipPast(">", "a closing tag")) return failure;
            continue;
        }
        // Attributes may stand on later lines, but each failure about an element names the line it
        // opens on, as does the RawLine made from it.
        const std::uint32_t elementLine = line;
        std::size_t i = open + 1;
        const std::size_t nameStart = i;
        while (i < text.size() && !isXmlSpace(text[i]) && text[i] != '/' && text[i] != '>') ++i;
        RawLine raw;
        raw.line = elementLine;
        raw.kind = text.substr(nameStart, i - nameStart);
        const std::string where = "in the " + shown(raw.kind) + " element";
        bool closed = false;
        // Each turn takes one attribute, until '>' or "/>" ends the element. A '/' without a '>'
        // behind it ends up as an empty key below and is refused.
        while (true) {
            while (i < text.size() && isXmlSpace(text[i])) ++i;
            if (i == text.size()) return failing.at(elementLine, "the " + shown(raw.kind) + " element is not closed");
            if (text[i] == '>') {
                ++i;
                break;
            }
            if (text.substr(i, 2) == "/>") {
                i += 2;
                closed = true;
                break;
            }
            const std::size_t keyStart = i;
            while (i < text.size() && !isXmlSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
            const std::string_view key = text.substr(keyStart, i - keyStart);
            while (i < text.size() && isXmlSpace(text[i])) ++i;
            if (key.empty() || i == text.size() || text[i] != '=')
                return failing.at(elementLine,
                                  "expected an attribute NAME=\"VALUE\" " + where + ", found '" + shown(key) + "'");
            ++i;
            while (i < text.size() && isXmlSpace(text[i])) ++i;
            if (i == text.size() || (text[i] != '"' && text[i] != '\''))
                return failing.at(elementLine, "expected a quoted value of '" + shown(key) + "' " + where);
            const char quote = text[i];
            // The value ends at the same kind of quote that opened it, so face='7" tape' keeps its
            // double quote. Characters such as '>' and '/' inside the quotes do not end the
            // element.
            const std::size_t close = text.find(quote, i + 1);
            if (close == std::string_view::npos)
                return failing.at(elementLine, "the value of '" + shown(key) + "' " + where + " has no closing quote");
            // `quoted` stays false although each XML value is quoted: the mark would make
            // LineFields refuse the numbers.
            RawField field{key, text.substr(i + 1, close - i - 1), false};
            if (field.value.find('&') != std::string_view::npos) {
                // Only a value holding '&' is copied. The view taken below points into this
                // string, and the deque does not move its elements as it grows; a vector would
                // move them, and views into short strings would dangle.
                std::string& resolved = spelled.emplace_back();
                if (!resolveXmlReferences(field.value, resolved))
                    return failing.at(elementLine, "the value of '" + shown(key) + "' " + where +
                                                       " holds an '&' that is no character reference");
                field.value = resolved;
            }
            raw.fields.push_back(std::move(field));
            i = close + 1;
        }
        // Done only after the whole element is read, as it counts the line breaks inside it for
        // the elements that follow.
        advanceTo(i);
        // Apart from the four grouping elements an element must close itself with "/>", so it can
        // hold neither text nor child elements.
        if (!closed && raw.kind != "font" && raw.kind != "pages" && raw.kind != "chars" && raw.kind != "kernings")
            return failing.at(elementLine, "expected the " + shown(raw.kind) + " element to end with '/>'");
        // Dropping these two leaves the same sequence of kinds as the text form: info, common,
        // page, chars, char.
        if (raw.kind == "font" || raw.kind == "pages") continue;  // groups without fields of their own
        lines.push_back(std::move(raw));
    }
    lastLine = line;
    return std::nullopt;
}

// The binary form, each record turned into the fields its text line would
// have; a record's line is its byte offset.
MaybeFailure binaryLines(std::string_view bytes, const Failing& failing, std::vector<RawLine>& lines,
                         std::uint32_t& lastLine, Spelled& spelled) {
    // Read as unsigned bytes, so that values above 127 do not turn negative.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    // isBinaryForm has seen only 3 bytes; this test is what makes reading data[3] valid.
    if (size < bmfontBinaryHeaderSize)
        return failing.at(0, "expected the 4-byte header of the binary form, found the end of the file");
    if (data[3] != bmfontBinaryVersion)
        return failing.at(3, "the binary form's version is " + std::to_string(data[3]) + "; expected version " +
                                 std::to_string(bmfontBinaryVersion));
    // Keeps a value made here in `spelled` and returns a field viewing it. Names need no such
    // copy, as they are string literals.
    auto text = [&](std::string_view name, std::string value) {
        return RawField{name, spelled.emplace_back(std::move(value))};
    };
    // Writes the number out as decimal text, which LineFields parses again. The detour puts binary
    // records under the same ranges and messages as the other two forms.
    auto number = [&](std::string_view name, std::int64_t value) { return text(name, std::to_string(value)); };
    auto line = [](const char* kind, std::size_t offset, std::vector<RawField> fields) {
        return RawLine{kind, std::move(fields), static_cast<std::uint32_t>(offset)};
    };
    std::size_t at = bmfontBinaryHeaderSize;
    // The type of the last block read. It starts at 0, so a block of type 0 is refused like one
    // out of order.
    std::uint8_t lastType = 0;
    std::optional<RawLine> chars;
    std::vector<RawLine> charLines, kerningLines;
    std::optional<RawLine> info, common;
    std::vector<RawLine> pageLines;
    while (at < size) {
        // `at` is below `size` here, so the subtraction cannot wrap. The same holds for `size -
        // body` further on, because a whole header is known to fit.
        if (size - at < sizeof(BmfontBinaryBlockHeader))
            return failing.at(static_cast<std::uint32_t>(at),
                              "expected a block header of 5 bytes, found " + std::to_string(size - at));
        BmfontBinaryBlockHeader header;
        // Records are copied out because a block can start at any offset, where reading through a
        // cast pointer could be misaligned.
        std::memcpy(&header, data + at, sizeof header);
        const std::uint64_t blockSize = header.size.value();
        const std::size_t body = at + sizeof header;
        // Compares with the bytes left instead of adding to `body`, so that a huge size cannot
        // overflow. With 20 bytes in the file and a body at 9, a block may claim up to 11.
        if (blockSize > size - body)
            return failing.at(static_cast<std::uint32_t>(at), "block " + std::to_string(header.type) + " of " +
                                                                  std::to_string(blockSize) +
                                                                  " bytes reaches past the end of the file, " +
                                                                  std::to_string(size - body) + " bytes on");
        const std::size_t end = body + static_cast<std::size_t>(blockSize);
        const auto offsetOf = [&](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
        // Types must rise strictly, so each block comes at most once. Gaps pass here: after type
        // 2, type 4 is accepted and another 2 is not. A block that may not be absent is missed
        // later, when parseBmfontDescriptor finds another kind in its place.
        if (header.type <= lastType || header.type > static_cast<std::uint8_t>(BmfontBinaryBlock::kerningPairs))
            return failing.at(offsetOf(at), "expected a block of type " + std::to_string(lastType + 1) + " to 5" +
                                                " in ascending order, found type " + std::to_string(header.type));
        lastType = header.type;
        // Asks for a least size, not an exact one: the info block goes on with the face name, and
        // further bytes behind a record are passed over.
        auto fixed = [&](std::size_t recordSize, const char* what) -> MaybeFailure {
            if (blockSize < recordSize)
                return failing.at(offsetOf(at), std::string("the ") + what + " block holds " +
                                                    std::to_string(blockSize) + " bytes; expected at least " +
                                                    std::to_string(recordSize));
            return std::nullopt;
        };
        // A NUL-terminated name starting at `from`, inside the block.
        auto nameAt = [&](std::size_t from, std::string_view& name) -> MaybeFailure {
            // The search ends at the block's end, so a NUL in the next block does not count.
            // `from` must not lie behind `end`; the callers see to that by checking the record's
            // size or by looping while from < end.
            const void* nul = std::memchr(data + from, 0, end - from);
            if (nul == nullptr) return failing.at(offsetOf(from), "expected a name ended by a NUL byte in its block");
            name = bytes.substr(from, static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (data + from)));
            return std::nullopt;
        };
        switch (static_cast<BmfontBinaryBlock>(header.type)) {
        case BmfontBinaryBlock::info: {
            if (MaybeFailure failure = fixed(sizeof(BmfontBinaryInfo), "info")) return failure;
            BmfontBinaryInfo record;
            std::memcpy(&record, data + body, sizeof record);
            std::string_view face;
            if (MaybeFailure failure = nameAt(body + sizeof record, face)) return failure;
            const auto bit = [&](std::uint8_t mask) { return (record.flags & mask) != 0 ? 1 : 0; };
            // Each field is given, zeros included, under the name the rules know. The face is a
            // view straight into the bytes, while the other values are spelled out.
            info = line(
                "info", body,
                {RawField{"face", face}, number("size", record.fontSize.value()), number("bold", bit(bmfontBinaryBold)),
                 number("italic", bit(bmfontBinaryItalic)),
                 text("charset", record.charSet == 0 ? "" : std::to_string(record.charSet)),
                 number("unicode", bit(bmfontBinaryUnicode)), number("stretchH", record.stretchH.value()),
                 number("smooth", bit(bmfontBinarySmooth)), number("aa", record.aa),
                 text("padding", std::to_string(record.padding[0]) + "," + std::to_string(record.padding[1]) + "," +
                                         std::to_string(record.padding[2]) + "," + std::to_string(record.padding[3])),
                 text("spacing", std::to_string(record.spacing[0]) + "," + std::to_string(record.spacing[1])),
                 number("outline", record.outline)});
            break;
        }
        case BmfontBinaryBlock::common: {
            if (MaybeFailure failure = fixed(sizeof(BmfontBinaryCommon), "common")) return failure;
            BmfontBinaryCommon record;
            std::memcpy(&record, data + body, sizeof record);
            common = line("common", body,
                          {number("lineHeight", record.lineHeight.value()), number("base", record.base.value()),
                           number("scaleW", record.scaleW.value()), number("scaleH", record.scaleH.value()),
                           number("pages", record.pages.value()),
                           number("packed", (record.flags & bmfontBinaryPacked) != 0 ? 1 : 0),
                           number("alphaChnl", record.alphaChnl), number("redChnl", record.redChnl),
                           number("greenChnl", record.greenChnl), number("blueChnl", record.blueChnl)});
            break;
        }
        case BmfontBinaryBlock::pages: {
            std::size_t from = body;
            // Binary pages have no number of their own: their order gives it. A body of "a.png",
            // NUL, "b.png", NUL gives page 0 at the body's start and page 1 six bytes on.
            for (std::int64_t id = 0; from < end; ++id) {
                // Tested before the name is read, so that a block full of short names cannot grow
                // pageLines beyond the limit.
                if (id >= largestBmfontPageCount)
                    return failing.at(offsetOf(from), "more than the " + std::to_string(largestBmfontPageCount) +
                                                          " pages a descriptor may name");
                std::string_view name;
                if (MaybeFailure failure = nameAt(from, name)) return failure;
                pageLines.push_back(line("page", from, {number("id", id), RawField{"file", name}}));
                from += name.size() + 1;
            }
            break;
        }
        case BmfontBinaryBlock::chars: {
            // With whole records only, from < end in the loop below means that a complete record
            // is left to copy.
            if (blockSize % sizeof(BmfontBinaryChar) != 0)
                return failing.at(offsetOf(at), "the chars block holds " + std::to_string(blockSize) +
                                                    " bytes; expected a multiple of " +
                                                    std::to_string(sizeof(BmfontBinaryChar)));
            const std::uint64_t count = blockSize / sizeof(BmfontBinaryChar);
            // The binary form stores no count, so one is made from the block's size. It agrees
            // with the records below by construction, and an empty block gives count=0.
            chars = line("chars", at, {number("count", static_cast<std::int64_t>(count))});
            for (std::size_t from = body; from < end; from += sizeof(BmfontBinaryChar)) {
                BmfontBinaryChar record;
                std::memcpy(&record, data + from, sizeof record);
                charLines.push_back(
                    line("char", from,
                         {number("id", record.id.value()), number("x", record.x.value()), number("y", record.y.value()),
                          number("width", record.width.value()), number("height", record.height.value()),
                          number("xoffset", record.xoffset.value()), number("yoffset", record.yoffset.value()),
                          number("xadvance", record.xadvance.value()), number("page", record.page),
                          number("chnl", record.chnl)}));
            }
            break;
        }
        case BmfontBinaryBlock::kerningPairs: {
            if (blockSize % sizeof(BmfontBinaryKerningPair) != 0)
                return failing.at(offsetOf(at), "the kerning block holds " + std::to_string(blockSize) +
                                                    " bytes; expected a multiple of " +
                                                    std::to_string(sizeof(BmfontBinaryKerningPair)));
            for (std::size_t from = body; from < end; from += sizeof(BmfontBinaryKerningPair)) {
                BmfontBinaryKerningPair record;
                std::memcpy(&record, data + from, sizeof record);
                kerningLines.push_back(
                    line("kerning", from,
                         {number("first", record.first.value()), number("second", record.second.value()),
                          number("amount", record.amount.value())}));
            }
            break;
        }
        }
        // Goes on from the size in the block's header, not from what was read of the block.
        at = end;
    }
    // Hands the lines over in the order parseBmfontDescriptor expects. A block that was not in the
    // file adds nothing here.
    for (std::optional<RawLine>* one : {&info, &common})
        if (*one) lines.push_back(std::move(**one));
    for (std::vector<RawLine>* many : {&pageLines})
        for (RawLine& raw : *many) lines.push_back(std::move(raw));
    if (chars) lines.push_back(std::move(*chars));
    for (std::vector<RawLine>* many : {&charLines, &kerningLines})
        for (RawLine& raw : *many) lines.push_back(std::move(raw));
    // The offset just behind the last byte, where messages about the end of the file point.
    lastLine = static_cast<std::uint32_t>(size);
    return std::nullopt;
}

// What a line gave for one rule. `text` is the value as spelled, also for numbers, because
// keepSettings stores it in that form.
struct FieldValue {
    std::string_view text;
    std::vector<std::int64_t> numbers;  // number: one; numberList: listLength
    // Tells an absent field from one given with an empty value or 0, and shows when a field comes
    // a second time.
    bool given = false;
};

// One line's fields checked against its rules, by the rules' order.
class LineFields {
public:
    // values_[i] belongs to rules_[i] throughout the class. The span does not own the rules, so
    // the table must outlive this object. One object serves one line: a second take would report
    // the first line's fields as given twice.
    LineFields(std::span<const BmfontField> rules) : rules_(rules), values_(rules.size()) {}

    // Runs in two passes: the given fields are matched, converted and marked, then required ones
    // that were not marked are reported. The getters below are meant for use after this succeeded.
    MaybeFailure take(const RawLine& line, const Failing& failing, bool ignoresUnknown, BmfontDescriptorFile& out,
                      DescriptorForm form) {
        const std::string where = "in the " + shown(line.kind) + " " + failing.lineWord();
        for (const RawField& field : line.fields) {
            const auto rule = std::find_if(rules_.begin(), rules_.end(),
                                           [&](const BmfontField& candidate) { return candidate.name == field.name; });
            if (rule == rules_.end()) {
                if (ignoresUnknown) {
                    // Each ignored field is counted, but only the first is kept with its place;
                    // the count runs over the whole descriptor, as `out` is shared by all its
                    // lines.
                    if (out.unknownFields++ == 0)
                        out.firstUnknownField = failing.place(line.line) + "'" + shown(field.name) + "'";
                    continue;
                }
                return failing.at(line.line, "unknown field '" + shown(field.name) + "' " + where + " (expected " +
                                                 fieldNames(rules_) + ")");
            }
            FieldValue& value = values_[static_cast<std::size_t>(rule - rules_.begin())];
            if (value.given) return failing.at(line.line, "field '" + shown(field.name) + "' given twice " + where);
            if (MaybeFailure failure = convert(line.line, *rule, field, where, failing, form, value)) return failure;
            value.given = true;
        }
        // Comes after the loop over the given fields, as fields may stand in any order.
        for (std::size_t i = 0; i < rules_.size(); ++i) {
            if (rules_[i].required && !values_[i].given)
                return failing.at(line.line, "missing field '" + std::string(rules_[i].name) + "' " + where);
        }
        return std::nullopt;
    }

    // Null both when the line did not give the field and when no rule has that name, so a
    // misspelled name in a caller looks like an absent field.
    const FieldValue* find(std::string_view name) const {
        for (std::size_t i = 0; i < rules_.size(); ++i)
            if (rules_[i].name == name) return values_[i].given ? &values_[i] : nullptr;
        return nullptr;
    }
    // For number fields: a given one holds exactly one value after convert. A text field has an
    // empty `numbers`, on which front() must not be called.
    std::int64_t number(std::string_view name, std::int64_t otherwise = 0) const {
        const FieldValue* value = find(name);
        return value != nullptr ? value->numbers.front() : otherwise;
    }
    // Returns a copy, so the descriptor can keep it after the bytes are gone.
    std::string text(std::string_view name) const {
        const FieldValue* value = find(name);
        return value != nullptr ? std::string(value->text) : std::string{};
    }
    // The fields given that are not among `used`, kept as settings.
    void keepSettings(std::uint32_t line, std::initializer_list<std::string_view> used,
                      std::vector<DescriptorSetting>& settings) const {
        // Goes by the rules, so the settings come out in the table's order and not in the line's.
        for (std::size_t i = 0; i < rules_.size(); ++i) {
            if (!values_[i].given || std::find(used.begin(), used.end(), rules_[i].name) != used.end()) continue;
            settings.push_back({std::string(rules_[i].name), std::string(values_[i].text), line});
        }
    }

private:
    static MaybeFailure convert(std::uint32_t line, const BmfontField& rule, const RawField& field,
                                const std::string& where, const Failing& failing, DescriptorForm form,
                                FieldValue& parsed) {
        // Set before the kind is looked at, so number fields keep their spelling too. A text field
        // is done at that point and is not copied.
        parsed.text = field.value;
        if (rule.kind == FieldKind::text) return std::nullopt;
        // Spelled out only for a message: a text field may be huge.
        const auto shownField = [&] {
            const std::string value(field.value);
            return std::string(rule.name) + "=" + shown(field.quoted ? "\"" + value + "\"" : value) + " " + where;
        };
        if (field.quoted) return failing.at(line, shownField() + ": expected a number, not a quoted text");
        std::string_view rest = field.value;
        const std::size_t count = rule.kind == FieldKind::number ? 1 : rule.listLength;
        // Each number but the last ends at a comma; the last takes all that is left. For a list of
        // 4, "1,2,3" stops after two numbers, as the third has no comma behind it, and fails the
        // count below; "1,2,3,4,5" fails earlier, as its last item is "4,5".
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t comma = i + 1 < count ? rest.find(',') : std::string_view::npos;
            if (i + 1 < count && comma == std::string_view::npos) break;
            std::string_view item = rest.substr(0, comma);
            if (form == DescriptorForm::xml)  // attribute values may pad with blanks
                while (!item.empty() && isBlank(item.back())) item.remove_suffix(1);
            std::int64_t number = 0;
            const char* first = item.data();
            const char* last = item.data() + item.size();
            const auto [end, error] = std::from_chars(first, last, number);
            // from_chars takes no '+' and no leading blanks, and reports a number too large for 64
            // bits as an error. `end != last` refuses what follows the digits, as in "12px". Both
            // ends of the range are allowed.
            if (item.empty() || error != std::errc{} || end != last || number < rule.least || number > rule.most)
                return failing.at(line, shownField() + ": expected " + expectation(rule));
            parsed.numbers.push_back(number);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        if (parsed.numbers.size() != count)
            return failing.at(line, shownField() + ": expected " + expectation(rule));
        return std::nullopt;
    }

    // Says what a field takes, from the rule itself, so that messages stay right when a range in
    // the table changes.
    static std::string expectation(const BmfontField& rule) {
        const std::string range = "from " + std::to_string(rule.least) + " to " + std::to_string(rule.most);
        if (rule.kind == FieldKind::numberList)
            return std::to_string(rule.listLength) + " whole numbers " + range + " separated by commas";
        // Pages have an "id" as well; the upper limit is what marks the rule of a character's id.
        if (rule.name == "id" && rule.most == largestCharacterCode) return "a character code " + range;
        return "a whole number " + range;
    }

    std::span<const BmfontField> rules_;
    std::vector<FieldValue> values_;
};

}  // namespace

bool looksLikeBmfontDescriptor(std::string_view bytes) {
    // Must come before the search for a NUL byte, since binary descriptors hold such bytes
    // themselves.
    if (isBinaryForm(bytes)) return true;
    // Text and XML descriptors hold no NUL byte; images and fonts all do.
    return std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
}

// Resolves a page's file name against the descriptor's directory, by the path's spelling alone:
// "fonts/a.fnt" with "img/p0.png" gives "fonts/img/p0.png", and "../p0.png" gives nothing.
std::optional<std::filesystem::path> descriptorPagePath(const std::filesystem::path& descriptor,
                                                        const std::string& file) {
    const std::filesystem::path name = utf8Path(file);
    // Joining a rooted name would drop the descriptor's directory. is_absolute alone is not
    // enough, as on Windows "C:p0.png" and "\p0.png" are not absolute, yet have a root name or a
    // root directory.
    if (file.empty() || name.is_absolute() || name.has_root_name() || name.has_root_directory()) return std::nullopt;
    for (const std::filesystem::path& part : name) {
        // Compares whole parts of the path, so a file named "a..b.png" passes.
        if (part == "..") return std::nullopt;
    }
    return descriptor.parent_path() / name;
}

// Builds a name for messages, not for opening files: the descriptor's name up to its last slash of
// either kind, then the page's file. "fonts/a.fnt" and "p0.png" give "fonts/p0.png"; without a
// slash the file stands alone.
std::string shownDescriptorPageName(const std::string& descriptorName, const std::string& file) {
    const std::size_t slash = descriptorName.find_last_of("/\\");
    return slash == std::string::npos ? file : descriptorName.substr(0, slash + 1) + file;
}

// Lets callers word their own messages about a descriptor already read with the same places as the
// reader's, such as a line kept in a DescriptorCharacter.
std::string descriptorPlace(const BmfontDescriptorFile& descriptor, const std::string& fileName, std::uint32_t line) {
    return Failing(fileName, descriptor.form).place(line);
}

MaybeFailure parseBmfontDescriptor(std::string_view bytes, const std::string& fileName,
                                   BmfontDescriptorFile& descriptor, PageBounds bounds) {
    // Starts from an empty descriptor, so nothing of an earlier reading stays. After a failure it
    // holds what was read up to that point.
    descriptor = BmfontDescriptorFile{};
    // The binary form is tested first, by its fixed first bytes; whatever is neither binary nor
    // XML is read as text, whose splitter then reports what does not fit.
    descriptor.form = isBinaryForm(bytes) ? DescriptorForm::binary
                      : isXmlForm(bytes)  ? DescriptorForm::xml
                                          : DescriptorForm::text;
    const Failing failing(fileName, descriptor.form);
    std::vector<RawLine> lines;
    // Declared next to `lines`, as the views in them may point into it. Nothing in the descriptor
    // does: its texts are copied.
    Spelled spelled;
    std::uint32_t lastLine = 0;
    MaybeFailure split = descriptor.form == DescriptorForm::binary
                             ? binaryLines(bytes, failing, lines, lastLine, spelled)
                         : descriptor.form == DescriptorForm::xml ? xmlLines(bytes, failing, lines, lastLine, spelled)
                                                                  : textLines(bytes, failing, lines, lastLine, spelled);
    if (split) return split;
    const std::string lineWord = failing.lineWord();
    // The line to read next. Each step below moves it on only past a line it accepted the kind of,
    // so it is also the place where failHere reports.
    std::size_t next = 0;
    const std::uint32_t endLine = descriptor.form == DescriptorForm::text ? lastLine + 1 : lastLine;
    // Gives an empty view at the end, which equals none of the kinds asked for; the comparisons
    // below therefore need no test of their own for the end.
    const auto kindOfNext = [&]() -> std::string_view {
        return next < lines.size() ? lines[next].kind : std::string_view();
    };
    const auto found = [&]() {
        if (next == lines.size()) return std::string("the end of the descriptor");
        std::string kind = "'";
        kind += shown(lines[next].kind);
        return kind += "'";
    };
    const auto failHere = [&](const std::string& expected) {
        return failing.at(next < lines.size() ? lines[next].line : endLine,
                          "expected " + expected + ", found " + found());
    };
    const auto article = [&](std::string_view kind) {
        return (kind == "info" ? "an '" : "a '") + std::string(kind) + "' " + lineWord;
    };

    if (kindOfNext() != "info") return failHere(article("info") + " first");
    LineFields info(bmfontInfoFields);
    // Unknown fields are ignored and counted in the info, common and page lines, but refused from
    // the chars line on.
    if (MaybeFailure failure = info.take(lines[next], failing, true, descriptor, descriptor.form)) return failure;
    descriptor.infoLine = lines[next++].line;
    descriptor.face = info.text("face");
    descriptor.size = info.number("size");
    // The loops of 4 and 2 rely on the rules' list lengths: convert lets a list through only when
    // it has exactly that many numbers.
    if (const FieldValue* padding = info.find("padding"))
        for (std::size_t i = 0; i < 4; ++i) descriptor.padding[i] = static_cast<std::uint32_t>(padding->numbers[i]);
    if (const FieldValue* spacing = info.find("spacing"))
        for (std::size_t i = 0; i < 2; ++i) descriptor.spacing[i] = static_cast<std::uint32_t>(spacing->numbers[i]);
    // Padding and spacing are not among the names left out here, so they are kept as settings
    // besides being stored as numbers.
    info.keepSettings(descriptor.infoLine, {"face", "size"}, descriptor.settings);

    if (kindOfNext() != "common") return failHere(article("common") + " after the 'info' " + lineWord);
    LineFields common(bmfontCommonFields);
    if (MaybeFailure failure = common.take(lines[next], failing, true, descriptor, descriptor.form)) return failure;
    descriptor.commonLine = lines[next++].line;
    descriptor.lineHeight = static_cast<std::uint32_t>(common.number("lineHeight"));
    descriptor.base = static_cast<std::uint32_t>(common.number("base"));
    descriptor.scaleW = static_cast<std::uint32_t>(common.number("scaleW"));
    descriptor.scaleH = static_cast<std::uint32_t>(common.number("scaleH"));
    common.keepSettings(descriptor.commonLine, {"lineHeight", "base", "scaleW", "scaleH", "pages"},
                        descriptor.settings);

    const auto pageCount = static_cast<std::uint32_t>(common.number("pages"));
    // Pages are stored by id, so their lines may come in any order. A 0 in pageLines means not
    // seen yet.
    descriptor.pageFiles.assign(pageCount, {});
    descriptor.pageLines.assign(pageCount, 0);
    // Takes exactly pageCount lines. As each id must be below pageCount and new, every page has
    // its file once the loop ends; with pages=3, the ids 0, 2, 2 fail at the third line.
    for (std::uint32_t i = 0; i < pageCount; ++i) {
        if (kindOfNext() != "page")
            return failHere(article("page") + " (" + std::to_string(i + 1) + " of the " + std::to_string(pageCount) +
                            " that pages=" + std::to_string(pageCount) + " announces)");
        LineFields page(bmfontPageFields);
        const RawLine& line = lines[next++];
        if (MaybeFailure failure = page.take(line, failing, true, descriptor, descriptor.form)) return failure;
        const auto id = static_cast<std::uint32_t>(page.number("id"));
        if (id >= pageCount) {
            return failing.at(line.line, "page id=" + std::to_string(id) + ": expected a page id from 0 to " +
                                             std::to_string(pageCount - 1));
        }
        if (descriptor.pageLines[id] != 0) {
            return failing.at(line.line, "page id=" + std::to_string(id) + " repeats the page of line " +
                                             std::to_string(descriptor.pageLines[id]));
        }
        descriptor.pageLines[id] = line.line;
        descriptor.pageFiles[id] = page.text("file");
    }

    // Stays empty without a chars line or without its count; the characters then simply run up to
    // the first line of another kind.
    std::optional<std::uint32_t> charCount;
    std::uint32_t charsLine = 0;
    if (kindOfNext() == "chars") {
        LineFields chars(bmfontCharsFields);
        if (MaybeFailure failure = chars.take(lines[next], failing, false, descriptor, descriptor.form)) return failure;
        charsLine = lines[next++].line;
        if (chars.find("count") != nullptr) charCount = static_cast<std::uint32_t>(chars.number("count"));
    }
    // One entry for each possible code, holding the line that used it, or 0. It finds a repeated
    // id without a search and can name the earlier line. The indexing relies on the id's rule
    // keeping ids from 0 to largestCharacterCode.
    std::vector<std::uint32_t> lineOfCode(largestCharacterCode + 1, 0);
    // The count is only what the descriptor claims. Capped by the lines really there, a huge count
    // cannot reserve more memory than the input justifies.
    descriptor.characters.reserve(std::min<std::size_t>(charCount.value_or(0), lines.size()));
    for (std::uint32_t i = 0;; ++i) {
        // With count=2, a third char line is refused here, while a kernings line after only one
        // char is refused below as missing char 2 of the 2.
        if (charCount && i == *charCount) {
            if (kindOfNext() == "char" ||
                (kindOfNext() != "kernings" && kindOfNext() != "kerning" && next < lines.size()))
                return failing.at(lines[next].line, "expected the end of the descriptor after its " +
                                                        std::to_string(*charCount) + " char " + lineWord + "s, found " +
                                                        found());
            break;
        }
        if (kindOfNext() != "char") {
            if (charCount)
                return failHere(article("char") + " (" + std::to_string(i + 1) + " of the " +
                                std::to_string(*charCount) + " that count=" + std::to_string(*charCount) + " on " +
                                lineWord + " " + std::to_string(charsLine) + " announces)");
            break;
        }
        const RawLine& line = lines[next++];
        LineFields fields(bmfontCharFields);
        if (MaybeFailure failure = fields.take(line, failing, false, descriptor, descriptor.form)) return failure;
        DescriptorCharacter character;
        character.line = line.line;
        character.id = static_cast<std::uint32_t>(fields.number("id"));
        character.x = fields.number("x");
        character.y = fields.number("y");
        character.width = fields.number("width");
        character.height = fields.number("height");
        character.xoffset = fields.number("xoffset");
        character.yoffset = fields.number("yoffset");
        character.xadvance = fields.number("xadvance");
        character.page = static_cast<std::uint32_t>(fields.number("page"));
        // The one field here with a fallback of its own; the others read as 0 when their rule lets
        // them be absent.
        character.chnl = static_cast<std::uint32_t>(fields.number("chnl", 15));
        const std::string named = "char id=" + std::to_string(character.id);
        if (character.page >= pageCount) {
            return failing.at(character.line, named + " page=" + std::to_string(character.page) +
                                                  ": expected a page from 0 to " + std::to_string(pageCount - 1));
        }
        if (lineOfCode[character.id] != 0) {
            return failing.at(character.line, named + " repeats the id of " + lineWord + " " +
                                                  std::to_string(lineOfCode[character.id]));
        }
        // A rectangle may touch the page's edge: x=240 with width=16 ends at 256, which is inside
        // a page 256 wide, while x=241 is not.
        const bool outside =
            character.x + character.width > descriptor.scaleW || character.y + character.height > descriptor.scaleH;
        // Without PageBounds::checked the rectangle is stored as it stands, so code reading the
        // pages must check it before use.
        if (bounds == PageBounds::checked && outside) {
            return failing.at(character.line,
                              named + " x=" + std::to_string(character.x) + " y=" + std::to_string(character.y) +
                                  " width=" + std::to_string(character.width) +
                                  " height=" + std::to_string(character.height) +
                                  ": expected a rectangle inside its page of " + std::to_string(descriptor.scaleW) +
                                  " by " + std::to_string(descriptor.scaleH) + " pixels");
        }
        // Entered only once the character has passed all its checks, together with storing it, so
        // the table and the list always agree.
        lineOfCode[character.id] = character.line;
        descriptor.characters.push_back(character);
    }

    // Optional even when pairs follow, since the binary splitter makes kerning lines without a
    // kernings line before them.
    if (kindOfNext() == "kernings") {
        LineFields kernings(bmfontKerningsFields);
        if (MaybeFailure failure = kernings.take(lines[next++], failing, false, descriptor, descriptor.form))
            return failure;
    }
    while (kindOfNext() == "kerning") {
        LineFields kerning(bmfontKerningFields);
        if (MaybeFailure failure = kerning.take(lines[next++], failing, false, descriptor, descriptor.form))
            return failure;
        // The pairs are checked like other lines, but only their number is kept.
        ++descriptor.kerningPairs;
    }
    // Each line must have been used by now. This catches lines of an unknown kind or out of order,
    // such as a char after the first kerning.
    if (next < lines.size()) {
        return failing.at(lines[next].line, "expected " + article("kerning") +
                                                " or the end of the descriptor after the " + "char " + lineWord +
                                                "s, found " + found());
    }
    return std::nullopt;
}

}  // namespace fontsheet
