/*
 * Reads the text form of a BMFont descriptor into a BmfontDescriptorFile, strictly and in one
 * pass, and stops at the first line it does not accept. The text is cut into non-blank lines that
 * keep their line numbers; these are then consumed front to back in a fixed order: info, common,
 * the announced page lines, chars, the announced char lines, and the end. A table of field rules
 * per kind of line drives splitting, range checks and error messages alike, so the code that fills
 * the descriptor can look fields up without testing for them. Checks that depend on earlier lines,
 * such as page numbers and repeated ids, follow the table checks.
 */
#include "import/bmfont_reader.hpp"

#include <array>
#include <charconv>
#include <map>
#include <span>
#include <string>

namespace fontsheet {
namespace {

// The kind also settles the quoting: text must stand in double quotes, while numbers and number
// lists must not.
enum class ValueKind { number, text, numberList };

// One accepted field. Both bounds are inclusive and apply to each number of a list; text fields
// ignore them.
struct FieldRule {
    const char* name;
    ValueKind kind;
    std::int64_t least;
    std::int64_t most;
    std::size_t listLength;  // for numberList
};

constexpr std::int64_t largestCoordinate = 65535;
constexpr std::int64_t shortLeast = -32768;
constexpr std::int64_t shortMost = 32767;

// A table is both the list of accepted names and the list of required ones: parseLine refuses a
// line with a name not in it and a line that lacks one of its names. Adding an entry here
// therefore makes descriptors without that field fail. The order of fields within a line is free.
constexpr FieldRule infoFields[] = {
    {"face", ValueKind::text, 0, 0, 0},
    {"size", ValueKind::number, 0, largestCoordinate, 0},
    {"bold", ValueKind::number, 0, 1, 0},
    {"italic", ValueKind::number, 0, 1, 0},
    {"charset", ValueKind::text, 0, 0, 0},
    {"unicode", ValueKind::number, 0, 1, 0},
    {"stretchH", ValueKind::number, 0, largestCoordinate, 0},
    {"smooth", ValueKind::number, 0, 1, 0},
    {"aa", ValueKind::number, 0, 255, 0},
    {"padding", ValueKind::numberList, 0, 255, 4},
    {"spacing", ValueKind::numberList, 0, 255, 2},
};
// pages starts at 1, so the messages that print pageCount - 1 cannot wrap around, and its upper
// bound limits how much the page arrays allocate.
constexpr FieldRule commonFields[] = {
    {"lineHeight", ValueKind::number, 0, largestCoordinate, 0},
    {"base", ValueKind::number, 0, largestCoordinate, 0},
    {"scaleW", ValueKind::number, 0, largestCoordinate, 0},
    {"scaleH", ValueKind::number, 0, largestCoordinate, 0},
    {"pages", ValueKind::number, 1, largestDescriptorPageCount, 0},
    {"packed", ValueKind::number, 0, 1, 0},
};
// The page id's upper bound is the page count, checked apart.
constexpr FieldRule pageFields[] = {
    {"id", ValueKind::number, 0, largestDescriptorPageCount - 1, 0},
    {"file", ValueKind::text, 0, 0, 0},
};
// Ids run from 0 to largestCharacterCode and may not repeat, so one more than that code is the
// most char lines a descriptor can hold.
constexpr FieldRule charsFields[] = {
    {"count", ValueKind::number, 0, largestCharacterCode + 1, 0},
};
// The upper bound of id also guards the index into lineOfCode, whose size is largestCharacterCode
// + 1; change the two together. Offsets and advance may be negative, position and size may not.
constexpr FieldRule charFields[] = {
    {"id", ValueKind::number, 0, largestCharacterCode, 0},
    {"x", ValueKind::number, 0, largestCoordinate, 0},
    {"y", ValueKind::number, 0, largestCoordinate, 0},
    {"width", ValueKind::number, 0, largestCoordinate, 0},
    {"height", ValueKind::number, 0, largestCoordinate, 0},
    {"xoffset", ValueKind::number, shortLeast, shortMost, 0},
    {"yoffset", ValueKind::number, shortLeast, shortMost, 0},
    {"xadvance", ValueKind::number, shortLeast, shortMost, 0},
    {"page", ValueKind::number, 0, largestDescriptorPageCount - 1, 0},
    {"chnl", ValueKind::number, 0, 15, 0},
};

// For a text field numbers stays empty, so numberOf and signedNumberOf must not be asked for one.
struct FieldValue {
    std::string text;  // as written, quotes removed
    std::vector<std::int64_t> numbers;  // number: one; numberList: listLength
};

using Fields = std::map<std::string, FieldValue, std::less<>>;

// A carriage return does not count as blank; contentLines takes the one before a line end off
// separately.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string fieldNames(std::span<const FieldRule> rules) {
    std::string names;
    for (const FieldRule& rule : rules) names += (names.empty() ? "" : ", ") + std::string(rule.name);
    return names;
}

// Checks single lines and words the errors. It holds references to the file name and the failure
// text, so both must outlive it; the failure text is written only when something fails and keeps
// its old content otherwise.
class DescriptorParser {
public:
    DescriptorParser(const std::string& fileName, std::string& failure) : fileName_(fileName), failure_(failure) {}

    // Returns false so that a caller can report and leave in one statement. The message reads like
    // "a.fnt:3: ...".
    bool fail(std::uint32_t line, const std::string& message) {
        failure_ = fileName_ + ":" + std::to_string(line) + ": " + message;
        return false;
    }

    // Splits one line into its kind and fields and checks them against `rules`.
    bool parseLine(std::string_view text, std::uint32_t line, std::string_view kind, std::span<const FieldRule> rules,
                   Fields& fields) {
        // Skips the kind without comparing it: the caller must already have matched it, as
        // expectLine does through kindOf.
        std::size_t at = kind.size();
        const std::string where = "in the " + std::string(kind) + " line";
        while (true) {
            while (at < text.size() && isBlank(text[at])) ++at;
            if (at == text.size()) break;
            const std::size_t keyStart = at;
            while (at < text.size() && !isBlank(text[at]) && text[at] != '=') ++at;
            const std::string_view key = text.substr(keyStart, at - keyStart);
            // The name ends at a blank or '=', so "size =32" is refused with 'size' as the text
            // found, and "=32" is refused for its empty name.
            if (at == text.size() || text[at] != '=' || key.empty()) {
                return fail(line, "expected a field NAME=VALUE " + where + ", found '" +
                                      std::string(text.substr(keyStart, at - keyStart)) + "'");
            }
            ++at;  // '='
            std::string value;
            bool quoted = false;
            // A quoted value runs to the next quote and may hold blanks and '='. There is no
            // escape, so a value cannot contain a double quote.
            if (at < text.size() && text[at] == '"') {
                const std::size_t close = text.find('"', at + 1);
                if (close == std::string_view::npos)
                    return fail(line, "the value of '" + std::string(key) + "' " + where + " has no closing quote");
                value = std::string(text.substr(at + 1, close - at - 1));
                at = close + 1;
                // Without this check face="A"size=32 would pass as two fields.
                if (at < text.size() && !isBlank(text[at]))
                    return fail(line, "expected a blank after the quoted value of '" + std::string(key) + "' " + where);
                quoted = true;
            } else {
                // The value may come out empty, as in "size= bold=0"; convertValue then refuses
                // it.
                const std::size_t valueStart = at;
                while (at < text.size() && !isBlank(text[at])) ++at;
                value = std::string(text.substr(valueStart, at - valueStart));
            }
            const FieldRule* rule = nullptr;
            for (const FieldRule& candidate : rules) {
                if (key == candidate.name) rule = &candidate;
            }
            if (rule == nullptr) {
                return fail(line, "unknown field '" + std::string(key) + "' " + where + " (expected " +
                                      fieldNames(rules) + ")");
            }
            // Checked before storing because emplace would silently keep the first value and drop
            // the second.
            if (fields.count(key) > 0) return fail(line, "field '" + std::string(key) + "' given twice " + where);
            FieldValue parsed;
            if (!convertValue(line, *rule, value, quoted, where, parsed)) return false;
            fields.emplace(std::string(key), std::move(parsed));
        }
        // Having every field of the table present is what lets the callers dereference find()
        // without comparing it with end().
        for (const FieldRule& rule : rules) {
            if (fields.count(rule.name) == 0)
                return fail(line, "missing field '" + std::string(rule.name) + "' " + where);
        }
        return true;
    }

private:
    // Turns a raw value into text and numbers by its rule. The text is kept for numbers too,
    // because keepSettings stores values as they were written.
    bool convertValue(std::uint32_t line, const FieldRule& rule, const std::string& value, bool quoted,
                      const std::string& where, FieldValue& parsed) {
        parsed.text = value;
        const std::string field = std::string(rule.name) + "=" + (quoted ? "\"" + value + "\"" : value) + " " + where;
        if (rule.kind == ValueKind::text) {
            if (!quoted) return fail(line, field + ": expected a text in double quotes");
            return true;
        }
        if (quoted) return fail(line, field + ": expected a number, not a quoted text");
        std::string_view rest = value;
        const std::size_t count = rule.kind == ValueKind::number ? 1 : rule.listLength;
        for (std::size_t i = 0; i < count; ++i) {
            // The last item takes the whole rest instead of stopping at a comma, which catches
            // lists that are too long: for spacing=1,2,3 the second item is "2,3", the conversion
            // stops at the comma and end != last refuses it. For spacing=1 no comma is found, the
            // loop ends with no number stored, and the count check below refuses it.
            const std::size_t comma = i + 1 < count ? rest.find(',') : std::string_view::npos;
            if (i + 1 < count && comma == std::string_view::npos) break;
            const std::string_view item = rest.substr(0, comma);
            std::int64_t number = 0;
            const char* first = item.data();
            const char* last = item.data() + item.size();
            // from_chars takes a leading minus but neither a plus sign nor leading blanks, so "+5"
            // is refused.
            const auto [end, error] = std::from_chars(first, last, number);
            if (item.empty() || error != std::errc{} || end != last) {
                if (error == std::errc::result_out_of_range) break;  // told as out of range below
                return fail(line, field + ": expected " + expectation(rule));
            }
            if (number < rule.least || number > rule.most) return fail(line, field + ": expected " + expectation(rule));
            parsed.numbers.push_back(number);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        // Catches both early exits of the loop, a missing comma and a number too large for 64
        // bits.
        if (parsed.numbers.size() != count) return fail(line, field + ": expected " + expectation(rule));
        return true;
    }

    static std::string expectation(const FieldRule& rule) {
        const std::string range = "from " + std::to_string(rule.least) + " to " + std::to_string(rule.most);
        if (rule.kind == ValueKind::numberList)
            return std::to_string(rule.listLength) + " whole numbers " + range + " separated by commas";
        // Page lines have an id field as well, so the upper bound is compared too, to tell a
        // character code from a page id.
        if (std::string_view(rule.name) == "id" && rule.most == largestCharacterCode)
            return "a character code " + range;
        return "a whole number " + range;
    }

    const std::string& fileName_;
    std::string& failure_;
};

// The text is a view into the descriptor text, which must stay alive while the lines are used.
struct DescriptorLine {
    std::string_view text;
    std::uint32_t number;
};

// The lines that hold anything, without their line ends ("\n" or "\r\n").
std::vector<DescriptorLine> contentLines(std::string_view text) {
    // Left in place, the three bytes would become part of the first word and the line would not
    // match "info".
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // editors may add a byte-order mark
    std::vector<DescriptorLine> lines;
    std::uint32_t number = 0;
    while (!text.empty()) {
        // Counts blank lines too, so that messages give the line number an editor shows.
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Must come before the trimming of trailing blanks, which would stop at the carriage
        // return.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t start = 0;
        while (start < line.size() && isBlank(line[start])) ++start;
        // With leading blanks gone the kind starts at position 0, which kindOf and parseLine rely
        // on.
        line.remove_prefix(start);
        while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
        if (!line.empty()) lines.push_back({line, number});
    }
    return lines;
}

// Gives the first word, or the whole line if it has no blank. Comparing whole words keeps "chars"
// from passing as "char".
std::string_view kindOf(std::string_view line) {
    std::size_t end = 0;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return line.substr(0, end);
}

// Needs fields that parseLine accepted, and a numeric field whose rule allows no negative value,
// since the cast would turn one into a large number.
std::uint32_t numberOf(const Fields& fields, const char* name) {
    return static_cast<std::uint32_t>(fields.find(name)->second.numbers.front());
}
std::int64_t signedNumberOf(const Fields& fields, const char* name) {
    return fields.find(name)->second.numbers.front();
}

}  // namespace

// Returns false at the first error with its message in `failure`. The descriptor is reset at the
// start and filled along the way, so after a failure it holds whatever was read up to that point.
bool parseBmfontDescriptor(std::string_view text, const std::string& fileName, BmfontDescriptorFile& descriptor,
                           std::string& failure) {
    descriptor = BmfontDescriptorFile{};
    DescriptorParser parser(fileName, failure);
    const std::vector<DescriptorLine> lines = contentLines(text);
    std::size_t next = 0;
    std::uint32_t lastLineNumber = 0;
    for (const DescriptorLine& line : lines) lastLineNumber = line.number;

    // The next line, which must be of `kind`.
    auto expectLine = [&](std::string_view kind, const std::string& what, std::span<const FieldRule> rules,
                          Fields& fields, std::uint32_t& lineNumber) {
        if (next == lines.size()) {
            return parser.fail(lastLineNumber + 1, "expected " + what + ", found the end of the descriptor");
        }
        const DescriptorLine& line = lines[next++];
        lineNumber = line.number;
        if (kindOf(line.text) != kind) {
            return parser.fail(line.number, "expected " + what + ", found '" + std::string(kindOf(line.text)) + "'");
        }
        return parser.parseLine(line.text, line.number, kind, rules, fields);
    };
    // Keeps the fields that have no member of their own as name, text and line. The map is sorted,
    // so they arrive in order of name, not in the order of the line.
    auto keepSettings = [&](const Fields& fields, std::uint32_t lineNumber, std::initializer_list<const char*> kept) {
        for (const auto& [name, value] : fields) {
            bool isKept = false;
            for (const char* keptName : kept) isKept = isKept || name == keptName;
            if (!isKept) descriptor.settings.push_back({name, value.text, lineNumber});
        }
    };

    Fields info;
    if (!expectLine("info", "an 'info' line first", infoFields, info, descriptor.infoLine)) return false;
    descriptor.face = info.find("face")->second.text;
    descriptor.size = numberOf(info, "size");
    keepSettings(info, descriptor.infoLine, {"face", "size"});

    Fields common;
    if (!expectLine("common", "a 'common' line after the 'info' line", commonFields, common, descriptor.commonLine))
        return false;
    descriptor.lineHeight = numberOf(common, "lineHeight");
    descriptor.base = numberOf(common, "base");
    descriptor.scaleW = numberOf(common, "scaleW");
    descriptor.scaleH = numberOf(common, "scaleH");
    keepSettings(common, descriptor.commonLine, {"lineHeight", "base", "scaleW", "scaleH", "pages"});

    const std::uint32_t pageCount = numberOf(common, "pages");
    descriptor.pageFiles.assign(pageCount, {});
    // 0 marks a page not seen yet; that works because line numbers start at 1.
    descriptor.pageLines.assign(pageCount, 0);
    for (std::uint32_t i = 0; i < pageCount; ++i) {
        // A fresh map per line is needed: with a reused one parseLine would report the fields of
        // the second line as given twice.
        Fields page;
        std::uint32_t lineNumber = 0;
        const std::string what = "a 'page' line (" + std::to_string(i + 1) + " of the " + std::to_string(pageCount) +
                                 " that pages=" + std::to_string(pageCount) + " announces)";
        if (!expectLine("page", what, pageFields, page, lineNumber)) return false;
        const std::uint32_t id = numberOf(page, "id");
        // The table only limits the id to the largest page count allowed, so this check must come
        // before the id indexes the two page arrays.
        if (id >= pageCount) {
            return parser.fail(lineNumber, "page id=" + std::to_string(id) + ": expected a page id from 0 to " +
                                               std::to_string(pageCount - 1));
        }
        // With pageCount lines, ids below pageCount and no repeats, each page has exactly one file
        // once the loop ends, whatever the order of the page lines.
        if (descriptor.pageLines[id] != 0) {
            return parser.fail(lineNumber, "page id=" + std::to_string(id) + " repeats the page of line " +
                                               std::to_string(descriptor.pageLines[id]));
        }
        descriptor.pageLines[id] = lineNumber;
        descriptor.pageFiles[id] = page.find("file")->second.text;
    }

    Fields chars;
    std::uint32_t charsLine = 0;
    if (!expectLine("chars", "a 'chars' line after the page lines", charsFields, chars, charsLine)) return false;
    const std::uint32_t charCount = numberOf(chars, "count");
    // Line on which each character code was first given, 0 for none, so a repeat is found without
    // a search and the message can name the earlier line.
    std::array<std::uint32_t, largestCharacterCode + 1> lineOfCode{};
    descriptor.characters.reserve(charCount);
    for (std::uint32_t i = 0; i < charCount; ++i) {
        Fields fields;
        DescriptorCharacter character;
        const std::string what = "a 'char' line (" + std::to_string(i + 1) + " of the " + std::to_string(charCount) +
                                 " that count=" + std::to_string(charCount) + " on line " + std::to_string(charsLine) +
                                 " announces)";
        if (!expectLine("char", what, charFields, fields, character.line)) return false;
        character.id = numberOf(fields, "id");
        character.x = signedNumberOf(fields, "x");
        character.y = signedNumberOf(fields, "y");
        character.width = signedNumberOf(fields, "width");
        character.height = signedNumberOf(fields, "height");
        character.xoffset = signedNumberOf(fields, "xoffset");
        character.yoffset = signedNumberOf(fields, "yoffset");
        character.xadvance = signedNumberOf(fields, "xadvance");
        character.page = numberOf(fields, "page");
        character.chnl = numberOf(fields, "chnl");
        // The last of the checks on page: after it, the number is a valid index into pageFiles.
        if (character.page >= pageCount) {
            return parser.fail(character.line, "char id=" + std::to_string(character.id) +
                                                   " page=" + std::to_string(character.page) +
                                                   ": expected a page from 0 to " + std::to_string(pageCount - 1));
        }
        if (lineOfCode[character.id] != 0) {
            return parser.fail(character.line, "char id=" + std::to_string(character.id) + " repeats the id of line " +
                                                   std::to_string(lineOfCode[character.id]));
        }
        lineOfCode[character.id] = character.line;
        descriptor.characters.push_back(character);
    }
    // A count that is too small ends up here, as do lines of further kinds after the characters; a
    // count that is too large fails earlier, in expectLine.
    if (next < lines.size()) {
        const DescriptorLine& extra = lines[next];
        return parser.fail(extra.number, "expected the end of the descriptor after its " + std::to_string(charCount) +
                                             " char lines, found '" + std::string(kindOf(extra.text)) + "'");
    }
    return true;
}

}  // namespace fontsheet
